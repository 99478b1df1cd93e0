// @vitest-environment jsdom
// The kept drafts: each user's draft of each form apart, brought back by a
// new store from the page's storage (a reload), kept in memory when the
// storage refuses, read as nothing when the stored text does not read, and
// each user's drafts apart from every other's; and a form's
// draft as the form reads it: the signed-in user's only, checked by the form.
import { renderHook } from "@testing-library/react";
import { createElement, type ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppStatus } from "../shell/appStatus";
import { AppStatusContext } from "../shell/status";
import { KeptDraftsProvider, makeKeptDrafts, useKeepWhileChanged, useKeptDraft, type KeptDrafts } from "./keptDrafts";

beforeEach(() => window.localStorage.clear());
afterEach(() => window.localStorage.clear());

const stockIn = { mode: "stockIn", lines: [{ serials: "IMEI-1\nIMEI-2\nIMEI-3" }] };
const product = { name: "Kurta", variants: 8 };

describe("kept drafts", () => {
  it("keeps each user's draft of each form apart, and forgets one without the others", () => {
    const drafts = makeKeptDrafts();
    drafts.keep(1, "purchaseForm", stockIn);
    drafts.keep(1, "productForm", product);
    drafts.keep(2, "purchaseForm", { mode: "order", lines: [] });
    expect(drafts.find(1, "purchaseForm")).toEqual(stockIn);
    expect(drafts.find(1, "productForm")).toEqual(product);
    expect(drafts.find(2, "purchaseForm")).toEqual({ mode: "order", lines: [] });
    expect(drafts.find(2, "productForm")).toBeNull();
    drafts.forget(1, "purchaseForm");
    expect(drafts.find(1, "purchaseForm")).toBeNull();
    expect(makeKeptDrafts().find(1, "purchaseForm")).toBeNull();
    expect(drafts.find(1, "productForm")).toEqual(product);
    expect(drafts.find(2, "purchaseForm")).not.toBeNull();
  });

  it("brings a draft back in a new store (a reload of the page), and the latest one kept", () => {
    const drafts = makeKeptDrafts();
    drafts.keep(1, "purchaseForm", { mode: "stockIn", lines: [] });
    drafts.keep(1, "purchaseForm", stockIn);
    expect(makeKeptDrafts().find(1, "purchaseForm")).toEqual(stockIn);
  });

  it("keeps the draft in memory when the storage refuses it, and finds nothing in storage that cannot be read", () => {
    const refusing = {
      setItem: () => { throw new Error("quota"); },
      getItem: () => { throw new Error("denied"); },
      removeItem: () => { throw new Error("denied"); },
    } as unknown as Storage;
    const drafts = makeKeptDrafts(() => refusing);
    drafts.keep(1, "purchaseForm", stockIn);
    expect(drafts.find(1, "purchaseForm")).toEqual(stockIn);
    expect(makeKeptDrafts(() => refusing).find(1, "purchaseForm")).toBeNull();
    drafts.forget(1, "purchaseForm");
    expect(drafts.find(1, "purchaseForm")).toBeNull();

    window.localStorage.setItem("qalix.purchaseForm.1", "{not json");
    expect(makeKeptDrafts().find(1, "purchaseForm")).toBeNull();
  });

  it("keeps each user's drafts apart: one user's work is neither found nor ended by another's", () => {
    const drafts = makeKeptDrafts();
    drafts.keep(1, "purchaseForm", stockIn);
    drafts.keep(2, "purchaseForm", { mode: "order", lines: [] });
    drafts.forget(2, "purchaseForm");
    expect(drafts.find(2, "purchaseForm")).toBeNull();
    expect(drafts.find(1, "purchaseForm")).toEqual(stockIn);
    expect(makeKeptDrafts().find(1, "purchaseForm")).toEqual(stockIn);
    expect(drafts.find(12, "purchaseForm")).toBeNull();
  });

  it.each(["", "purchase.form", "counterBill.1", "stock-in"])("refuses the form name %j", (name) => {
    expect(() => makeKeptDrafts().keep(1, name, {})).toThrow();
  });
});

describe("a form's kept draft", () => {
  const signedIn = (id: number | null) => ({ session: id === null ? null : { id } }) as unknown as AppStatus;
  function formDraft(drafts: KeptDrafts, userId: number | null, read: (stored: unknown) => unknown) {
    const wrapper = ({ children }: { children: ReactNode }) => createElement(AppStatusContext.Provider,
      { value: signedIn(userId) }, createElement(KeptDraftsProvider, { drafts, children }));
    return renderHook(() => useKeptDraft("purchaseForm", read), { wrapper }).result;
  }
  const asIs = (stored: unknown) => stored;

  it("finds the signed-in user's draft and keeps and forgets theirs only", () => {
    const drafts = makeKeptDrafts();
    drafts.keep(1, "purchaseForm", stockIn);
    drafts.keep(2, "purchaseForm", product);
    const draft = formDraft(drafts, 2, asIs);
    expect(draft.current.found).toEqual(product);
    draft.current.keep({ mode: "order", lines: [] });
    expect(drafts.find(2, "purchaseForm")).toEqual({ mode: "order", lines: [] });
    draft.current.forget();
    expect(drafts.find(2, "purchaseForm")).toBeNull();
    expect(drafts.find(1, "purchaseForm")).toEqual(stockIn);
  });

  it.each([
    ["the form cannot use what was stored", 1, () => null],
    ["reading it fails", 1, () => { throw new TypeError("old shape"); }],
    ["nobody is signed in", null, asIs],
  ])("finds nothing when %s", (_case, userId, read) => {
    const drafts = makeKeptDrafts();
    drafts.keep(1, "purchaseForm", stockIn);
    expect(formDraft(drafts, userId, read).current.found).toBeNull();
  });

  it("keeps nothing while nobody is signed in", () => {
    const drafts = makeKeptDrafts();
    formDraft(drafts, null, asIs).current.keep(stockIn);
    expect(window.localStorage.length).toBe(0);
  });
});

describe("a draft kept while its form holds changes", () => {
  it("keeps the value when it changes, not at every render, forgets it once unchanged, and its close forgets it", () => {
    const drafts = makeKeptDrafts();
    const stored = vi.spyOn(drafts, "keep");
    const onClose = vi.fn();
    const wrapper = ({ children }: { children: ReactNode }) => createElement(AppStatusContext.Provider,
      { value: { session: { id: 1 } } as unknown as AppStatus }, createElement(KeptDraftsProvider, { drafts, children }));
    const form = renderHook(({ value }: { value: unknown }) =>
      useKeepWhileChanged(useKeptDraft("purchaseForm", (v) => v), value, onClose), { wrapper, initialProps: { value: null as unknown } });
    expect(drafts.find(1, "purchaseForm")).toBeNull();
    form.rerender({ value: { lines: ["a"] } });
    form.rerender({ value: { lines: ["a"] } });
    expect(stored).toHaveBeenCalledTimes(1);
    form.rerender({ value: { lines: ["a", "b"] } });
    expect([stored.mock.calls.length, drafts.find(1, "purchaseForm")]).toEqual([2, { lines: ["a", "b"] }]);
    form.rerender({ value: null });
    expect(drafts.find(1, "purchaseForm")).toBeNull();
    form.rerender({ value: { lines: ["a"] } });
    expect(drafts.find(1, "purchaseForm")).toEqual({ lines: ["a"] });
    form.result.current();
    expect([drafts.find(1, "purchaseForm"), onClose.mock.calls.length]).toEqual([null, 1]);
  });
});
