// The bill's figures. 120 ms after every change the draft goes to the
// preview and every figure on screen is the preview's answer, each answer
// kept under its own draft so a late answer never replaces the figures of a
// newer bill. A refused preview leaves no figure of another bill on screen:
// when only the payment was refused the figures of this very bill stay
// beside the refusal (the last answer for this bill, or the answer for the
// bill paid in cash in full); when the bill itself was refused its figures
// are unknown and show as "—", the lines keeping what names them and their
// own boxes (lineNames). While the next answer is on its way the figures on
// screen stay as they were, marked as waiting: the last answer's, or the
// "—" of a refusal, never the figures of the bill before the refused one.
//
// Every change of what goes to the back end counts one revision of the bill;
// `answeredRevision` says which revision the figures on screen answer (none
// while its answer is on its way), so a test can wait for the answer to its
// own change (the counter shows both on the bill, data-bill and data-answer).
import { useEffect, useMemo, useRef } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { api } from "../api/commands";
import type { InvoiceDraft } from "../generated/bindings";
import { useDebounced } from "../ui/useDebounced";
import { namedLines, rememberResolved } from "./lineNames";
import { billPart, sentDraft } from "./logic";
import { goodsValue, type CounterState } from "./state";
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
  /** Counts the changes of what goes to the back end (the bill with its payment), from the counter's start. */
  revision: number;
  /** The revision the figures on screen answer: `revision` once its answer is in (or the bill has no lines), else null. */
  answeredRevision: number | null;
  error: unknown;
  /** The total the held list shows: the last answer's, when it was given for this very bill (its payment aside). */
  heldTotal: number | null;
}

/** Counts the changes of `key`: the revision of what it stands for. */
function useRevision(key: string): number {
  const seen = useRef({ key, revision: 0 });
  if (seen.current.key !== key) seen.current = { key, revision: seen.current.revision + 1 };
  return seen.current.revision;
}

/** The bill's warnings that speak of its payment: another payment's, they are not this bill's. */
const PAYMENT_WARNINGS: ReadonlySet<string> = new Set(["pos.mustPayInFull", "pos.creditSalesOff"]);

/**
 * The answer for this very bill given with another payment (kept over a refusal of the payment, or asked
 * paid in full): its figures are the bill's, but what it says of the payment is not.
 */
function billOnlyPart(answer: InvoicePreview): InvoicePreview {
  const warnings = answer.warnings.filter((w) => !PAYMENT_WARNINGS.has(w.key));
  return warnings.length === answer.warnings.length ? answer : { ...answer, warnings };
}

export function usePreview(state: CounterState): Preview {
  const { draft, split, tendered, mode, previewRound } = state;
  // The credit of an exchange's goods back, at the value the panel shows.
  const credit = mode.kind === "exchange" ? goodsValue(mode) : null;
  const sent = useMemo(() => sentDraft(draft, split, tendered, credit), [draft, split, tendered, credit]);
  const sentText = useMemo(() => JSON.stringify(sent), [sent]);
  const settledText = useDebounced(sentText, 120);
  const hasLines = draft.lines.length > 0;
  const editingId = mode.kind === "correction" ? mode.id : null;
  const revision = useRevision(JSON.stringify([previewRound, editingId, sentText]));
  const settled = useMemo(() => JSON.parse(settledText) as InvoiceDraft, [settledText]);
  // Whether the screen last showed the bill refused: the answer before the refusal is then another bill's,
  // and it does not come back while the next answer is awaited.
  const shownRefused = useRef(false);
  const query = useQuery({
    queryKey: ["preview", settledText, editingId, previewRound],
    queryFn: () => api.previewInvoice(settled, editingId),
    enabled: hasLines && settled.lines.length > 0,
    staleTime: 0,
    gcTime: 5000,
    placeholderData: (previous, previousQuery) =>
      previousQuery && previousQuery.queryKey[3] === previewRound && !shownRefused.current ? previous : undefined,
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
  const billOnly = useMemo(() => sentDraft(settled, null, null, credit), [settled, credit]);
  const billOnlyText = useMemo(() => JSON.stringify(billOnly), [billOnly]);
  const billQuery = useQuery({
    queryKey: ["preview", billOnlyText, editingId, previewRound],
    queryFn: () => api.previewInvoice(billOnly, editingId),
    enabled: failed && !kept && billOnlyText !== settledText,
    staleTime: 0,
    gcTime: 5000,
  });
  const asksBillOnly = failed && !kept && billOnlyText !== settledText;
  const billAnswer = asksBillOnly && billQuery.data && !billQuery.isFetching
    ? { bill: billPart(settled), lines: settled.lines, round: previewRound, answer: billQuery.data } : null;
  const forBill = kept ?? billAnswer;
  const forBillRaw = forBill?.answer ?? null;
  const forBillAnswer = useMemo(() => (forBillRaw ? billOnlyPart(forBillRaw) : null), [forBillRaw]);
  // Waiting: for the bill to settle, for its answer, or for the answer of the same bill paid in full.
  const awaiting = hasLines && (settledText !== sentText || query.isPlaceholderData || query.isFetching ||
    (asksBillOnly && (billQuery.isFetching || billQuery.isPending)));
  // What the screen shows once an answer is in: the refusal's "—" stays through the next wait.
  if (!awaiting) shownRefused.current = failed && !forBill;
  const refusedShown = failed ? !forBill : shownRefused.current && awaiting && query.data === undefined;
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
    preview: hasLines ? query.data ?? forBillAnswer : null,
    keptOverRefusal: forBill !== null,
    // A refusal holds the bill it was given; a bill changed since waits for its own answer.
    refused: failed && settledText === sentText,
    described: hasLines && refusedShown ? namedLines(client, draft.lines) : null,
    awaiting,
    revision,
    answeredRevision: awaiting ? null : revision,
    error: hasLines ? query.error : null,
    heldTotal: hasLines && answered && answered.round === previewRound && answered.bill === billPart(sent)
      ? answered.answer.totals.totalPaisa : null,
  };
}
