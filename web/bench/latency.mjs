// The browser's share of the latency from a published value to its appearance in
// the page: from the moment a record event reaches the page's event stream to the
// moment the page has written it into the display fields (the DOM commit; the
// paint follows in the same frame).
//
//   node web/bench/latency.mjs --program build/release/solvane \
//        --node-modules build/release/web/page/node_modules [--seconds 20] [--time-scale 100]
//
// It starts `solvane serve`, runs the cover heater (one published temperature per
// clock second, so every 10 ms at --time-scale 100) in headless Chromium, and
// prints the events per second that reached the page and the latency's median,
// 95th percentile and maximum. A benchmark, not a test: nothing here passes or fails.

import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  if (i >= 0 && i + 1 < process.argv.length) return process.argv[i + 1];
  if (fallback === undefined) {
    console.error(`latency.mjs: ${name} is missing`);
    process.exit(2);
  }
  return fallback;
}

const program = path.resolve(option("--program"));
const modules = path.resolve(option("--node-modules"));
const seconds = Number(option("--seconds", "20"));
const timeScale = option("--time-scale", "100");
const chromium = option("--chromium", "/usr/bin/chromium");
const data = path.resolve(option("--data", path.join(path.dirname(new URL(import.meta.url).pathname), "..", "..", "data")));
const puppeteer = createRequire(path.join(modules, "index.js"))("puppeteer-core");

async function serve(out) {
  const child = spawn(program, ["serve", "--out", out, "--data", data, "--time-scale", timeScale, "--grace", "600"],
    { stdio: ["ignore", "pipe", "inherit"] });
  const lines = readline.createInterface({ input: child.stdout });
  const address = await new Promise((resolve, reject) => {
    child.once("exit", (code) => reject(new Error(`solvane serve exited with ${code}`)));
    lines.on("line", (l) => { const m = /^Station: (\S+)$/.exec(l); if (m) resolve(m[1]); });
  });
  return { child, address };
}

// In the page, before its own script: the arrival time of each record event, and the
// time each record id reached the display fields.
function instrument() {
  const arrivals = new Map();
  const latencies = [];
  let shownUpTo = 0;
  const add = EventSource.prototype.addEventListener;
  EventSource.prototype.addEventListener = function (type, listener, options) {
    if (type !== "record") return add.call(this, type, listener, options);
    return add.call(this, type, (e) => { arrivals.set(Number(e.lastEventId), performance.now()); listener(e); }, options);
  };
  new MutationObserver(() => {
    const table = document.querySelector("table.fields");
    const shown = Number(table?.dataset.recordId ?? 0);
    if (shown <= shownUpTo) return;
    const now = performance.now();
    for (const [id, at] of arrivals) {
      if (id > shownUpTo && id <= shown) latencies.push(now - at);
    }
    shownUpTo = shown;
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ["data-record-id"], childList: true });
  window.solvaneLatency = { latencies, arrivals };
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

const out = mkdtempSync(path.join(os.tmpdir(), "solvane-latency-"));
const profile = mkdtempSync(path.join(os.tmpdir(), "solvane-chromium-"));
const { child, address } = await serve(out);
const browser = await puppeteer.launch({
  executablePath: chromium, headless: true, userDataDir: profile,
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync"],
});
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 800 });
  await page.evaluateOnNewDocument(instrument);
  await page.goto(address);
  await page.waitForSelector('[data-check="Checkcoverheater.TCheckCoverHeater"]');
  await page.click('[data-check="Checkcoverheater.TCheckCoverHeater"]');
  await page.waitForSelector('[data-field="1"]');
  const begin = await page.evaluate(() => window.solvaneLatency.arrivals.size);
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const { arrived, latencies } = await page.evaluate(() => ({
    arrived: window.solvaneLatency.arrivals.size, latencies: window.solvaneLatency.latencies,
  }));
  await page.click('[data-action="end"]');
  await page.waitForSelector('[data-action="judge-skip"]');
  await page.click('[data-action="judge-skip"]');
  await page.waitForSelector("[data-outcome]");
  const sorted = latencies.sort((a, b) => a - b);
  console.log(`record events reaching the page: ${((arrived - begin) / seconds).toFixed(0)} per second`);
  console.log(`event arrival to display fields (${sorted.length} events): median ${percentile(sorted, 50).toFixed(2)} ms, ` +
    `95th percentile ${percentile(sorted, 95).toFixed(2)} ms, max ${sorted[sorted.length - 1].toFixed(2)} ms`);
} finally {
  await browser.close();
  child.kill("SIGTERM");
  rmSync(out, { recursive: true, force: true });
  rmSync(profile, { recursive: true, force: true });
}
