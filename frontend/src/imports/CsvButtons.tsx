// "Export CSV…" and "Import CSV…" of the products and customers pages: the
// export writes the whole list to the file the save dialog gave; the import
// previews the chosen file first, lists every problem, and imports only a
// file without problems. The outcome shows in the notice under the buttons.
import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../api/commands";
import { CommandError, errorText } from "../api/commandError";
import { showOpenDialog } from "../api/platform";
import { queryKeys } from "../api/queryClient";
import type { ImportPreview } from "../generated/bindings";
import { Dialog } from "../ui/Dialog";
import { ErrorAlert } from "../ui/ErrorAlert";
import { exportToFile } from "../ui/exportToFile";
import { useSubmit } from "../ui/useSubmit";
import { canImport, customerColumns, exportFileName, productColumns } from "./logic";
import "./imports.css";

export type CsvList = "products" | "customers";

const lists = {
  products: {
    columns: productColumns,
    exportList: (path: string) => api.exportProducts(path),
    preview: (path: string) => api.previewProductImport(path),
    importFile: (path: string) => api.importProducts(path),
    staleKeys: [queryKeys.products(), queryKeys.productLookups()],
  },
  customers: {
    columns: customerColumns,
    exportList: (path: string) => api.exportCustomers(path),
    preview: (path: string) => api.previewCustomerImport(path),
    importFile: (path: string) => api.importCustomers(path),
    staleKeys: [queryKeys.customers()],
  },
} as const;

type Notice = { ok: boolean; text: string };

/**
 * The buttons (each only when allowed) and, when there is one, the notice
 * line. Place it inside a wrapping tool row: the notice takes a line of its own.
 */
export function CsvButtons(props: { list: CsvList; canExport: boolean; canImport: boolean }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const list = lists[props.list];
  const [notice, setNotice] = useState<Notice | null>(null);
  const [open, setOpen] = useState<{ path: string; preview: ImportPreview } | null>(null);

  const failed = (e: unknown) => setNotice({ ok: false, text: errorText(t, e) });
  // Through the result cache, so a lost session returns to sign-in; a
  // cancelled file dialog says nothing.
  const exporting = useSubmit({
    mutationFn: () => exportToFile(exportFileName(props.list, new Date()), { name: "CSV", extension: "csv" }, list.exportList),
    onSuccess: (saved) => {
      if (saved) setNotice({ ok: true, text: t("csv.exported", saved) });
    },
    onError: failed,
  });
  const previewing = useSubmit({
    mutationFn: async () => {
      const chosen = await showOpenDialog({ multiple: false, directory: false, filters: [{ name: "CSV", extensions: ["csv", "txt"] }] });
      if (typeof chosen !== "string") return null;
      setNotice(null);
      return { path: chosen, preview: await list.preview(chosen) };
    },
    onSuccess: (opened) => {
      if (opened) setOpen(opened);
    },
    onError: failed,
  });

  const imported = (done: ImportPreview) => {
    setOpen(null);
    setNotice({ ok: true, text: t("csv.done", { created: done.created, updated: done.updated }) });
    for (const queryKey of list.staleKeys) void client.invalidateQueries({ queryKey });
  };

  if (!props.canExport && !props.canImport) return null;
  return (
    <>
      {props.canExport && (
        <button type="button" onClick={() => exporting.mutate()} data-testid="csv-export">{t("csv.export")}</button>
      )}
      {props.canImport && (
        <button type="button" onClick={() => previewing.mutate()} data-testid="csv-import">{t("csv.import")}</button>
      )}
      {notice && (
        <div className={notice.ok ? "csv-notice" : "csv-notice alert alert-error"} role={notice.ok ? "status" : "alert"}
          data-testid="csv-notice">
          {notice.text}
        </div>
      )}
      {open && (
        <PreviewDialog path={open.path} preview={open.preview} columns={list.columns}
          importFile={list.importFile} onClose={() => setOpen(null)} onImported={imported} />
      )}
    </>
  );
}

function PreviewDialog(props: {
  path: string;
  preview: ImportPreview;
  columns: readonly string[];
  importFile: (path: string) => Promise<ImportPreview>;
  onClose: () => void;
  onImported: (done: ImportPreview) => void;
}) {
  const { t } = useTranslation();
  const { preview } = props;
  const importing = useSubmit({ mutationFn: () => props.importFile(props.path), onSuccess: props.onImported });
  const running = importing.isPending;

  const summary = t("csv.summary", { rows: preview.rows, created: preview.created, updated: preview.updated });
  return (
    <Dialog title={t("csv.previewTitle")} busy={running} onClose={props.onClose} testId="csv-preview" guard={null}>
      <div className="csv-preview">
        <p className="csv-path" data-testid="csv-path">{props.path}</p>
        {preview.ignoredColumns.length > 0 && (
          <p className="alert alert-error" role="alert" data-testid="csv-ignored">
            {t("csv.ignored", { count: preview.ignoredColumns.length, list: preview.ignoredColumns.join(", ") })}
          </p>
        )}
        <p data-testid="csv-summary">
          {preview.vehicles > 0 ? `${summary} · ${t("csv.vehicles", { count: preview.vehicles })}` : summary}
        </p>
        {preview.issues.length > 0 && (
          <div className="csv-issues" data-testid="csv-issues">
            <p>{t("csv.issues")}</p>
            <ul>
              {preview.issues.map((issue, i) => (
                <li key={i}>
                  <strong>{t("csv.line", { line: issue.line, column: issue.column })}</strong>{" "}
                  {errorText(t, new CommandError("validation", issue.messageKey))}
                </li>
              ))}
            </ul>
          </div>
        )}
        <p className="muted">{t("csv.columns", { list: props.columns.join(", ") })}</p>
        <ErrorAlert error={importing.error} testId="csv-import-error" />
        <div className="modal-actions">
          <button type="button" autoFocus onClick={props.onClose} disabled={running}>{t("common.close")}</button>
          <button type="button" className="primary" disabled={!canImport(preview, running)} onClick={() => importing.mutate()}
            data-testid="csv-import-now">
            {t("csv.importNow")}
          </button>
        </div>
      </div>
    </Dialog>
  );
}
