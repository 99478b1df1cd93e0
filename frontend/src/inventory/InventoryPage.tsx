// The inventory page: the heading and the tab row. The open tab lives in
// the address ("/inventory?tab=reorder"); choosing a tab replaces it without
// a new history entry, and a missing or hidden tab opens the stock tab.
import { useTranslation } from "react-i18next";
import { useSearchParams } from "react-router-dom";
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
  return (
    <div className="inventory-page" data-testid="inventory">
      <h1>{t("inventory.title")}</h1>
      <div className="tab-row" role="tablist">
        {tabs.map((id) => (
          <button key={id} type="button" role="tab" aria-selected={id === tab} data-testid={`inventory-tab-${id}`}
            className={id === tab ? "tab active" : "tab"}
            onClick={() => setParams((p) => {
              const next = new URLSearchParams(p);
              next.set("tab", id);
              return next;
            }, { replace: true })}>
            {t(`inventory.tabs.${id}`)}
          </button>
        ))}
      </div>
      <div className="tab-panel" role="tabpanel">
        {tab === "stock" && <StockTab />}
        {tab === "reorder" && <ReorderTab />}
        {tab === "expiry" && <ExpiryTab />}
        {tab === "serials" && <SerialsTab />}
        {tab === "transfers" && <TransfersTab />}
        {tab === "warehouses" && <WarehousesTab />}
      </div>
    </div>
  );
}
