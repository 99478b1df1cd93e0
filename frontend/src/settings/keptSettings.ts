// The changes a settings form holds over its stored record, kept as its
// user's draft: only the fields that differ are kept, so that a form opened
// again (after a lock, a reload, or a visit to another tab) lays them over
// the record as it is read then, and a field someone else saved meanwhile
// is not put back. While the form holds changes, a move to another address
// or a reload asks first; leaving forgets them, and so does a save.
import { useEffect, useMemo, useRef, useState } from "react";
import { formChanged, useDiscardGuard } from "../ui/discardGuard";
import type { KeptBoxesOf } from "../ui/keptBoxes";
import { isRecord, useKeptDraft } from "../ui/keptDrafts";

/** What a settings form keeps: its changed fields by name. */
export interface KeptChanges {
  changes: Record<string, unknown>;
}

/** The draft names of the settings forms, by the tab that shows them. */
export const settingsForms = {
  shop: ["shopSettings"],
  region: ["regionSettings"],
  business: [],
  invoice: ["invoiceSettings"],
  users: ["userForm"],
  staff: ["staffForm"],
  payments: ["paymentTypeName"],
  freeServices: ["freeServiceName"],
  reminders: ["reminderRules"],
  retail: ["retailSettings"],
  coupons: ["couponEditor"],
  targets: ["salesTargets"],
  backup: [],
  about: [],
} as const;

/** A stored draft of a settings form, or null when it does not read as one. */
export function readKeptChanges(stored: unknown): KeptChanges | null {
  return isRecord(stored) && isRecord(stored.changes) ? { changes: stored.changes } : null;
}

/** The fields of `now` that differ from `start`. */
export function changesOver<T extends object>(start: T, now: T): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  const a = start as Record<string, unknown>;
  for (const [key, value] of Object.entries(now)) if (formChanged(a[key], value)) out[key] = value;
  return out;
}

const kindOf = (v: unknown) => (v === null ? "null" : Array.isArray(v) ? "array" : typeof v);

/**
 * Whether a kept value can stand where the record holds `held`: the same
 * kind of value (a number may be null where the record allows either), a
 * list of numbers for a list of numbers, a finite number for a number.
 */
function fitsField(held: unknown, kept: unknown): boolean {
  const a = kindOf(held);
  const b = kindOf(kept);
  if (b === "number" && !Number.isFinite(kept)) return false;
  if (a === b) {
    if (a !== "array") return a !== "object" || isRecord(kept);
    const list = kept as unknown[];
    const heldList = held as unknown[];
    const numbers = heldList.length === 0 || heldList.every((v) => typeof v === "number");
    return numbers && list.every((v) => typeof v === "number" && Number.isFinite(v));
  }
  return (a === "null" && b === "number") || (a === "number" && b === "null");
}

/**
 * `start` with the kept changes laid over it, field by field (into nested
 * records too); a change of a field the record lacks, or of another kind, is
 * dropped.
 */
export function withChanges<T extends object>(start: T, changes: Record<string, unknown>): T {
  const out = { ...start } as Record<string, unknown>;
  for (const [key, value] of Object.entries(changes)) {
    if (!Object.prototype.hasOwnProperty.call(out, key) || !fitsField(out[key], value)) continue;
    const held = out[key];
    out[key] = isRecord(held) && isRecord(value) ? withChanges(held, value) : value;
  }
  return out as T;
}

/** A settings form's kept changes, as found when the form first rendered. */
export interface KeptSettings {
  /** The kept changes found when the form first rendered. */
  found: KeptChanges | null;
  /** The working copy to begin from: the kept changes over `start` until the form first shows. */
  begin: <T extends object>(start: T) => T;
  keep: (value: KeptChanges) => void;
  /** Forgets the draft (a save). */
  forget: () => void;
  /** Called once the form shows what it began from. */
  shown: () => void;
  /** Where the texts of the form's boxes are kept beside its changes (ui/keptBoxes). */
  boxes: KeptBoxesOf;
}

/** The user's kept changes of the settings form `form`; the form begins its working copy with `begin`. */
export function useKeptSettings(form: string): KeptSettings {
  const { found, keep, forget, texts } = useKeptDraft(form, readKeptChanges);
  const pending = useRef(found);
  return useMemo(() => ({
    found,
    begin: <T extends object>(start: T) => (pending.current ? withChanges(start, pending.current.changes) : start),
    keep,
    forget,
    shown: () => { pending.current = null; },
    boxes: { texts, back: found !== null },
  }), [found, keep, forget, texts]);
}

/**
 * Keeps a settings form's changes while it has any: `start` is the form as
 * the stored record gives it and `now` the form as it stands (null while
 * either is not there yet). Answers whether it has changes.
 */
export function useSettingsChanges<T extends object>(kept: KeptSettings, start: T | null, now: T | null): boolean {
  const changed = start !== null && now !== null && formChanged(start, now);
  useEffect(() => {
    if (start === null || now === null) return;
    kept.shown();
    if (changed) kept.keep({ changes: changesOver(start, now) });
    else kept.forget();
  }, [kept, start, now, changed]);
  useDiscardGuard(changed, kept.forget);
  return changed;
}

/** A kept name as it reads back. */
const readName = (stored: unknown) => (typeof stored === "string" ? stored : null);

/**
 * The name typed in a list's add line, kept as the user's draft under `form`
 * while there is one; a move away asks first, and leaving forgets it.
 */
export function useKeptName(form: string): [string, (name: string) => void] {
  const { found, keep, forget } = useKeptDraft(form, readName);
  const [name, setName] = useState(found ?? "");
  const typed = name !== "";
  useEffect(() => {
    if (typed) keep(name);
    else forget();
  }, [typed, name, keep, forget]);
  useDiscardGuard(typed, forget);
  return [name, setName];
}
