import { Placeholder } from "../shell/Placeholder";
import { useTerm } from "../shell/status";

export function Products() {
  const term = useTerm();
  return <Placeholder testId="products" title={term("products")} />;
}
