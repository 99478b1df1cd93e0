// The job dialog's reducer: a stored card loaded and read again, the form's
// lines edited, the answers of writes, and what the dialog offers with a box
// held, an action running or the card closed.
import { describe, expect, it } from "vitest";
import type { JobCardView, ProductRow } from "../generated/bindings";
import { newJobInput } from "./logic";
import {
  actsOn, closedCard, initialJobDialog, jobDialogReducer, jobOffers, readJobDraft, type JobDialogAction,
  type JobDialogState,
} from "./state";

const pad: ProductRow = {
  id: 1, variantId: 21, kind: "stock", name: "Pad", name2: "", code: "P", barcode: "", categoryId: null,
  categoryName: null, brandName: null, unitCode: "pcs", isFractional: false, saleUnitId: null, salePricePaisa: null,
  retailPricePaisa: 5000, discountedPricePaisa: 4500, costPaisa: null, stockMilli: 5000, reorderPointMilli: 0,
  isActive: true, oilGrade: "", tyreSize: null, partNumber: null, rackLocation: "B2", variantLabel: "",
  sellableMilli: 5000, expiredMilli: 0,
};
const wash: ProductRow = { ...pad, variantId: 20, kind: "service", name: "Wash", code: "W", discountedPricePaisa: null };
const filter: ProductRow = { ...pad, variantId: 22, name: "Filter", code: "F", rackLocation: "", discountedPricePaisa: null };

function card(over: Partial<JobCardView> = {}): JobCardView {
  return {
    id: 5, jobNo: "JC-5", status: "open", estimateStatus: "none", businessDate: "2026-12-13", customerId: 4,
    customer: "Bilal", phone: "", vehicleId: 9, regNo: "LEA-1", vehicle: "", odometerKm: 1200, fuelLevel: "1/2",
    complaints: "Noise", checklist: [{ name: "Spare", state: "ok" }, { name: "Tools", state: "na" }],
    parts: [{
      variantId: 21, name: "Pad", code: "P", rackLocation: "B2", qtyMilli: 1000, pricePaisa: 4500, totalPaisa: 4500,
      stockMilli: 0, notes: "",
    }],
    labour: [], partsPaisa: 4500, labourPaisa: 0, estimatePaisa: 4500, mechanicStaffId: 3, mechanic: "Asif", bay: null,
    promisedAt: null, invoiceId: null, invoiceNo: null, notes: "", createdAt: "", version: "2026-12-13T09:00:00.000Z", ...over,
  };
}

const run = (from: JobDialogState, actions: JobDialogAction[]) => actions.reduce(jobDialogReducer, from);
const loading = initialJobDialog(null);
const stored = run(loading, [{ type: "loaded", view: card() }]);
const typed: JobDialogAction = { type: "edit", fields: { complaints: "Noise at speed" } };
const fresh = initialJobDialog(newJobInput(4, null, (c) => c));

describe("the job dialog's transitions", () => {
  it("takes a stored card as its form, with its parts' names and no edits", () => {
    expect(loading.form).toBeNull();
    expect(stored.view).toEqual(card());
    expect(stored.form).toMatchObject({ vehicleId: 9, odometerKm: 1200, complaints: "Noise", mechanicStaffId: 3 });
    expect(stored.form?.parts).toEqual([{ variantId: 21, qtyMilli: 1000, pricePaisa: 4500, notes: "" }]);
    expect([stored.names, stored.dirty]).toEqual([{ 21: { name: "Pad", code: "P", rack: "B2" } }, false]);
  });

  it.each<[string, JobDialogState, JobDialogAction[], (s: JobDialogState) => void]>([
    ["a card read again with edits keeps what was typed and takes its status", stored,
      [typed, { type: "loaded", view: card({ status: "in_progress", complaints: "Other" }) }],
      (s) => expect([s.form?.complaints, s.view?.status, s.dirty]).toEqual(["Noise at speed", "in_progress", true])],
    ["a card read again without edits is taken whole", stored, [{ type: "loaded", view: card({ complaints: "Other" }) }],
      (s) => expect([s.form?.complaints, s.dirty]).toEqual(["Other", false])],
    ["the same answer read back changes nothing", stored, [typed, { type: "loaded", view: stored.view! }],
      (s) => expect(s.form?.complaints).toBe("Noise at speed")],
    ["a write's answer replaces the edits it carried", stored,
      [typed, { type: "answered", view: card({ complaints: "Noise at speed", estimatePaisa: 9000 }) }],
      (s) => expect([s.form?.complaints, s.view?.estimatePaisa, s.dirty]).toEqual(["Noise at speed", 9000, false])],
    ["a status answered moves the card on", stored, [{ type: "answered", view: card({ status: "ready" }) }],
      (s) => expect([s.view?.status, closedCard(s)]).toEqual(["ready", false])],
    ["a cancel answered closes the card", stored, [{ type: "answered", view: card({ status: "cancelled" }) }],
      (s) => expect(closedCard(s)).toBe(true)],
    ["a stock part comes at its discounted price, with its name", stored, [{ type: "addPart", row: pad, qtyMilli: 2000 }],
      (s) => expect([s.form?.parts[1], s.dirty]).toEqual([{ variantId: 21, qtyMilli: 2000, pricePaisa: 4500, notes: "" }, true])],
    ["a part without a discount comes at its retail price", stored, [{ type: "addPart", row: filter, qtyMilli: 1000 }],
      (s) => expect([s.form?.parts[1].pricePaisa, s.names[22]]).toEqual([5000, { name: "Filter", code: "F", rack: "" }])],
    ["a service is not a part", stored, [{ type: "addPart", row: wash, qtyMilli: 1000 }], (s) => expect(s).toBe(stored)],
    ["a part's change and removal touch that line only", stored,
      [{ type: "addPart", row: filter, qtyMilli: 1000 }, { type: "changePart", index: 1, fields: { qtyMilli: 3000 } },
        { type: "removePart", index: 0 }],
      (s) => expect(s.form?.parts.map((p) => [p.variantId, p.qtyMilli])).toEqual([[22, 3000]])],
    ["a labour line starts with the job's mechanic", stored, [{ type: "addLabour" }],
      (s) => expect(s.form?.labour).toEqual([{ description: "", mechanicStaffId: 3, hoursMilli: 0, amountPaisa: 0 }])],
    ["a labour line changed, another removed", stored,
      [{ type: "addLabour" }, { type: "addLabour" }, { type: "changeLabour", index: 1, fields: { description: "Brakes" } },
        { type: "removeLabour", index: 0 }],
      (s) => expect(s.form?.labour.map((l) => l.description)).toEqual(["Brakes"])],
    ["a line added and taken away is still an edit", stored, [{ type: "addLabour" }, { type: "removeLabour", index: 0 }],
      (s) => expect([s.form?.labour, s.dirty]).toEqual([[], true])],
    ["a check chip moves on alone", stored, [{ type: "nextCheck", index: 1 }],
      (s) => expect(s.form?.checklist.map((c) => c.state)).toEqual(["ok", "ok"])],
    ["nothing is edited before the card is read", loading, [typed, { type: "addLabour" }], (s) => expect(s).toBe(loading)],
    ["the customer's one vehicle fills a form without one, not as an edit", fresh, [{ type: "onlyVehicle", vehicleId: 7 }],
      (s) => expect([s.form?.vehicleId, s.dirty]).toEqual([7, false])],
    ["a chosen vehicle stays", stored, [{ type: "onlyVehicle", vehicleId: 7 }], (s) => expect(s.form?.vehicleId).toBe(9)],
  ])("%s", (_name, from, actions, check) => {
    check(run(from, actions));
  });

  it("acts on the card as it stands only when it has no edits or is closed", () => {
    const closed = run(stored, [{ type: "answered", view: card({ status: "delivered" }) }, typed]);
    expect([actsOn(fresh), actsOn(stored), actsOn(run(stored, [typed])), actsOn(closed)])
      .toEqual([null, stored.view, null, closed.view]);
  });
});

describe("a job form kept by its user", () => {
  const edits = { form: { ...stored.form!, complaints: "Noise at speed", parts: [] }, names: { 22: { name: "Filter", code: "F", rack: "" } } };

  it("opens a new job on its edits at once, and a stored card on them once it is read as it is now", () => {
    const kept = initialJobDialog(newJobInput(4, null, (c) => c), edits);
    expect([kept.form, kept.names, kept.dirty, actsOn(kept)]).toEqual([edits.form, edits.names, true, null]);

    const waiting = initialJobDialog(null, edits);
    expect([waiting.form, jobOffers(waiting, false, false).save]).toEqual([null, false]);
    const read = run(waiting, [{ type: "loaded", view: card({ status: "in_progress" }) }]);
    expect(read.view?.status).toBe("in_progress");
    expect([read.form, read.dirty, read.kept, actsOn(read)]).toEqual([edits.form, true, null, null]);
    expect(read.names).toEqual({ 21: { name: "Pad", code: "P", rack: "B2" }, ...edits.names });
    // Read again later: the edits stay, as they do for any typed form.
    expect(run(read, [{ type: "loaded", view: card({ status: "ready" }) }]).form).toEqual(edits.form);
  });

  it("drops the edits of a card closed meanwhile, and reads only a stored draft that is whole", () => {
    const read = run(initialJobDialog(null, edits), [{ type: "loaded", view: card({ status: "delivered" }) }]);
    expect([read.form?.complaints, read.dirty, closedCard(read)]).toEqual(["Noise", false, true]);

    const whole = { jobId: 5, customerId: 4, vehicleId: 9, ...edits };
    expect(readJobDraft(JSON.parse(JSON.stringify(whole)))).toEqual(whole);
    for (const broken of [null, [], { ...whole, jobId: "5" }, { ...whole, form: { ...edits.form, parts: null } },
      { ...whole, names: null }, { ...whole, customerId: undefined }]) expect(readJobDraft(broken)).toBeNull();
  });
});

describe("what the dialog offers", () => {
  const offered = (s: JobDialogState, held = false, busy = false) => {
    const o = jobOffers(s, held, busy);
    return (Object.keys(o) as (keyof typeof o)[]).filter((k) => o[k]);
  };
  const withLine = run(stored, [{ type: "addLabour" }]);
  const noParts = run(stored, [{ type: "removePart", index: 0 }]);

  it.each<[string, string[], string[]]>([
    ["a stored card with a part offers everything", offered(stored), ["save", "bill", "printCard", "cancel", "close"]],
    ["a box that does not read holds every action but Close", offered(withLine, true), ["cancel", "close"]],
    ["a running action holds them all", offered(stored, false, true), []],
    ["a new job offers no cancel and needs its vehicle", offered(fresh), ["close"]],
    ["a bill needs a part or a labour line", offered(noParts), ["save", "printCard", "cancel", "close"]],
    ["a closed card is only printed, also with a box held",
      offered(run(stored, [{ type: "answered", view: card({ status: "delivered" }) }]), true), ["printCard", "close"]],
    ["a card still loading offers only Close", offered(loading), ["close"]],
  ])("%s", (_name, got, want) => {
    expect(got).toEqual(want);
  });
});
