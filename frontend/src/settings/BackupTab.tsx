// Backups: the automatic-backup settings, the action row (back up now, to a
// folder, restore from a file, support files), the list of backups in the
// program's folder and the restore dialog. A copy to a folder of one's
// choice (the whole shop, every secret's hash with it) is offered to the
// admin only, as the back end allows it. A restore is staged by the back
// end and applied at the next start, so the page restarts the program.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { formatDate, formatDateTime, formatMoney } from "../format/format";
import type { BackupOverview, BackupPreview, BackupSettings } from "../generated/bindings";
import { api } from "../api/commands";
import { ErrorAlert } from "../ui/ErrorAlert";
import { Field } from "../ui/Field";
import { chooseFolder, restartApp, showOpenDialog } from "../api/platform";
import { queryKeys } from "../api/queryClient";
import { backupSizeText, backupTime, restoreConfirmed } from "./logic";
import { Dialog } from "../ui/Dialog";
import { useDiscardGuard } from "../ui/discardGuard";
import { Check } from "../ui/Check";
import { useSubmit } from "../ui/useSubmit";
import { useAppStatus } from "../shell/status";

type Outcome = { ok: true; text: string } | { ok: false; error: unknown } | null;

export function BackupTab() {
  const { t } = useTranslation();
  const client = useQueryClient();
  const isAdmin = useAppStatus()?.session?.role === "admin";
  const overview = useQuery({ queryKey: queryKeys.backups(), queryFn: () => api.listBackups() });
  const [outcome, setOutcome] = useState<Outcome>(null);
  const [preview, setPreview] = useState<BackupPreview | null>(null);

  // One action of the row at a time; its text (or its refusal) shows under the row, and a lost
  // session returns to the sign-in screen like every other write.
  const action = useSubmit({
    mutationFn: (run: { work: () => Promise<string | null>; refresh: boolean }) => run.work(),
    onSuccess: (text, run) => {
      if (text !== null) setOutcome({ ok: true, text });
      if (run.refresh) void client.invalidateQueries({ queryKey: queryKeys.backups() });
    },
    onError: (error) => setOutcome({ ok: false, error }),
  });
  const busy = action.isPending;
  const act = (work: () => Promise<string | null>, refresh: boolean) => action.mutate({ work, refresh });
  const openPreview = (path: string) =>
    act(async () => {
      const p = await api.restorePreview(path);
      setOutcome(null);
      setPreview(p);
      return null;
    }, false);

  const backupNow = () => act(async () => t("backup.saved", { path: await api.backupNow() }), true);
  const toFolder = () =>
    act(async () => {
      const folder = await chooseFolder();
      if (folder === null) return null;
      return t("backup.saved", { path: await api.backupToFolder(folder) });
    }, true);
  const fromFile = async () => {
    let path: string | string[] | null;
    try {
      path = await showOpenDialog({ multiple: false, filters: [{ name: t("backup.fileFilter"), extensions: ["db"] }] });
    } catch (e) {
      setOutcome({ ok: false, error: e });
      return;
    }
    if (typeof path === "string") openPreview(path);
  };
  const support = () =>
    act(async () => {
      const folder = await chooseFolder();
      if (folder === null) return null;
      return t("backup.supportSaved", { path: await api.exportSupportBundle(folder) });
    }, true);

  return (
    <section data-testid="backup-tab">
      {overview.data && <BackupSettingsCard overview={overview.data} />}
      <div className="action-row">
        <button type="button" className="primary" disabled={busy} onClick={backupNow}>{t("backup.now")}</button>
        {isAdmin && <button type="button" disabled={busy} onClick={toFolder}>{t("backup.toUsb")}</button>}
        <button type="button" disabled={busy} onClick={() => void fromFile()}>{t("backup.restoreFile")}</button>
        <button type="button" disabled={busy} onClick={support}>{t("backup.support")}</button>
      </div>
      {outcome && (outcome.ok
        ? <div className="alert" role="status" data-testid="backup-message">{outcome.text}</div>
        : <ErrorAlert error={outcome.error} testId="backup-message" />)}
      <div className="card">
        <h2>{t("backup.title")}</h2>
        {overview.data && <p className="note">{t("backup.folder", { folder: overview.data.folder })}</p>}
        {overview.error && <ErrorAlert error={overview.error} />}
        {overview.data && overview.data.backups.length === 0 && <p>{t("backup.empty")}</p>}
        {overview.data && overview.data.backups.length > 0 && (
          <table className="table">
            <tbody>
              {overview.data.backups.map((b) => (
                <tr key={b.path} data-testid="backup-row">
                  <td className="mono">{b.fileName}</td>
                  <td>{backupTime(b.takenAt, (d) => formatDate(d))}</td>
                  <td>{t(`backup.kinds.${b.kind}`)}</td>
                  <td>{backupSizeText(b)}</td>
                  <td><button type="button" disabled={busy} onClick={() => openPreview(b.path)}>{t("backup.restore")}</button></td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </div>
      {preview && <RestoreDialog preview={preview} onClose={() => setPreview(null)} />}
    </section>
  );
}

function BackupSettingsCard(props: { overview: BackupOverview }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const save = useSubmit({
    mutationFn: (input: BackupSettings) => api.saveBackupSettings(input),
    onSuccess: (next) => client.setQueryData(queryKeys.backups(), next),
  });
  // While a save runs the card shows the values being sent; after a refusal, the cached ones.
  const shown: BackupSettings = save.isPending && save.variables
    ? save.variables
    : { autoBackupEnabled: props.overview.autoBackupEnabled, backupFolder: props.overview.secondFolder };
  const busy = save.isPending;
  const send = (patch: Partial<BackupSettings>) => save.mutate({ ...shown, ...patch });
  // The chooser failing (in a browser: no dialog there) leaves the settings
  // as they are and says why.
  const [chooserError, setChooserError] = useState<unknown>(null);
  const pickFolder = async () => {
    setChooserError(null);
    try {
      const folder = await chooseFolder();
      if (folder !== null) send({ backupFolder: folder });
    } catch (e) {
      setChooserError(e);
    }
  };
  return (
    <div className="card" data-testid="backup-settings">
      <Check name="autoBackup" checked={shown.autoBackupEnabled} disabled={busy} onChange={(on) => send({ autoBackupEnabled: on })} label={t("backup.auto")} />
      <div className="form-row">
        <span>{t("backup.mirror")}: </span>
        {shown.backupFolder ? <span className="mono">{shown.backupFolder}</span> : <span>{t("backup.none")}</span>}
        <button type="button" disabled={busy} onClick={() => void pickFolder()}>{t("backup.chooseFolder")}</button>
        {shown.backupFolder && (
          <button type="button" disabled={busy} onClick={() => send({ backupFolder: "" })}>{t("backup.clear")}</button>
        )}
      </div>
      {save.error && !busy && <ErrorAlert error={save.error} />}
      <ErrorAlert error={chooserError} testId="backup-chooser-error" />
    </div>
  );
}

function RestoreDialog(props: { preview: BackupPreview; onClose: () => void }) {
  const { t } = useTranslation();
  const { preview: p } = props;
  const [typed, setTyped] = useState("");
  const restore = useSubmit({
    mutationFn: async () => {
      await api.restoreBackup(p.path);
      await restartApp();
      // The window shell ends the program now; the dialog stays up until it does.
      await new Promise<never>(() => {});
    },
  });
  const busy = restore.isPending;
  // The word typed asks before a close; once the restore runs, nothing holds the program's restart.
  const guard = useDiscardGuard(typed !== "" && !busy, props.onClose);
  const confirm = () => {
    if (!busy && restoreConfirmed(typed)) restore.mutate();
  };
  const industry = p.industry ? t(`industries.${p.industry}.name`, { defaultValue: p.industry }) : "—";
  const range = p.firstDate ? `${formatDate(p.firstDate)} – ${p.lastDate ? formatDate(p.lastDate) : ""}` : "—";
  const facts: [string, string][] = [
    [t("backup.previewShop"), p.shopName],
    [t("backup.previewIndustry"), industry],
    [t("backup.previewRange"), range],
    [t("backup.previewInvoices"), String(p.invoices)],
    [t("backup.previewCustomers"), String(p.customers)],
    [t("backup.previewProducts"), String(p.products)],
    [t("backup.previewTotal"), formatMoney(p.totalSalesPaisa)],
    [t("backup.previewLast"), p.lastInvoiceAt ? formatDateTime(p.lastInvoiceAt) : "—"],
  ];
  return (
    <Dialog title={t("backup.previewTitle")} busy={busy} onClose={props.onClose} testId="restore-dialog" guard={guard}>
      <p>{t("backup.previewBody")}</p>
      <dl className="facts">
        {facts.map(([label, value]) => (
          <div key={label}><dt>{label}</dt><dd>{value}</dd></div>
        ))}
      </dl>
      <Field label={t("backup.typeConfirm")}>
        <input autoFocus name="confirm" value={typed} disabled={busy} onChange={(e) => setTyped(e.target.value)}
          onKeyDown={(e) => { if (e.key === "Enter") confirm(); }} />
      </Field>
      {busy && <div className="alert" role="status">{t("backup.restarting")}</div>}
      {restore.error !== null && <ErrorAlert error={restore.error} />}
      <div className="modal-actions">
        <button type="button" onClick={guard.requestClose} disabled={busy}>{t("common.cancel")}</button>
        <button type="button" className="danger" disabled={busy || !restoreConfirmed(typed)} onClick={confirm}>
          {t("backup.confirm")}
        </button>
      </div>
    </Dialog>
  );
}
