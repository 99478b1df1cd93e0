import { useTranslation } from "react-i18next";
import { errorText } from "../api/commandError";

/**
 * A failure shown as its text in the red alert box, or nothing while there
 * is no failure (null or undefined).
 */
export function ErrorAlert(props: { error: unknown; testId?: string; className?: string; id?: string }) {
  const { t } = useTranslation();
  if (props.error == null || props.error === false) return null;
  const className = props.className ? `${props.className} alert alert-error` : "alert alert-error";
  return (
    <div className={className} role="alert" data-testid={props.testId} id={props.id}>
      {errorText(t, props.error)}
    </div>
  );
}
