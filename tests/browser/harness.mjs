// What every browser test of the station's page shares: `solvane serve` on a free
// port with a fresh --out, headless Chromium through puppeteer-core (never a
// downloaded browser), and a page that fails the test on any console or page error.
//
// Environment (set by tests/CMakeLists.txt):
//   SOLVANE_PROGRAM       the solvane program
//   SOLVANE_NODE_MODULES  node_modules of the page's build (holds puppeteer-core)
//   SOLVANE_SOURCE_DIR    the source tree (data/)
//   SOLVANE_ARTIFACTS     where screenshots go
//   SOLVANE_CHROMIUM      the browser (default /usr/bin/chromium)

import { spawn } from "node:child_process";
import { accessSync, constants, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";

export const SkipCode = 77;
// Generous: a last guard against hangs on a slow, shared machine, not a pace.
export const Patience = 60_000;

const chromium = process.env.SOLVANE_CHROMIUM || "/usr/bin/chromium";

function skip(why) {
  console.log(`SKIP: ${why}`);
  process.exit(SkipCode);
}

function executable(file) {
  try {
    accessSync(file, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

function environment(name) {
  const value = process.env[name];
  if (!value) {
    console.error(`${name} is not set: run the browser tests through ctest`);
    process.exit(2);
  }
  return value;
}

function loadPuppeteer() {
  const modules = environment("SOLVANE_NODE_MODULES");
  try {
    return createRequire(path.join(modules, "index.js"))("puppeteer-core");
  } catch {
    skip(`puppeteer-core is not installed in ${modules} (the page's build installs it with npm ci)`);
  }
}

export const SourceDir = () => environment("SOLVANE_SOURCE_DIR");

// The program with these arguments in a process of its own; resolves with the
// first group of the first line Pattern matches, once it printed it. Its other
// lines are shown with Tag before them.
async function startProgram(args, pattern, tag) {
  const child = spawn(environment("SOLVANE_PROGRAM"), args, { stdio: ["ignore", "pipe", "inherit"] });
  process.once("exit", () => child.kill("SIGKILL"));  // never left behind by a failed test
  const lines = readline.createInterface({ input: child.stdout });
  const found = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${tag} printed no address`)), Patience);
    child.once("exit", (code) => reject(new Error(`${tag} exited with ${code} before its address`)));
    lines.on("line", (line) => {
      const m = pattern.exec(line);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      } else {
        console.log(`${tag}: ${line}`);
      }
    });
  });
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  return {
    found,
    async stop() {
      if (child.exitCode === null) child.kill("SIGTERM");
      return exited;
    },
  };
}

// `solvane serve` with these extra options; resolves once it printed its address.
// Its service history is a file of its own in its folder, gone with it.
export async function startServer(extra) {
  const out = mkdtempSync(path.join(os.tmpdir(), "solvane-station-"));
  const args = ["serve", "--out", out, "--data", path.join(SourceDir(), "data"), "--grace", "600",
                "--history", path.join(out, "history.db"), ...extra];
  const program = await startProgram(args, /^Station: (http:\/\/\S+)$/, "serve");
  return {
    address: program.found,
    out,
    async stop() {
      const exit = await program.stop();
      rmSync(out, { recursive: true, force: true });
      return exit;
    },
  };
}

// `solvane instrument serve` with these extra options and a token file of its
// own: the simulated instrument in a process of its own, for --instrument.
export async function startInstrument(extra) {
  const folder = mkdtempSync(path.join(os.tmpdir(), "solvane-instrument-"));
  const tokenFile = path.join(folder, "token");
  const args = ["instrument", "serve", "--token-file", tokenFile, ...extra];
  const program = await startProgram(args, /--instrument (grpc:\/\/\S+)/, "instrument");
  return {
    url: program.found,
    tokenFile,
    async stop() {
      const exit = await program.stop();
      rmSync(folder, { recursive: true, force: true });
      return exit;
    },
  };
}

// Skips the test, before anything starts, where the browser or its client is missing.
function preflight() {
  if (!executable(chromium)) skip(`${chromium} is not installed (Debian: apt-get install chromium)`);
  return loadPuppeteer();
}

export async function launchBrowser(puppeteer) {
  const profile = mkdtempSync(path.join(os.tmpdir(), "solvane-chromium-"));
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: profile,
    args: [
      "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      "--disable-renderer-backgrounding", "--disable-background-timer-throttling",
    ],
  });
  return {
    browser,
    async close() {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A tab on the station at 1280 x 900 that records every console error and page error.
export async function openPage(browser, address, errors) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  page.setDefaultTimeout(Patience);
  page.on("console", (m) => {
    if (m.type() === "error") errors.push(`console: ${m.text()} ${JSON.stringify(m.location())}`);
  });
  page.on("pageerror", (e) => errors.push(`page error: ${e.message}`));
  await page.goto(address, { waitUntil: "load" });
  await page.waitForSelector('[data-connected="true"]');
  return page;
}

export async function screenshot(page, name) {
  const dir = process.env.SOLVANE_ARTIFACTS || path.join(os.tmpdir(), "solvane-browser");
  mkdirSync(dir, { recursive: true });
  const file = path.join(dir, `${name}.png`);
  // A tab in the background draws no frames to take.
  await page.bringToFront();
  await page.screenshot({ path: file, fullPage: true });
  console.log(`screenshot: ${file}`);
}

// At a phone's width (390 px) nothing on the page scrolls sideways (a wide table
// scrolls inside its own box); the screenshot shows it, then back to 1280 px.
export async function fitsNarrow(page, name) {
  await page.setViewport({ width: 390, height: 844 });
  // A plot takes its new width a frame or more after the page's: wait for it.
  const fits = await page.waitForFunction(() => document.documentElement.scrollWidth <= 390)
    .then(() => true, () => false);
  const wide = await page.evaluate(() => document.documentElement.scrollWidth);
  await screenshot(page, `${name}-390`);
  await page.setViewport({ width: 1280, height: 900 });
  if (!fits) throw new Error(`${name}: the page is ${wide} px wide at 390 px`);
}

// Waits until the element's text contains the expected text.
export async function waitForText(page, selector, expected) {
  try {
    await page.waitForFunction(
      (s, t) => [...document.querySelectorAll(s)].some((e) => e.textContent.includes(t)),
      {}, selector, expected);
  } catch (e) {
    const seen = await page.$$eval(selector, (all) => all.map((e) => e.textContent)).catch(() => []);
    throw new Error(`"${expected}" did not appear in ${selector} (seen: ${JSON.stringify(seen)}): ${e.message}`);
  }
}

// Waits until the element is there and enabled, then clicks it.
export async function click(page, selector) {
  await page.waitForSelector(`${selector}:not([disabled])`);
  await page.click(selector);
}

export async function text(page, selector) {
  return page.$eval(selector, (e) => e.textContent);
}

// Runs a test: the server and the browser are stopped whatever happens, and any
// console or page error fails it.
export async function run(name, serveOptions, body) {
  const errors = [];
  const puppeteer = preflight();
  const server = await startServer(serveOptions);
  let browser = null;
  let failure = null;
  try {
    browser = await launchBrowser(puppeteer);
    await body({ browser: browser.browser, address: server.address, out: server.out, errors });
  } catch (e) {
    failure = e;
  } finally {
    if (browser) {
      for (const [i, p] of (await browser.browser.pages()).entries()) {
        if (failure && p.url().startsWith("http")) await screenshot(p, `${name}-failure-${i}`).catch(() => {});
      }
      await browser.close();
    }
    const exit = await server.stop();
    // A server that failed on the way out (a sanitizer's report, say) fails the test.
    if (!failure && exit.code !== 0) {
      failure = new Error(`solvane serve ended with ${exit.code ?? exit.signal} after SIGTERM`);
    }
  }
  if (!failure && errors.length > 0) failure = new Error(`errors in the page:\n${errors.join("\n")}`);
  if (failure) {
    console.error(`FAILED ${name}: ${failure.stack ?? failure}`);
    process.exit(1);
  }
  console.log(`PASSED ${name}`);
}
