// The live panel page end to end: the workbench serves a copy of the gauges
// folder on a free port, headless Chromium (Debian's, driven by
// playwright-core) opens the page, clicks gauges as a gauge author would and
// watches the pictures and the log follow; the controls follow the state
// whatever order the replies and the event stream arrive in; a reset goes
// back to the start state; a module file replaced in the folder is
// reloaded, and one that crashes is shown stopped while the rest runs on; at
// 1280 x 720 the inspector comes into view, and from 1280 to 1920 pixels wide
// the controls stand beside the panel. A page of another origin can
// neither drive the panel nor show it, and a workbench that asks for a token
// is driven from the address it printed. The page as it ends is saved as
// live_page.png.
//
//   KESTRIN_PANEL     the workbench program
//   KESTRIN_GAUGES    the modules to serve (copied first: the test replaces files)
//   KESTRIN_FIXTURES  the test fixture modules (one that crashes in an update)
//   KESTRIN_ARTIFACTS where the screenshots go
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { eventually, servingAddress } from "./harness.mjs";

const program = process.env.KESTRIN_PANEL;
const sourceGauges = process.env.KESTRIN_GAUGES;
const fixtures = process.env.KESTRIN_FIXTURES;
const artifacts = process.env.KESTRIN_ARTIFACTS || os.tmpdir();
const chromiumPath = process.env.KESTRIN_CHROMIUM || "/usr/bin/chromium";
const suffix = fs.readdirSync(sourceGauges).some((f) => f.endsWith(".gau")) ? ".gau" : ".so";

let server, base, browser, page, gauges;

// Raw requests, so a path is sent exactly as written (fetch would tidy "/../").
function request(method, target, body) {
  return new Promise((resolve, reject) => {
    const headers = body === undefined ? {} : { "Content-Type": "application/json" };
    const req = http.request({ host: "127.0.0.1", port: new URL(base).port, method, path: target, headers }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode, type: res.headers["content-type"], body: Buffer.concat(chunks) }));
    });
    req.on("error", reject);
    req.setTimeout(10000, () => req.destroy(new Error("no answer in 10 s")));
    if (body !== undefined) req.write(body);
    req.end();
  });
}
const state = async () => JSON.parse((await request("GET", "/api/state")).body);
const gaugePng = async (id) => (await request("GET", `/gauge/${id}.png`)).body;

// The page point over a gauge's own pixel: the panel may be drawn scaled, the gauge at another size.
async function pointOver(module, gx, gy) {
  const g = gauges.find((x) => x.module === module);
  assert.ok(g, `${module} is on the panel`);
  const box = await page.locator("#panel").boundingBox();
  const scale = box.width / (await state()).windows[g.window].width;
  return [g, box.x + (g.x + ((gx + 0.5) * g.width) / g.gauge_width) * scale, box.y + (g.y + ((gy + 0.5) * g.height) / g.gauge_height) * scale];
}
async function clickGauge(module, gx, gy) {
  const [g, x, y] = await pointOver(module, gx, gy);
  await page.mouse.click(x, y);
  return g;
}
const logText = () => page.locator("#log").innerText();

before(async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "kestrin-page-"));
  fs.cpSync(sourceGauges, folder, { recursive: true });
  // The module files looked at every 20 ms, not twice a second: a replaced one is reloaded at once.
  server = spawn(program, ["serve", "--port", "0", "--gauges", folder],
                 { stdio: ["ignore", "pipe", "inherit"], env: { ...process.env, KESTRIN_TEST_MODULE_POLL_MS: "20" } });
  server.folder = folder;
  base = await servingAddress(server);
  gauges = (await state()).gauges;
  browser = await chromium.launch({ executablePath: chromiumPath, args: ["--no-sandbox"] });
  page = await browser.newPage({ viewport: { width: 1500, height: 1100 } });
  page.on("pageerror", (e) => assert.fail(`the page threw: ${e.message}`));
  await page.goto(base);
  await page.waitForSelector("body[data-ready]", { timeout: 20000 });
});

const stopped = () => new Promise((r) => (server.exitCode !== null || server.signalCode !== null ? r() : server.on("exit", r)));

after(async () => {
  if (browser) await browser.close();
  if (server) {
    if (server.exitCode === null) server.kill("SIGKILL");
    await stopped();
    fs.rmSync(server.folder, { recursive: true, force: true });
  }
});

test("the page shows the panel: its picture and every gauge's over it", async () => {
  assert.ok(gauges.length >= 2, "the built-in panel has its gauges");
  await eventually("the panel picture", () => page.locator("#panel-base").evaluate((img) => img.complete && img.naturalWidth > 0));
  for (const g of gauges)
    await eventually(`${g.id}'s picture`, () =>
      page.locator(`img[data-gauge="${g.id}"]`).evaluate((img) => img.complete && img.naturalWidth === img.width));
  const png = await request("GET", "/panel.png");
  assert.equal(png.status, 200);
  assert.equal(png.type, "image/png");
  assert.deepEqual([...png.body.subarray(0, 4)], [0x89, 0x50, 0x4e, 0x47]);
});

test("a click on the beacon switch moves its lever within a few updates and logs key event 66239", async () => {
  const g = gauges.find((x) => x.module === "beacon_light_switch");
  const before = await gaugePng(g.id);
  await clickGauge("beacon_light_switch", 5, 10);
  await eventually("key event 66239 in the log", async () => (await logText()).includes("key event 66239"));
  await eventually("the beacon on", async () => (await state()).variables.beacon_lights.value === 1);
  // The log numbers each line with its update: the click's and the key event's.
  const lines = await page.locator("#log li").allInnerTexts();
  const at = (what) => Number(lines.find((l) => l.includes(what)).match(/#(\d+)/)[1]);
  const clicked = at("click " + g.id), applied = at("key event 66239");
  assert.ok(applied - clicked >= 0 && applied - clicked <= 3, `key event applied ${applied - clicked} updates after the click`);
  assert.ok(!before.equals(await gaugePng(g.id)), "the lever's picture changed");
  await eventually("the page's beacon control follows", () => page.locator('input[data-var="beacon_lights"]').isChecked());
});

test("hovering a child mouse rectangle shows its cursor", async () => {
  const cases = [["beacon_light_switch", 5, 10, "hand", "pointer"], ["combi", 24, 175, "up_arrow", "n-resize"],
                 ["combi", 5, 175, "down_arrow", "s-resize"]];
  for (const [module, gx, gy, cursor, css] of cases) {
    const [, x, y] = await pointOver(module, gx, gy);
    await page.mouse.move(x, y);
    await eventually(`the ${cursor} cursor over ${module}`, async () => (await page.locator("#panel").getAttribute("data-cursor")) === cursor);
    assert.equal(await page.locator("#panel").evaluate((el) => el.style.cursor), css);
  }
});

test('with "apu" at 2 a click on engine 1 start lights it and the starter events appear in the log', async () => {
  // With "apu" at 0 the click arms nothing, and its log line says what the button read.
  await clickGauge("engine_1_start", 12, 12);
  await eventually("the click with apu = 0 in the log", async () =>
    new RegExp(`click ${gauges.find((x) => x.module === "engine_1_start").id} at [\\d.]+,[\\d.]+ → mouse rectangle 1 \\(hand\\) · bound apu = 0`).test(await logText()));
  const named = page.locator('input[data-named="apu"]');
  await named.fill("2");
  await named.press("Enter");
  await named.blur();
  await eventually("apu at 2", async () => (await state()).named.apu.value === 2);
  const g = gauges.find((x) => x.module === "engine_1_start");
  const dark = await gaugePng(g.id);
  await clickGauge("engine_1_start", 12, 12);
  await eventually("starter key event 66300 in the log", async () => (await logText()).includes("key event 66300"));
  await eventually("the start button lit", async () => !dark.equals(await gaugePng(g.id)));
  assert.ok((await state()).variables.engine_1_start_progress.value > 0, "the engine cranks");
});

test("moving the bank control changes the primary flight display's picture", async () => {
  const pfd = gauges.find((x) => x.module === "pfd");
  const level = await gaugePng(pfd.id);
  const version = (await state()).gauges.find((x) => x.id === pfd.id).version;
  await page.locator('input[type=range][data-var="bank"]').fill("25");
  await eventually("bank at 25", async () => (await state()).variables.bank.value === 25);
  await eventually("a new picture of the display", async () =>
    Number(await page.locator(`img[data-gauge="${pfd.id}"]`).getAttribute("data-version")) > version);
  assert.ok(!level.equals(await gaugePng(pfd.id)));
});

test("steps the server refuses change nothing", async () => {
  const cases = [
    ["a value that is not a number", '{"set": {"bank": "steep"}}', 400],
    ["an unknown name", '{"set": {"flap_angle": 5}}', 400],
    ["malformed JSON", '{"set": {"bank": ', 400],
    ["a render step, which would write a file", '{"render": "/tmp/x.png"}', 400],
    ["a click on a gauge not on the panel", '{"click": {"gauge": "nowhere", "x": 1, "y": 1}}', 404],
    ["updates while running", '{"update": 2}', 409],
    ["a body over the limit", JSON.stringify({ set: { bank: 1 }, pad: "x".repeat(20000) }), 413],
  ];
  const bank = (await state()).variables.bank.value;
  for (const [what, body, status] of cases) {
    const r = await request("POST", "/api/step", body);
    assert.equal(r.status, status, what);
    const text = r.body.toString();
    assert.ok(!text.trim().includes("\n") && typeof JSON.parse(text).error === "string", `${what}: one-line JSON error`);
  }
  assert.equal((await state()).variables.bank.value, bank);
});

// Every control against /api/state: the values shown once the page has shown the server's update.
async function expectControlsMatchTheState(when) {
  const s = await state();
  await eventually(`${when}: the page at update ${s.update}`, async () => Number(await page.locator("#update").innerText()) === s.update);
  const shown = await page.evaluate(() => ({
    numbers: Object.fromEntries([...document.querySelectorAll("input[type=number][data-value]")].map((i) => [i.dataset.value, [Number(i.value), Number(i.step)]])),
    flags: Object.fromEntries([...document.querySelectorAll("input[type=checkbox][data-var]")].map((i) => [i.dataset.var, i.checked])),
    named: Object.fromEntries([...document.querySelectorAll("input[data-named]")].map((i) => [i.dataset.named, Number(i.value)])),
  }));
  const wrong = [];
  for (const [name, v] of Object.entries(s.variables)) {
    if (name in shown.numbers) {
      const [value, step] = shown.numbers[name];
      if (!(Math.abs(value - v.value) <= step / 2 + 1e-9)) wrong.push(`${name} shows ${value}, the state holds ${v.value}`);
    } else if (name in shown.flags && shown.flags[name] !== (v.value !== 0)) wrong.push(`${name} shows ${shown.flags[name]}, the state holds ${v.value}`);
  }
  for (const [name, v] of Object.entries(s.named))
    if (shown.named[name] !== v.value) wrong.push(`named ${name} shows ${shown.named[name]}, the state holds ${v.value}`);
  assert.ok(Object.keys(shown.numbers).length > 20 && Object.keys(shown.flags).length > 10, "the controls are there");
  assert.deepEqual(wrong, [], when);
  return s;
}

test("every control follows the state after the demo starts and after a reset, however late the replies come", async () => {
  // Control replies held back, so the event stream's updates arrive before them: the order that showed stale values.
  let delivered = 0;
  await page.route("**/api/control", async (route) => {
    const response = await route.fetch();
    await new Promise((r) => setTimeout(r, 700));
    await route.fulfill({ response });
    ++delivered;
  });
  try {
    await page.locator("#demo").click();
    await eventually("the demo flying", async () => (await state()).flight.source === "demo");
    await eventually("the demo's reply, after the updates it flew", () => delivered >= 1);
    await page.locator("#run").click(); // pause where it is
    await eventually("paused", async () => (await state()).paused);
    const flown = await expectControlsMatchTheState("in the demo");
    assert.equal(flown.variables.selected_heading.value, 180, "the demo's selected heading");

    await page.locator("#reset").click();
    await eventually("flying by steps again", async () => (await state()).flight.source === "steps");
    const start = await expectControlsMatchTheState("after the reset");
    assert.equal(start.variables.selected_heading.value, 100, "the cruise state's selected heading");
    assert.equal(start.variables.autopilot_engaged.value, 1);
    assert.ok(start.update > flown.update, "update numbers run on");
    await eventually("the reset in the log", async () => (await logText()).includes("reset to the start state"));
  } finally {
    await page.unroute("**/api/control");
    if ((await state()).paused) await page.locator("#run").click();
    await eventually("running", async () => !(await state()).paused);
  }
});

test("at 1280 x 720 the header holds one row, a shift-click brings the inspector into view and a banner moves nothing", async () => {
  const small = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  try {
    small.on("pageerror", (e) => assert.fail(`the page threw: ${e.message}`));
    await small.goto(base);
    await small.waitForSelector("body[data-ready]", { timeout: 20000 });
    const header = async () => (await small.locator("header").boundingBox()).height;
    const oneRow = await header();
    await small.locator("#demo").click(); // the flight time appears in the header
    await eventually("the demo flying", async () => (await small.locator("#demo").innerText()) === "Stop demo");
    assert.equal(await header(), oneRow, "the header keeps its height");
    assert.ok(oneRow < 50, `the header is one row (${oneRow} pixels)`);
    await small.locator("#demo").click();
    assert.equal(await small.locator("#window option").first().innerText(), "Main Panel", "windows by their titles");

    const pfd = gauges.find((g) => g.module === "pfd");
    const box = await small.locator("#panel").boundingBox();
    const scale = box.width / (await state()).windows[0].width;
    await small.keyboard.down("Shift");
    await small.mouse.click(box.x + (pfd.x + 100) * scale, box.y + (pfd.y + 100) * scale);
    await small.keyboard.up("Shift");
    await eventually("the inspector filled", async () => (await small.locator("#inspect-body .pane.mouse table").count()) === 1);
    // The inspector's panes are drawn anew as answers come in: one without a box for a moment is not yet in view.
    await eventually("the inspector in view", async () => {
      const [inspector, mouse] = [await small.locator("#inspector").boundingBox(), await small.locator("#inspect-body .pane.mouse").boundingBox()];
      return inspector && mouse && inspector.y >= oneRow && mouse.y + mouse.height <= 720;
    });
    assert.ok((await small.locator("#inspect-summary").innerText()).includes(`${suffix.slice(1)}`), "the file name in its own case");

    const before = await small.locator("#panel").boundingBox();
    await small.evaluate(() => window.scrollTo(0, 0));
    const top = await small.locator("#panel").boundingBox();
    await small.locator("#rate").fill("0");
    await small.locator("#rate").press("Enter");
    await eventually("the refusal in the banner", async () => small.locator("#banner").isVisible());
    assert.deepEqual(await small.locator("#panel").boundingBox(), top, "the banner lies over the page");
    assert.ok(before, "the panel was there");
  } finally {
    await small.close();
  }
});

test("at 1280 x 720, 1600 x 720 and 1920 x 1080 the controls stand beside the panel, the page's width used and the log in reach", async () => {
  for (const [width, height] of [[1280, 720], [1600, 720], [1920, 1080]]) {
    const at = `${width} x ${height}`;
    const sized = await browser.newPage({ viewport: { width, height } });
    try {
      sized.on("pageerror", (e) => assert.fail(`the page threw: ${e.message}`));
      await sized.goto(base);
      await sized.waitForSelector("body[data-ready]", { timeout: 20000 });
      const box = (s) => sized.locator(s).boundingBox();
      const [header, frame, controls] = [await box("header"), await box("#panel-frame"), await box("#controls")];
      assert.ok(header.height < 50, `${at}: the header is one row (${header.height} pixels)`);
      const gap = controls.x - (frame.x + frame.width);
      assert.ok(gap >= 0 && gap <= 24, `${at}: ${gap} pixels between the panel and the controls`);
      const spare = width - (controls.x + controls.width);
      assert.ok(spare >= 0 && spare <= 40, `${at}: ${spare} pixels right of the controls`);
      assert.ok(frame.y + frame.height <= height, `${at}: the panel within the window's height`);
      for (const part of ["#inspector", "#log-area"]) {
        await sized.locator(part).scrollIntoViewIfNeeded();
        const b = await box(part);
        assert.ok(b.y >= 0 && b.y + b.height <= height && b.x + b.width <= width, `${at}: ${part} comes into view`);
      }
    } finally {
      await sized.close();
    }
  }
});

test("replacing a module file reloads it; a file that does not load leaves the old one running", async () => {
  const g = gauges.find((x) => x.module === "stall_warning");
  const file = path.join(server.folder, "stall_warning" + suffix);
  // A rebuild: the new file is written beside and moved over the old one.
  fs.copyFileSync(file, file + ".new");
  fs.renameSync(file + ".new", file);
  await eventually("reloaded in the log", async () => (await logText()).includes("reloaded stall_warning"));
  assert.equal((await state()).gauges.find((x) => x.id === g.id).reloads, 1);
  const beforeBroken = (await state()).update;

  fs.writeFileSync(file + ".new", "not a module");
  fs.renameSync(file + ".new", file);
  await eventually("the failure on the page", async () => (await page.locator("#banner").innerText()).includes("did not load"));
  const s = await state();
  const still = s.gauges.find((x) => x.id === g.id);
  assert.ok(still, "the gauge is still on the panel");
  assert.equal(still.reloads, 1);
  assert.ok(s.update > beforeBroken, "the panel runs on");
  assert.equal((await request("GET", `/gauge/${g.id}.png`)).status, 200);
});

test("a module that crashes in an update is shown stopped while the panel runs on, until a good build returns", async () => {
  const g = gauges.find((x) => x.module === "stall_warning");
  const file = path.join(server.folder, "stall_warning" + suffix);
  const good = fs.readFileSync(path.join(sourceGauges, "stall_warning" + suffix));
  // Copied over the served file in place, as cp does.
  fs.copyFileSync(path.join(fixtures, "broken_crash_in_update" + suffix), file);
  await eventually("the crash on the banner", async () => (await page.locator("#banner").innerText()).includes("update_callback crashed"));
  const img = page.locator(`#panel img[data-gauge="${g.id}"]`);
  await eventually("the gauge marked stopped", async () => (await img.getAttribute("class") || "").includes("failed"));
  assert.match(await img.getAttribute("title"), /element 2: update_callback crashed .*stopped until its module is rebuilt/);
  assert.match(await logText(), /update_callback crashed .*the gauge is stopped until its module is rebuilt/);
  const s = await state();
  assert.match(s.gauges.find((x) => x.id === g.id).failed, /update_callback crashed/);
  await page.screenshot({ path: path.join(artifacts, "live_page_failed_gauge.png") });
  const update = s.update;
  await eventually("the panel runs on", async () => (await state()).update > update + 5);

  fs.writeFileSync(file, good);
  await eventually("the gauge back", async () => (await state()).gauges.find((x) => x.id === g.id).failed === null);
  await eventually("the mark gone", async () => !((await img.getAttribute("class")) || "").includes("failed"));
});

test("paths outside the served set are refused", async () => {
  for (const target of ["/../etc/passwd", "/gauge/../../etc/passwd.png", "/%2e%2e/etc/passwd", "/gauge/..%2f..%2fpfd.png"]) {
    const r = await request("GET", target);
    assert.equal(r.status, 400, target);
  }
  assert.equal((await request("GET", "/gauge/no_such_module.png")).status, 404);
});

test("a timeline file replays on the page and the position slider moves it", async () => {
  await page.locator("#replay-file").setInputFiles({
    name: "turn.csv", mimeType: "text/csv", buffer: Buffer.from("t,bank,heading\n0,0,90\n2,30,120\n"),
  });
  await eventually("the replay playing", async () => (await state()).flight.source === "replay");
  await page.locator("#replay-play").click(); // pause it where it is
  await eventually("the replay paused", async () => !(await state()).flight.playing);
  await page.locator("#replay-position").fill("1");
  await eventually("bank half way at 1 s", async () => Math.abs((await state()).variables.bank.value - 15) < 1e-6);
  assert.equal(await page.locator('input[type=number][data-value="bank"]').inputValue(), "15");
  await page.locator("#demo").click(); // the demo takes over from the replay
  await eventually("the demo flying", async () => (await page.locator("#demo").innerText()) === "Stop demo");
  await page.locator("#demo").click();
  await eventually("the page flying by steps", async () =>
    (await state()).flight.source === "steps" && (await page.locator("#demo").innerText()) === "Demo flight");
});

test("a flight recorded on the page saves as a timeline that replays", async () => {
  await page.locator("#demo").click();
  await eventually("the demo flying", async () => (await state()).flight.source === "demo");
  await page.locator("#record").click();
  await new Promise((r) => setTimeout(r, 2000));
  const [download] = await Promise.all([page.waitForEvent("download"), page.locator("#record").click()]);
  const file = await download.path();
  const timeline = JSON.parse(fs.readFileSync(file, "utf8")).timeline;
  assert.ok(timeline.length > 10 && timeline.at(-1).t > 1.5, `${timeline.length} moments over ${timeline.at(-1).t} s`);
  assert.ok(timeline.some((m) => "airspeed" in m.set && m.t > 0), "the demo's airspeed is in it");
  await page.locator("#replay-file").setInputFiles(file);
  await eventually("the recording replaying", async () => {
    const f = (await state()).flight;
    return f.source === "replay" && Math.abs(f.duration - timeline.at(-1).t) < 1e-6;
  });
  await page.locator("#demo").click(); // the demo takes over from the replay; a click more stops it
  await eventually("the demo flying", async () => (await page.locator("#demo").innerText()) === "Stop demo");
  await page.locator("#demo").click();
  await eventually("flying by steps again", async () => (await state()).flight.source === "steps");
});

test("a page of another origin can neither drive the panel nor show its picture", async () => {
  const before = await state();
  // The other page, served from another port of this machine: it tries what a page may without asking first.
  const foreign = http.createServer((req, res) => {
    res.setHeader("Content-Type", "text/html");
    res.end(`<!doctype html><img id="picture" src="${base}panel.png"><script>
      const step = (body, type) => fetch("${base}api/step", { method: "POST", mode: "no-cors", body,
                                                              headers: type ? { "Content-Type": type } : {} });
      Promise.allSettled([step('{"set": {"airspeed": 31337}}', "text/plain"), step('{"set": {"airspeed": 31337}}'),
                          fetch("${base}api/control", { method: "POST", mode: "no-cors", body: '{"paused": true}' }),
                          fetch("${base}api/state").then((r) => r.text())])
        .then((r) => { document.body.dataset.state = r[3].status; document.body.dataset.done = "1"; });
      document.getElementById("picture").onerror = () => (document.body.dataset.picture = "refused");
      document.getElementById("picture").onload = () => (document.body.dataset.picture = "shown");
    </script>`);
  });
  await new Promise((r) => foreign.listen(0, "127.0.0.1", r));
  const other = await browser.newPage();
  try {
    await other.goto(`http://127.0.0.1:${foreign.address().port}/`);
    await other.waitForSelector("body[data-done][data-picture]", { timeout: 10000 });
    assert.equal(await other.locator("body").getAttribute("data-picture"), "refused");
    assert.equal(await other.locator("body").getAttribute("data-state"), "rejected", "the state is not readable from there");
    await new Promise((r) => setTimeout(r, 300));
    const after = await state();
    assert.equal(after.variables.airspeed.value, before.variables.airspeed.value);
    assert.equal(after.paused, false);
  } finally {
    await other.close();
    foreign.close();
  }
});

test("with a token, the page opened at the printed address keeps it and works on", async () => {
  const locked = spawn(program, ["serve", "--port", "0", "--token", "--gauge", "beacon_light_switch", "--gauges", server.folder],
                       { stdio: ["ignore", "pipe", "inherit"] });
  const other = await browser.newPage();
  try {
    const url = await new Promise((resolve, reject) => {
      let out = "";
      locked.stdout.on("data", (d) => {
        out += d;
        const m = out.match(/serving (http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+)/);
        if (m) resolve(m[1]);
      });
      setTimeout(() => reject(new Error("no serving line with a token in 20 s")), 20000).unref();
    });
    await other.goto(url);
    await other.waitForSelector("body[data-ready]", { timeout: 20000 });
    assert.ok(!other.url().includes("token"), `the address bar keeps no token: ${other.url()}`);
    const read = () => other.evaluate(() => fetch("/api/state").then((r) => r.json()));
    await other.reload(); // the cookie, not the address, lets the page in again
    await other.waitForSelector("body[data-ready]", { timeout: 20000 });
    await other.locator('input[data-var="beacon_lights"]').check();
    await eventually("the beacon on through the page", async () => (await read()).variables.beacon_lights.value === 1);
  } finally {
    await other.close();
    locked.kill("SIGINT");
  }
});

test("the page as a gauge author leaves it, and Ctrl-C stops the workbench cleanly", async () => {
  await page.locator("#outline-mouse").check();
  await page.locator("#outline-elements").check();
  await eventually("the legend of the outline colours", async () =>
    (await page.locator("#legend").isVisible()) && /mouse rectangle[\s\S]*needle|needle[\s\S]*mouse rectangle/.test(await page.locator("#legend").innerText()));
  await page.locator("#inspect-gauge").selectOption({ label: gauges.find((g) => g.module === "pfd").id + " · pfd" });
  await eventually("the inspector", async () => (await page.locator("#inspect-body table").count()) > 0);
  await page.screenshot({ path: path.join(artifacts, "live_page.png"), fullPage: true });
  server.kill("SIGINT");
  await stopped();
  assert.equal(server.exitCode, 0);
});
