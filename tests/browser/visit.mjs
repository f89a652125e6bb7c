// A service visit from the page: the healthy visit from the list of plans runs from
// start to end without a click, its table telling each check's state truthfully all
// the way; then a plan picked as a file from this computer, whose service panel
// waits for the engineer: the page says where the visit stands, and the panel is
// ended and judged from the page.

import { writeFileSync } from "node:fs";
import path from "node:path";
import { click, fitsNarrow, openPage, run, screenshot, waitForText } from "./harness.mjs";

// Keeps, inside the page, every state of the visit's table that was drawn: each
// row's state, its cell, whether it links a record, and the check shown beside it.
async function watchVisitTable(page) {
  await page.evaluate(() => {
    window.visitTable = [];
    const take = () => {
      const rows = [...document.querySelectorAll(".visit-checks tr")];
      if (rows.length === 0) return;
      window.visitTable.push({
        run: document.querySelector(".visit-checks")?.dataset.run,
        progress: document.querySelector('[data-testid="visit-progress"]')?.textContent ?? "",
        shown: document.querySelector('[data-testid="title"]')?.textContent ?? "",
        badge: document.querySelector(".check-head [data-badge]")?.dataset.badge ?? "",
        rows: rows.map((r) => ({
          n: Number(r.dataset.n),
          title: r.cells[2].textContent,
          state: r.dataset.state,
          cell: r.cells[3].querySelector(".cell-outcome")?.textContent ?? r.cells[3].textContent,
          record: r.cells[4].querySelector("a") !== null,
        })),
      });
    };
    new MutationObserver(take).observe(document.body, {
      subtree: true, childList: true, characterData: true, attributes: true,
    });
  });
}

const Order = ["waiting", "running", "over", "skipped"];

// What the table showed was true at every moment: a check waits without a record,
// runs alone and says only "running" (never beside its own outcome), is over with
// its outcome, and never goes back.
function checkTruthful(seen) {
  const reached = new Map();
  seen.forEach((snapshot, i) => {
    const at = `snapshot ${i}: ${JSON.stringify(snapshot)}`;
    const running = snapshot.rows.filter((r) => r.state === "running");
    if (running.length > 1) throw new Error(`two checks running at once; ${at}`);
    for (const r of snapshot.rows) {
      if (r.state === "waiting" && (r.record || r.cell !== "waiting")) throw new Error(`a waiting check; ${at}`);
      if (r.state === "running" && (!r.record || r.cell !== "running")) throw new Error(`a running check; ${at}`);
      if (r.state === "over" && (!r.record || r.cell.includes("running") || r.cell.includes("waiting"))) {
        throw new Error(`a check that is over; ${at}`);
      }
      if (r.state === "running" && snapshot.shown === r.title && snapshot.badge !== "") {
        throw new Error(`"running" beside the check's own outcome; ${at}`);
      }
      const order = Order.indexOf(r.state);
      const key = `${snapshot.run}/${r.n}`;
      if (order < 0 || order < (reached.get(key) ?? 0)) throw new Error(`check ${r.n} went back; ${at}`);
      reached.set(key, order);
    }
  });
}

async function visitOutcomes(page) {
  return page.$$eval(".visit-checks tr",
    (rows) => rows.map((r) => (r.cells[3].querySelector(".cell-outcome") ?? r.cells[3]).textContent));
}

await run("visit", ["--time-scale", "max"], async ({ browser, address, errors, out }) => {
  const page = await openPage(browser, address, errors);
  await fitsNarrow(page, "home");
  await watchVisitTable(page);
  await page.select('select[aria-label="plan"]', "healthy-visit.json");
  await click(page, '[data-action="start-visit"]');
  // Nothing to click from here on: the visit asks nothing.
  await page.waitForSelector('[data-outcome="PASSED"]');
  const outcomes = await visitOutcomes(page);
  if (outcomes.length !== 13 || outcomes.some((o) => o !== "PASSED")) {
    throw new Error(`the visit's checks: ${JSON.stringify(outcomes)}`);
  }
  const seen = await page.evaluate(() => window.visitTable);
  checkTruthful(seen);
  if (!seen.some((s) => /^check \d+ of 13/.test(s.progress))) throw new Error("the visit's progress was never shown");
  await page.waitForSelector('[data-link="report"]');
  const report = await page.$eval('[data-link="report"]', (a) => fetch(a.href).then((r) => r.text()));
  if (!report.includes("1.1.2 Check Block Thermocycler")) throw new Error("the report does not show the visit");
  await waitForText(page, '[data-testid="visit-sentence"]', "All 13 checks passed.");
  await screenshot(page, "visit-healthy");
  await fitsNarrow(page, "visit-healthy");

  // A plan from a file: the cover heater waits for the engineer in the middle.
  const plan = path.join(out, "panel-plan.json");
  writeFileSync(plan, JSON.stringify({ checks: [{ check: 1101 }, { check: 1103 }, { check: 1101 }] }));
  await click(page, '[data-action="new-check"]');
  const picker = await page.waitForSelector('input[type="file"]');
  await picker.uploadFile(plan);
  await waitForText(page, '[data-testid="visit-progress"]', "check 2 of 3; so far 1 PASSED");
  await page.waitForSelector('.visit-checks tr[data-n="2"][data-state="running"]');
  await page.waitForSelector('[data-button="5"]:not([disabled])');
  await screenshot(page, "visit-panel-running");
  await click(page, '[data-action="end"]');
  await click(page, '[data-action="judge-no"]');
  await page.waitForSelector('[data-outcome="FAILED"]');
  const panel = await visitOutcomes(page);
  if (JSON.stringify(panel) !== JSON.stringify(["PASSED", "FAILED by the engineer", "PASSED"])) {
    throw new Error(`the plan's checks: ${JSON.stringify(panel)}`);
  }
  const both = await page.evaluate(() => window.visitTable);
  checkTruthful(both);
  if (!both.some((s) => s.rows.length === 3 && s.rows[2].state === "waiting")) {
    throw new Error("the plan's last check was never shown waiting");
  }
  await waitForText(page, '[data-testid="visit-sentence"]',
    "2 of 3 checks passed; 1.1.3 Check Cover Heater FAILED by the engineer");
  await screenshot(page, "visit-plan-file");
  await fitsNarrow(page, "visit-plan-file");
});
