// One station for two simulated instruments, each in a process of its own with
// an access token of its own (--instrument-token gives the second's): the
// bar lists both with their states, the page drives the one chosen (the address
// keeps the choice over a reload), each runs its own check at the same time as
// the other, and on a phone nothing scrolls sideways.

import { click, openPage, run, screenshot, startInstrument, waitForText } from "./harness.mjs";

const CoverHeater = '[data-check="Checkcoverheater.TCheckCoverHeater"]';
const Title = '[data-testid="title"]';
const Question = '[data-testid="question"]';

const left = await startInstrument(["--time-scale", "50"]);
const right = await startInstrument(["--time-scale", "50"]);
const options = ["--instrument", `left=${left.url}`, "--instrument", `right=${right.url}`,
                 "--token-file", left.tokenFile, "--instrument-token", `right=${right.tokenFile}`];

async function chosen(page, name) {
  await page.waitForSelector(`[data-instrument="${name}"][aria-current="page"]`);
  await page.waitForSelector('[data-connected="true"]');
}

async function startHeater(page) {
  await page.type('input[type="search"]', "cover heater");
  await click(page, CoverHeater);
  await waitForText(page, Title, "Check Cover Heater");
  await page.waitForSelector('[data-action="end"]:not([disabled])');
}

// Ends the heater and judges it: the instrument is at rest before the station stops.
async function finishHeater(page) {
  await click(page, '[data-action="end"]');
  await waitForText(page, Question, "Did the instrument behave");
  await click(page, '[data-action="judge-yes"]');
  await page.waitForSelector('[data-outcome="PASSED"]');
}

await run("several-instruments", options, async ({ browser, address, errors }) => {
  const page = await openPage(browser, address, errors);
  await chosen(page, "left");
  await waitForText(page, '[data-instrument="right"]', "idle");
  await startHeater(page);
  await page.waitForSelector('[data-instrument="left"][data-state="running"]');

  await click(page, '[data-instrument="right"]');
  await chosen(page, "right");
  if ((await page.evaluate(() => location.hash)) !== "#right") throw new Error("the address keeps no choice");
  await startHeater(page);
  await waitForText(page, '[data-instrument="left"]', "running");
  await page.waitForSelector('[data-instrument="right"][data-state="running"]');

  await page.reload({ waitUntil: "load" });
  await chosen(page, "right");
  await waitForText(page, Title, "Check Cover Heater");
  await screenshot(page, "several-instruments");

  await page.setViewport({ width: 390, height: 844 });
  await screenshot(page, "several-instruments-phone");
  const wide = await page.evaluate(() => [...document.querySelectorAll("body *")]
    .filter((e) => e.getBoundingClientRect().right > document.documentElement.clientWidth)
    .map((e) => `${e.tagName}.${e.className} ${Math.round(e.getBoundingClientRect().right)}`));
  if (wide.length > 0) throw new Error(`the page scrolls sideways at 390 px: ${wide.join(", ")}`);
  await page.setViewport({ width: 1280, height: 900 });

  await finishHeater(page);
  await waitForText(page, '[data-instrument="left"]', "running");
  await click(page, '[data-instrument="left"]');
  await chosen(page, "left");
  await finishHeater(page);
  await waitForText(page, '[data-instrument="right"]', "PASSED");
});

for (const instrument of [left, right]) {
  const exit = await instrument.stop();
  if (exit.code !== 0) {
    console.error(`FAILED several-instruments: solvane instrument serve ended with ${exit.code ?? exit.signal}`);
    process.exit(1);
  }
}
