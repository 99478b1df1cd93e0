// The question before a deletion (a void, a cancel): the reason prompt, once
// the back end has said what the write would be refused with now. A refusal
// is said at once and nothing is asked.
import type { ComponentProps } from "react";
import type { Deletion } from "../generated/bindings";
import { ReasonDialog } from "./ReasonDialog";
import { useDeletionRefusal } from "./refusal";

export function DeletionDialog(props: Omit<ComponentProps<typeof ReasonDialog>, "refusal"> & {
  /** The deletion asked about, and its record. */
  deletion: Deletion;
  id: number;
}) {
  const { deletion, id, ...reason } = props;
  const refusal = useDeletionRefusal(deletion, id);
  return <ReasonDialog {...reason} refusal={refusal} />;
}
