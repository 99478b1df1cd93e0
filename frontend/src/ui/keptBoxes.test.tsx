// @vitest-environment jsdom
// A kept form keeps the text of every typed box, not only the value the box
// could read: whatever brings the form back (a lock and the same user's PIN,
// a visit elsewhere and back, a reload) shows each box as it was typed, and
// a refused text is refused again, marked, with the save held, before the
// form does anything with it. A form of one box of each kind (money, date,
// quantity) is kept in a dialog, as every kept dialog is.
import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DateField } from "../format/DateField";
import { MoneyField } from "../format/MoneyField";
import { applyRegion, regionForCountry } from "../format/region";
import { QtyInput } from "../pos/PosLinesTable";
import type { AppStatus } from "../shell/appStatus";
import { renderScreen } from "../test/render";
import { FormDialog } from "./Dialog";
import { boxKeys } from "./keptBoxes";
import { makeKeptDrafts, useKeepWhileChanged, useKeptDraft, type KeptDrafts } from "./keptDrafts";
import { useMarkedBoxes } from "./markedBoxes";

interface Fields { amount: number | null; day: string; qty: number }
const blank: Fields = { amount: null, day: "", qty: 1000 };
const read = (stored: unknown) => stored as Fields;

const onSubmit = vi.fn();

/** A kept form: its value is what each box last read; Save waits while a box is marked. */
function KeptForm() {
  const draft = useKeptDraft("testForm", read);
  const [fields, setFields] = useState<Fields>(() => draft.found ?? blank);
  const set = (patch: Partial<Fields>) => setFields((f) => ({ ...f, ...patch }));
  const marks = useMarkedBoxes();
  const changed = JSON.stringify(fields) !== JSON.stringify(blank);
  const close = useKeepWhileChanged(draft, changed ? fields : null, () => undefined);
  return (
    <FormDialog kept={{ texts: draft.texts, back: draft.found !== null }} title="Kept" busy={false}
      ready={!marks.anyInvalid} onSubmit={onSubmit} onClose={close} error={null} submitLabel="Save" dirty={changed}>
      <label>Amount <MoneyField optional value={fields.amount} onChange={(amount) => set({ amount })}
        onValidity={marks.validity("amount")} /></label>
      <label>Day <DateField optional value={fields.day} onChange={(day) => set({ day })}
        onValidity={marks.validity("day")} /></label>
      <QtyInput label="Quantity" fractional={false} value={fields.qty} onChange={(qty) => set({ qty })}
        onValidity={marks.validity("qty")} />
    </FormDialog>
  );
}

const status = { session: { id: 1 } } as Partial<AppStatus>;
let drafts: KeptDrafts;
const open = () => renderScreen(<KeptForm />, { status, keptDrafts: drafts });
const box = (name: string) => screen.getByLabelText(name) as HTMLInputElement;
const save = () => screen.getByRole("button", { name: "Save" }) as HTMLButtonElement;

/** Ways a form comes back to the same user: the program's memory, or only the page's storage. */
const comesBack: [string, () => void][] = [
  ["a lock and the same user's PIN", () => undefined],
  ["a visit elsewhere and back", () => undefined],
  ["a reload", () => { drafts = makeKeptDrafts(); }],
];

beforeEach(() => {
  applyRegion(regionForCountry("PK", "Asia/Karachi"));
  window.localStorage.clear();
  drafts = makeKeptDrafts();
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

describe("a kept form's typed boxes", () => {
  // Each box is given a valid text first (the form then holds changes and is kept), then the text under test.
  const cases: [string, string, string, string, boolean][] = [
    ["money", "Amount", "10", "10%", false],
    ["money", "Amount", "10", "15oo", false],
    ["money", "Amount", "10", "1,500", true],
    ["date", "Day", "01-02-2026", "31-02-2026", false],
    ["date", "Day", "01-02-2026", "1-2-2026", true],
    ["quantity", "Quantity", "2", "1.5", false],
    ["quantity", "Quantity", "2", "03", true],
  ];
  const table = comesBack.flatMap(([way, back]) => cases.map((c) => [...c, way, back] as const));

  it.each(table)("%s box %s typed %j then %j (reads: %s) comes back so after %s", async (_kind, name, first, typed, reads, _way, back) => {
    open();
    fireEvent.change(box(name), { target: { value: first } });
    fireEvent.change(box(name), { target: { value: typed } });
    expect(box(name).getAttribute("aria-invalid")).toBe(String(!reads));
    await act(async () => undefined);
    cleanup();
    back();
    open();
    expect(box(name).value).toBe(typed);
    expect(box(name).getAttribute("aria-invalid")).toBe(String(!reads));
    expect(save().disabled).toBe(!reads);
    fireEvent.click(save());
    expect(onSubmit).toHaveBeenCalledTimes(reads ? 1 : 0);
  });

  it("keeps no text once the box shows its value again, and forgets the texts with the draft", async () => {
    open();
    fireEvent.change(box("Amount"), { target: { value: "10" } });
    fireEvent.change(box("Amount"), { target: { value: "10%" } });
    await act(async () => undefined);
    expect(drafts.findTexts(1, "testForm")).toEqual({ Amount: "10%" });
    fireEvent.change(box("Amount"), { target: { value: "10" } });
    await act(async () => undefined);
    expect(drafts.findTexts(1, "testForm")).toBeNull();
    fireEvent.change(box("Amount"), { target: { value: "10%" } });
    await act(async () => undefined);
    drafts.forget(1, "testForm");
    expect([drafts.find(1, "testForm"), drafts.findTexts(1, "testForm")]).toEqual([null, null]);
  });

  it("gives no text back to a form that opens without its draft", async () => {
    drafts.keepTexts(1, "testForm", { Amount: "10%" });
    open();
    expect(box("Amount").value).toBe("");
    expect(save().disabled).toBe(false);
  });

  it("gives no text to another user", async () => {
    open();
    fireEvent.change(box("Amount"), { target: { value: "10" } });
    fireEvent.change(box("Amount"), { target: { value: "10%" } });
    await act(async () => undefined);
    cleanup();
    renderScreen(<KeptForm />, { status: { session: { id: 2 } } as Partial<AppStatus>, keptDrafts: drafts });
    expect(box("Amount").value).toBe("");
    expect(drafts.findTexts(1, "testForm")).toEqual({ Amount: "10%" });
  });
});

describe("the names boxes are kept under", () => {
  it("tells boxes of one name apart by their order on the page, and leaves a nameless box out", () => {
    document.body.innerHTML = `<label>Expiry <input id="a"></label><input aria-label="Price"><label>Expiry <input id="b"></label><input>`;
    const inputs = [...document.querySelectorAll("input")];
    const keys = boxKeys([inputs[2], inputs[3], inputs[0], inputs[1]]);
    expect(inputs.map((el) => keys.get(el))).toEqual(["Expiry", "Price", "Expiry#2", undefined]);
  });
});
