import { useTranslation } from "react-i18next";
import type { AppStatus } from "../generated/bindings";
import { Placeholder } from "../shell/Placeholder";

/** The sign-in screen; `lockedAfterIdle` tells whether the last lock came from the idle timer. */
export function SignIn(props: { status: AppStatus; lockedAfterIdle: boolean }) {
  const { t } = useTranslation();
  return <Placeholder testId="sign-in" title={props.status.shopName || t("app.name")} />;
}
