// The check's error box as a dialog: the block check whose heating command fails
// shows it once; acknowledged, it stays closed after a reload; the check FAILED, and
// the failed command shows with the outcome. Then the bias check fails on the same
// instrument, whose camera has drifted: its failed value shows with its label.

import { rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { click, openPage, run, screenshot, waitForText } from "./harness.mjs";

const scenario = path.join(os.tmpdir(), `solvane-block-raise-${process.pid}.json`);
writeFileSync(scenario, JSON.stringify({
  camera: { bias: 1180 },
  faults: [{ command: "TCtrlBlockThermoCycler.ThermoBlockOn", kind: "raise", from_call: 1, calls: 1 }],
}));
process.on("exit", () => rmSync(scenario, { force: true }));

await run("error-dialog", ["--time-scale", "max", "--scenario", scenario], async ({ browser, address, errors }) => {
  const page = await openPage(browser, address, errors);
  await page.type('input[type="search"]', "1102");
  await click(page, '[data-number="1102"]');
  await page.waitForSelector("dialog[open]");
  await waitForText(page, "dialog[open]", "ThermoBlockOn");
  await screenshot(page, "error-dialog");
  await click(page, '[data-action="dialog-ok"]');
  await page.waitForSelector("dialog[open]", { hidden: true });

  await page.waitForSelector('[data-outcome="FAILED"]');
  await page.reload({ waitUntil: "load" });
  await page.waitForSelector('[data-outcome="FAILED"]');
  if (await page.$("dialog[open]")) throw new Error("an acknowledged error box came back after a reload");
  // The error box the check asked for counts beside the command that raised.
  await waitForText(page, '[data-testid="outcome-text"]', "2 instrument errors: ThermoBlockOn raised");
  await waitForText(page, '[data-testid="outcome-text"]', "error box: Command");
  await screenshot(page, "error-dialog-failed");

  await click(page, '[data-action="new-check"]');
  await page.type('input[type="search"]', "2211");
  await click(page, '[data-number="2211"]');
  await page.waitForSelector('[data-outcome="FAILED"]');
  await waitForText(page, '.failed-values [data-field="1"]', "Bias value");
  await waitForText(page, '.failed-values [data-field="1"] .value', "1180");
  await screenshot(page, "bias-failed");
});
