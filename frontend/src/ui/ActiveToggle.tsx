// The row button of a list that switches a record off or back on; it names
// what the press makes of the row.
import { useTranslation } from "react-i18next";

export function ActiveToggle(props: { active: boolean; onToggle: () => void; disabled?: boolean; className?: string }) {
  const { t } = useTranslation();
  return (
    <button type="button" className={props.className} disabled={props.disabled} onClick={props.onToggle}>
      {props.active ? t("common.inactive") : t("common.active")}
    </button>
  );
}
