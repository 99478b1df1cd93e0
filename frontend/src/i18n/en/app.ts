export const app = {
  name: "Qalix",
  shortName: "ZUQ",
  version: "Version {{version}}",
  creditBefore: "Developed with love by",
};

export const common = {
  next: "Next",
  back: "Back",
  cancel: "Cancel",
  confirm: "Confirm",
  save: "Save",
  saved: "Saved",
  close: "Close",
  edit: "Edit",
  loading: "Loading…",
  retry: "Try again",
  yes: "Yes",
  no: "No",
  signOut: "Lock",
  add: "Add",
  delete: "Delete",
  all: "All",
  none: "None",
  active: "Active",
  inactive: "Inactive",
  showing: "Showing {{shown}} of {{total}}",
  noResults: "Nothing found.",
  more: "Show more",
  clear: "Clear",
  discardTitle: "Discard your changes?",
  discardText: "What you typed in this form has not been saved.",
  keepEditing: "Keep editing",
  discard: "Discard changes",
  // A file or folder chooser used in a browser instead of the desktop window.
  desktopOnly: "Choosing a file or folder works only in the program's desktop window, not in a browser.",
};

export const nav = {
  home: "Home",
  jobCards: "Job cards",
  pos: "Counter",
  sales: "Invoices",
  due: "Due list",
  inventory: "Inventory",
  accounts: "Accounts",
  reports: "Reports",
  settings: "Settings",
  lockHint: "Ctrl+L to lock",
  textSize: "Text size",
  textSmaller: "Smaller text",
  textLarger: "Larger text",
  changeSecret: "Change my PIN or password",
  accountMenu: "Account menu",
  main: "Main navigation",
};

export const roles = {
  admin: "Owner (admin)",
  manager: "Manager",
  cashier: "Cashier",
};

export const reason = {
  intro: "This is recorded in the audit log.",
  label: "Reason",
  placeholder: "Why? (at least 3 characters)",
};

export const validation = {
  required: "Required",
  pinFormat: "Enter exactly 4 digits",
  pinMismatch: "The PINs do not match",
  passwordFormat: "At least 6 characters, no spaces at the start or end",
  passwordMismatch: "The passwords do not match",
  usernameFormat: "3–32 lower-case letters, numbers, dot, dash or underscore",
  dateAs: "Not a day of the calendar: type it as {{format}}.",
  prefixFormat: "1–10 letters, numbers or dashes",
  gstRate: "Between 0 and 100",
  recoveryFormat: "12 letters and numbers, like ABCD-EFGH-JKLM",
  nameNeeded: "Type the name to save.",
  companyNeeded: "Type the company name to save.",
  fixMarked: "Correct the boxes marked in red to save.",
  fixBoxes: "Not saved until these boxes are corrected: {{boxes}}.",
  boxWants: "{{box}} ({{wants}})",
  dateAsShop: "a date written {{format}}",
  wholeUnitsOf: "{{unit}}: whole numbers only",
  wholeUnits: "whole numbers only",
  qtyAboveZero: "a quantity above 0",
  qtyZeroOrMore: "a quantity of 0 or more",
  qtyNeeded: "Type the quantity to save.",
  qtyNotNumber: "The quantity is not a number (0 or more; whole units for this item).",
  reasonNeeded: "Type a reason of at least 3 characters to save.",
};

export const vehicleTypes = {
  bike: "Bike",
  car: "Car",
  suv: "SUV / jeep",
  van: "Van",
  pickup: "Pickup",
  truck: "Truck",
  rickshaw: "Rickshaw",
  other: "Other",
};
