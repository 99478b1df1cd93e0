// The bill's figures. 120 ms after every change the draft goes to the
// preview and every figure on screen is the preview's answer, each answer
// kept under its own draft so a late answer never replaces the figures of a
// newer bill. A refused preview leaves no figure of another bill on screen:
// when only the payment was refused the figures of this very bill stay
// beside the refusal; when the bill itself was refused its figures are
// unknown and show as "—", the lines keeping only what names them.
import { useMemo, useRef } from "react";
import { useQuery } from "@tanstack/react-query";
import { api } from "../api/commands";
import type { InvoiceDraft } from "../generated/bindings";
import { useDebounced } from "../ui/useDebounced";
import { billPart, describedLines, sentDraft } from "./logic";
import type { CounterState } from "./state";
import type { InvoicePreview } from "./types";
import type { DraftLine, ResolvedLine } from "../generated/bindings";

export interface Preview {
  /** The draft a save sends, and its text. */
  sent: InvoiceDraft;
  sentText: string;
  /**
   * The answer on screen: the current one, or the last good one kept over a refusal of the payment
   * alone (given for this very bill); none while the bill itself is refused.
   */
  preview: InvoicePreview | null;
  /** True when the answer on screen is the last good one kept over a refusal. */
  keptOverRefusal: boolean;
  /** The back end refused the bill as it stands: nothing is saved until it is corrected. */
  refused: boolean;
  /**
   * While the bill itself is refused: what names each line (description, code, units, stock), taken
   * from the last answer for the line at that place when it is the same item; never a figure.
   */
  described: (ResolvedLine | undefined)[] | null;
  /** The figures wait for an answer. */
  awaiting: boolean;
  error: unknown;
  /** The total the held list shows: the last answer's, when it was given for this very bill (its payment aside). */
  heldTotal: number | null;
}

export function usePreview(state: CounterState): Preview {
  const { draft, split, tendered, exchange, editing, previewRound } = state;
  const sent = useMemo(() => sentDraft(draft, split, tendered, exchange?.valuePaisa ?? null), [draft, split, tendered, exchange]);
  const sentText = useMemo(() => JSON.stringify(sent), [sent]);
  const settledText = useDebounced(sentText, 120);
  const hasLines = draft.lines.length > 0;
  const editingId = editing?.id ?? null;
  const settled = useMemo(() => JSON.parse(settledText) as InvoiceDraft, [settledText]);
  const query = useQuery({
    queryKey: ["preview", settledText, editingId, previewRound],
    queryFn: () => api.previewInvoice(settled, editingId),
    enabled: hasLines && settled.lines.length > 0,
    staleTime: 0,
    gcTime: 5000,
    placeholderData: (previous, previousQuery) =>
      previousQuery && previousQuery.queryKey[3] === previewRound ? previous : undefined,
  });
  // The last answer the back end gave for this bill.
  const lastGood = useRef<{ bill: string; lines: DraftLine[]; round: number; answer: InvoicePreview } | null>(null);
  if (query.data && !query.isPlaceholderData) {
    lastGood.current = { bill: billPart(settled), lines: settled.lines, round: previewRound, answer: query.data };
  }
  const failed = hasLines && query.isError;
  const earlier = failed && lastGood.current?.round === previewRound ? lastGood.current : null;
  // Kept only when the refusal is of the payment alone: the figures are then this bill's.
  const kept = earlier && earlier.bill === billPart(settled) ? earlier : null;
  const answered = lastGood.current;
  return {
    sent,
    sentText,
    preview: hasLines ? query.data ?? kept?.answer ?? null : null,
    keptOverRefusal: kept !== null,
    // A refusal holds the bill it was given; a bill changed since waits for its own answer.
    refused: failed && settledText === sentText,
    described: failed && !kept ? describedLines(draft.lines, earlier?.lines ?? [], earlier?.answer.lines ?? []) : null,
    awaiting: hasLines && (settledText !== sentText || query.isPlaceholderData || query.isFetching),
    error: hasLines ? query.error : null,
    heldTotal: hasLines && answered && answered.round === previewRound && answered.bill === billPart(sent)
      ? answered.answer.totals.totalPaisa : null,
  };
}
