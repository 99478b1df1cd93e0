// The counter's questions before a bill goes: Clear's (the lines dropped, or
// a bill taken from the held list put back there), and the one before an
// open exchange is dropped, asked by Clear and by another exchange begun
// over it.
import { useTranslation } from "react-i18next";
import { Dialog } from "../ui/Dialog";

/** Asks before an open exchange is dropped: nothing comes back from its invoice. */
export function DropExchange(props: { no: string; testId: string; onKeep: () => void; onDrop: () => void }) {
  const { t } = useTranslation();
  return (
    <Dialog title={t("pos.dropExchangeTitle", { no: props.no })} busy={false} onClose={props.onKeep} testId={props.testId}
      guard={null}>
      <p>{t("pos.dropExchangeText", { no: props.no })}</p>
      <div className="modal-actions">
        <button type="button" autoFocus onClick={props.onKeep}>{t("common.keepEditing")}</button>
        <button type="button" className="danger" onClick={props.onDrop}>{t("pos.dropExchange")}</button>
      </div>
    </Dialog>
  );
}

/**
 * Clear's question: over an exchange (`exchangeNo`), whether it is dropped; over a bill taken from the held
 * list (`heldLabel`), whether it goes back there; else whether its `lines` lines go.
 */
export function ClearQuestion(props: {
  exchangeNo: string | null;
  heldLabel: string | null;
  lines: number;
  onKeep: () => void;
  onClear: () => void;
}) {
  const { t } = useTranslation();
  if (props.exchangeNo !== null) {
    return <DropExchange no={props.exchangeNo} testId="confirm-clear" onKeep={props.onKeep} onDrop={props.onClear} />;
  }
  return (
    <Dialog title={t("pos.clearTitle")} busy={false} onClose={props.onKeep} testId="confirm-clear" guard={null}>
      <p>{props.heldLabel !== null ? t("pos.clearBackToHeld", { label: props.heldLabel }) : t("pos.clearLines", { count: props.lines })}</p>
      <div className="modal-actions">
        <button type="button" autoFocus onClick={props.onKeep}>{t("pos.keepBill")}</button>
        <button type="button" className="danger" onClick={props.onClear}>{t("pos.clearBill")}</button>
      </div>
    </Dialog>
  );
}
