// @vitest-environment jsdom
// Every deletion, void and cancel the page asks a reason for hears first from
// the back end what its write would be refused with, and a refusal is said at
// once: no reason box, nothing that would send it. The questions are found in
// the page's sources (a `DeletionDialog`, a `ReasonDialog` given a refusal, a
// view reading its own), and so are the removal commands the page sends (the
// bindings' delete_, void_, cancel_ and remove_ commands): the table below
// must hold a row for each, and each row is tried with every refusal the
// stored records can give it.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { cleanup, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CommandError } from "../api/commandError";
import { applyRegion, regionForCountry } from "../format/region";
import type { Deletion } from "../generated/bindings";
import { i18n } from "../i18n/i18n";
import type { AppStatus } from "../shell/appStatus";
import { api } from "../test/apiMock";
import { invoiceView } from "../test/invoiceFixture";
import { attribute, elements, files, srcDir } from "../test/pageSources";
import { renderScreen } from "../test/render";

vi.mock("../api/commands", () => import("../test/apiMock"));

const { CustomersPage } = await import("../customers/Customers");
const { VehicleFormDialog } = await import("../customers/VehicleFormDialog");
const { SuppliersTab } = await import("../purchasing/SuppliersTab");
const { SupplierLedgerDialog } = await import("../purchasing/SupplierLedgerDialog");
const { PurchaseOrderDialog } = await import("../purchasing/PurchaseOrderDialog");
const { CategoriesTab } = await import("../products/CategoriesTab");
const { BrandsTab } = await import("../products/BrandsTab");
const { UnitsTab } = await import("../products/UnitsTab");
const { ProductList } = await import("../products/ProductList");
const { CustomerAccountDialog } = await import("../accounts/CustomerAccountDialog");
const { CashTab } = await import("../accounts/CashTab");
const { MoneyTab } = await import("../accounts/MoneyTab");
const { Sales } = await import("../sales/Sales");
const { JobCards } = await import("../jobcards/JobCards");
const { PrintHost } = await import("../print/PrintHost");

const REASON_BOX = "Why? (at least 3 characters)";

const as = (role: "admin" | "manager", over: object = {}) => ({
  session: { id: 1, name: "Owner", username: "owner", role, authKind: "pin" }, modules: [], customerFields: [],
  productFields: [], industry: "", users: [],
  permissions: { canAddInventory: true, canDeleteSupplier: true, canDeleteExpense: true, canDeleteInvoice: true,
    canSeeExpenses: true }, ...over,
}) as unknown as Partial<AppStatus>;

/** Presses `name` in `scope` once it is there. */
async function press(scope: HTMLElement | typeof screen, name: string) {
  const found = scope === screen ? await screen.findAllByRole("button", { name })
    : await within(scope as HTMLElement).findAllByRole("button", { name });
  fireEvent.click(found[0]);
}
const question = (title: string) => screen.findByRole("dialog", { name: title });

interface Row {
  /** The source that draws the question. */
  file: string;
  /** The api method the question sends once a reason is given. */
  sends: string;
  /** What the question asks the back end; none where the screen's own record carries it. */
  deletion: Deletion | null;
  id: number;
  /** The refusals the stored records can give it (the back end's table of every deletion). */
  refusals: string[];
  /** The button that would send it, or offer it. */
  confirm: string;
  /** Draws the screen and goes to the question; answers where it is asked. */
  open: () => Promise<HTMLElement>;
  /** Makes the back end refuse with `key` (the deletion_refusal read unless the row says otherwise). */
  refuse?: (key: string) => void;
}

const purchase = (over: object = {}) => ({
  id: 7, poNo: "PO-2612-00007", status: "ordered", supplierId: 3, supplierName: "Lucky Traders", warehouseId: 1,
  warehouseName: "Main", supplierInvoiceNo: "", orderDate: "2026-12-13", receivedDate: null, subtotalPaisa: 0,
  discountPaisa: 0, otherChargesPaisa: 0, totalPaisa: 0, payablePaisa: 0, paidPaisa: 0, notes: "", billImageDataUrl: null,
  items: [], payments: [], createdByName: "Owner", deletedAt: null, deleteReason: null,
  deleteEffect: { stock: [], stockValuePaisa: 0, paymentsPaisa: 0, balanceChangePaisa: 0, refusal: null }, ...over,
});

const rows: Row[] = [
  {
    file: "customers/Customers.tsx", sends: "deleteCustomer", deletion: "customer", id: 4, confirm: "Delete",
    refusals: ["errors.customerHasBalance"],
    open: async () => {
      api.searchCustomers.mockResolvedValue({ rows: [{ id: 4, kind: "individual", name: "Asad Ali", companyName: "",
        phone: "", area: "", city: "", balancePaisa: 1_480_000, lastVisitDate: null, vehicles: [], salesPerson: null,
        isActive: true }], total: 1 });
      renderScreen(<CustomersPage />, { status: as("admin") });
      await press(await screen.findByTestId("customer-row"), "Delete");
      return question("Delete Asad Ali?");
    },
  },
  {
    file: "customers/VehicleFormDialog.tsx", sends: "deleteVehicle", deletion: "vehicle", id: 9, confirm: "Delete vehicle",
    refusals: [],
    open: async () => {
      const vehicle = { id: 9, data: { customerId: 4, regNo: "LEA-1234", vehicleType: "car", make: "", model: "",
        modelYear: null, color: "", lastOdometerKm: null, dailyKm: null, intervalKm: null, notes: "", isActive: true } };
      renderScreen(<VehicleFormDialog customerId={4} vehicle={vehicle as never} onClose={() => {}} onSaved={() => {}} />,
        { status: as("admin", { modules: ["vehicles"] }) });
      await press(screen, "Delete");
      return question("Remove LEA-1234?");
    },
  },
  {
    file: "purchasing/SuppliersTab.tsx", sends: "deleteSupplier", deletion: "supplier", id: 3, confirm: "Delete",
    refusals: ["errors.supplierHasBalance"],
    open: async () => {
      api.listSuppliers.mockResolvedValue([{ id: 3, data: { companyName: "Lucky Traders", contactPerson: "", phone: "",
        city: "" }, products: 0, balancePaisa: 120_000 }]);
      renderScreen(<SuppliersTab />, { status: as("admin") });
      await press(await screen.findByTestId("supplier-row"), "Delete");
      return question("Delete Lucky Traders?");
    },
  },
  {
    file: "purchasing/SupplierLedgerDialog.tsx", sends: "deleteSupplierPayment", deletion: "supplier_payment", id: 8,
    confirm: "Delete", refusals: ["errors.dayClosed"],
    open: async () => {
      api.listPaymentTypes.mockResolvedValue([]);
      api.supplierLedger.mockResolvedValue({ supplierId: 3, name: "Lucky Traders", balancePaisa: 100_000, payments: [],
        entries: [{ date: "2026-12-01", kind: "payment", reference: "", poId: null, paymentId: 8, amountPaisa: -20_000,
          balancePaisa: 100_000 }] });
      renderScreen(<SupplierLedgerDialog supplierId={3} onClose={() => {}} />, { status: as("admin") });
      await press(screen, "Delete this payment");
      return question("Delete this payment");
    },
  },
  {
    file: "purchasing/PurchaseOrderDialog.tsx", sends: "cancelPurchaseOrder", deletion: "purchase_order", id: 7,
    confirm: "Cancel order", refusals: ["errors.poLocked"],
    open: async () => {
      api.getPurchaseOrder.mockResolvedValue(purchase());
      renderScreen(<PurchaseOrderDialog id={7} onClose={() => {}} onEdit={() => {}} />, { status: as("admin") });
      await press(screen, "Cancel order");
      return question("Cancel order");
    },
  },
  {
    file: "purchasing/PurchaseOrderDialog.tsx", sends: "deletePurchase", deletion: null, id: 7, confirm: "Delete",
    refusals: ["errors.serialsSold", "errors.dayClosed"],
    refuse: (key) => api.getPurchaseOrder.mockResolvedValue(purchase({ status: "received", deleteEffect: {
      stock: [], stockValuePaisa: 0, paymentsPaisa: 0, balanceChangePaisa: 0, refusal: key } })),
    open: async () => {
      renderScreen(<PurchaseOrderDialog id={7} onClose={() => {}} onEdit={() => {}} />, { status: as("admin") });
      return screen.findByTestId("purchase-order");
    },
  },
  {
    file: "products/CategoriesTab.tsx", sends: "deleteCategory", deletion: "category", id: 1, confirm: "Delete",
    refusals: ["errors.categoryNotEmpty"],
    open: async () => {
      api.listCategories.mockResolvedValue([{ id: 1, parentId: null, code: "", name: "Oils", name2: "", color: "",
        allowPurchase: false, commissionKind: "none", commissionValue: 0, loyaltyPointsPer100Rupees: 1, sortOrder: 0,
        isActive: true, products: 3 }]);
      renderScreen(<CategoriesTab />, { status: as("admin") });
      await press(await screen.findByTestId("category-row"), "Delete");
      return question("Delete Oils?");
    },
  },
  {
    file: "products/BrandsTab.tsx", sends: "deleteBrand", deletion: "brand", id: 3, confirm: "Delete",
    refusals: ["errors.brandNotEmpty"],
    open: async () => {
      api.listBrands.mockResolvedValue([{ id: 3, name: "Shell", isActive: true, products: 2 }]);
      renderScreen(<BrandsTab />, { status: as("admin") });
      await press(await screen.findByTestId("brand-row"), "Delete");
      return question("Delete Shell?");
    },
  },
  {
    file: "products/UnitsTab.tsx", sends: "deleteUnitConversion", deletion: "unit_conversion", id: 5, confirm: "Delete",
    refusals: [],
    open: async () => {
      api.listAllUnits.mockResolvedValue([]);
      api.listUnitConversions.mockResolvedValue([{ id: 5, fromUnitId: 1, fromCode: "kg", toUnitId: 2, toCode: "g",
        factorMilli: 1_000_000 }]);
      renderScreen(<UnitsTab />, { status: as("admin") });
      await press(await screen.findByTestId("conversion-row"), "Delete");
      return question("Delete 1 kg = 1,000 g");
    },
  },
  {
    file: "products/DeleteProductDialog.tsx", sends: "deleteProduct", deletion: "product", id: 5, confirm: "Delete",
    refusals: [],
    open: async () => {
      api.productLookups.mockResolvedValue({ categories: [], brands: [], units: [], suppliers: [] });
      api.getProduct.mockResolvedValue({ id: 5, variantId: 9, data: { kind: "stock" }, stockMilli: 0 });
      api.searchProducts.mockResolvedValue({ rows: [{ id: 5, variantId: 9, kind: "stock", name: "Oil filter", name2: "",
        code: "OF-1", barcode: "", categoryId: null, categoryName: null, brandName: null, unitCode: "pcs",
        isFractional: false, saleUnitId: null, salePricePaisa: null, retailPricePaisa: 1000, discountedPricePaisa: null,
        costPaisa: 0, stockMilli: 0, reorderPointMilli: 0, isActive: true, oilGrade: "", tyreSize: null, partNumber: null,
        rackLocation: "", variantLabel: "", sellableMilli: 0, expiredMilli: 0 }], total: 1 });
      renderScreen(<ProductList />, { status: as("admin") });
      await press(await screen.findByTestId("product-row"), "Delete");
      return question("Delete Oil filter?");
    },
  },
  {
    file: "accounts/CustomerAccountDialog.tsx", sends: "deleteAccountEntry", deletion: "customer_receipt", id: 7,
    confirm: "Delete", refusals: ["errors.dayClosed", "errors.paymentWithInvoice"],
    open: async () => {
      api.listPaymentTypes.mockResolvedValue([]);
      api.customerAccount.mockResolvedValue({ customerId: 4, name: "Asad Ali", phone: "", balancePaisa: 0,
        creditLimitPaisa: null, ageing: [0, 0, 0, 0], entries: [{ date: "2026-12-01", kind: "receipt", id: 7,
          reference: "", note: "", amountPaisa: -50_000, balancePaisa: 0, totalPaisa: null }] });
      renderScreen(<PrintHost><CustomerAccountDialog customerId={4} onClose={() => {}} /></PrintHost>,
        { status: as("manager") });
      fireEvent.click(await screen.findByTestId("entry-delete"));
      return question("Delete this entry");
    },
  },
  {
    file: "accounts/CashTab.tsx", sends: "voidCashEntry", deletion: "cash_entry", id: 3, confirm: "Delete",
    refusals: ["errors.dayClosed"],
    open: async () => {
      api.cashDay.mockResolvedValue({ businessDate: "2026-12-13", isToday: true, summary: { businessDate: "2026-12-13",
        openingPaisa: 0, openingSource: "entered", openingFrom: null, lines: [], cashInPaisa: 0, cashOutPaisa: 0,
        expectedPaisa: 0, nonCash: [] }, movements: [], entries: [{ id: 3, kind: "other_in", amountPaisa: 1000, note: "" }],
      close: null, shifts: [] });
      renderScreen(<PrintHost><CashTab today="2026-12-13" /></PrintHost>, { status: as("manager") });
      await press(await screen.findByTestId("cash-tab"), "Delete");
      return question("Cancel this cash entry");
    },
  },
  {
    file: "accounts/MoneyTab.tsx", sends: "deleteMoney", deletion: "expense", id: 4, confirm: "Delete",
    refusals: ["errors.dayClosed"],
    open: async () => {
      api.moneyCategories.mockResolvedValue([]);
      api.listMoney.mockResolvedValue({ rows: [{ id: 4, businessDate: "2026-12-01", categoryId: 1, category: "Rent",
        amountPaisa: 20_000, paymentTypeId: 1, paymentType: "Cash", reference: "", description: "Tea", staffId: null,
        staff: null, recurring: "none", fromRecurring: false, createdBy: "Owner" }], total: 1, amountPaisa: 20_000 });
      renderScreen(<MoneyTab kind="expense" today="2026-12-13" />, { status: as("admin") });
      await press(screen, "Delete");
      return question("Delete this entry");
    },
  },
  {
    file: "sales/InvoiceViewDialog.tsx", sends: "deleteInvoice", deletion: "invoice", id: 7, confirm: "Delete",
    refusals: ["errors.dayClosed", "errors.invoiceHasReturns", "errors.exchangeLocked", "errors.membershipUsed"],
    open: async () => {
      api.posContext.mockResolvedValue({ today: "2026-12-13", paymentTypes: [], staff: [] });
      api.listInvoices.mockResolvedValue({ rows: [], total: 0 });
      api.getInvoice.mockResolvedValue(invoiceView());
      api.listReturns.mockResolvedValue([]);
      api.listStaff.mockResolvedValue([]);
      api.shopProfile.mockResolvedValue({ profile: {}, logoDataUrl: null });
      api.invoiceSettings.mockResolvedValue({ pageSize: "a4" });
      renderScreen(<PrintHost><Sales /></PrintHost>, { status: as("admin"), route: "/sales?open=7" });
      return screen.findByTestId("invoice-view");
    },
  },
  {
    file: "jobcards/JobCardDialog.tsx", sends: "cancelJobCard", deletion: "job_card", id: 5, confirm: "Cancel job",
    refusals: ["errors.jobCardClosed"],
    open: async () => {
      api.labourCommission.mockResolvedValue(0);
      api.posContext.mockResolvedValue({ staff: [] });
      api.searchCustomers.mockResolvedValue({ rows: [], total: 0 });
      api.findVehicle.mockResolvedValue(null);
      api.jobBoard.mockResolvedValue([{ id: 5, jobNo: "JC-5", status: "open", estimateStatus: "none", regNo: "LEA-1234",
        vehicle: "", customer: "Bilal", mechanic: null, bay: null, promisedAt: null, estimatePaisa: 0,
        businessDate: "2026-12-13", invoiceNo: null }]);
      api.getJobCard.mockResolvedValue({ id: 5, jobNo: "JC-5", status: "open", estimateStatus: "none",
        businessDate: "2026-12-13", customerId: 4, customer: "Bilal", phone: "", vehicleId: 9, regNo: "LEA-1234",
        vehicle: "", odometerKm: null, fuelLevel: "", complaints: "", checklist: [], parts: [], labour: [], partsPaisa: 0,
        labourPaisa: 0, estimatePaisa: 0, mechanicStaffId: null, mechanic: null, bay: null, promisedAt: null,
        invoiceId: null, invoiceNo: null, notes: "", createdAt: "" });
      api.visitSummary.mockResolvedValue({ customer: { name: "Bilal", phone: "" },
        vehicles: [{ id: 9, data: { customerId: 4, regNo: "LEA-1234", make: "", model: "" } }] });
      renderScreen(<PrintHost><JobCards /></PrintHost>, { route: "/job-cards",
        status: as("admin", { modules: ["job_cards", "vehicles"], industry: "auto_workshop" }) });
      fireEvent.click(await screen.findByTestId("job-tile"));
      await press(await screen.findByTestId("job-dialog"), "Cancel job");
      return question("Cancel job JC-5");
    },
  },
];

beforeEach(() => {
  applyRegion(regionForCountry("PK", "Asia/Karachi"));
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
  window.localStorage.clear();
});

describe("the questions before a deletion, found in the sources", () => {
  const questionFiles = [...files].filter(([file, text]) => !file.startsWith("ui/") && (
    elements(text, "DeletionDialog").length > 0 || text.includes("useDeletionRefusal(")
    || elements(text, "ReasonDialog").some((tag) => attribute(tag, "refusal") !== "null"))).map(([file]) => file);
  const bindings = readFileSync(join(srcDir, "generated/bindings.ts"), "utf8");
  const removals = [...bindings.matchAll(/(\w+): \([^)]*\) => call<.*?>\(invoke, "((?:delete|void|cancel|remove)_\w+)"/g)]
    .map((m) => m[1]);
  const sent = new Set([...files.values()].flatMap((text) => [...text.matchAll(/\bapi\.(\w+)\(/g)].map((m) => m[1])));

  it("has a row in the table for every one of them and for every removal the page sends", () => {
    expect(removals.length).toBeGreaterThan(10);
    expect([...new Set(rows.map((r) => r.file))].sort()).toEqual(questionFiles.sort());
    expect(rows.map((r) => r.sends).sort()).toEqual(removals.filter((m) => sent.has(m)).sort());
  });

  it("asks a reason without a refusal only for what removes nothing", () => {
    const unread = [...files].flatMap(([file, text]) => elements(text, "ReasonDialog")
      .filter((tag) => attribute(tag, "refusal") === "null").map((tag) => ({ file, confirms: attribute(tag, "onConfirm") })));
    expect(unread.length).toBeGreaterThan(0);
    for (const { file, confirms } of unread) {
      const calls = [...confirms.matchAll(/\bapi\.(\w+)\(/g)].map((m) => m[1]);
      expect(calls.length, `${file}: what the question confirms`).toBeGreaterThan(0);
      for (const call of calls) expect(removals, `${file} sends ${call}`).not.toContain(call);
    }
  });
});

const cases = rows.flatMap((row) => [
  ...row.refusals.map((key) => ({ row, key, failed: false })),
  // A record gone meanwhile: the read fails as the write would, and nothing is asked either.
  ...(row.deletion && row.file !== "sales/InvoiceViewDialog.tsx" ? [{ row, key: "errors.notFound", failed: true }] : []),
]);

describe("a deletion the back end would refuse", () => {
  it.each(cases.map((c) => [c.row.sends, c.key, c] as const))("%s: says %s at once and asks no reason", async (_s, _k, c) => {
    const { row, key, failed } = c;
    if (failed) api.deletionRefusal.mockRejectedValue(new CommandError("not_found", key));
    else if (row.refuse) row.refuse(key);
    else api.deletionRefusal.mockResolvedValue(key);
    const where = await row.open();
    if (failed) {
      expect(await within(where).findByText(i18n.t(key))).toBeTruthy();
    } else {
      expect((await within(where).findByTestId("delete-refused")).textContent).toBe(i18n.t(key));
    }
    expect(screen.queryByPlaceholderText(REASON_BOX)).toBeNull();
    expect(within(where).queryByRole("button", { name: row.confirm })).toBeNull();
    if (row.deletion) expect(api.deletionRefusal).toHaveBeenCalledWith(row.deletion, row.id);
    expect(api[row.sends as keyof typeof api]).not.toHaveBeenCalled();
  });
});
