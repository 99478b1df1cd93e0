// A customer's loyalty points inside the account dialog: the points and
// their worth, the card number, the admin's correction, and the latest
// twenty entries of the history. Every answer replaces the cached account.
// What is typed (a card number, a correction) is reported to the account
// dialog, which keeps it as its user's draft.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../api/commands";
import { queryKeys } from "../api/queryClient";
import { formatDate, formatDateTime, formatMoney } from "../format/format";
import type { LoyaltyView } from "../generated/bindings";
import { useAppStatus } from "../shell/status";
import { ErrorAlert } from "../ui/ErrorAlert";
import { useSubmit } from "../ui/useSubmit";
import { westernDigits } from "../format/digits";
import type { LoyaltyFields } from "./logic";

const HISTORY_SHOWN = 20;

/** The points of a correction typed as digits with an optional minus; none unless a non-zero whole number. */
export function pointsOf(text: string): number | null {
  const digits = westernDigits(text).trim();
  if (!/^-?\d+$/.test(digits)) return null;
  const n = Number(digits);
  return Number.isSafeInteger(n) && n !== 0 ? n : null;
}

export function LoyaltyBox({ customerId, kept, onTyped }: {
  customerId: number;
  /** The box as it was left; a correction is taken back only by an admin. */
  kept?: LoyaltyFields | null;
  /** What the box holds when anything was typed, else null. */
  onTyped?: (fields: LoyaltyFields | null) => void;
}) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const isAdmin = useAppStatus()?.session?.role === "admin";
  const key = queryKeys.loyalty(customerId);
  const view = useQuery({ queryKey: key, queryFn: () => api.loyaltyAccount(customerId) });
  const [card, setCard] = useState<string | null>(kept?.card ?? null);
  const [points, setPoints] = useState(isAdmin ? kept?.points ?? "" : "");
  const [why, setWhy] = useState(isAdmin ? kept?.why ?? "" : "");
  const data = view.data;
  // A card number typed back to the one on file is no change.
  const typed = (card !== null && card !== data?.cardNo) || points !== "" || why !== "";
  useEffect(() => {
    onTyped?.(typed ? { card, points, why } : null);
  }, [onTyped, typed, card, points, why]);
  const replace = (next: LoyaltyView) => client.setQueryData(key, next);

  const saveCard = useSubmit({
    mutationFn: (cardNo: string) => api.setLoyaltyCard(customerId, cardNo),
    onSuccess: (next) => {
      replace(next);
      setCard(null);
    },
  });
  const adjust = useSubmit({
    mutationFn: (v: { points: number; reason: string }) => api.adjustLoyalty(customerId, v.points, v.reason),
    onSuccess: (next) => {
      replace(next);
      setPoints("");
      setWhy("");
    },
  });

  if (!data) return <ErrorAlert error={view.error} />;
  const cardText = card ?? data.cardNo;
  const delta = pointsOf(points);
  const canAdjust = delta !== null && why.trim().length >= 3 && !adjust.isPending;
  return (
    <div className="loyalty-box" data-testid="loyalty-box">
      <div className="loyalty-head">
        <strong>{t("loyaltyBox.points", { count: data.points })}</strong>
        <span className="muted"> {t("loyaltyBox.worth", { amount: formatMoney(data.valuePaisa) })}</span>
      </div>
      <div className="add-line">
        <input value={cardText} onChange={(e) => setCard(e.target.value)} placeholder={t("loyaltyBox.cardNo")}
          aria-label={t("loyaltyBox.cardNo")} disabled={saveCard.isPending} />
        {cardText !== data.cardNo && (
          <button type="button" onClick={() => saveCard.mutate(cardText)} disabled={saveCard.isPending}>
            {t("common.save")}
          </button>
        )}
        {isAdmin && (
          <>
            <input value={points} inputMode="numeric" onChange={(e) => setPoints(westernDigits(e.target.value).replace(/[^\d-]/g, ""))}
              placeholder={t("loyaltyBox.adjustPoints")} aria-label={t("loyaltyBox.adjustPoints")} className="points-box" />
            <input value={why} onChange={(e) => setWhy(e.target.value)} placeholder={t("loyaltyBox.why")}
              aria-label={t("loyaltyBox.why")} />
            <button type="button" disabled={!canAdjust}
              onClick={() => delta !== null && adjust.mutate({ points: delta, reason: why.trim() })}>
              {t("loyaltyBox.addRemove")}
            </button>
          </>
        )}
      </div>
      <ErrorAlert error={saveCard.error ?? adjust.error} />
      {data.history.length > 0 && (
        <table className="table loyalty-history">
          <tbody>
            {data.history.slice(0, HISTORY_SHOWN).map((h, i) => (
              <tr key={i}>
                <td>{formatDateTime(h.at)}</td>
                <td>{t(`loyaltyBox.kinds.${h.kind}`, { defaultValue: h.kind })}</td>
                <td className="mono">{h.invoiceNo ?? ""}</td>
                <td className="muted">{h.note || (h.expiresOn ? t("loyaltyBox.expires", { date: formatDate(h.expiresOn) }) : "")}</td>
                <td className={h.points > 0 ? "num balance-advance" : "num balance-owes"}>
                  {h.points > 0 ? `+${h.points}` : h.points}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}
