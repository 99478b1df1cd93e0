// The bills parked with "Hold": asked afresh on every opening; taking one
// removes it from the list for every user and hands its payload back.
import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { formatDateTime, formatMoney } from "../format/format";
import { api } from "../api/commands";
import { Dialog } from "../ui/Dialog";
import { ErrorAlert } from "../ui/ErrorAlert";
import { queryKeys } from "../api/queryClient";
import { heldSummary } from "./logic";
import type { HeldBill } from "./types";

export function HeldBillsDialog(props: { onTake: (bill: HeldBill) => void; onClose: () => void }) {
  const { t } = useTranslation();
  const held = useQuery({
    queryKey: queryKeys.held(),
    queryFn: () => api.listHeld(),
    staleTime: 0,
    refetchOnMount: "always",
  });
  const [taking, setTaking] = useState(false);
  const [error, setError] = useState<unknown>(null);
  const take = async (id: number) => {
    setTaking(true);
    setError(null);
    try {
      const bill = await api.takeHeld(id);
      props.onTake(bill);
    } catch (e) {
      setError(e);
      setTaking(false);
    }
  };
  const bills = held.isFetching ? [] : held.data ?? [];
  return (
    <Dialog title={t("pos.heldBills")} busy={taking} onClose={props.onClose} testId="held-bills" guard={null}>
      <p className="muted">{t("pos.heldIntro")}</p>
      <ErrorAlert error={held.error ?? error} />
      {held.isSuccess && !held.isFetching && bills.length === 0 && <p>{t("pos.noHeld")}</p>}
      <div className="held-list">
        {bills.map((bill, i) => (
          <button type="button" key={bill.id} className="held-bill" autoFocus={i === 0} disabled={taking}
            onClick={() => void take(bill.id)}>
            <strong>{bill.label}</strong>
            <HeldContents payloadJson={bill.payloadJson} />
            <span className="muted">
              {formatDateTime(bill.createdAt)}{bill.createdByName ? ` · ${bill.createdByName}` : ""}
            </span>
          </button>
        ))}
      </div>
      <div className="modal-actions">
        <button type="button" onClick={props.onClose} disabled={taking}>{t("common.close")}</button>
      </div>
    </Dialog>
  );
}

/** The number of items on a held bill, and its total when the counter knew it at the hold. */
function HeldContents(props: { payloadJson: string }) {
  const { t } = useTranslation();
  const seen = heldSummary(props.payloadJson);
  if (!seen) return null;
  return (
    <span data-testid="held-contents">
      {seen.totalPaisa === null
        ? t("pos.heldItems", { count: seen.lines })
        : t("pos.heldItemsTotal", { count: seen.lines, total: formatMoney(seen.totalPaisa) })}
    </span>
  );
}
