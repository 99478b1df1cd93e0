// About: the version and data facts, the integrity check and the stock
// check with its repair from the stock history.
import { useQuery } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { formatDate } from "../format/format";
import type { IntegrityReport, Mismatch } from "../generated/bindings";
import { api } from "../api/commands";
import { CreditLine } from "../ui/CreditLine";
import { ErrorAlert } from "../ui/ErrorAlert";
import { queryKeys } from "../api/queryClient";
import { dbSizeText } from "./logic";
import { useSubmit } from "../ui/useSubmit";

export function AboutTab() {
  const { t } = useTranslation();
  const about = useQuery({ queryKey: queryKeys.about(), queryFn: () => api.about() });
  const integrity = useSubmit({ mutationFn: () => api.checkIntegrity() });
  const [repaired, setRepaired] = useState<number | null>(null);
  const stock = useSubmit({ mutationFn: () => api.stockCheck() });
  const recount = useSubmit({
    mutationFn: () => api.recountStock(),
    onSuccess: (count) => {
      setRepaired(count);
      stock.mutate();
    },
  });
  const a = about.data;
  return (
    <section data-testid="about-tab">
      <h2>{t("app.name")}</h2>
      {about.error && <ErrorAlert error={about.error} />}
      {a && (
        <dl className="facts">
          <div><dt>{t("settings.version")}</dt><dd>{a.appVersion}</dd></div>
          <div><dt>{t("settings.schema")}</dt><dd>{a.schemaVersion}</dd></div>
          <div><dt>{t("settings.dataDir")}</dt><dd className="mono select-all">{a.dataDir}</dd></div>
          <div><dt>{t("settings.dbSize")}</dt><dd>{dbSizeText(a.dbSizeBytes)}</dd></div>
          <div>
            <dt>{t("settings.invoices")}</dt>
            <dd>
              {a.invoices}
              {a.firstDate && a.lastDate
                ? ` · ${t("settings.dataRange", { from: formatDate(a.firstDate), to: formatDate(a.lastDate) })}`
                : ""}
            </dd>
          </div>
          <div><dt>{t("settings.customers")}</dt><dd>{a.customers}</dd></div>
          <div><dt>{t("settings.products")}</dt><dd>{a.products}</dd></div>
        </dl>
      )}
      <div className="action-row">
        <button type="button" disabled={integrity.isPending} onClick={() => integrity.mutate()}>{t("settings.integrity")}</button>
        <button type="button" disabled={stock.isPending} onClick={() => { setRepaired(null); stock.mutate(); }}>
          {t("settings.stockCheck")}
        </button>
      </div>
      {stock.error && <ErrorAlert error={stock.error} />}
      {stock.data && <StockResult mismatches={stock.data} repaired={repaired} busy={recount.isPending} onRecount={() => recount.mutate()} />}
      {recount.error && <ErrorAlert error={recount.error} />}
      {integrity.error && <ErrorAlert error={integrity.error} />}
      {integrity.data && <IntegrityResult report={integrity.data} />}
      <CreditLine />
    </section>
  );
}

function StockResult(props: { mismatches: Mismatch[]; repaired: number | null; busy: boolean; onRecount: () => void }) {
  const { t } = useTranslation();
  if (props.mismatches.length === 0) {
    return (
      <div className="alert" role="status">
        {props.repaired !== null ? t("settings.stockRepaired", { count: props.repaired }) : t("settings.stockOk")}
      </div>
    );
  }
  return (
    <div className="alert alert-error" role="alert">
      {t("settings.stockBad", { count: props.mismatches.length })}{" "}
      <button type="button" disabled={props.busy} onClick={props.onRecount}>{t("settings.recount")}</button>
    </div>
  );
}

function IntegrityResult(props: { report: IntegrityReport }) {
  const { t } = useTranslation();
  const { report } = props;
  if (report.databaseOk && report.audit.ok) {
    return <div className="alert" role="status">{t("settings.integrityOk", { count: report.audit.checked })}</div>;
  }
  return (
    <div className="alert alert-error" role="alert">
      {!report.databaseOk && <div>{t("settings.integrityBad", { message: report.databaseMessage })}</div>}
      {!report.audit.ok && <div>{t("settings.auditBroken", { id: report.audit.firstBadId ?? "" })}</div>}
    </div>
  );
}
