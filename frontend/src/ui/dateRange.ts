// The one rule for a date box with a limit: the box keeps (and its owner
// holds) the day typed, and a day past the limit is marked with the limit it
// breaks; what owns the box runs or saves nothing with it. A limit is made
// here only (`dayLimit`), so a screen cannot drop or swap a refused day on its
// own. A From/To pair takes it through `useDateRange`: From may not fall after
// To, To not before From and, where the pair says so, not after today. A
// reversed pair is refused in the back end's own words ("errors.dateRange"),
// never run as an empty range nor quietly replaced by the last good one.
import { useState } from "react";
import type { TFunction } from "i18next";
import { formatDate } from "../format/format";

/** A day a box may not pass: today, or the day of another box (named as the person sees it). */
export type DayBound = { day: string; is: "today" } | { day: string; is: "box"; box: string };

declare const madeByTheRule: unique symbol;

/** The days a box may not go before or after; only `dayLimit` makes one. */
export interface DayLimit {
  readonly notBefore: DayBound | null;
  readonly notAfter: DayBound | null;
  readonly [madeByTheRule]: true;
}

/** A limit on a box's day; a bound whose day is empty (an open other end) limits nothing. */
export function dayLimit(bounds: { notBefore?: DayBound | null; notAfter?: DayBound | null }): DayLimit {
  return { notBefore: bounds.notBefore ?? null, notAfter: bounds.notAfter ?? null } as DayLimit;
}

/** Today's business date as a bound. */
export const todayBound = (day: string): DayBound => ({ day, is: "today" });
/** The day of the box called `box` as a bound. */
export const boxBound = (day: string, box: string): DayBound => ({ day, is: "box", box });

/** Which bound a day breaks. */
export interface DayRefusal {
  side: "before" | "after";
  bound: DayBound;
}

/** What `day` ("YYYY-MM-DD", or "" for none) breaks of `limit`, the later end first; null when it keeps it. */
export function dayRefusal(day: string, limit: DayLimit | null | undefined): DayRefusal | null {
  if (!day || !limit) return null;
  const { notBefore, notAfter } = limit;
  if (notAfter && notAfter.day && day > notAfter.day) return { side: "after", bound: notAfter };
  if (notBefore && notBefore.day && day < notBefore.day) return { side: "before", bound: notBefore };
  return null;
}

/** What a refused box wants, in the words a marked box gives ("a day no later than today, 15-12-2026"). */
export function dayRefusalText(t: TFunction, refusal: DayRefusal): string {
  const date = formatDate(refusal.bound.day);
  const after = refusal.side === "after";
  if (refusal.bound.is === "today") return t(after ? "validation.dayUpToToday" : "validation.dayFromToday", { date });
  return t(after ? "validation.dayUpTo" : "validation.dayFrom", { box: refusal.bound.box, date });
}

/** True when both days are set ("YYYY-MM-DD") and `from` falls after `to`. */
export function rangeReversed(from: string | null | undefined, to: string | null | undefined): boolean {
  return !!from && !!to && from > to;
}

/** The pair's own limits: what each end may not pass. */
export interface RangeRules {
  /** The names of the two boxes as the person sees them ("From", "To"). */
  labels: { from: string; to: string };
  /** Today's business date when To may not fall after it. */
  today?: string;
}

export type RangeEnd = "from" | "to";

/** Each box's limit: From up to To; To from From on and, with `today`, up to today. */
export function rangeLimits(range: { from: string; to: string }, rules: RangeRules): Record<RangeEnd, DayLimit> {
  return {
    from: dayLimit({ notAfter: boxBound(range.to, rules.labels.to) }),
    to: dayLimit({
      notBefore: boxBound(range.from, rules.labels.from), notAfter: rules.today ? todayBound(rules.today) : null,
    }),
  };
}

/** Why the pair may not run: reversed, and what each box breaks beyond the order. Null when it may run. */
export interface RangeRefusal {
  reversed: boolean;
  /** Each box that breaks a limit other than the pair's order, with what it breaks. */
  boxes: { end: RangeEnd; label: string; refusal: DayRefusal }[];
}

/** The refusal of a pair as the boxes show it, or null when it may run. */
export function rangeRefusal(range: { from: string; to: string }, rules: RangeRules): RangeRefusal | null {
  const limits = rangeLimits(range, rules);
  const reversed = rangeReversed(range.from, range.to);
  const boxes: RangeRefusal["boxes"] = [];
  for (const end of ["from", "to"] as const) {
    const refusal = dayRefusal(range[end], limits[end]);
    // The order of the pair is said once, in the back end's words, not per box.
    if (refusal && refusal.bound.is === "today") boxes.push({ end, label: rules.labels[end], refusal });
  }
  return reversed || boxes.length > 0 ? { reversed, boxes } : null;
}

/** The props a pair's box takes (spread onto a `DateField`). */
export interface RangeBox {
  value: string;
  onChange: (day: string) => void;
  onValidity: (valid: boolean, reads: boolean) => void;
  limit: DayLimit;
  optional: boolean;
}

export interface DateRange {
  from: string;
  to: string;
  /**
   * The pair to run, when the rule lets it run; null while it is refused. A
   * box that reads as no day keeps the day it last read here.
   */
  accepted: { from: string; to: string } | null;
  /** What the boxes refuse, judged on the days they show. */
  refusal: RangeRefusal | null;
  /** The boxes whose text reads as no day (their owner keeps the day before). */
  unread: RangeEnd[];
  box: (end: RangeEnd) => RangeBox;
  /** Sets both ends (a preset); the boxes are drawn anew from it. */
  set: (range: { from: string; to: string }) => void;
}

/**
 * A From/To pair under the rule: both boxes keep the day typed and the pair
 * holds exactly what they show; `accepted` is the pair only while the rule
 * lets it run. With `optional`, an empty box leaves that end open.
 */
export function useDateRange(start: { from: string; to: string }, rules: RangeRules & { optional?: boolean }): DateRange {
  const [range, setRange] = useState(start);
  const [unread, setUnread] = useState<Record<RangeEnd, boolean>>({ from: false, to: false });
  // What the boxes show: a box whose text reads as no day shows none, so the
  // other box is not held to, nor the pair refused by, a day it no longer
  // shows; its own refusal ("not a day") is the one said. The day it last
  // read is kept, and runs only while the pair it makes keeps the rule.
  const shown = { from: unread.from ? "" : range.from, to: unread.to ? "" : range.to };
  const limits = rangeLimits(shown, rules);
  const refusal = rangeRefusal(shown, rules);
  const runs = refusal === null && rangeRefusal(range, rules) === null;
  const box = (end: RangeEnd): RangeBox => ({
    value: range[end],
    onChange: (day) => setRange((r) => ({ ...r, [end]: day })),
    onValidity: (_valid, reads) => setUnread((u) => (u[end] === !reads ? u : { ...u, [end]: !reads })),
    limit: limits[end],
    optional: rules.optional ?? false,
  });
  return {
    from: range.from,
    to: range.to,
    accepted: runs ? range : null,
    refusal,
    unread: (["from", "to"] as const).filter((e) => unread[e]),
    box,
    set: (next) => {
      setRange(next);
      setUnread({ from: false, to: false });
    },
  };
}
