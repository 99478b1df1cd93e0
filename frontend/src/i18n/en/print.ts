// Texts of the printed documents and of the product labels dialog.
export const labels = {
  title: "Print barcode labels",
  copies: "Copies of each",
  total_one: "{{count}} label",
  total_other: "{{count}} labels",
  showPrice: "Show the price",
  print: "Print labels",
  forList_one: "{{count}} item on screen",
  forList_other: "{{count}} items on screen",
  listButton: "Labels",
  rowButton: "Label",
};
