// The module switches (shared with the business-profile settings) and the
// small sketch of the counter screen they lead to.
import { useTranslation } from "react-i18next";
import { resolveModuleChange } from "./logic";
import type { Module, ModuleInfo } from "../generated/bindings";
import "./moduleToggles.css";

export function ModuleToggles(props: {
  table: ModuleInfo[];
  /** The modules offered as switches (the table's order). */
  offered: Module[];
  value: Module[];
  /** The new list after one switch, with the module switched and its new state. */
  onChange: (modules: Module[], switched: Module, on: boolean) => void;
  disabled?: boolean;
}) {
  const { t } = useTranslation();
  return (
    <ul className="module-toggles">
      {props.table.filter((m) => props.offered.includes(m.id)).map((m) => (
        <li key={m.id}>
          <label className="switch-row">
            <input type="checkbox" role="switch" checked={props.value.includes(m.id)} data-testid={`module-${m.id}`}
              disabled={props.disabled}
              onChange={(e) =>
                props.onChange(resolveModuleChange(props.value, m.id, e.target.checked, props.table), m.id, e.target.checked)} />
            <span>
              <strong>{t(`modules.${m.id}.name`)}</strong>
              <span className="field-hint">{t(`modules.${m.id}.description`)}</span>
              {m.requires.length > 0 && (
                <span className="field-hint">
                  {t("modules.requires", { list: m.requires.map((r) => t(`modules.${r}.name`)).join(", ") })}
                </span>
              )}
            </span>
          </label>
        </li>
      ))}
    </ul>
  );
}

export function LayoutPreview(props: { modules: Module[] }) {
  const { t } = useTranslation();
  const service = props.modules.includes("vehicles");
  return (
    <div className="layout-preview">
      <h3>{t("setup.preview")}</h3>
      {service ? (
        <>
          <div className="preview-tiles"><span /><span /><span /></div>
          <p>{t("setup.previewService")}</p>
        </>
      ) : (
        <>
          <div className="preview-scan" />
          <p>{t("setup.previewRetail")}</p>
        </>
      )}
    </div>
  );
}
