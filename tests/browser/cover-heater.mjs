// The cover heater through its own buttons, from the catalogue to the outcome: the
// captions come from the catalogue, the heater field follows the buttons, the cover
// temperature is plotted as it comes, and the record holds the buttons pressed.

import { click, openPage, run, screenshot, text, waitForText } from "./harness.mjs";

const Heater = '[data-field="3"] .value';

await run("cover-heater", ["--time-scale", "10"], async ({ browser, address, errors }) => {
  const page = await openPage(browser, address, errors);
  await page.type('input[type="search"]', "cover heater");
  await click(page, '[data-check="Checkcoverheater.TCheckCoverHeater"]');

  await waitForText(page, '[data-testid="title"]', "1.1.3 Check Cover Heater");
  await waitForText(page, Heater, "On");
  await waitForText(page, '[data-button="5"]', "Heater on");
  await waitForText(page, '[data-button="6"]', "Heater off");
  await page.waitForSelector('[data-plot="Cover temperature"] canvas');

  await click(page, '[data-button="6"]');
  await waitForText(page, Heater, "Off");
  await click(page, '[data-button="5"]');
  await waitForText(page, Heater, "On");
  if (!/^-?\d+$/.test((await text(page, '[data-field="1"] .value')).trim())) {
    throw new Error("the cover temperature is not shown as a number");
  }
  await screenshot(page, "cover-heater-running");

  await click(page, '[data-action="end"]');
  await page.waitForSelector('[data-outcome="ENDED"]');
  await page.waitForSelector('[data-link="report"]');
  const record = await page.$eval('[data-link="record"]', (a) => fetch(a.href).then((r) => r.text()));
  for (const token of ['"token":"6"', '"token":"5"', '"token":"end"']) {
    if (!record.includes(token)) throw new Error(`the record lacks the answer ${token}`);
  }
  await screenshot(page, "cover-heater-ended");
});
