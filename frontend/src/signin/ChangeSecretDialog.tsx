import { useTranslation } from "react-i18next";

/** Changing one's own PIN or password. */
export function ChangeSecretDialog(props: { onClose: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="modal-backdrop" onMouseDown={props.onClose}>
      <div className="modal" role="dialog" aria-modal="true" data-testid="change-secret"
        onMouseDown={(e) => e.stopPropagation()}>
        <h2>{t("nav.changeSecret")}</h2>
        <div className="modal-actions">
          <button type="button" onClick={props.onClose}>{t("common.close")}</button>
        </div>
      </div>
    </div>
  );
}
