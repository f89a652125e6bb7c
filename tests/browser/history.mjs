// The service history on the station: a visit run from the page is kept, its
// outcome links the instrument's history, and that page (the trend report under
// the station's content policy) shows the next visit of the instrument as soon
// as the station keeps it, without a reload by hand. Its bar leads to the fleet,
// whose instrument leads back to the history page.

import { Patience, click, fitsNarrow, openPage, run, screenshot, waitForText } from "./harness.mjs";

async function runVisit(page) {
  await page.select('select[aria-label="plan"]', "healthy-visit.json");
  await click(page, '[data-action="start-visit"]');
  await page.waitForSelector('[data-outcome="PASSED"]');
  await page.waitForSelector('[data-testid="history-note"]');
}

const visitMarks = (page) => page.$$eval("svg.timeline circle.visit", (marks) => marks.length);

// The history page opened from the visit's link, as a tab of its own whose errors count.
async function followHistoryLink(browser, page, errors) {
  const opened = new Promise((resolve) => browser.once("targetcreated", (t) => resolve(t.page())));
  await click(page, '[data-link="history"]');
  const history = await opened;
  history.on("console", (m) => {
    if (m.type() === "error") errors.push(`history console: ${m.text()}`);
  });
  history.on("pageerror", (e) => errors.push(`history page error: ${e.message}`));
  history.setDefaultTimeout(Patience);
  history.setDefaultNavigationTimeout(Patience);
  await history.setViewport({ width: 1280, height: 900 });
  await history.waitForSelector("#station-bar");
  return history;
}

await run("history", ["--time-scale", "max"], async ({ browser, address, errors }) => {
  const page = await openPage(browser, address, errors);
  await runVisit(page);
  await waitForText(page, '[data-testid="history-note"]', "History: kept");
  await page.waitForSelector('header.top [data-link="top-history"]');
  await screenshot(page, "history-visit-kept");
  await fitsNarrow(page, "history-visit-kept");

  const history = await followHistoryLink(browser, page, errors);
  const serial = await history.$eval("#station-bar", (bar) => bar.dataset.serial);
  if (!history.url().endsWith(`/history/${serial}`)) throw new Error(`the link led to ${history.url()}`);
  await waitForText(history, "#station-live", "Live");
  if ((await visitMarks(history)) !== 1) throw new Error("the history does not show the one visit");
  if ((await history.$$("svg.plot")).length === 0) throw new Error("the history page shows no trend plot");
  await screenshot(history, "history-page-1280");

  // A second visit: the open history page loads itself again and shows both.
  const reloaded = history.waitForNavigation({ waitUntil: "load" }).then(() => null, (e) => e);
  await page.bringToFront();
  await click(page, '[data-action="new-check"]');
  await runVisit(page);
  const missed = await reloaded;
  if (missed) throw new Error(`the history page did not load the second visit: ${missed.message}`);
  await history.bringToFront();
  await waitForText(history, "#station-live", "Live");
  if ((await visitMarks(history)) !== 2) throw new Error("the history did not show the second visit");
  await fitsNarrow(history, "history-page");

  await Promise.all([history.waitForNavigation({ waitUntil: "load" }), click(history, "#fleet-link")]);
  if (!history.url().endsWith("/fleet")) throw new Error(`the fleet link led to ${history.url()}`);
  const rows = await history.$$eval("table.fleet tbody tr", (all) => all.length);
  if (rows !== 1) throw new Error(`the fleet shows ${rows} instruments, not the one visited`);
  await screenshot(history, "fleet-page-1280");
  await fitsNarrow(history, "fleet-page");
  await Promise.all([
    history.waitForNavigation({ waitUntil: "load" }),
    click(history, `table.fleet a[href="/history/${serial}"]`),
  ]);
  await history.waitForSelector("#station-bar");
  if (!history.url().endsWith(`/history/${serial}`)) throw new Error(`the fleet led to ${history.url()}`);
});
