// The staff tips waiting to be paid, one line per staff member; a manager
// pays out a person's tips from the drawer.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { api } from "../api/commands";
import { queryKeys } from "../api/queryClient";
import { formatMoney } from "../format/format";
import { useAppStatus } from "../shell/status";
import { ErrorAlert } from "../ui/ErrorAlert";
import { useSubmit } from "../ui/useSubmit";
import { tipsByStaff } from "./logic";

export function TipsTab() {
  const { t } = useTranslation();
  const client = useQueryClient();
  const status = useAppStatus();
  const manager = status?.session?.role === "admin" || status?.session?.role === "manager";
  const key = queryKeys.tips(null);
  const tips = useQuery({ queryKey: key, queryFn: () => api.listTips(null) });
  const payOut = useSubmit({
    mutationFn: (staffId: number) => api.payTips(staffId),
    onSuccess: (answer) => {
      client.setQueryData(key, answer);
      void client.invalidateQueries({ queryKey: ["cashDay"] });
    },
  });
  const busy = payOut.isPending;
  const pay = (staffId: number) => {
    if (!busy) payOut.mutate(staffId);
  };
  const groups = tipsByStaff(tips.data ?? []);
  return (
    <div className="tips-tab" data-testid="tips-tab">
      <ErrorAlert error={payOut.error ?? tips.error} />
      {groups.map((g) => (
        <div className="tip-line" key={g.staffId}>
          <span>{g.staff}</span>
          <span className="muted">{t("tips.count", { count: g.count })}</span>
          <span className="num">{formatMoney(g.totalPaisa)}</span>
          {manager && <button type="button" disabled={busy} onClick={() => pay(g.staffId)}>{t("tips.payOut")}</button>}
        </div>
      ))}
      {tips.data && groups.length === 0 && <p className="muted">{t("tips.empty")}</p>}
    </div>
  );
}
