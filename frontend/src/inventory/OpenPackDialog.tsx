// Opening packs of an item into its loose units: how many packs, and what
// that adds ("—" while the packs typed do not read). Given a name to keep it
// under, the dialog keeps the packs typed as its user's draft while they
// differ from one, so that a lock or a reload opens it again as it was; an
// opening, a close or a discard forgets it.
import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { formatQtyWithUnit, parseQty } from "../format/format";
import { QtyBox } from "../format/QtyBox";
import { api } from "../api/commands";
import { FormDialog } from "../ui/Dialog";
import { Field } from "../ui/Field";
import { queryKeys } from "../api/queryClient";
import { looseFromPacks, readOpenPackDraft, type OpenPackDraft, type OpenPackTarget } from "./logic";
import { useSubmit } from "../ui/useSubmit";
import { useKeepWhileChanged, useKeptDraft } from "../ui/keptDrafts";

const ONE_PACK = "1";

export function OpenPackDialog(props: {
  row: OpenPackTarget;
  warehouseId: number | null;
  /** The name the dialog keeps its user's draft under; none: it keeps nothing. */
  keptAs?: string;
  /** The user's kept draft of this dialog (for `row`), opened again as it was left. */
  kept?: OpenPackDraft | null;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const { row, warehouseId } = props;
  const [packs, setPacks] = useState(props.kept?.packs ?? ONE_PACK);
  const draft = useKeptDraft(props.keptAs ?? null, readOpenPackDraft);
  const changed = packs !== ONE_PACK;
  const close = useKeepWhileChanged(draft, changed ? { row, warehouseId, packs } : null, props.onClose);
  const packsMilli = parseQty(packs);
  const open = useSubmit({
    mutationFn: (milli: number) => api.openPack({ looseVariantId: row.variantId, packsMilli: milli, warehouseId: props.warehouseId }),
    onSuccess: () => {
      void client.invalidateQueries({ queryKey: queryKeys.stock() });
      close();
    },
  });
  const packsRead = packsMilli !== null && packsMilli > 0;
  const adds = packsRead ? formatQtyWithUnit(looseFromPacks(row.packQtyMilli ?? 0, packsMilli), row.unitCode) : "—";
  return (
    <FormDialog kept={{ texts: draft.texts, back: props.kept != null }} title={t("stock.openTitle", { pack: row.opensFrom ?? "" })} busy={open.isPending}
      ready={packsRead} onSubmit={() => { if (packsMilli) open.mutate(packsMilli); }}
      onClose={close} error={open.error} submitLabel={t("stock.openPack")} testId="open-pack-dialog" dirty={changed}>
      <p className="note" data-testid="open-adds">{t("stock.openAdds", { qty: adds, name: row.name })}</p>
      <Field label={t("stock.packsToOpen")}>
        <QtyBox name="packs" unit={row.opensFrom ?? null} autoFocus value={packs} aria-invalid={!packsRead}
          data-invalid-reason={packsRead ? undefined : t("validation.qtyAboveZero")}
          onChange={(e) => { setPacks(e.target.value); open.reset(); }} />
      </Field>
    </FormDialog>
  );
}
