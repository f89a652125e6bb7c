// The plate barcode check: next steps, hand actions on the drawer's plate and a
// yes/no question, answered "no" once (the plate cycle repeats) and then "yes".

import { click, openPage, run, screenshot, waitForText } from "./harness.mjs";

const Barcode = '[data-field="1"] .value';

async function insertPlate(page, code) {
  await page.type('input[data-hand="plate:"]', code);
  await click(page, 'form:has(input[data-hand="plate:"]) button[type="submit"]');
  await waitForText(page, ".parts", code);
}

await run("plate-barcode", ["--time-scale", "max"], async ({ browser, address, errors }) => {
  const page = await openPage(browser, address, errors);
  await page.type('input[type="search"]', "1211");
  await click(page, '[data-number="1211"]');
  await waitForText(page, '[data-testid="title"]', "Barcode");

  await page.waitForSelector('[data-action="next"]:not([disabled])');
  await insertPlate(page, "WRONG-7");
  await click(page, '[data-action="next"]');
  await page.waitForSelector('[data-action="no"]:not([disabled])');
  await waitForText(page, Barcode, "WRONG-7");
  await screenshot(page, "plate-barcode-question");
  await click(page, '[data-action="no"]');

  // The cycle again, with the test plate.
  await page.waitForSelector('[data-action="next"]:not([disabled])');
  await click(page, 'button[data-hand="noplate"]');
  await insertPlate(page, "$$Z");
  await click(page, '[data-action="next"]');
  await waitForText(page, Barcode, "$$Z");
  await click(page, '[data-action="yes"]');

  await page.waitForSelector('[data-verdict="PASSED"]');
  await click(page, '[data-action="finish"]');
  await page.waitForSelector('[data-outcome="PASSED"]');
  await screenshot(page, "plate-barcode-passed");
});
