import { Placeholder } from "../shell/Placeholder";
import { useTerm } from "../shell/status";

export function Customers() {
  const term = useTerm();
  return <Placeholder testId="customers" title={term("customers")} />;
}
