// The plate barcode check: next steps, hand actions on the drawer's plate and its
// yes/no question ("test another plate?"): yes after a wrong plate, no after the
// test plate, which passes; the verdict ends the run, nothing more is asked.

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

  // Only the hand actions on the check's own parts are offered.
  await page.waitForSelector('[data-action="next"]:not([disabled])');
  for (const [hand, offered] of [["plate:", true], ["noplate", true], ["scanner:", true], ["block:", false],
    ["door:open", false]]) {
    if ((await page.$(`[data-hand="${hand}"]`) !== null) !== offered) {
      throw new Error(`${hand} is ${offered ? "not " : ""}offered for the plate's barcode check`);
    }
  }

  // A plate that is not the test plate: the engineer tests another one.
  await insertPlate(page, "WRONG-7");
  await click(page, '[data-action="next"]');
  await page.waitForSelector('[data-action="yes"]:not([disabled])');
  await waitForText(page, Barcode, "WRONG-7");
  await screenshot(page, "plate-barcode-question");
  await click(page, '[data-action="yes"]');

  // The plate cycle again, with the test plate: no further plate.
  await page.waitForSelector('[data-action="next"]:not([disabled])');
  await click(page, 'button[data-hand="noplate"]');
  await waitForText(page, ".parts", "no plate");
  await insertPlate(page, "$$Z");
  await click(page, '[data-action="next"]');
  await page.waitForSelector('[data-action="no"]:not([disabled])');
  await waitForText(page, Barcode, "$$Z");
  await click(page, '[data-action="no"]');

  await page.waitForSelector('[data-outcome="PASSED"]');
  await page.waitForSelector('.check-head [data-badge="PASSED"]');
  await screenshot(page, "plate-barcode-passed");
});
