// The products page: the product list and the tabs that keep the
// catalogue's categories, brands and units. It opens on the list, unless the
// user left a tab's form with changes (a lock, a reload): then on that tab,
// which opens the form again.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useAppStatus, useTerm } from "../shell/status";
import { useKeptDrafts } from "../ui/keptDrafts";
import { BRAND_NAME_FORM, CATEGORY_FORM, CONVERSION_FORM, UNIT_FORM } from "./catalogueDrafts";
import { PRODUCT_FORM } from "./productForm";
import { BrandsTab } from "./BrandsTab";
import { CategoriesTab } from "./CategoriesTab";
import { ProductList } from "./ProductList";
import { UnitsTab } from "./UnitsTab";
import "./products.css";

const tabs = ["products", "categories", "brands", "units"] as const;
type Tab = (typeof tabs)[number];

/** The kept forms of each tab, in the order the tabs are looked at. */
const keptForms: Record<Tab, readonly string[]> = {
  products: [PRODUCT_FORM],
  categories: [CATEGORY_FORM],
  brands: [BRAND_NAME_FORM],
  units: [UNIT_FORM, CONVERSION_FORM],
};

export function ProductsPage() {
  const { t } = useTranslation();
  const term = useTerm();
  const drafts = useKeptDrafts();
  const userId = useAppStatus()?.session?.id ?? null;
  const [tab, setTab] = useState<Tab>(() =>
    tabs.find((id) => userId !== null && keptForms[id].some((form) => drafts.find(userId, form) !== null)) ?? "products");
  return (
    <div className="products-page" data-testid="products-page">
      <h1 data-testid="products">{term("products")}</h1>
      <div className="tab-row" role="tablist">
        {tabs.map((id) => (
          <button key={id} type="button" role="tab" aria-selected={id === tab} data-testid={`products-tab-${id}`}
            className={id === tab ? "tab active" : "tab"} onClick={() => setTab(id)}>
            {id === "products" ? term("products") : t(`products.tabs.${id}`)}
          </button>
        ))}
      </div>
      <div className="tab-panel" role="tabpanel">
        {tab === "products" && <ProductList />}
        {tab === "categories" && <CategoriesTab />}
        {tab === "brands" && <BrandsTab />}
        {tab === "units" && <UnitsTab />}
      </div>
    </div>
  );
}
