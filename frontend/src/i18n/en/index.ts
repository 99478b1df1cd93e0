// The English text catalogue: one namespace per area of the system. Screens
// add their own namespace files here.
import { account, accounts, cash, loyaltyBox, money, receivables, recovery, tips } from "./accounts";
import { app, common, nav, reason, roles, validation, vehicleTypes } from "./app";
import { customers } from "./customers";
import { csv, due } from "./due";
import { errors } from "./errors";
import { industries, modules, terms } from "./industries";
import { expiry, inventory, reorder, serials, stock, transfers, warehouses } from "./inventory";
import { brands, categories, products, units } from "./products";
import { jobs } from "./jobs";
import { labels, print } from "./print";
import { pos } from "./pos";
import { ledger, purchases, suppliers } from "./purchases";
import { analytics, dashboard, home, posWarnings, reportCols, reportsScreen } from "./reports";
import { region } from "./region";
import { returns, sales, warranty } from "./sales";
import { coupons, reminders, retail, targets } from "./retail";
import {
  backup, businessSettings, freeServices, invoiceSettings, paymentTypes, settings, staff, users as settingsUsers,
} from "./settings";
import { setup } from "./setup";
import { changeSecret, clock, login, recover, users as signInUsers } from "./signin";

export const en = {
  app,
  common,
  nav,
  roles,
  industries,
  modules,
  terms,
  validation,
  errors,
  vehicleTypes,
  reason,
  pos: { ...pos, ...posWarnings },
  reports: { ...reportsScreen, cols: reportCols },
  analytics,
  dashboard,
  home,
  region,
  login,
  recover,
  changeSecret,
  clock,
  users: { ...signInUsers, ...settingsUsers },
  setup,
  settings: { ...settings, ...businessSettings },
  staff,
  paymentTypes,
  freeServices,
  backup,
  invoiceSettings,
  products,
  categories,
  brands,
  units,
  labels,
  print,
  sales,
  returns,
  warranty,
  customers,
  due,
  jobs,
  csv,
  inventory,
  stock,
  reorder,
  expiry,
  serials,
  transfers,
  warehouses,
  reminders,
  retail,
  coupons,
  targets,
  purchases,
  ledger,
  suppliers,
  accounts,
  cash,
  money,
  tips,
  receivables,
  recovery,
  account,
  loyaltyBox,
};
