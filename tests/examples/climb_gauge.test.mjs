// The third-party example, examples/climb_gauge, through the verbs its author
// uses: lint says nothing of it, trace shows its needle, readouts, named
// variable and click, render draws it, and under serve a rebuild copied over
// the served file (as cp does) is reloaded with the flight state kept, its
// new readout on the page. The same runs natively and, with KESTRIN_WINE set,
// on the Windows workbench and the .gau.
//
//   KESTRIN_PANEL     the workbench program
//   KESTRIN_WINE      run it under this Wine (the Windows workbench)
//   KESTRIN_EXAMPLES  the built example
//   KESTRIN_FIXTURES  where its rebuild, climb_gauge_rebuilt, is
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";

const program = process.env.KESTRIN_PANEL;
const wine = process.env.KESTRIN_WINE;
const examples = process.env.KESTRIN_EXAMPLES;
const fixtures = process.env.KESTRIN_FIXTURES;
const suffix = wine ? ".gau" : ".so";

const folder = fs.mkdtempSync(path.join(os.tmpdir(), "kestrin-example-"));
const served = path.join(folder, "gauges");
const module = path.join(served, "climb_gauge" + suffix);

function run(...args) {
  const r = wine ? spawnSync(wine, [program, ...args], { encoding: "utf8" }) : spawnSync(program, args, { encoding: "utf8" });
  return { status: r.status, out: r.stdout, err: r.stderr };
}

before(() => {
  fs.mkdirSync(served);
  fs.copyFileSync(path.join(examples, "climb_gauge" + suffix), module);
  // A Linux module's resource script and bitmaps are the folder beside it.
  if (!wine) fs.cpSync(path.join(examples, "climb_gauge"), path.join(served, "climb_gauge"), { recursive: true });
});

test("lint finds nothing to say", () => {
  const r = run("lint", module);
  assert.equal(r.status, 0, r.out + r.err);
  assert.equal(r.out, "lint: 1 module, 0 errors, 0 warnings\n");
});

test("trace shows the needle, the readouts, the click and the named variable", () => {
  const r = run("trace", "--gauge", module, "--no-cruise", "--set", "vertical_speed=1500", "--set", "pitch=5",
                "--update", "1", "--click", "climb_gauge:80,40", "--update", "1", "--elements");
  assert.equal(r.status, 0, r.err);
  const lines = r.out.trim().split("\n").map((l) => JSON.parse(l));
  const [first, second, kill] = lines;
  const elements = first.gauges[0].elements;
  assert.deepEqual(elements.map((e) => e.kind), ["static_image", "needle", "string", "string", "icon"]);
  assert.equal(elements[1].drawn.angle, -112.5, "halfway between the 1000 and 2000 rows");
  assert.equal(elements[2].text, "+1500");
  assert.equal(elements[3].text, "5.0\u00b0", "the degree sign, Windows-1252 0xB0");
  assert.equal(elements[4].picture, 258, "the beacon off");
  assert.deepEqual(first.calls[0], { gauge: "gauge00", call: "register_var_by_name", name: "climb_gauge_clicks", type: 19 });
  assert.deepEqual(second.clicks.map((c) => c.rect), [1]);
  assert.ok(second.calls.some((c) => c.call === "trigger_key_event" && c.name === "toggle_beacon_lights"));
  assert.ok(second.calls.some((c) => c.call === "PlaySoundA" && c.file === "sound\\CLICK.WAV"));
  assert.equal(second.named.climb_gauge_clicks, 1);
  assert.deepEqual(lines[2].calls.map((c) => c.call), ["unregister_var_by_name"]);
  assert.equal(kill.kill, true);
  assert.deepEqual(lines.flatMap((l) => l.problems), []);
});

test("render draws its 120-pixel dial", () => {
  const png = path.join(folder, "climb.png");
  const r = run("render", "--gauge", module, "--no-cruise", "--set", "vertical_speed=1500", "-o", png);
  assert.equal(r.status, 0, r.err);
  assert.equal(r.err, "", "nothing it cannot draw");
  const bytes = fs.readFileSync(png);
  assert.equal(bytes.readUInt32BE(16), 120, "width");
  assert.equal(bytes.readUInt32BE(20), 120, "height");
});

test("a rebuild copied over the served module is reloaded, its new readout shown, the flight state kept", async () => {
  const server = wine
    ? spawn(wine, [program, "serve", "--port", "0", "--gauge", module, "--no-cruise", "--set", "vertical_speed=1500"],
            { stdio: ["ignore", "pipe", "inherit"] })
    : spawn(program, ["serve", "--port", "0", "--gauge", module, "--no-cruise", "--set", "vertical_speed=1500"],
            { stdio: ["ignore", "pipe", "inherit"] });
  try {
    const port = await new Promise((resolve, reject) => {
      let out = "";
      const timer = setTimeout(() => reject(new Error("no serving line in 60 s")), 60000);
      server.stdout.on("data", (d) => {
        out += d;
        const m = out.match(/serving http:\/\/127\.0\.0\.1:(\d+)\//);
        if (m) clearTimeout(timer), resolve(m[1]);
      });
      server.on("exit", (code) => reject(new Error(`the workbench stopped (${code}) before serving`)));
    });
    const get = (target) =>
      new Promise((resolve, reject) => {
        http.get({ host: "127.0.0.1", port, path: target }, (res) => {
          const chunks = [];
          res.on("data", (c) => chunks.push(c));
          res.on("end", () => resolve(JSON.parse(Buffer.concat(chunks).toString())));
        }).on("error", reject);
      });
    const readout = async () => (await get("/api/inspect?gauge=gauge00")).elements[2].text;
    assert.equal(await readout(), "+1500");
    // What cp does: the served file itself, truncated and written again with the new build.
    fs.writeFileSync(module, fs.readFileSync(path.join(fixtures, "climb_gauge_rebuilt" + suffix)));
    const end = Date.now() + 60000;
    let state;
    while (Date.now() < end) {
      state = await get("/api/state");
      if (state.gauges[0].reloads === 1 && (await readout()) === "+1500/m") break;
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.equal(state.gauges[0].reloads, 1, JSON.stringify(state.reload_problems));
    assert.equal(await readout(), "+1500/m", "the rebuild's readout, the vertical speed as it was");
    assert.equal(state.named.climb_gauge_clicks.value, 0, "the reloaded gauge registered its name again");
  } finally {
    server.kill("SIGKILL");
  }
});

after(() => fs.rmSync(folder, { recursive: true, force: true }));
