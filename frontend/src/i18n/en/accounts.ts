// Texts of the accounts page's customer side: the receivables and recovery
// tabs, one customer's account dialog and the loyalty box inside it.
export const accountsPage = {
  title: "Accounts",
  tabs: {
    receivables: "Receivables",
    recovery: "Recovery",
  },
};

export const receivables = {
  owe: "Customers owe {{amount}}",
  bucketDays: "{{range}} days",
  name: "Name",
  mobile: "Mobile",
  lastPayment: "Last payment",
  balance: "Balance",
  overLimit: "over limit",
  empty: "No customer owes anything.",
  promised: "Promised payments",
  show: "Show",
  dueToday: "Due today or before",
  dueWithin: "Due within {{count}} days",
  promisedFor: "Promised for",
  overdue: "overdue",
  invoice: "Invoice",
  onBill: "On the bill",
  noPromises: "No promised payments due.",
};

export const recovery = {
  from: "From",
  to: "To",
  received: "Received {{amount}}",
  date: "Date",
  name: "Name",
  paymentType: "Payment type",
  document: "Document",
  by: "By",
  amount: "Amount",
  empty: "No payments received in these dates.",
};

export const account = {
  title: "{{name}}: account",
  owes: "Owes {{amount}}",
  advance: "Advance {{amount}}",
  nothingOwed: "Nothing owed",
  creditLimit: "credit limit {{amount}}",
  actions: {
    receive: "Receive payment",
    refund: "Pay back advance",
    opening: "Opening balance",
    adjust: "Adjust",
  },
  submit: {
    receive: "Receive and print receipt",
    refund: "Pay back and print",
    opening: "Add opening balance",
    adjust: "Save adjustment",
  },
  direction: "Direction",
  openingMore: "They owed the shop",
  openingLess: "They had an advance",
  adjustMore: "They owe more",
  adjustLess: "They owe less",
  amount: "Amount",
  paymentType: "Payment type",
  cash: "Cash",
  reference: "Ref / last digits",
  asOf: "As of date",
  reason: "Reason",
  notes: "Notes",
  date: "Date",
  entry: "Entry",
  billTotal: "Bill total",
  change: "Change",
  balance: "Balance",
  nothingYet: "Nothing yet.",
  print: "Print",
  deleteTitle: "Delete this entry",
  kinds: {
    opening: "Opening",
    invoice: "Bill",
    receipt: "Payment",
    refund: "Paid back",
    adjustment: "Adjustment",
    return: "Return",
    exchange: "Exchange credit",
  },
};

export const loyaltyBox = {
  points_one: "{{count}} point",
  points_other: "{{count}} points",
  worth: "worth {{amount}}",
  cardNo: "Card number",
  adjustPoints: "± points",
  why: "Why (e.g. birthday gift)",
  addRemove: "Add / remove",
  expires: "expires {{date}}",
  kinds: {
    earn: "Earned",
    redeem: "Spent",
    expire: "Expired",
    adjust: "Adjusted",
    reverse: "Taken back",
  },
};
