// The inventory page: the heading and the tab row. The open tab lives in
// the address ("/inventory?tab=reorder"); choosing a tab replaces it without
// a new history entry, and a missing or hidden tab opens the stock tab. An
// order started on the reorder tab is kept here until the purchases tab has
// opened its form.
import { useCallback, useState } from "react";
import { useTranslation } from "react-i18next";
import { useSearchParams } from "react-router-dom";
import type { StartingOrder } from "../purchasing/logic";
import { PurchasesTab } from "../purchasing/PurchasesTab";
import { SuppliersTab } from "../purchasing/SuppliersTab";
import { useAppStatus } from "../shell/status";
import { ExpiryTab } from "./ExpiryTab";
import { inventoryTabFor, visibleInventoryTabs } from "./logic";
import { ReorderTab } from "./ReorderTab";
import { SerialsTab } from "./SerialsTab";
import { StockTab } from "./StockTab";
import { TransfersTab } from "./TransfersTab";
import { WarehousesTab } from "./WarehousesTab";
import "./inventory.css";

export function InventoryPage() {
  const { t } = useTranslation();
  const status = useAppStatus();
  const [params, setParams] = useSearchParams();
  const canAdd = status?.permissions?.canAddInventory ?? false;
  const tabs = visibleInventoryTabs(canAdd, (status?.modules ?? []) as string[]);
  const tab = inventoryTabFor(params.get("tab"), tabs);
  const [startingOrder, setStartingOrder] = useState<StartingOrder | null>(null);
  const startUsed = useCallback(() => setStartingOrder(null), []);
  const openTab = (id: string) => setParams((p) => {
    const next = new URLSearchParams(p);
    next.set("tab", id);
    return next;
  }, { replace: true });
  return (
    <div className="inventory-page" data-testid="inventory">
      <h1>{t("inventory.title")}</h1>
      <div className="tab-row" role="tablist">
        {tabs.map((id) => (
          <button key={id} type="button" role="tab" aria-selected={id === tab} data-testid={`inventory-tab-${id}`}
            className={id === tab ? "tab active" : "tab"}
            onClick={() => openTab(id)}>
            {t(`inventory.tabs.${id}`)}
          </button>
        ))}
      </div>
      <div className="tab-panel" role="tabpanel">
        {tab === "stock" && <StockTab />}
        {tab === "purchases" && <PurchasesTab start={startingOrder} onStartUsed={startUsed} />}
        {tab === "reorder" && <ReorderTab onOrder={(order) => { setStartingOrder(order); openTab("purchases"); }} />}
        {tab === "expiry" && <ExpiryTab />}
        {tab === "serials" && <SerialsTab />}
        {tab === "transfers" && <TransfersTab />}
        {tab === "suppliers" && <SuppliersTab />}
        {tab === "warehouses" && <WarehousesTab />}
      </div>
    </div>
  );
}
