export const industries = {
  groups: {
    automotive: "Automotive",
    retail: "Retail and stores",
  },
  oil_change: {
    name: "Oil change / lube shop",
    description: "Engine oil, filters and lubricants, mileage and next oil change for every vehicle.",
  },
  tyre_shop: {
    name: "Tyre shop",
    description: "Tyres by size and brand, fitting, balancing, alignment and rotation reminders.",
  },
  auto_workshop: {
    name: "Auto workshop / car service",
    description: "Job cards, estimates, parts and labour per mechanic, service history.",
  },
  car_wash: {
    name: "Car wash and detailing",
    description: "Wash packages priced per vehicle type, memberships, loyalty and tips.",
  },
  spare_parts: {
    name: "Auto spare parts store",
    description: "Part numbers, OEM and alternates, fits-which-vehicle search, supplier credit.",
  },
  bike_shop: {
    name: "Bike shop (service and parts)",
    description: "Motorbike service, tuning and parts with next-service reminders.",
  },
  general_store: {
    name: "General store / mart / grocery",
    description: "Fast barcode checkout, loose items by weight, expiry dates and loyalty.",
  },
  departmental_store: {
    name: "Multi-purpose / departmental store",
    description: "Everything for a big store: sizes and colours, expiry, exchanges, warehouses.",
  },
  clothing: {
    name: "Clothing, footwear and boutique",
    description: "Sizes and colours per article, exchanges, loyalty and fast checkout.",
  },
  mobile_electronics: {
    name: "Mobile phones and electronics",
    description: "IMEI and serial numbers, warranty lookup, exchanges.",
  },
  hardware: {
    name: "Hardware, paint and building material",
    description: "Items by unit and length, part numbers, purchase orders and credit customers.",
  },
  other_retail: {
    name: "Other retail",
    description: "A simple shop setup; switch on whatever you need.",
  },
};

export const modules = {
  requires: "Needs: {{list}}",
  vehicles: { name: "Vehicles", description: "Vehicles per customer, registration lookup, mileage and service history." },
  service_due: { name: "Next service due", description: "Next service by km and date, the Due list and service stickers." },
  services: { name: "Services and labour", description: "Services with no stock, free services, service men and bays." },
  job_cards: { name: "Job cards", description: "Vehicle in, complaints, estimate, parts and labour, status board." },
  tyre_specs: { name: "Tyre sizes", description: "Tyre size, load and speed rating, tyres fitted per vehicle." },
  part_numbers: { name: "Part numbers", description: "Part, OEM and alternate numbers, vehicle fitment, rack location." },
  wash_packages: { name: "Wash packages", description: "Packages priced per vehicle type, memberships, supplies used." },
  loose_units: {
    name: "Loose and weighed items",
    description: "Units and conversions, open a drum or carton, sell by weight or litre.",
  },
  variants: { name: "Sizes and colours", description: "Size × colour matrix with its own barcode and stock." },
  batches_expiry: {
    name: "Batches and expiry",
    description: "Batch and expiry dates, earliest expiry sold first, expiry alerts.",
  },
  serials: { name: "Serials and warranty", description: "Serial or IMEI on purchase and sale, warranty lookup." },
  quick_sale: { name: "Quick sale (barcode)", description: "Scan-first checkout, favourites grid, hold and recall bills." },
  loyalty: {
    name: "Loyalty points",
    description: "Points for every amount spent, redeem on the bill, membership card.",
  },
  exchanges: { name: "Exchanges", description: "Exchange items against an earlier bill with the price difference." },
  coupons: { name: "Coupons", description: "Discount codes with expiry, limits and categories." },
  commission: { name: "Staff commission", description: "Commission per product or category for staff." },
  targets: { name: "Sales targets", description: "Monthly and yearly targets per sales person." },
  credit: { name: "Credit sales", description: "Sell on credit with promissory dates and receivables." },
  gst: { name: "{{tax}} invoices", description: "{{tax}} on invoices, numbered tax invoices, {{taxId}} and {{taxReg}}." },
  purchase_orders: { name: "Purchase orders", description: "Orders to suppliers, partial receiving, supplier credit." },
  warehouses: { name: "Warehouses", description: "Stock in more than one place and transfers between them." },
};

// Words that change with the business type: "terms." + industry + "." + word,
// else "terms.default." + word.
export const terms = {
  default: {
    customer: "Customer",
    customers: "Customers",
    vehicle: "Vehicle",
    vehicles: "Vehicles",
    product: "Product",
    products: "Products",
    code: "Item code",
    serviceMan: "Service man",
    serviceMen: "Service men",
    variant: "Variant",
  },
  bike_shop: { vehicle: "Bike", vehicles: "Bikes" },
  car_wash: { product: "Item", products: "Items", serviceMan: "Washer", serviceMen: "Washers" },
  spare_parts: { product: "Part", products: "Parts", code: "Part number" },
  clothing: { product: "Article", products: "Articles", code: "Article no.", variant: "Size / colour" },
  departmental_store: { product: "Item", products: "Items", variant: "Size / colour" },
  general_store: { product: "Item", products: "Items" },
  mobile_electronics: { product: "Item", products: "Items" },
  hardware: { product: "Item", products: "Items" },
  other_retail: { product: "Item", products: "Items" },
  auto_workshop: { serviceMan: "Mechanic", serviceMen: "Mechanics" },
};
