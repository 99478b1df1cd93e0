// The product list: search (debounced, previous rows kept while the next
// page loads), category, fit and stock filters, "Show more" by 100, and the
// row actions that open the product form or delete a product; labels for
// the stock rows on screen or for one row.
import { keepPreviousData, useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { formatMoney, formatQtyGrouped } from "../format/format";
import type { ProductDetail, ProductRow } from "../generated/bindings";
import { api } from "../api/commands";
import { ErrorAlert } from "../ui/ErrorAlert";
import { queryKeys } from "../api/queryClient";
import { SearchInput } from "../ui/SearchInput";
import { useAppStatus, useModuleOn, useTerm } from "../shell/status";
import { useDebounced } from "../ui/useDebounced";
import { LabelsDialog } from "../print/LabelsDialog";
import { useCanEditCatalogue } from "./access";
import { categoryTree, PAGE_STEP, productFieldOn, productFilter } from "./logic";
import { ProductFormDialog } from "./ProductFormDialog";
import { PRODUCT_FORM, readProductDraft, type ProductDraft } from "./productForm";
import { useKeptDraft } from "../ui/keptDrafts";
import { DeleteProductDialog } from "./DeleteProductDialog";
import { Check } from "../ui/Check";
import { selectOnFocus } from "../format/selectOnFocus";
import { CsvButtons } from "../imports/CsvButtons";
import { useSubmit } from "../ui/useSubmit";
import { ListFoot } from "../ui/ListFoot";

export const SEARCH_DEBOUNCE_MS = 200;

export function ProductList() {
  const { t } = useTranslation();
  const term = useTerm();
  const client = useQueryClient();
  const status = useAppStatus();
  const canEdit = useCanEditCatalogue();
  const partNumbers = useModuleOn("part_numbers");
  const tyres = useModuleOn("tyre_specs");
  const oilGrade = productFieldOn("oil_grade", (status?.modules ?? []) as string[], status?.productFields ?? []);

  const [q, setQ] = useState("");
  const [categoryId, setCategoryId] = useState<number | null>(null);
  const [make, setMake] = useState("");
  const [model, setModel] = useState("");
  const [year, setYear] = useState("");
  const [lowStock, setLowStock] = useState(false);
  const [includeInactive, setIncludeInactive] = useState(false);
  const [limit, setLimit] = useState(PAGE_STEP);
  // The user's kept draft of the product form (left by a lock or a reload) opens it again at once.
  const { found: kept } = useKeptDraft(PRODUCT_FORM, readProductDraft);
  const [form, setForm] = useState<{ detail: ProductDetail | null; kept?: ProductDraft } | null>(
    () => kept && { detail: kept.detail, kept });
  const [deleting, setDeleting] = useState<ProductRow | null>(null);
  const [opening, setOpening] = useState<unknown>(null);
  const [labels, setLabels] = useState<{ variantIds: number[]; title: string } | null>(null);

  const search = useDebounced(q, SEARCH_DEBOUNCE_MS);
  const fitsMake = useDebounced(make, SEARCH_DEBOUNCE_MS);
  const filter = productFilter({ q: search, categoryId, includeInactive, lowStock, limit, make: fitsMake, model, year });
  const list = useQuery({
    queryKey: queryKeys.products(filter),
    queryFn: () => api.searchProducts(filter),
    placeholderData: keepPreviousData,
  });
  const lookups = useQuery({ queryKey: queryKeys.productLookups(), queryFn: () => api.productLookups() });
  const remove = useSubmit({
    mutationFn: (v: { id: number; reason: string }) => api.deleteProduct(v.id, v.reason),
    onSuccess: () => void client.invalidateQueries({ queryKey: queryKeys.products() }),
  });

  const open = async (row: ProductRow) => {
    if (!canEdit) return;
    setOpening(null);
    try {
      const detail = await client.fetchQuery({ queryKey: queryKeys.product(row.id), queryFn: () => api.getProduct(row.id) });
      setForm({ detail });
    } catch (e) {
      setOpening(e);
    }
  };
  const reset = <T,>(set: (v: T) => void) => (v: T) => {
    set(v);
    setLimit(PAGE_STEP);
  };

  const rows = list.data?.rows ?? [];
  const total = list.data?.total ?? 0;
  const labelsForList = () => {
    const variantIds = rows.filter((r) => r.kind === "stock").map((r) => r.variantId);
    setLabels({ variantIds, title: t("labels.forList", { count: variantIds.length }) });
  };
  return (
    <section className="product-list" data-testid="product-list">
      <div className="tool-row">
        <SearchInput value={q} onChange={reset(setQ)} placeholder={t("products.search")} autoFocus className="grow"
          testId="product-search" />
        <label className="inline-field">
          <span>{t("products.category")}</span>
          <select value={categoryId ?? ""} data-testid="category-filter"
            onChange={(e) => reset(setCategoryId)(e.target.value === "" ? null : Number(e.target.value))}>
            <option value="">{t("products.allCategories")}</option>
            {categoryTree(lookups.data?.categories ?? []).map(({ category: c, depth }) => (
              <option key={c.id} value={c.id}>{depth === 1 ? `— ${c.name}` : c.name}</option>
            ))}
          </select>
        </label>
        {partNumbers && (
          <fieldset className="fits-group">
            <legend>{t("products.fits")}</legend>
            <input aria-label={t("products.make")} placeholder={t("products.make")} value={make} onChange={(e) => reset(setMake)(e.target.value)} />
            <input aria-label={t("products.model")} placeholder={t("products.model")} value={model} onChange={(e) => reset(setModel)(e.target.value)} />
            <input aria-label={t("products.year")} placeholder={t("products.year")} inputMode="numeric" {...selectOnFocus}
              value={year}
              onChange={(e) => reset(setYear)(e.target.value)} />
          </fieldset>
        )}
        <Check checked={lowStock} onChange={reset(setLowStock)} label={t("products.lowStock")} />
        <Check checked={includeInactive} onChange={reset(setIncludeInactive)} label={t("products.showInactive")} />
        {rows.length > 0 && (
          <button type="button" className="push-right" data-testid="list-labels" onClick={labelsForList}>
            {t("labels.listButton")}
          </button>
        )}
        {canEdit && (
          <button type="button" className={rows.length > 0 ? "primary" : "primary push-right"} data-testid="add-product" onClick={() => setForm({ detail: null })}>
            {t("products.add")}
          </button>
        )}
        <CsvButtons list="products" canExport={status?.permissions?.canDownloadProducts ?? false} canImport={canEdit} />
      </div>
      <ErrorAlert error={list.error ?? opening ?? remove.error} />
      {rows.length > 0 && (
        <table className="table sticky-head" data-testid="product-table">
          <thead>
            <tr>
              <th>{t("products.name")}</th>
              <th>{term("code")}</th>
              {partNumbers && <th>{t("products.partNo")}</th>}
              {tyres && <th>{t("products.tyreSize")}</th>}
              {oilGrade && <th>{t("products.oilGrade")}</th>}
              <th>{t("products.category")}</th>
              <th className="num">{t("products.salePrice")}</th>
              {canEdit && <th className="num">{t("products.cost")}</th>}
              <th className="num">{t("products.stock")}</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {rows.map((row) => (
              <ProductLine key={row.variantId} row={row} canEdit={canEdit} partNumbers={partNumbers} tyres={tyres}
                oilGrade={oilGrade} onOpen={() => void open(row)} onDelete={() => setDeleting(row)}
                onLabels={() => setLabels({ variantIds: [row.variantId], title: row.name })} />
            ))}
          </tbody>
        </table>
      )}
      {list.data && (
        rows.length > 0 ? (
          <ListFoot shown={rows.length} total={total} onMore={() => setLimit((n) => n + PAGE_STEP)} />
        ) : (
          <p className="note" data-testid="product-list-empty">{search.trim() !== "" ? t("common.noResults") : t("products.empty")}</p>
        )
      )}
      {form && (
        <ProductFormDialog detail={form.detail} kept={form.kept} onClose={() => setForm(null)}
          onSaved={() => void client.invalidateQueries({ queryKey: queryKeys.products() })} />
      )}
      {labels && <LabelsDialog variantIds={labels.variantIds} title={labels.title} onClose={() => setLabels(null)} />}
      {deleting && (
        <DeleteProductDialog row={deleting} onConfirm={(reason) => remove.mutateAsync({ id: deleting.id, reason })}
          onClose={() => setDeleting(null)} />
      )}
    </section>
  );
}

function ProductLine(props: {
  row: ProductRow;
  canEdit: boolean;
  partNumbers: boolean;
  tyres: boolean;
  oilGrade: boolean;
  onOpen: () => void;
  onDelete: () => void;
  onLabels: () => void;
}) {
  const { t } = useTranslation();
  const { row } = props;
  const stock = row.kind === "stock";
  const low = stock && row.stockMilli <= row.reorderPointMilli;
  return (
    <tr className={row.isActive ? undefined : "muted"} data-testid="product-row" tabIndex={0}
      onDoubleClick={props.onOpen}
      onKeyDown={(e) => { if (e.key === "Enter" && e.target === e.currentTarget) props.onOpen(); }}>
      <td>
        <span className="product-name">{row.name}</span>
        {row.variantLabel && <span className="muted"> ({row.variantLabel})</span>}
        {row.kind !== "stock" && <span className="badge">{t(`products.kinds.${row.kind}`)}</span>}
        {!row.isActive && <span className="muted"> {t("products.inactiveMark")}</span>}
        {row.name2 && <div className="second-name muted" dir="auto">{row.name2}</div>}
      </td>
      <td className="mono small">{row.code || row.barcode}</td>
      {props.partNumbers && <td>{row.partNumber ?? ""}</td>}
      {props.tyres && <td>{row.tyreSize ?? ""}</td>}
      {props.oilGrade && <td>{row.oilGrade}</td>}
      <td>{row.categoryName ?? ""}</td>
      <td className="num">
        {row.discountedPricePaisa != null ? (
          <>
            <s className="muted small">{formatMoney(row.retailPricePaisa)}</s> {formatMoney(row.discountedPricePaisa)}
          </>
        ) : formatMoney(row.retailPricePaisa)}
      </td>
      {props.canEdit && <td className="num">{stock && row.costPaisa != null ? formatMoney(row.costPaisa) : ""}</td>}
      <td className={low ? "num low-stock" : "num"}>
        {stock ? `${formatQtyGrouped(row.stockMilli)}${row.unitCode ? ` ${row.unitCode}` : ""}` : "—"}
      </td>
      <td className="row-actions">
        {stock && (
          <button type="button" data-testid="row-labels" onClick={props.onLabels}>{t("labels.rowButton")}</button>
        )}
        {props.canEdit && (
          <>
            <button type="button" onClick={props.onOpen}>{t("common.edit")}</button>
            <button type="button" className="danger" onClick={props.onDelete}>{t("common.delete")}</button>
          </>
        )}
      </td>
    </tr>
  );
}
