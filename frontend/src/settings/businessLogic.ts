// The rules of the Business profile tab that need no screen: the module
// table and switched-on list of a profile view, the "newer profile" notice,
// and what the change of business type sends.
import type {
  BusinessProfileView, IndustryChangeInput, IndustryChangePreview, Module, ModuleInfo,
} from "../generated/bindings";

/** The view's modules as the switches' requirement table. */
export function moduleTable(view: BusinessProfileView): ModuleInfo[] {
  return view.modules.map((m) => ({ id: m.id, requires: [...m.requires] }));
}

/** The modules the view has switched on, in the view's order. */
export function enabledModules(view: BusinessProfileView): Module[] {
  return view.modules.filter((m) => m.enabled).map((m) => m.id);
}

/** The built-in profile's version when it is newer than the one applied, else null. */
export function newerProfileVersion(view: BusinessProfileView): number | null {
  return view.latestVersion > view.profileVersion ? view.latestVersion : null;
}

/** True when an apply with starting data would add anything; only then is the choice offered. */
export function hasDefaultsToAdd(preview: IndustryChangePreview): boolean {
  const d = preview.defaultsToAdd;
  return !!d && d.categories + d.services + d.packages + d.freeServices > 0;
}

/**
 * The change to send: the previewed profile, the modules as the switches
 * show them, and the starting-data choice — true when the choice is not
 * offered (nothing to add, so asking for it adds nothing).
 */
export function industryChangeInput(
  preview: IndustryChangePreview,
  modules: readonly Module[],
  addDefaults: boolean,
): IndustryChangeInput {
  return {
    industry: preview.to,
    modules: [...modules],
    addDefaults: hasDefaultsToAdd(preview) ? addDefaults : true,
  };
}
