// The reference-channel panel's filter set as a table whose cells the engineer
// edits: the edit goes to the check as a filter input, is saved, and comes back
// when the set is loaded again. Ended, the panel asks for the engineer's
// judgement; skipped, the check is NOT JUDGED.

import { click, openPage, run, screenshot, waitForText } from "./harness.mjs";

const WaveLength = 'input[data-edit="ex3.waveLength"]';

await run("reference-channel", ["--time-scale", "max"], async ({ browser, address, errors }) => {
  const page = await openPage(browser, address, errors);
  await page.type('input[type="search"]', "reference channel");
  await click(page, '[data-check="Exchangereferencechannel.TExchangeReferenceChannel"]');
  await waitForText(page, '[data-button="6"]', "Read");
  await click(page, '[data-button="6"]');
  await click(page, '[data-button="7"]');
  await page.waitForSelector(WaveLength);
  // Every field the terminal can edit has its cell.
  for (const edit of ["ex1.refChannelFactor", "em2.param4", "em0.date", "set.fluorScalingFactor"]) {
    await page.waitForSelector(`input[data-edit="${edit}"]`);
  }

  await page.click(WaveLength, { clickCount: 3 });
  await page.type(WaveLength, "575");
  await page.keyboard.press("Enter");
  await click(page, '[data-button="5"]');
  await waitForText(page, ".notes", "filter:ex3.waveLength=575");
  // Load: the saved set is read back and shown again.
  const shown = await page.$eval("[data-object]", (e) => e.dataset.object);
  await click(page, '[data-button="9"]');
  await page.waitForFunction((id) => document.querySelector("[data-object]")?.dataset.object !== id, {}, shown);
  const value = await page.$eval(WaveLength, (e) => e.value);
  if (value !== "575") throw new Error(`the set read back shows ${value} at excitation 3`);
  const edits = await page.$$eval(".notes li", (all) => all.filter((l) => l.textContent.includes("filter:")).length);
  if (edits !== 1) throw new Error(`the edit went ${edits} times`);
  await screenshot(page, "reference-channel-edited");

  await click(page, '[data-action="end"]');
  await click(page, '[data-action="judge-skip"]');
  await page.waitForSelector('[data-outcome="NOT JUDGED"]');
  await waitForText(page, ".outcome [data-badge]", "NOT JUDGED");
  await screenshot(page, "reference-channel-not-judged");
  const record = await page.$eval('[data-link="record"]', (a) => fetch(a.href).then((r) => r.text()));
  const objects = record.split("\n").filter((l) => l.includes('"event":"object"'));
  if (!objects.some((l) => l.includes("excitation 3: 575 nm"))) {
    throw new Error(`the edited set did not come back:\n${objects.join("\n")}`);
  }
});
