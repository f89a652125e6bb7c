// The station driving a simulated instrument in a process of its own: what the
// page shows of the instrument and the engineer's hands both cross the link.

import { click, openPage, run, screenshot, startInstrument, waitForText } from "./harness.mjs";

const instrument = await startInstrument(["--time-scale", "50"]);
const options = ["--instrument", instrument.url, "--token-file", instrument.tokenFile];

await run("remote-instrument", options, async ({ browser, address, errors }) => {
  const page = await openPage(browser, address, errors);
  await waitForText(page, ".parts", "plate");
  await page.type('input[type="search"]', "1211");
  await click(page, '[data-number="1211"]');
  await waitForText(page, '[data-testid="title"]', "Barcode");

  await page.waitForSelector('[data-action="next"]:not([disabled])');
  await page.type('input[data-hand="plate:"]', "REMOTE-7");
  await click(page, 'form:has(input[data-hand="plate:"]) button[type="submit"]');
  await waitForText(page, ".parts", "REMOTE-7");
  await click(page, '[data-action="next"]');
  await page.waitForSelector('[data-action="no"]:not([disabled])');
  await waitForText(page, '[data-field="1"] .value', "REMOTE-7");
  await screenshot(page, "remote-instrument");
  await click(page, '[data-action="no"]');
  await page.waitForSelector('[data-action="end"]:not([disabled])');
  await click(page, '[data-action="end"]');
  await page.waitForSelector("[data-outcome]");
});

const exit = await instrument.stop();
if (exit.code !== 0) {
  console.error(`FAILED remote-instrument: solvane instrument serve ended with ${exit.code ?? exit.signal}`);
  process.exit(1);
}
