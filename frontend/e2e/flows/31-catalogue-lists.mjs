// The owner adds a category with a sub-category, a brand that is then
// switched off, and a unit with a conversion.
import assert from "node:assert/strict";
import { openProducts, ownerSignedIn, settledValue } from "../shop.mjs";

export default async function catalogueLists(ctx) {
  await ownerSignedIn(ctx);
  const { page } = ctx;

  await openProducts(ctx, "categories");
  const categories = page.getByTestId("categories-tab");
  for (const [name, inside] of [["Filters", null], ["Oil filters", "Filters"]]) {
    await categories.getByRole("button", { name: "Add category" }).click();
    const dialog = page.getByTestId("category-dialog");
    await dialog.locator('input[name="name"]').fill(name);
    if (inside) await dialog.locator('select[name="parentId"]').selectOption({ label: inside });
    await dialog.getByRole("button", { name: "Save" }).click();
    await dialog.waitFor({ state: "detached", timeout: 10_000 });
  }
  // The dialog closes as the list takes the saved rows; read the list once it shows the last one.
  await categories.getByTestId("category-row").filter({ hasText: "Oil filters" }).waitFor({ timeout: 10_000 });
  const names = await categories.getByTestId("category-row").locator("td:first-child").allInnerTexts();
  const at = names.findIndex((n) => n.trim() === "Filters");
  assert.ok(at >= 0, "the category is listed");
  assert.equal(names[at + 1].trim(), "Oil filters", "the sub-category follows its category");

  await page.getByTestId("products-tab-brands").click();
  const brands = page.getByTestId("brands-tab");
  await brands.locator('input[name="name"]').fill("Flow Brand");
  await brands.getByRole("button", { name: "Add brand" }).click();
  const brand = brands.getByTestId("brand-row").filter({ hasText: "Flow Brand" });
  await brand.waitFor({ timeout: 10_000 });
  assert.equal(await settledValue(brands.locator('input[name="name"]'), ""), "", "the add field empties after a save");
  await brand.getByRole("button", { name: "Inactive", exact: true }).click();
  await brand.getByRole("button", { name: "Active", exact: true }).waitFor({ timeout: 10_000 });
  assert.match((await brand.getAttribute("class")) ?? "", /muted/, "a switched-off brand is drawn muted");

  await page.getByTestId("products-tab-units").click();
  const units = page.getByTestId("units-tab");
  const unitForm = units.getByTestId("unit-form");
  await unitForm.locator('input[name="code"]').fill("fjar");
  await unitForm.locator('input[name="name"]').fill("Flow jar");
  await unitForm.getByRole("button", { name: "Add unit" }).click();
  await units.getByTestId("unit-row").filter({ has: page.getByRole("cell", { name: "Flow jar", exact: true }) })
    .waitFor({ timeout: 10_000 });
  assert.equal(await settledValue(unitForm.locator('input[name="code"]'), ""), "", "the unit form empties after a save");

  const conv = units.getByTestId("conversion-form");
  await conv.getByLabel("From unit").selectOption({ label: "fjar" });
  await conv.getByLabel("To unit").selectOption({ label: "kg" });
  await conv.locator('input[name="factor"]').fill("1.2345");
  assert.equal(await conv.getByRole("button", { name: "Add conversion" }).isDisabled(), true, "three decimals at most");
  await conv.locator('input[name="factor"]').fill("4");
  await conv.getByRole("button", { name: "Add conversion" }).click();
  await units.getByTestId("conversion-row").filter({ hasText: "1 fjar = 4 kg" }).waitFor({ timeout: 10_000 });
  assert.deepEqual(ctx.pageErrors, [], "the page threw");
}
