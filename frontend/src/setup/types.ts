// The setup commands' records as the wizard uses them. `complete_setup` and
// `industry_catalog` are not in the generated bindings of every build yet;
// these mirror the back end's records field for field.
import type { RegionalSettings } from "../format/region";

export type ModuleId = string;
export type PageSize = "a4" | "a5" | "a6" | "thermal80";
export type GstMode = "inclusive" | "exclusive";

export interface IndustryCard {
  id: string;
  group: string;
  icon: string;
  pageSize: PageSize;
  modules: ModuleId[];
  categoryNames: string[];
  serviceNames: string[];
  packageNames: string[];
  freeServices: string[];
}

export interface ModuleInfo {
  id: ModuleId;
  requires: ModuleId[];
}

export interface IndustryCatalog {
  industries: IndustryCard[];
  modules: ModuleInfo[];
}

export interface ShopProfile {
  shopName: string;
  ownerName: string;
  branchName: string;
  city: string;
  address: string;
  phone: string;
  phone2: string;
  email: string;
  ntn: string;
  gstNumber: string;
  tagline: string;
  footerText: string;
  bankDetails: string;
}

export interface SetupInput {
  region: RegionalSettings;
  paymentMethods: string[];
  shop: ShopProfile;
  logoDataUrl: string | null;
  industry: string;
  modules: ModuleId[];
  adminName: string;
  adminUsername: string;
  adminAuthKind: "pin" | "password";
  adminSecret: string;
  invoice: {
    pageSize: PageSize;
    invoicePrefix: string;
    gstEnabled: boolean;
    gstRateBp: number;
    gstMode: GstMode;
    serviceChargesEnabled: boolean;
    creditAllowed: boolean;
    sellZeroStock: boolean;
  };
  startingData: boolean;
  lead: { heardFrom: string; teamSize: string; systemLanguage: string; screen: string };
}

export interface SetupResult {
  adminUserId: number;
  recoveryCode: string;
  defaultsAdded: { categories: number; services: number; packages: number };
}
