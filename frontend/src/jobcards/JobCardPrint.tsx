// The printed job card and estimate of one saved job: the shop, the
// customer and vehicle, the complaints, the checklist (job card only), the
// parts and labour with the estimate, the estimate's note and two signature
// lines. The same layout serves the A4 sheet and the 80 mm roll, where the
// rack column is left out and the header stacks.
import { useTranslation } from "react-i18next";
import { formatDate, formatMoney, formatNumber, formatQty } from "../format/format";
import type { JobCardView, ShopProfile } from "../generated/bindings";
import { promisedText } from "./logic";

export type JobPrintKind = "jobCard" | "estimate";

export function JobCardPrint(props: { job: JobCardView; kind: JobPrintKind; shop: ShopProfile; roll: boolean }) {
  const { t } = useTranslation();
  const { job, kind, shop, roll } = props;
  const isCard = kind === "jobCard";
  const showRack = isCard && !roll;
  const checks = job.checklist.map((c) => `${c.name}: ${t(`jobs.checkState.${c.state}`, { defaultValue: c.state })}`);
  return (
    <div className={roll ? "job-print job-print-roll" : "job-print"} data-testid="job-print">
      <div className="job-print-head">
        <div>
          <div className="job-print-title">{t(isCard ? "jobs.print.jobCard" : "jobs.print.estimate")}</div>
          <div className="job-print-no">{`${job.jobNo} · ${formatDate(job.businessDate)}`}</div>
        </div>
        <div className="job-print-shop">
          <strong>{shop.shopName}</strong>
          {shop.address && <div>{shop.address}</div>}
          {shop.phone && <div>{shop.phone}</div>}
        </div>
      </div>
      <table className="job-print-facts">
        <tbody>
          <tr>
            <th>{t("jobs.print.customer")}</th>
            <td><strong>{[job.customer, job.phone].filter(Boolean).join(" · ")}</strong></td>
          </tr>
          <tr>
            <th>{t("jobs.print.vehicle")}</th>
            <td><strong>{[job.regNo, job.vehicle].filter(Boolean).join(" · ")}</strong></td>
          </tr>
          <tr>
            <th>{t("jobs.odometer")}</th>
            <td>{job.odometerKm === null ? "—" : formatNumber(job.odometerKm, 0)}</td>
          </tr>
          <tr>
            <th>{t("jobs.fuel")}</th>
            <td>{job.fuelLevel}</td>
          </tr>
          {(job.mechanic !== null || job.promisedAt !== null) && (
            <tr>
              <th>{t("jobs.mechanic")}</th>
              <td>
                {job.mechanic ?? "—"}
                {job.promisedAt !== null && ` · ${t("jobs.promisedFor")}: ${promisedText(job.promisedAt)}`}
              </td>
            </tr>
          )}
        </tbody>
      </table>
      {job.complaints !== "" && (
        <div className="job-print-block">
          <strong>{t("jobs.complaints")}</strong>
          <div className="job-print-lines">{job.complaints}</div>
        </div>
      )}
      {isCard && checks.length > 0 && (
        <div className="job-print-block">
          <strong>{t("jobs.checklist")}</strong>
          <div>{checks.join(" · ")}</div>
        </div>
      )}
      <table className="job-print-items">
        <thead>
          <tr>
            <th>{t("jobs.item")}</th>
            {showRack && <th>{t("jobs.rack")}</th>}
            <th>{t("jobs.qty")}</th>
            <th>{t("jobs.print.rate")}</th>
            <th>{t("jobs.print.amount")}</th>
          </tr>
        </thead>
        <tbody>
          {job.parts.map((p, i) => (
            <tr key={`p${i}`}>
              <td>{p.name}</td>
              {showRack && <td>{p.rackLocation}</td>}
              <td className="num">{formatQty(p.qtyMilli)}</td>
              <td className="num">{formatMoney(p.pricePaisa)}</td>
              <td className="num">{formatMoney(p.totalPaisa)}</td>
            </tr>
          ))}
          {job.labour.map((l, i) => (
            <tr key={`l${i}`}>
              <td>{l.mechanic ? `${l.description} (${l.mechanic})` : l.description}</td>
              {showRack && <td />}
              <td className="num">{l.hoursMilli !== 0 ? t("jobs.print.hoursShort", { hours: formatQty(l.hoursMilli) }) : ""}</td>
              <td />
              <td className="num">{formatMoney(l.amountPaisa)}</td>
            </tr>
          ))}
          <tr className="job-print-total">
            <td colSpan={showRack ? 4 : 3}><strong>{t("jobs.estimateTotal")}</strong></td>
            <td className="num"><strong>{formatMoney(job.estimatePaisa)}</strong></td>
          </tr>
        </tbody>
      </table>
      {!isCard && <p className="job-print-note">{t("jobs.print.estimateNote")}</p>}
      <div className="job-print-signatures">
        <div>{t("jobs.print.customerSignature")}</div>
        <div>{t("jobs.print.workshopSignature")}</div>
      </div>
    </div>
  );
}
