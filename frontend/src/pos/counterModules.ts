import { useModuleOn } from "../shell/status";

/** The business modules the counter's panels look at. */
export function useCounterModules() {
  return {
    vehicles: useModuleOn("vehicles"),
    services: useModuleOn("services"),
    partNumbers: useModuleOn("part_numbers"),
    quickSale: useModuleOn("quick_sale"),
    coupons: useModuleOn("coupons"),
    loyalty: useModuleOn("loyalty"),
    credit: useModuleOn("credit"),
    gst: useModuleOn("gst"),
  };
}

export type CounterModules = ReturnType<typeof useCounterModules>;
