// Two pages on one run: both see the same check, only one drives; the other takes
// control; a reloaded page shows the current state again; the end reaches both.

import { click, openPage, run, screenshot, waitForText } from "./harness.mjs";

const Title = '[data-testid="title"]';

await run("two-pages", ["--time-scale", "max"], async ({ browser, address, errors }) => {
  const first = await openPage(browser, address, errors);
  await first.type('input[type="search"]', "1211");
  await click(first, '[data-number="1211"]');
  await first.waitForSelector('[data-action="next"]:not([disabled])');
  await first.waitForSelector('[data-drive="mine"]');

  const second = await openPage(browser, address, errors);
  await waitForText(second, Title, "Barcode");
  await second.waitForSelector('[data-drive="other"]');
  await second.waitForSelector('[data-action="next"][disabled]');
  await second.waitForSelector('[data-action="end"][disabled]');
  const instruction = await first.$eval('[data-testid="instruction"]', (e) => e.textContent);
  await waitForText(second, '[data-testid="instruction"]', instruction);
  await screenshot(second, "two-pages-watching");

  await click(second, '[data-action="take-control"]');
  await second.waitForSelector('[data-drive="mine"]');
  await first.waitForSelector('[data-drive="other"]');
  await first.waitForSelector('[data-action="next"][disabled]');
  await click(second, '[data-action="next"]');
  await first.waitForSelector('[data-action="yes"]');
  await second.waitForSelector('[data-action="yes"]:not([disabled])');

  // A reload replays the run: the same check, the same question.
  await first.reload({ waitUntil: "load" });
  await first.waitForSelector('[data-connected="true"]');
  await waitForText(first, Title, "Barcode");
  await first.waitForSelector('[data-action="yes"][disabled]');
  const question = await second.$eval('[data-testid="question"]', (e) => e.textContent);
  await waitForText(first, '[data-testid="question"]', question);

  await click(second, '[data-action="end"]');
  await first.waitForSelector('[data-outcome="ENDED"]');
  await second.waitForSelector('[data-outcome="ENDED"]');
  await screenshot(first, "two-pages-ended");
});
