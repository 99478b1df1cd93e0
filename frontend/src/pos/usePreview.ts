// The bill's figures. 120 ms after every change the draft goes to the
// preview and every figure on screen is the preview's answer, each answer
// kept under its own draft so a late answer never replaces the figures of a
// newer bill. A refused preview leaves no figure of another bill on screen:
// when only the payment was refused the figures of this very bill stay
// beside the refusal (the last answer for this bill, or the answer for the
// bill paid in cash in full); when the bill itself was refused its figures
// are unknown and show as "—", the lines keeping what names them and their
// own boxes (lineNames).
import { useEffect, useMemo, useRef } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { api } from "../api/commands";
import type { InvoiceDraft } from "../generated/bindings";
import { useDebounced } from "../ui/useDebounced";
import { namedLines, rememberResolved } from "./lineNames";
import { billPart, sentDraft } from "./logic";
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
   * While the bill itself is refused: what names each line (description, code, units, stock, whether it
   * takes serials or a batch), as the back end last resolved the same item; never a figure of the bill.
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
  // A refused bill never answered before (a line added after the payment was typed, a bill kept over a
  // lock) is asked again paid in cash in full: when that is taken, the refusal was of its payment alone
  // and the answer gives this very bill's figures.
  const billOnly = useMemo(() => sentDraft(settled, null, null, exchange?.valuePaisa ?? null), [settled, exchange]);
  const billOnlyText = useMemo(() => JSON.stringify(billOnly), [billOnly]);
  const billQuery = useQuery({
    queryKey: ["preview", billOnlyText, editingId, previewRound],
    queryFn: () => api.previewInvoice(billOnly, editingId),
    enabled: failed && !kept && billOnlyText !== settledText,
    staleTime: 0,
    gcTime: 5000,
  });
  const billAnswer = failed && !kept && billOnlyText !== settledText && billQuery.data && !billQuery.isFetching
    ? { bill: billPart(settled), lines: settled.lines, round: previewRound, answer: billQuery.data } : null;
  const forBill = kept ?? billAnswer;
  const answered = lastGood.current;
  // Every line the back end resolves is remembered by what it is, so that it keeps its name under a refusal.
  const client = useQueryClient();
  const resolvedNow = query.data && !query.isPlaceholderData ? query.data : billAnswer?.answer ?? null;
  useEffect(() => {
    if (resolvedNow) rememberResolved(client, settled.lines, resolvedNow.lines);
  }, [client, settled, resolvedNow]);
  return {
    sent,
    sentText,
    preview: hasLines ? query.data ?? forBill?.answer ?? null : null,
    keptOverRefusal: forBill !== null,
    // A refusal holds the bill it was given; a bill changed since waits for its own answer.
    refused: failed && settledText === sentText,
    described: failed && !forBill ? namedLines(client, draft.lines) : null,
    awaiting: hasLines && (settledText !== sentText || query.isPlaceholderData || query.isFetching),
    error: hasLines ? query.error : null,
    heldTotal: hasLines && answered && answered.round === previewRound && answered.bill === billPart(sent)
      ? answered.answer.totals.totalPaisa : null,
  };
}
