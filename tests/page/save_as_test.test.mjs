// A flight recorded on the live page becomes a regression test: headless
// Chromium (Debian's, driven by playwright-core) records switch clicks on a
// row of switches, saves the recording as a test folder, and
// `kestrin-panel test` then passes that folder as it is, its trace holding
// the clicks' key events in order. A name already taken is refused. The page
// as it ends is saved as save_as_test.png.
//
//   KESTRIN_PANEL     the workbench program
//   KESTRIN_GAUGES    the modules
//   KESTRIN_ARTIFACTS where the screenshot goes
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { eventually, servingAddress } from "./harness.mjs";

const program = process.env.KESTRIN_PANEL;
const gaugesFolder = process.env.KESTRIN_GAUGES;
const artifacts = process.env.KESTRIN_ARTIFACTS || os.tmpdir();
const chromiumPath = process.env.KESTRIN_CHROMIUM || "/usr/bin/chromium";

let server, base, browser, page, tests;

const state = async () => (await fetch(base + "api/state")).json();

// A click on the page over a gauge's own pixel, however the page scales the panel.
async function clickGauge(module, gx, gy) {
  const s = await state();
  const g = s.gauges.find((x) => x.module === module);
  const box = await page.locator("#panel").boundingBox();
  const scale = box.width / s.windows[g.window].width;
  await page.mouse.click(box.x + (g.x + ((gx + 0.5) * g.width) / g.gauge_width) * scale,
                         box.y + (g.y + ((gy + 0.5) * g.height) / g.gauge_height) * scale);
}
const lightsAre = (beacon, nav) => async () => {
  const v = (await state()).variables;
  return v.beacon_lights.value === beacon && v.nav_lights.value === nav;
};

before(async () => {
  tests = fs.mkdtempSync(path.join(os.tmpdir(), "kestrin-saved-tests-"));
  server = spawn(program, ["serve", "--port", "0", "--gauges", gaugesFolder, "--gauge", "beacon_light_switch", "--gauge",
                           "nav_light_switch", "--tests", tests], { stdio: ["ignore", "pipe", "inherit"] });
  base = await servingAddress(server);
  browser = await chromium.launch({ executablePath: chromiumPath, args: ["--no-sandbox"] });
  page = await browser.newPage({ viewport: { width: 1280, height: 900 }, acceptDownloads: true });
  page.on("pageerror", (e) => assert.fail(`the page threw: ${e.message}`));
  await page.goto(base);
  await page.waitForSelector("body[data-ready]", { timeout: 20000 });
});

after(async () => {
  if (browser) await browser.close();
  if (server && server.exitCode === null) {
    server.kill("SIGKILL");
    await new Promise((r) => (server.exitCode !== null || server.signalCode !== null ? r() : server.on("exit", r)));
  }
  if (tests) fs.rmSync(tests, { recursive: true, force: true });
});

test("switch clicks recorded on the page and saved as a test pass kestrin-panel test as they are", async () => {
  assert.ok(!(await page.locator("#save-test").isVisible()), "nothing recorded yet");
  await page.locator("#record").click();
  await eventually("recording", async () => (await state()).recording.on);
  await clickGauge("beacon_light_switch", 5, 10);
  await eventually("the beacon on", lightsAre(1, 0));
  await clickGauge("nav_light_switch", 5, 10);
  await eventually("the nav lights on", lightsAre(1, 1));
  await clickGauge("beacon_light_switch", 5, 10);
  await eventually("the beacon off again", lightsAre(0, 1));
  const [download] = await Promise.all([page.waitForEvent("download"), page.locator("#record").click()]);
  const timeline = JSON.parse(fs.readFileSync(await download.path(), "utf8"));
  assert.equal(timeline.rate, (await state()).rate);
  const clicks = timeline.timeline.flatMap((m) => (m.clicks || []).map((c) => c.gauge));
  assert.deepEqual(clicks, ["gauge00", "gauge01", "gauge00"], "the clicks as the page sent them: gauge and gauge pixel");
  assert.ok(timeline.timeline.every((m) => !m.set || !("beacon_lights" in m.set) || m.t === 0),
            "what the key events did is not recorded: flown again, the gauges do it again");

  await page.locator("#test-name").fill("switch_clicks");
  await page.locator("#save-test").click();
  await eventually("the test saved", async () => (await page.locator("#banner").innerText()).includes("saved the test switch_clicks"),
                   { seconds: 30 });
  await page.screenshot({ path: path.join(artifacts, "save_as_test.png") });

  const folder = path.join(tests, "switch_clicks");
  const run = spawnSync(program, ["test", folder, "--gauges", gaugesFolder], { encoding: "utf8" });
  assert.equal(run.status, 0, run.stdout + run.stderr);
  assert.match(run.stdout, /switch_clicks: pass \(\d+ trace lines, 1 picture\)/);
  const events = fs.readFileSync(path.join(folder, "expect", "trace.jsonl"), "utf8").match(/"name":"toggle_(beacon|nav)_lights"/g);
  // Each key event twice on its line: sent by the gauge, applied by the workbench.
  assert.deepEqual(events, ['"name":"toggle_beacon_lights"', '"name":"toggle_beacon_lights"', '"name":"toggle_nav_lights"',
                            '"name":"toggle_nav_lights"', '"name":"toggle_beacon_lights"', '"name":"toggle_beacon_lights"']);

  // The same name again is never written over.
  await page.locator("#save-test").click();
  await eventually("the name refused", async () => (await page.locator("#banner").innerText()).includes("already in"));
  assert.deepEqual(fs.readdirSync(tests), ["switch_clicks"]);
});
