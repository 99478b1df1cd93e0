// Texts of the retail programme settings: reminder rules, returns, scale
// labels and loyalty points, coupons and sales targets. The reminder kinds'
// names are the due list's (`due.kinds`).
export const reminders = {
  hint: "What goes on the Due list, and how many days early it shows. The list is rebuilt when the app starts, at day close and after every bill.",
  enabled: "On",
  daysBefore: "Show days early",
  intervalDays: "Every (days)",
  intervalKm: "Every (km)",
  thresholdPaisa: "Owes more than",
  minAgeDays: "Unpaid for (days)",
  about: {
    service_due:
      "Next service from the km interval and the vehicle's daily driving, or this many days after the last visit, whichever comes first.",
    rotation_due: "Tyre rotation this many km after tyres were fitted or rotated.",
    product_due: "Products with a reminder (days or km) set on the product, from their latest sale.",
    dormant: "Customers who have not visited for this many days.",
    credit_due: "Customers owing more than the amount for longer than the days, or with a promised date reached.",
  },
};

export const retail = {
  returns: "Returns",
  returnDays: "Returns accepted for (days)",
  returnHint: "Later returns need the owner. 0 = no limit.",
  scale: "Weighing-scale labels",
  scaleHint: "Labels from the scale start with a prefix, then the item code, then the weight in grams or the price.",
  prefix: "Prefix",
  itemDigits: "Item code digits",
  carries: "The label carries",
  weight: "Weight (grams)",
  price: "Price ({{cur}})",
  valueDigits: "Weight / price digits",
  loyalty: "Loyalty points",
  loyaltyHint: "Items in a category earn that category's points per {{cur}} 100 spent; others earn by the rate here.",
  perPoint: "Amount spent for 1 point ({{cur}})",
  pointValue: "1 point is worth",
  minRedeem: "Least points to use",
  expiryDays: "Points expire after (days)",
  expiryHint: "0 = never.",
};

export const coupons = {
  add: "New coupon",
  showOff: "Show switched off",
  code: "Code",
  discount: "Discount",
  rules: "Rules",
  used: "Used",
  given: "Discount given",
  empty: "No coupons yet.",
  ruleMinBill: "bill ≥ {{amount}}",
  ruleUntil: "until {{date}}",
  ruleOnly: "only {{name}}",
  ruleUses_one: "{{count}} use",
  ruleUses_other: "{{count}} uses",
  editTitle: "Coupon {{code}}",
  newTitle: "New coupon",
  type: "Type",
  percent: "Percentage",
  amount: "Fixed amount",
  percentOff: "Percent off",
  amountOff: "Amount off",
  maxDiscount: "Largest discount",
  minBill: "Minimum bill",
  usesTotal: "Uses in all",
  usesPerCustomer: "Uses per customer",
  noLimit: "Empty = no limit",
  from: "From",
  until: "Until",
  categories: "Only for these categories",
  categoriesHint: "None ticked = every category.",
  active: "Active",
};

export const targets = {
  hint: "Monthly sales targets per sales person (bills less returns).",
  year: "Year",
  noStaff: "Add sales persons in Settings → Staff first.",
  target: "Target",
  sold: "Sold",
  targetFor: "Target for {{month}}",
  months: {
    jan: "Jan", feb: "Feb", mar: "Mar", apr: "Apr", may: "May", jun: "Jun",
    jul: "Jul", aug: "Aug", sep: "Sep", oct: "Oct", nov: "Nov", dec: "Dec",
  },
};
