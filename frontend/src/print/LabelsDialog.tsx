// The labels dialog: copies of each item and whether the price shows; it
// asks the back end for the labels, prints them one to a page and closes.
// A refusal stays in the dialog. Copies or the price switch changed ask
// before a close throws them away.

import { useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../api/commands";
import { Dialog } from "../ui/Dialog";
import { useDiscardGuard } from "../ui/discardGuard";
import { ErrorAlert } from "../ui/ErrorAlert";
import { Field } from "../ui/Field";
import { LabelSheet } from "./LabelSheet";
import { copiesText, labelTotal, parseCopies } from "./labels";
import { usePrint } from "./PrintHost";
import { Check } from "../ui/Check";
import { selectOnFocus } from "../format/selectOnFocus";
import { useSubmit } from "../ui/useSubmit";

export function LabelsDialog(props: { variantIds: number[]; title: string; onClose: () => void }) {
  const { t } = useTranslation();
  const print = usePrint();
  const [copies, setCopies] = useState("1");
  const [showPrice, setShowPrice] = useState(true);
  const printLabels = useSubmit({
    mutationFn: async (copiesEach: number) => {
      const labels = await api.productLabels(props.variantIds, copiesEach);
      await print(<LabelSheet labels={labels} showPrice={showPrice} />, "label");
    },
    onSuccess: () => props.onClose(),
  });
  const busy = printLabels.isPending;
  const count = parseCopies(copies);
  const ready = count !== null && props.variantIds.length > 0 && !busy;
  const guard = useDiscardGuard((copies !== "1" || !showPrice) && !busy, props.onClose);

  const submit = () => {
    if (ready) printLabels.mutate(count);
  };

  return (
    <Dialog title={t("labels.title")} busy={busy} onClose={props.onClose} testId="labels-dialog" guard={guard}>
      <p className="note">{props.title}</p>
      <form onSubmit={(e) => { e.preventDefault(); submit(); }}>
        <Field label={t("labels.copies")} hint={t("labels.total", { count: labelTotal(props.variantIds.length, copies) })}>
          <input name="copies" autoFocus inputMode="numeric" {...selectOnFocus} value={copies} disabled={busy}
            onChange={(e) => setCopies(copiesText(e.target.value))} />
        </Field>
        <Check name="showPrice" checked={showPrice} disabled={busy} onChange={setShowPrice} label={t("labels.showPrice")} />
        <ErrorAlert error={printLabels.error} />
        <div className="modal-actions">
          <button type="button" onClick={guard.requestClose} disabled={busy}>{t("common.cancel")}</button>
          <button type="submit" className="primary" disabled={!ready}>{t("labels.print")}</button>
        </div>
      </form>
    </Dialog>
  );
}
