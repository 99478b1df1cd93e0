// Deleting a product asks for a reason and first says how much stock the
// item still holds (the back end's figure over all its variants), since that
// stock leaves the stock list, the expiry list and Home with it. A product
// gone meanwhile is said at once, with nothing asked.
import { useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { api } from "../api/commands";
import { queryKeys } from "../api/queryClient";
import { formatQtyWithUnit } from "../format/format";
import type { ProductRow } from "../generated/bindings";
import { DeletionDialog } from "../ui/DeletionDialog";
import { stockStillHeld } from "./logic";

export function DeleteProductDialog(props: {
  row: ProductRow;
  onConfirm: (reason: string) => Promise<unknown>;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const { row } = props;
  const detail = useQuery({ queryKey: queryKeys.product(row.id), queryFn: () => api.getProduct(row.id) });
  const held = stockStillHeld(detail.data);
  return (
    <DeletionDialog deletion="product" id={row.id} title={t("products.deleteTitle", { name: row.name })}
      confirmLabel={t("common.delete")}
      onConfirm={props.onConfirm} onClose={props.onClose}
      notice={held != null && (
        <p className="delete-stock" data-testid="delete-stock">
          {t("products.deleteStock", { qty: formatQtyWithUnit(held, row.unitCode) })}
        </p>
      )} />
  );
}
