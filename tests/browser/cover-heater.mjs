// The cover heater through its own buttons, from the catalogue to the outcome: the
// captions come from the catalogue, the heater field follows the buttons, the cover
// temperature is plotted as it comes, and the record holds the buttons pressed.
// The heater has no verdict of its own: ended, it asks for the engineer's
// judgement, which is given with a note and shows as "PASSED by the engineer".

import { click, fitsNarrow, openPage, run, screenshot, text, waitForText } from "./harness.mjs";

const Heater = '[data-field="3"] .value';
const Question = "Did the instrument behave as the instruction describes?";
const Note = "climbs to about 105 °C and holds, falls when switched off";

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
  await page.waitForSelector('[data-testid="no-hand-actions"]');
  await screenshot(page, "cover-heater-running");
  await fitsNarrow(page, "cover-heater-running");

  await click(page, '[data-action="end"]');
  await waitForText(page, '[data-testid="question"]', Question);
  const asked = (await text(page, '[data-testid="question"]')).trim();
  if (asked !== Question) throw new Error(`the question reads "${asked}"`);
  if (await page.$('[data-action="end"], [data-action="finish"], [data-action="repeat"]')) {
    throw new Error("the judgement offers more than yes, no and skip");
  }
  await page.type('[data-action="judge-note"]', Note);
  await screenshot(page, "cover-heater-judgement");
  await click(page, '[data-action="judge-yes"]');

  await page.waitForSelector('[data-outcome="PASSED"]');
  await waitForText(page, ".outcome [data-badge]", "PASSED by the engineer");
  await waitForText(page, '[data-testid="judgement-note"]', Note);
  await page.waitForSelector('[data-link="report"]');
  const record = await page.$eval('[data-link="record"]', (a) => fetch(a.href).then((r) => r.text()));
  for (const token of ['"token":"6"', '"token":"5"', '"token":"end"']) {
    if (!record.includes(token)) throw new Error(`the record lacks the answer ${token}`);
  }
  const lines = record.trim().split("\n").map((l) => JSON.parse(l));
  const judgement = lines.find((l) => l.event === "judgement");
  if (judgement?.judgement !== "yes" || judgement.note !== Note) {
    throw new Error(`the record's judgement: ${JSON.stringify(judgement)}`);
  }
  const exit = lines.at(-1);
  if (exit.event !== "exit" || exit.text !== "PASSED by the engineer") {
    throw new Error(`the record ends with ${JSON.stringify(exit)}`);
  }
  await screenshot(page, "cover-heater-judged");
});
