// @vitest-environment jsdom
// The invoice tab on a fake command layer: what a save sends for typed,
// hidden and untouched fields, and a refusal that keeps the entries.
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { AppStatus } from "../shell/appStatus";
import { CommandError } from "../api/commandError";
import type { InvoiceSettingsRecord } from "./invoiceLogic";
import { api } from "../test/apiMock";
import { storedInvoiceSettings } from "../test/invoiceSettingsFixture";
import { renderScreen } from "../test/render";

vi.mock("../api/commands", () => import("../test/apiMock"));

const { InvoiceTab } = await import("./InvoiceTab");

const stored = storedInvoiceSettings();

function mount(modules: string[]) {
  api.invoiceSettings.mockResolvedValue(stored);
  return renderScreen(<InvoiceTab />, { status: { modules } as unknown as AppStatus }).client;
}

const input = (name: string) => document.querySelector(`[name="${name}"]`) as HTMLInputElement;
const type = (name: string, value: string) => fireEvent.change(input(name), { target: { value } });
const sent = () => api.saveInvoiceSettings.mock.calls.at(-1)?.[0] as InvoiceSettingsRecord;

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("invoice tab", () => {
  it("sends the typed fields, the hidden and untouched ones as read, and refills from the answer", async () => {
    api.saveInvoiceSettings.mockImplementation(async (r: InvoiceSettingsRecord) => ({ ...r, invoicePrefix: "SHOP" }));
    mount(["gst"]);
    await screen.findByTestId("invoice-tab");
    expect(input("shippingDefault")).toBeNull();
    expect(input("creditLimit")).toBeNull();
    type("invoicePrefix", "shop");
    expect(input("invoicePrefix").value).toBe("SHOP");
    type("gstRate", "1.2.3");
    type("dockStations", "1x2");
    expect(input("dockStations").value).toBe("12");
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await screen.findByText("Saved");
    expect(sent()).toEqual({ ...stored, invoicePrefix: "SHOP", dockStations: 12 });

    type("gstRate", "");
    expect(screen.queryByText("Saved")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(sent().gstRateBp).toBe(0));
  });

  it("asks for an amount before saving, and keeps every entry when the back end refuses", async () => {
    api.saveInvoiceSettings.mockRejectedValue(new CommandError("validation", "errors.numberFormat"));
    mount(["credit"]);
    await screen.findByTestId("invoice-tab");
    expect(input("gstRate")).toBeNull();
    fireEvent.click(input("shippingEnabled"));
    type("shippingDefault", "");
    type("creditLimit", "1,500");
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    screen.getByText("Type an amount of 0 or more.");
    expect(api.saveInvoiceSettings).not.toHaveBeenCalled();

    type("shippingDefault", "300");
    type("invoiceNumberFormat", "{PREFIX}-{YY}");
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await screen.findByText("The number format must contain {SEQ} (GST invoice format: NN).");
    expect(sent()).toMatchObject({ shippingEnabled: true, shippingDefaultPaisa: 30000, defaultCreditLimitPaisa: 150000 });
    expect(input("invoiceNumberFormat").value).toBe("{PREFIX}-{YY}");
    expect(input("shippingDefault").value).toBe("300");
  });
});
