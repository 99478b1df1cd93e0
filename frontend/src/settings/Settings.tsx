// The owner's settings page: a row of tab buttons and the chosen tab below.
// The tab opened on arrival comes from the address ("/settings?tab=backup");
// choosing another tab does not change the address. Without a tab in the
// address, the page opens on the first tab holding the user's kept changes,
// so that a lock or a reload finds the tab that was being edited.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useSearchParams } from "react-router-dom";
import { useAppStatus } from "../shell/status";
import { AboutTab } from "./AboutTab";
import { BackupTab } from "./BackupTab";
import { BusinessTab } from "./BusinessTab";
import { FreeServicesTab } from "./FreeServicesTab";
import { InvoiceTab } from "./InvoiceTab";
import { initialTab, visibleTabs, type SettingsTab } from "./logic";
import { PaymentTypesTab } from "./PaymentTypesTab";
import { RegionTab } from "./RegionTab";
import { ShopProfileTab } from "./ShopTab";
import { StaffTab } from "./StaffTab";
import { UsersTab } from "./UsersTab";
import { settingsForms } from "./keptSettings";
import { useKeptDrafts } from "../ui/keptDrafts";
import { CouponsTab } from "../retail/CouponsTab";
import { ReminderRulesTab } from "../retail/ReminderRulesTab";
import { RetailSettingsTab } from "../retail/RetailSettingsTab";
import { TargetsTab } from "../retail/TargetsTab";
import "../retail/retail.css";
import "./settings.css";

export function Settings() {
  const { t } = useTranslation();
  const status = useAppStatus();
  const [params] = useSearchParams();
  const tabs = visibleTabs((status?.modules ?? []) as string[]);
  const drafts = useKeptDrafts();
  const userId = status?.session?.id ?? null;
  const [chosen, setChosen] = useState<SettingsTab>(() => initialTab(params.get("tab"), tabs, (tab) =>
    userId !== null && settingsForms[tab].some((form) => drafts.find(userId, form) !== null)));
  // A tab whose module was just switched off falls back to the first one.
  const tab = tabs.includes(chosen) ? chosen : tabs[0];
  return (
    <div className="settings-page" data-testid="settings">
      <h1>{t("settings.title")}</h1>
      <div className="tab-row" role="tablist">
        {tabs.map((id) => (
          <button key={id} type="button" role="tab" aria-selected={id === tab}
            className={id === tab ? "tab active" : "tab"} data-testid={`settings-tab-${id}`}
            onClick={() => setChosen(id)}>
            {t(`settings.tabs.${id}`)}
          </button>
        ))}
      </div>
      <div className="tab-panel" role="tabpanel">
        {tab === "shop" && <ShopProfileTab />}
        {tab === "region" && <RegionTab />}
        {tab === "business" && <BusinessTab />}
        {tab === "invoice" && <InvoiceTab />}
        {tab === "users" && <UsersTab />}
        {tab === "staff" && <StaffTab />}
        {tab === "payments" && <PaymentTypesTab />}
        {tab === "freeServices" && <FreeServicesTab />}
        {tab === "reminders" && <ReminderRulesTab />}
        {tab === "retail" && <RetailSettingsTab />}
        {tab === "coupons" && <CouponsTab />}
        {tab === "targets" && <TargetsTab />}
        {tab === "backup" && <BackupTab />}
        {tab === "about" && <AboutTab />}
      </div>
    </div>
  );
}
