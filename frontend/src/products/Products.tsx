// The products page: the product list and the tabs that keep the
// catalogue's categories, brands and units. It always opens on the list.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useTerm } from "../shell/status";
import { BrandsTab } from "./BrandsTab";
import { CategoriesTab } from "./CategoriesTab";
import { ProductList } from "./ProductList";
import { UnitsTab } from "./UnitsTab";
import "./products.css";

const tabs = ["products", "categories", "brands", "units"] as const;
type Tab = (typeof tabs)[number];

export function ProductsPage() {
  const { t } = useTranslation();
  const term = useTerm();
  const [tab, setTab] = useState<Tab>("products");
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
