// What a deletion (a void, a cancel) would be refused with, heard from the
// back end before its reason is asked: deletion_refusal answers the very
// check its write runs, read afresh each time the question opens.
import { useQuery } from "@tanstack/react-query";
import type { TFunction } from "i18next";
import { api } from "../api/commands";
import { queryKeys } from "../api/queryClient";
import type { Deletion } from "../generated/bindings";
import { hasText } from "../i18n/i18n";

/** A read of the refusal: its message key, null while the deletion may go, undefined until it is read. */
export interface RefusalRead {
  data: string | null | undefined;
  error: unknown;
}

/** The refusal's text from the catalogue. */
export function refusalText(t: TFunction, key: string): string {
  return hasText(key) ? t(key) : t("errors.internal");
}

/**
 * What deleting record `id` would be refused with now. Each question reads
 * it anew: an answer left from an earlier opening is never shown.
 */
export function useDeletionRefusal(deletion: Deletion, id: number, enabled = true): RefusalRead {
  const read = useQuery({
    queryKey: queryKeys.deletionRefusal(deletion, id),
    queryFn: () => api.deletionRefusal(deletion, id),
    enabled,
    gcTime: 0,
  });
  return { data: read.data, error: read.error };
}
