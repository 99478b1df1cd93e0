// @vitest-environment jsdom
// Every print writes every date in the shop's own date order: with the
// region set to month first, each print of records carrying dates shows them
// month first and no date in the stored "YYYY-MM-DD" form.
import { cleanup, render } from "@testing-library/react";
import type { ReactNode } from "react";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { DueListPrint } from "../due/DueListPrint";
import { applyRegion, regionForCountry } from "../format/region";
import type { CashDay, Report } from "../generated/bindings";
import { i18n } from "../i18n/i18n";
import { JobCardPrint } from "../jobcards/JobCardPrint";
import { ReportPrint } from "../reports/ReportTable";
import { invoiceView, storedItem } from "../test/invoiceFixture";
import { CashReportPrint } from "./CashReportPrint";
import {
  CreditNotePrint, DebitNotePrint, PageInvoice, PaymentReceiptPrint, PickList, ReceiptInvoice, ServiceSticker, type PrintShop,
} from "./InvoicePrints";

const shop: PrintShop = {
  profile: {
    shopName: "Rafiq Autos", ownerName: "", branchName: "Gulberg", city: "Lahore", address: "", phone: "", phone2: "",
    email: "", ntn: "", gstNumber: "", tagline: "", footerText: "", bankDetails: "",
  },
  logoDataUrl: null,
};
const options = { additionalCaption: "", showIdDoc: false };
const invoice = invoiceView(
  { items: [storedItem({ warrantyEndsOn: "2027-12-13" })] },
  { promissoryDate: "2026-12-20", creditPaisa: 100_000, expectedVisitDate: "2027-03-01", odometerKm: 45_000 },
);
const cashDay: CashDay = {
  businessDate: "2026-12-13", isToday: true,
  summary: {
    businessDate: "2026-12-13", openingPaisa: 0, openingSource: "entered", openingFrom: null, lines: [], cashInPaisa: 0,
    cashOutPaisa: 0, expectedPaisa: 0, nonCash: [],
  },
  movements: [], entries: [], shifts: [],
  close: {
    status: "reopened", expectedPaisa: 0, countedPaisa: 0, differencePaisa: 0, denominations: [], note: "",
    closedAt: "2026-12-13T21:00:00+05:00", closedBy: "Owner", reopenedAt: "2026-12-13T21:30:00+05:00", reopenReason: "late sale",
  },
} as CashDay;
const job = {
  id: 5, jobNo: "JC-2612-00005", status: "open", estimateStatus: "pending", businessDate: "2026-12-13", customerId: 4,
  customer: "Bilal", phone: "0300", vehicleId: 9, regNo: "LEA-1234", vehicle: "Toyota Corolla", odometerKm: 86_200,
  fuelLevel: "1/2", complaints: "", checklist: [], parts: [], labour: [], partsPaisa: 0, labourPaisa: 0, estimatePaisa: 0,
  mechanicStaffId: 3, mechanic: "Asif", bay: null, promisedAt: "2026-12-15T14:30", invoiceId: null, invoiceNo: null,
  notes: "", createdAt: "2026-12-13T09:00:00+05:00", version: "2026-12-13T04:00:00.000Z",
};
const report: Report = {
  id: "sales", dateFrom: "2026-12-01", dateTo: "2026-12-13", undated: false, costHidden: false, leftEmpty: [],
  columns: [{ key: "date", kind: "date", total: false }, { key: "total", kind: "money", total: true }],
  rows: [[{ text: "2026-12-13", value: null }, { text: null, value: 120_000 }]],
  totals: [{ text: "1", value: null }, { text: null, value: 120_000 }],
};

// Each print with the dates (month first) its records carry.
const prints: [string, ReactNode, string[]][] = [
  ["page invoice", <PageInvoice view={invoice} shop={shop} options={options} />,
    ["12/13/2026 10:15", "12/20/2026", "03/01/2027", "12/13/2027"]],
  ["roll receipt", <ReceiptInvoice view={invoice} shop={shop} options={options} />,
    ["12/13/2026 10:15", "12/20/2026", "03/01/2027", "12/13/2027"]],
  ["service sticker", <ServiceSticker view={invoice} shop={shop} />, ["12/13/2026", "03/01/2027"]],
  ["pick list", <PickList view={invoice} />, ["12/13/2026 10:15"]],
  ["credit note", <CreditNotePrint shop={shop} note={{
    id: 1, returnNo: "CN-00001", businessDate: "2026-12-14", createdAt: "2026-12-14T11:00:00+05:00", invoiceNo: "INV-00007",
    customerName: null, refundMethod: "cash", paymentTypeName: null, reason: "changed mind", items: [], totalPaisa: 0, taxPaisa: 0,
  }} />, ["12/14/2026 11:00"]],
  ["payment receipt", <PaymentReceiptPrint shop={shop} receipt={{
    id: 3, kind: "receipt", businessDate: "2026-12-14", createdAt: "2026-12-14T12:05:00+05:00", customerName: "Bilal",
    customerPhone: "", amountPaisa: 500_000, paymentType: "Cash", reference: "", note: "", balanceAfterPaisa: 0,
    receivedBy: "Owner",
  }} />, ["12/14/2026 12:05"]],
  ["debit note", <DebitNotePrint shop={shop} note={{
    id: 2, returnNo: "DN-00002", supplier: "Shell", businessDate: "2026-12-14", totalPaisa: 0, reason: "damaged", items: [],
  }} />, ["12/14/2026"]],
  ["cash report", <CashReportPrint day={cashDay} shop={shop} />, ["12/13/2026", "12/13/2026 21:00"]],
  ["job card", <JobCardPrint job={job} kind="jobCard" shop={shop.profile} roll={false} />, ["12/13/2026", "12/15/2026 14:30"]],
  ["estimate", <JobCardPrint job={job} kind="estimate" shop={shop.profile} roll />, ["12/13/2026", "12/15/2026 14:30"]],
  ["due list", <DueListPrint kind="service_due" shopName="Rafiq Autos" list={{
    today: "2026-12-13", dateTo: "2026-12-20", counts: [], rows: [{
      id: 1, kind: "service_due", status: "open", customerId: 4, customer: "Bilal", phone: "0300", area: "", vehicleId: 9,
      regNo: "LEA-1234", vehicle: "Toyota Corolla", vehicleType: "car", product: null, dueDate: "2026-12-18", dueKm: null,
      amountPaisa: null, lastVisit: "2026-09-18", daysLate: 0, lastOutcome: null, lastNote: null, lastCalledAt: null,
    }],
  }} />, ["12/20/2026", "12/18/2026"]],
  ["report", <ReportPrint report={report} name="Sales (bills)" subtitle="" shopName="Rafiq Autos" branch="" />, ["12/13/2026"]],
];

beforeEach(() => applyRegion({ ...regionForCountry("PK", "Asia/Karachi"), dateFormat: "MM/DD/YYYY" }));
afterEach(cleanup);

describe("dates on prints", () => {
  it.each(prints)("the %s writes its dates in the shop's order", (_name, print, dates) => {
    const { container } = render(<I18nextProvider i18n={i18n}>{print}</I18nextProvider>);
    const text = container.textContent ?? "";
    for (const date of dates) expect(text).toContain(date);
    expect(text).not.toMatch(/\d{4}-\d{2}-\d{2}/);
  });
});
