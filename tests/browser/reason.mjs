// A failed check says why beside its verdict: the hot-pixel check on a camera with
// too many hot pixels ends FAILED, and the reason (the value it failed on) shows next to the
// badge without scrolling, on a desk (1280 x 900) and on a phone (390 x 844). The
// page's report link serves the same document as `solvane report` of the run.

import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import { click, openPage, run, screenshot, SourceDir, waitForText } from "./harness.mjs";

const Reason = "Hot pixels = 237";

// Whether the whole element lies in the viewport with the page scrolled to its top.
async function inView(page, selector) {
  return page.$eval(selector, (e) => {
    window.scrollTo(0, 0);
    const r = e.getBoundingClientRect();
    return r.height > 0 && r.top >= 0 && r.left >= 0 &&
      r.bottom <= window.innerHeight && r.right <= window.innerWidth;
  });
}

const scenario = path.join(SourceDir(), "data", "scenarios", "hot-pixels-many.json");

await run("reason", ["--time-scale", "max", "--scenario", scenario], async ({ browser, address, errors, out }) => {
  const page = await openPage(browser, address, errors);
  await page.type('input[type="search"]', "2210");
  await click(page, '[data-number="2210"]');
  await page.waitForSelector('[data-outcome="FAILED"]');
  await waitForText(page, '[data-testid="reason"]', Reason);
  for (const [width, height] of [[1280, 900], [390, 844]]) {
    await page.setViewport({ width, height });
    if (!(await inView(page, '[data-outcome="FAILED"] [data-badge="FAILED"]'))) {
      throw new Error(`the verdict is not in view at ${width} x ${height}`);
    }
    if (!(await inView(page, '[data-testid="reason"]'))) {
      throw new Error(`the reason is not in view beside the verdict at ${width} x ${height}`);
    }
    await screenshot(page, `reason-${width}`);
  }

  const link = await page.$eval('[data-link="report"]', (a) => a.href);
  const served = await page.evaluate((href) => fetch(href).then((r) => r.text()), link);
  const folder = path.join(out, path.basename(path.dirname(new URL(link).pathname)));
  const written = path.join(out, "by-command.html");
  execFileSync(process.env.SOLVANE_PROGRAM, ["report", folder, "--output", written], { stdio: "ignore" });
  if (served !== readFileSync(written, "utf8")) {
    throw new Error(`the station's report of ${folder} differs from the one solvane report writes`);
  }
});
