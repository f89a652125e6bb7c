// A service visit from the page: the healthy visit from the list of plans, each
// check's verdict finished from the page, the visit's table and its report; then a
// small plan picked as a file from this computer.

import { writeFileSync } from "node:fs";
import path from "node:path";
import { click, openPage, run, screenshot } from "./harness.mjs";

// Finishes each check's offer to run again until the visit is over.
async function finishEveryCheck(page) {
  for (;;) {
    const next = await page.waitForSelector('[data-outcome]:not([data-outcome=""]), [data-action="finish"]:not([disabled])');
    if (await next.evaluate((e) => e.hasAttribute("data-outcome"))) return;
    const current = await page.$eval("[data-current]", (e) => e.dataset.current);
    await next.click();
    await page.waitForFunction(
      (n) => document.querySelector("[data-outcome]") || document.querySelector("[data-current]")?.dataset.current !== n,
      {}, current);
  }
}

async function visitOutcomes(page) {
  return page.$$eval(".visit-checks tr", (rows) => rows.map((r) => r.cells[3].textContent));
}

await run("visit", ["--time-scale", "max"], async ({ browser, address, errors, out }) => {
  const page = await openPage(browser, address, errors);
  await page.select('select[aria-label="plan"]', "healthy-visit.json");
  await click(page, '[data-action="start-visit"]');
  await page.waitForSelector(".visit-checks");
  await finishEveryCheck(page);
  await page.waitForSelector('[data-outcome="PASSED"]');
  const outcomes = await visitOutcomes(page);
  if (outcomes.length !== 13 || outcomes.some((o) => o !== "PASSED")) {
    throw new Error(`the visit's checks: ${JSON.stringify(outcomes)}`);
  }
  await page.waitForSelector('[data-link="report"]');
  const report = await page.$eval('[data-link="report"]', (a) => fetch(a.href).then((r) => r.text()));
  if (!report.includes("1.1.2 Check Block Thermocycler")) throw new Error("the report does not show the visit");
  await screenshot(page, "visit-healthy");

  const plan = path.join(out, "small-plan.json");
  writeFileSync(plan, JSON.stringify({ checks: [{ check: 1101, repeat: 1 }] }));
  await click(page, '[data-action="new-check"]');
  const picker = await page.waitForSelector('input[type="file"]');
  await picker.uploadFile(plan);
  await page.waitForFunction(() => document.querySelectorAll(".visit-checks tr").length === 1);
  await finishEveryCheck(page);
  await page.waitForSelector('[data-outcome="PASSED"]');
  await screenshot(page, "visit-plan-file");
});
