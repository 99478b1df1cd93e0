// The table of what each write changes, held to the back end's own lists:
// every command the bindings carry has its row (a write with its keys, or a
// read), and every command the back end's guard table knows as a write (each
// write behind the write gate, which that table checks against the running
// program, and the writes that must pass while the clock waits) is a write
// here. Then the rows that matter, and the one place that applies them.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { QueryObserver } from "@tanstack/react-query";
import { afterEach, describe, expect, it, vi } from "vitest";
import { COMMAND_NAMES } from "../generated/bindings";
import { makeQueryClient, queryClient, queryKeyCommands, type QueryKeyName } from "./queryClient";
import { markStaleAfter, readCommands, staleAfterWrite, staleKeysAfter } from "./staleAfter";

const guardTable = readFileSync(join(new URL(".", import.meta.url).pathname, "../../../tests/test_guard_table.cpp"), "utf8");

/** Each row of the guard table: its command and whether it is a write behind the write gate. */
function guardRows(): Map<string, boolean> {
  const rows = new Map<string, boolean>();
  const row = /\{"([a-z_]+)",\s*Sess::\w+,\s*Who::(?:\w+|flag\([^)]*\)),\s*Gate::(clock|none)/g;
  for (const m of guardTable.matchAll(row)) rows.set(m[1], m[2] === "clock");
  return rows;
}

/** The writes the guard table names as passing while the clock waits (its `ungated` set). */
function ungatedWrites(): string[] {
  const set = /ungated\s*=\s*\{([^}]*)\}/.exec(guardTable);
  return [...(set?.[1] ?? "").matchAll(/"([a-z_]+)"/g)].map((m) => m[1]);
}

const writes = Object.keys(staleAfterWrite);

describe("what each write changes", () => {
  it("has one row for every command the back end serves: a write with its keys, or a read", () => {
    const served: readonly string[] = COMMAND_NAMES;
    const reads: readonly string[] = readCommands;
    expect(served.filter((c) => !writes.includes(c) && !reads.includes(c)), "commands without a row").toEqual([]);
    expect(writes.filter((c) => reads.includes(c)), "both a write and a read").toEqual([]);
    expect([...writes, ...reads].filter((c) => !served.includes(c)), "rows of no command").toEqual([]);
    expect(new Set(reads).size).toBe(reads.length);
    const keys = Object.keys(queryKeyCommands);
    for (const [command, row] of Object.entries(staleAfterWrite)) {
      expect(row!.filter((k) => !keys.includes(k)), `${command}: keys of no cache entry`).toEqual([]);
      expect(new Set(row).size, `${command}: a key twice`).toBe(row!.length);
    }
    // A key's own command only reads.
    expect(Object.values(queryKeyCommands).filter((c) => !reads.includes(c as never))).toEqual([]);
  });

  it("counts as a write every command the back end's guard table knows as one", () => {
    const rows = guardRows();
    // The table is read whole: a row for every command of the list.
    expect([...rows.keys()].sort()).toEqual([...COMMAND_NAMES].sort());
    const gated = [...rows].filter(([, gate]) => gate).map(([name]) => name);
    expect(gated.length).toBeGreaterThan(50);
    expect(gated.filter((c) => !writes.includes(c)), "gated writes counted as reads").toEqual([]);
    const ungated = ungatedWrites();
    expect(ungated).toContain("hold_bill");
    expect(ungated.filter((c) => !writes.includes(c)), "ungated writes counted as reads").toEqual([]);
  });

  // A bill taking a unit out or bringing it back changes its serial and its
  // warranty, besides the bill, the goods, the customer's books and the drawer.
  it.each(["save_invoice", "edit_invoice", "delete_invoice", "create_return", "exchange"])("%s", (command) => {
    expect(staleKeysAfter(command)).toEqual(expect.arrayContaining<QueryKeyName>([
      "warranties", "serials", "invoices", "invoice", "returns", "products", "stock", "stockLog", "customers",
      "customerAccount", "receivables", "cashDay", "loyalty", "visitSummary", "report", "dashboard",
    ]));
  });

  // A sold unit brought in again (a trade-in among the doors) ends its earlier warranty and leaves that sale's bill.
  it.each(["adjust_stock", "stock_in", "receive_purchase_order", "import_branch_transfer", "save_invoice"])("%s", (command) => {
    expect(staleKeysAfter(command)).toEqual(
      expect.arrayContaining<QueryKeyName>(["warranties", "invoice", "serials", "stock", "products"]));
  });

  // A warranty card shows its product's name and its customer's name and phone.
  it.each(["save_product", "import_products", "save_customer", "merge_customers", "import_customers"])("%s", (command) => {
    expect(staleKeysAfter(command)).toContain<QueryKeyName>("warranties");
  });

  it.each([
    ["set_warranty_status", ["warranties"]],
    ["hold_bill", ["held"]],
    ["save_invoice_settings", ["invoiceSettings", "posContext"]],
    ["close_day", ["cashDay", "posContext"]],
    ["save_shop_profile", ["shopProfile", "appStatus"]],
  ] as const)("%s", (command, keys) => {
    expect(staleKeysAfter(command)).toEqual(expect.arrayContaining([...keys]));
  });

  it("marks nothing after a read, nor the status while the new shop shows its recovery code", () => {
    for (const command of ["warranty_lookup", "serial_lookup", "get_invoice", "exchange_value", "export_report"]) {
      expect(staleKeysAfter(command), command).toEqual([]);
    }
    expect(staleKeysAfter("complete_setup")).not.toContain("appStatus");
  });
});

describe("marking stale", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    queryClient.clear();
  });

  it("marks the row's keys whatever their arguments, and no other", () => {
    const client = makeQueryClient();
    for (const key of [["warranties", "3569"], ["serials", "3569"], ["invoice", 4], ["users"], ["appStatus"]]) {
      client.setQueryData(key, []);
    }
    markStaleAfter(client, "warranty_lookup");
    expect(client.getQueryCache().getAll().filter((q) => q.state.isInvalidated)).toEqual([]);
    markStaleAfter(client, "create_return");
    const stale = client.getQueryCache().getAll().filter((q) => q.state.isInvalidated).map((q) => q.queryKey[0]);
    expect(stale.sort()).toEqual(["invoice", "serials", "warranties"]);
  });

  it("reads a shown key again, but not while it is already being read", async () => {
    const client = makeQueryClient();
    const answers: ((rows: unknown[]) => void)[] = [];
    const observer = new QueryObserver(client, {
      queryKey: ["warranties", "3569"],
      queryFn: () => new Promise<unknown[]>((resolve) => answers.push(resolve)),
    });
    const stop = observer.subscribe(() => {});
    expect(answers).toHaveLength(1);
    markStaleAfter(client, "create_return");
    expect(answers).toHaveLength(1);
    answers[0]([]);
    await vi.waitFor(() => expect(observer.getCurrentResult().status).toBe("success"));
    markStaleAfter(client, "exchange");
    expect(answers).toHaveLength(2);
    stop();
  });

  it("happens in the command layer once a write has answered, and not after a read or a refusal", async () => {
    const { api } = await import("./commands");
    const answers: [number, string][] = [
      [200, "[]"],
      [400, '{"code":"validation","messageKey":"errors.nothingToReturn"}'],
      [200, '{"id": 9}'],
    ];
    vi.stubGlobal("fetch", async () => {
      const [status, body] = answers.shift()!;
      return new Response(body, { status });
    });
    queryClient.setQueryData(["warranties", "3569"], []);
    const stale = () => queryClient.getQueryState(["warranties", "3569"])?.isInvalidated;
    const tick = () => new Promise((resolve) => setTimeout(resolve, 0));
    await api.warrantyLookup("3569");
    await tick();
    expect(stale()).toBe(false);
    const input = { invoiceId: 1, lines: [], refundMethod: "cash" as const, paymentTypeId: null, reason: "faulty" };
    await api.createReturn(input).catch(() => {});
    await tick();
    expect(stale()).toBe(false);
    await api.createReturn(input);
    await tick();
    expect(stale()).toBe(true);
  });
});
