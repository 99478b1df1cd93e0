// The line under a paged list: how many rows of the total are shown, the
// list's own figures, and "Show more" while rows are left.
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";

/** `children` (a sum of the rows shown) stand between the count and the button. */
export function ListFoot(props: { shown: number; total: number; onMore: () => void; children?: ReactNode }) {
  const { t } = useTranslation();
  return (
    <div className="list-foot">
      <span>{t("common.showing", { shown: props.shown, total: props.total })}</span>
      {props.children}
      {props.shown < props.total && (
        <button type="button" onClick={props.onMore} data-testid="show-more">{t("common.more")}</button>
      )}
    </div>
  );
}
