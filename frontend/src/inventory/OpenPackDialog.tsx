// Opening packs of an item into its loose units: how many packs, and what
// that adds.
import { useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { formatQtyGrouped, parseQty } from "../format/format";
import type { StockRow } from "../generated/bindings";
import { api } from "../api/commands";
import { FormDialog } from "../ui/Dialog";
import { Field } from "../ui/Field";
import { queryKeys } from "../api/queryClient";
import { looseFromPacks } from "./logic";
import { selectOnFocus } from "../format/selectOnFocus";
import { useSubmit } from "../ui/useSubmit";

export function OpenPackDialog(props: { row: StockRow; warehouseId: number | null; onClose: () => void }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const { row } = props;
  const [packs, setPacks] = useState("1");
  const packsMilli = parseQty(packs);
  const open = useSubmit({
    mutationFn: (milli: number) => api.openPack({ looseVariantId: row.variantId, packsMilli: milli, warehouseId: props.warehouseId }),
    onSuccess: () => {
      void client.invalidateQueries({ queryKey: queryKeys.stock() });
      props.onClose();
    },
  });
  const adds = looseFromPacks(row.packQtyMilli ?? 0, packsMilli !== null && packsMilli > 0 ? packsMilli : 0);
  return (
    <FormDialog title={t("stock.openTitle", { pack: row.opensFrom ?? "" })} busy={open.isPending}
      ready={packsMilli !== null && packsMilli > 0} onSubmit={() => { if (packsMilli) open.mutate(packsMilli); }}
      onClose={props.onClose} error={open.error} submitLabel={t("stock.openPack")} testId="open-pack-dialog">
      <p className="note">{t("stock.openAdds", { qty: formatQtyGrouped(adds), unit: row.unitCode ?? "", name: row.name })}</p>
      <Field label={t("stock.packsToOpen")}>
        <input name="packs" inputMode="decimal" {...selectOnFocus}
          autoFocus value={packs} onChange={(e) => { setPacks(e.target.value); open.reset(); }} />
      </Field>
    </FormDialog>
  );
}
