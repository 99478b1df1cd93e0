// A From/To pair of days as a list or report takes it: both boxes keep what
// was typed, and a pair whose From falls after its To is refused in words
// (the back end's own "errors.dateRange"), never run as an empty range nor
// quietly replaced by the last good one.

/** True when both days are set ("YYYY-MM-DD") and `from` falls after `to`. */
export function rangeReversed(from: string | null | undefined, to: string | null | undefined): boolean {
  return !!from && !!to && from > to;
}
