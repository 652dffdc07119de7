// No module is fatal to `serve`: the workbench serves two switches while the
// beacon's module file is rewritten in place (as cp does) with each kind of
// bad build in turn, and after every one the server still answers, the
// panel still updates and the nav light switch still runs; a module that
// does not load at the start waits in its gauge's place for a good build. The
// same cases run natively and, with KESTRIN_WINE set, on the Windows workbench.
//
//   KESTRIN_PANEL     the workbench program
//   KESTRIN_WINE      run it under this Wine (the Windows workbench)
//   KESTRIN_GAUGES    the shipped modules
//   KESTRIN_FIXTURES  the test fixture modules (the broken ones)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";

const program = process.env.KESTRIN_PANEL;
const wine = process.env.KESTRIN_WINE;
const gauges = process.env.KESTRIN_GAUGES;
const fixtures = process.env.KESTRIN_FIXTURES;
const suffix = wine ? ".gau" : ".so";

const folder = fs.mkdtempSync(path.join(os.tmpdir(), "kestrin-crashes-"));
const good = fs.readFileSync(path.join(gauges, "beacon_light_switch" + suffix));
const fixture = (name) => fs.readFileSync(path.join(fixtures, name + suffix));

// A workbench serving the beacon and nav light switches from a gauges folder
// of its own (the beacon's module as bytes gives it, none for null), and its answers.
class Served {
  constructor(name, beaconBytes = good) {
    this.dir = path.join(folder, name);
    this.temp = path.join(this.dir, "temp"); // the workbench's own temporary folder (natively)
    this.gauges = path.join(this.dir, "gauges");
    this.module = path.join(this.gauges, "beacon_light_switch" + suffix);
    fs.mkdirSync(this.temp, { recursive: true });
    fs.mkdirSync(this.gauges);
    for (const m of ["beacon_light_switch", "nav_light_switch"]) {
      fs.copyFileSync(path.join(gauges, m + suffix), path.join(this.gauges, m + suffix));
      if (!wine) fs.cpSync(path.join(gauges, m), path.join(this.gauges, m), { recursive: true });
    }
    if (beaconBytes === null) fs.rmSync(this.module);
    else this.rewrite(beaconBytes);
  }

  // What cp does: the same file, truncated and written again.
  rewrite(bytes) { fs.writeFileSync(this.module, bytes); }

  async start(panelArgs) {
    const args = ["serve", "--port", "0", "--gauges", this.gauges, ...panelArgs];
    // The module files looked at every 20 ms, not twice a second: a rebuild is taken in a tenth of a second.
    const env = { ...process.env, KESTRIN_TEST_MODULE_POLL_MS: "20" };
    this.server = wine ? spawn(wine, [program, ...args], { stdio: ["ignore", "pipe", "inherit"], env })
                       : spawn(program, args, { stdio: ["ignore", "pipe", "inherit"], env: { ...env, TMPDIR: this.temp } });
    let timer;
    this.port = await new Promise((resolve, reject) => {
      let out = "";
      this.server.stdout.on("data", (d) => {
        out += d;
        const m = out.match(/serving http:\/\/127\.0\.0\.1:(\d+)\//);
        if (m) resolve(m[1]);
      });
      this.server.on("exit", (code) => reject(new Error(`the workbench stopped (${code}) before serving`)));
      timer = setTimeout(() => reject(new Error("no serving line in 60 s")), 60000);
    });
    clearTimeout(timer);
  }

  kill() {
    if (this.server && this.server.exitCode === null) this.server.kill("SIGKILL");
  }

  request(method, target, body) {
    return new Promise((resolve, reject) => {
      const headers = body === undefined ? {} : { "Content-Type": "application/json", Origin: `http://127.0.0.1:${this.port}` };
      const req = http.request({ host: "127.0.0.1", port: this.port, method, path: target, headers }, (res) => {
        const chunks = [];
        res.on("data", (c) => chunks.push(c));
        res.on("end", () => resolve({ status: res.statusCode, body: Buffer.concat(chunks).toString() }));
      });
      req.on("error", reject);
      req.setTimeout(10000, () => req.destroy(new Error("no answer in 10 s")));
      if (body !== undefined) req.write(body);
      req.end();
    });
  }

  async state() {
    const r = await this.request("GET", "/api/state");
    assert.equal(r.status, 200, "GET /api/state answers");
    return JSON.parse(r.body);
  }

  async eventually(what, check, seconds = 60) {
    for (const end = Date.now() + seconds * 1000; Date.now() < end; await new Promise((r) => setTimeout(r, 25))) {
      const s = await this.state();
      if (check(s)) return s;
    }
    assert.fail(`${what}: not within ${seconds} s; the state: ${JSON.stringify((await this.state()).reload_problems)}`);
  }

  // A click on a switch takes: its lights follow in a later update.
  async clickTakes(gauge, lights) {
    const s = await this.state();
    const before = s.variables[lights].value;
    const r = await this.request("POST", "/api/step", JSON.stringify({ click: { gauge, x: 5, y: 10 } }));
    assert.equal(r.status, 200, `a click is taken: ${r.body}`);
    await this.eventually(`${lights} follow the click on ${gauge}`, (t) => t.variables[lights].value !== before && t.update > s.update, 20);
  }
}

const beacon = (s) => s.gauges.find((g) => g.id === "gauge00");
const nav = (s) => s.gauges.find((g) => g.id === "gauge01");

// The two switches served while the beacon's module is rewritten under them.
const main = new Served("main");
const module = main.module;
const rewrite = (bytes) => main.rewrite(bytes);
const state = () => main.state();
const request = (...a) => main.request(...a);
const eventually = (...a) => main.eventually(...a);

// The panel goes on: updates move and the nav light switch still takes a click.
async function runsOn() {
  await main.clickTakes("gauge01", "nav_lights");
  assert.equal(nav(await state()).failed, null);
}

before(async () => {
  await main.start(["--gauge", "beacon_light_switch", "--gauge", "nav_light_switch"]);
});

after(async () => {
  main.kill();
  fs.rmSync(folder, { recursive: true, force: true });
});

test("a module rewritten in place while served is reloaded from its new bytes, three times", async () => {
  for (let time = 1; time <= 3; ++time) {
    rewrite(good);
    await eventually(`reload ${time}`, (s) => beacon(s).reloads === time);
    await runsOn();
  }
});

test("a build that does not load, or crashes loading, leaves the old module running", async () => {
  const cases = [
    ["the first 6000 bytes of a good module", good.subarray(0, 6000), "cut short"],
    ["a module whose ModuleInit crashes", fixture("broken_crash_in_init"), "beacon_light_switch: ModuleInit crashed ("],
    ["a module whose start-up code crashes", fixture("broken_crash_in_constructor"), "beacon_light_switch: loading crashed (a bad memory access"],
  ];
  for (const [name, bytes, error] of cases) {
    const reloads = beacon(await state()).reloads;
    rewrite(bytes);
    const s = await eventually(name, (t) => t.reload_problems.some((p) => p.includes(error)));
    assert.ok(s.reload_problems.some((p) => p.startsWith("beacon_light_switch" + suffix + " did not load; the old module runs on: ")), name);
    assert.equal(beacon(s).reloads, reloads, name);
    assert.equal(beacon(s).failed, null, name);
    await runsOn();
  }
});

test("a gauge that crashes after a reload is stopped and shown failed; a good build brings it back", async () => {
  const cases = [
    ["broken_crash_in_update", null, "gauge00 (beacon_light_switch) element 2: update_callback crashed ("],
    ["broken_crash_in_service", null, "gauge00 (beacon_light_switch): gauge_callback crashed ("],
    ["broken_stack_overflow_on_click", { gauge: "gauge00", x: 5, y: 5 }, "gauge00 (beacon_light_switch): mouse_function crashed ("],
  ];
  for (const [name, click, error] of cases) {
    const reloads = beacon(await state()).reloads;
    rewrite(fixture(name));
    await eventually(`${name} loaded`, (s) => beacon(s).reloads === reloads + 1);
    if (click) assert.equal((await request("POST", "/api/step", JSON.stringify({ click }))).status, 200);
    const s = await eventually(`${name} stopped`, (t) => beacon(t).failed !== null);
    assert.ok(beacon(s).failed.startsWith(error), `${name}: ${beacon(s).failed}`);
    await runsOn();
    rewrite(good);
    await eventually(`${name} back`, (t) => beacon(t).failed === null && beacon(t).reloads === reloads + 2);
    await runsOn();
  }
});

test("a module removed is said on the page and its loaded module runs on; back, it is reloaded", async () => {
  fs.rmSync(module);
  await eventually("the removal said", (s) => s.reload_problems.includes(`beacon_light_switch${suffix} was removed; the loaded module runs on`));
  await runsOn();
  const reloads = beacon(await state()).reloads;
  rewrite(good);
  await eventually("back", (s) => beacon(s).reloads === reloads + 1 && s.reload_problems.length === 0);
});

test("a module that does not load at the start waits in its gauge's place; a good build brings it in", async () => {
  const cases = [
    ["cut short, placed with --gauge", good.subarray(0, 6000), "cannot load: cut short", "gauge"],
    ["missing, placed by a panel.cfg", null, "no module 'beacon_light_switch'", "panel"],
    ["crashing while it loads, placed with --gauge", fixture("broken_crash_in_constructor"), "beacon_light_switch: loading crashed (a bad memory access", "gauge"],
    ["crashing while it loads, placed by a panel.cfg", fixture("broken_crash_in_constructor"), "beacon_light_switch: loading crashed (a bad memory access", "panel"],
    ["its ModuleInit crashing, placed by a panel.cfg", fixture("broken_crash_in_init"), "beacon_light_switch: ModuleInit crashed (a bad memory access", "panel"],
  ];
  for (const [name, bytes, reason, placed] of cases) {
    const served = new Served(`start-${cases.findIndex((c) => c[0] === name)}`, bytes);
    const cfg = path.join(served.dir, "panel.cfg");
    fs.writeFileSync(cfg, "[Window00]\nsize_mm=100,60\ngauge00=beacon_light_switch!KESTRIN, 0, 0\ngauge01=nav_light_switch!KESTRIN, 40, 0\n");
    const [id, other] = placed === "gauge" ? ["gauge00", "gauge01"] : ["Window00/gauge00", "Window00/gauge01"];
    const gauge = (s, g = id) => s.gauges.find((x) => x.id === g);
    try {
      await served.start(placed === "gauge" ? ["--gauge", "beacon_light_switch", "--gauge", "nav_light_switch"] : ["--panel", cfg]);
      let s = await served.state();
      assert.equal(gauge(s).loaded, false, name);
      assert.ok(gauge(s).failed.startsWith(id) && gauge(s).failed.includes(reason), `${name}: ${gauge(s).failed}`);
      assert.ok(s.warnings.some((w) => w.includes(reason) && w.endsWith("its place is kept until the module loads")), `${name}: ${s.warnings}`);
      assert.equal((await served.request("GET", `/gauge/${id}.png`)).status, 200, `${name}: its place is drawn`);
      await served.clickTakes(other, "nav_lights");

      // A build that does not load keeps it waiting, with the newer reason.
      served.rewrite(fixture("broken_crash_in_init"));
      s = await served.eventually(`${name}: the crashing build said`, (t) => gauge(t).failed.includes("beacon_light_switch: ModuleInit crashed ("));
      assert.equal(gauge(s).loaded, false, name);
      await served.clickTakes(other, "nav_lights");

      served.rewrite(good);
      s = await served.eventually(`${name}: brought in`, (t) => gauge(t).loaded && gauge(t).failed === null);
      assert.equal(gauge(s).reloads, 1, name);
      assert.deepEqual([gauge(s).width, gauge(s).height], [17, 42], name);
      if (placed === "gauge") assert.equal(gauge(s, other).x, 17 + 8, `${name}: the row closes up`);
      await served.clickTakes(id, "beacon_lights");
      await served.clickTakes(other, "nav_lights");
    } finally {
      served.kill();
    }
  }
});

test("Reset builds the panel again from its files: a module whose loading crashes waits in its place; a good file brings it in", async () => {
  const cases = [
    ["a module whose start-up code crashes", "broken_crash_in_constructor", "gauge00 (beacon_light_switch): beacon_light_switch: loading crashed (a bad memory access"],
    ["a module whose ModuleInit crashes", "broken_crash_in_init", "gauge00 (beacon_light_switch): beacon_light_switch: ModuleInit crashed (a bad memory access"],
  ];
  const served = new Served("reset");
  try {
    await served.start(["--gauge", "beacon_light_switch", "--gauge", "nav_light_switch"]);
    for (const [name, bad, reason] of cases) {
      served.rewrite(fixture(bad));
      const r = await served.request("POST", "/api/control", JSON.stringify({ reset: true }));
      assert.equal(r.status, 200, `${name}: the reset is taken: ${r.body}`);
      let s = await served.eventually(`${name}: waiting after the reset`, (t) => beacon(t).loaded === false);
      assert.ok(beacon(s).failed.startsWith(reason), `${name}: ${beacon(s).failed}`);
      assert.equal(nav(s).failed, null, name);
      await served.clickTakes("gauge01", "nav_lights");

      served.rewrite(good);
      await served.eventually(`${name}: brought in`, (t) => beacon(t).loaded && beacon(t).failed === null);
      await served.clickTakes("gauge00", "beacon_lights");
      await served.clickTakes("gauge01", "nav_lights");
    }
  } finally {
    served.kill();
  }
});

test("Ctrl-C stops the workbench cleanly and it leaves no module copy behind", { skip: wine && "Ctrl-C is the console's under Wine" }, async () => {
  const server = main.server;
  server.kill("SIGINT");
  const code = await new Promise((r) => (server.exitCode !== null ? r(server.exitCode) : server.on("exit", (c) => r(c))));
  assert.equal(code, 0);
  assert.deepEqual(fs.readdirSync(main.temp), [], "the temporary folder is as it was");
});
