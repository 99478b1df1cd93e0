// The English text catalogue: one namespace per area of the system. Screens
// add their own namespace files here.
import { app, common, nav, reason, roles, validation, vehicleTypes } from "./app";
import { errors } from "./errors";
import { industries, modules, terms } from "./industries";
import { brands, categories, products, units } from "./products";
import { labels, print } from "./print";
import { posWarnings, reportCols } from "./reports";
import { region } from "./region";
import { returns, sales, warranty } from "./sales";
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
  pos: { ...posWarnings },
  reports: { cols: reportCols },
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
};
