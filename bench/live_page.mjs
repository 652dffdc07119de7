// The live page's speed, measured as a page uses the server: a panel of k
// copies of the twenty gauges (as the release's panel.cfg places them, the
// copies side by side, ten to a row) flies the demo flight while this client
// follows the event stream and fetches every changed gauge's picture (the
// newest only, one fetch a gauge at a time, as the page does). For each k it
// reports the sustained update rate, the server's share of one core (its CPU
// time over the wall time, from /proc), the bytes a second the page
// receives, how long a changed picture takes to arrive, and the time from a
// click arriving to the changed picture being fetched (12 clicks).
//
//   node bench/live_page.mjs PROGRAM GAUGES_DIR [SECONDS] [--k 1,5,20]
//
// Each k ends with a line "k=K core share: P % of one core".
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const args = process.argv.slice(2);
let ks = [1, 20];
const kAt = args.indexOf("--k");
if (kAt >= 0) ks = args.splice(kAt, 2)[1].split(",").map(Number);
const [program, gauges, secondsArg] = args;
if (!program || !gauges || ks.some((k) => !(Number.isInteger(k) && k >= 1 && k <= 40))) {
  console.error("usage: node bench/live_page.mjs PROGRAM GAUGES_DIR [SECONDS] [--k 1,5,20] (k from 1 to 40)");
  process.exit(2);
}
const seconds = Number(secondsArg || 20);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// k copies of the release's twenty gauge lines (its excerpt, written from the
// module list as the package writes it), each copy 900 x 540 further on.
function panelOf(k) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kestrin-live-bench-"));
  const root = fileURLToPath(new URL("..", import.meta.url));
  const made = spawnSync("cmake", [`-DEXCERPT=${path.join(dir, "excerpt.cfg")}`, "-P", "cmake/module_manifest.cmake"],
                         { cwd: root, stdio: "inherit" });
  if (made.status !== 0) throw new Error("the panel.cfg excerpt could not be written");
  const excerpt = fs.readFileSync(path.join(dir, "excerpt.cfg"), "utf8");
  const lines = [...excerpt.matchAll(/^gauge\d+=([^,\r\n]+),\s*(\d+),\s*(\d+)([^\r\n]*)/gm)];
  const across = Math.min(k, 10);
  const out = ["[Window00]", `size_mm=${900 * across},${540 * Math.ceil(k / 10)}`];
  let n = 0;
  for (let c = 0; c < k; ++c)
    for (const [, gauge, x, y, rest] of lines)
      out.push(`gauge${String(n++).padStart(2, "0")}=${gauge}, ${Number(x) + (c % 10) * 900}, ${Number(y) + Math.floor(c / 10) * 540}${rest}`);
  fs.writeFileSync(path.join(dir, "panel.cfg"), out.join("\n") + "\n");
  return dir;
}

async function measure(k) {
  const folder = panelOf(k);
  const agent = new http.Agent({ keepAlive: true, maxSockets: 8 });
  let port, bytes = 0;
  const get = (target, body) =>
    new Promise((resolve, reject) => {
      const req = http.request(
        { host: "127.0.0.1", port, path: target, agent, method: body === undefined ? "GET" : "POST",
          headers: body === undefined ? {} : { "Content-Type": "application/json", Origin: `http://127.0.0.1:${port}` } },
        (res) => {
          const chunks = [];
          res.on("data", (c) => { chunks.push(c); bytes += c.length; });
          res.on("end", () => resolve(Buffer.concat(chunks)));
        });
      req.on("error", (e) => reject(new Error(`${target}: ${e.message}`)));
      if (body !== undefined) req.write(JSON.stringify(body));
      req.end();
    });
  const cpuSeconds = (pid) => {
    const fields = fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
    return (Number(fields[11]) + Number(fields[12])) / 100; // utime + stime, in clock ticks of 1/100 s
  };

  const server = spawn(program, ["serve", "--port", "0", "--panel", path.join(folder, "panel.cfg"), "--gauges", gauges],
                       { stdio: ["ignore", "pipe", "inherit"] });
  let timer;
  port = await new Promise((resolve, reject) => {
    let out = "";
    server.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/serving http:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) resolve(Number(m[1]));
    });
    server.on("exit", (code) => reject(new Error(`the workbench stopped (${code}) before serving`)));
    timer = setTimeout(() => reject(new Error("no serving line in 60 s")), 60000);
  }).finally(() => clearTimeout(timer));

  // The page's way with pictures: one fetch per gauge in flight, then the newest version.
  const pictures = new Map();
  const waiters = [];
  let lags = null; // while measuring: ms from a version announced to that picture (or a newer one) arriving
  let stopping = false; // no more fetches: the server is about to stop
  function want(id, version, announced) {
    if (stopping) return;
    const p = pictures.get(id) || { loading: false, have: 0, wanted: 0, since: 0 };
    pictures.set(id, p);
    if (version > p.wanted) p.wanted = version, p.since = p.since || announced;
    if (p.loading || p.wanted <= p.have) return;
    p.loading = true;
    const v = p.wanted, since = p.since;
    p.since = 0;
    get(`/gauge/${id}.png?v=${v}`).then(() => {
      p.loading = false;
      p.have = v;
      if (lags) lags.push(performance.now() - since);
      for (const w of waiters.filter((w) => w.id === id && v >= w.version)) w.resolve(), waiters.splice(waiters.indexOf(w), 1);
      want(id, p.wanted, p.since);
    }, (e) => {
      if (!stopping) throw e;
    });
  }

  let lastUpdate = 0;
  const onChanged = [];
  const stream = http.get({ host: "127.0.0.1", port, path: "/api/events" }, (res) => {
    let buffered = "";
    res.on("data", (chunk) => {
      bytes += chunk.length;
      buffered += chunk;
      let end;
      while ((end = buffered.indexOf("\n\n")) >= 0) {
        const message = buffered.slice(0, end);
        buffered = buffered.slice(end + 2);
        if (!message.startsWith("data: ")) continue;
        const e = JSON.parse(message.slice(6));
        if (e.update) lastUpdate = e.update;
        const now = performance.now();
        for (const [id, version] of Object.entries(e.changed || {})) {
          want(id, version, now);
          for (const f of onChanged.splice(0)) f(id, version);
        }
      }
    });
  });

  const state = JSON.parse(await get("/api/state"));
  await get("/api/control", { flight: "demo" });
  await sleep(2000); // past the first pictures

  // Sustained: the demo flight with every changed picture fetched.
  lags = [];
  const t0 = performance.now(), cpu0 = cpuSeconds(server.pid), u0 = lastUpdate, b0 = bytes;
  await sleep(seconds * 1000);
  const wall = (performance.now() - t0) / 1000;
  const cpu = cpuSeconds(server.pid) - cpu0, updates = lastUpdate - u0, sent = bytes - b0;
  const pictureLags = lags.sort((a, b) => a - b);
  lags = null;

  // Click to picture: a click on a beacon switch until its changed picture has arrived.
  const beacon = state.gauges.find((g) => g.module === "beacon_light_switch");
  const times = [];
  for (let i = 0; beacon && i < 12; ++i) {
    const start = performance.now();
    const changed = new Promise((resolve) => {
      const look = (id, version) => (id === beacon.id ? resolve(version) : onChanged.push(look));
      onChanged.push(look);
    });
    await get("/api/step", { click: { gauge: beacon.id, x: 5, y: 10 } });
    const version = await changed;
    await new Promise((resolve) => {
      const p = pictures.get(beacon.id);
      if (p && p.have >= version) return resolve();
      waiters.push({ id: beacon.id, version, resolve });
    });
    times.push(performance.now() - start);
    await sleep(150);
  }
  times.sort((a, b) => a - b);

  stopping = true;
  stream.destroy();
  while ([...pictures.values()].some((p) => p.loading)) await sleep(10);
  agent.destroy();
  server.kill("SIGINT");
  await new Promise((r) => (server.exitCode !== null ? r() : server.on("exit", r)));
  fs.rmSync(folder, { recursive: true, force: true });

  const share = (100 * cpu) / wall;
  console.log(`live page, demo flight, k=${k}: ${state.gauges.length} gauges, ${wall.toFixed(1)} s:`);
  console.log(`  sustained rate      ${(updates / wall).toFixed(1)} updates/s`);
  console.log(`  server core share   ${share.toFixed(1)} % of one core`);
  console.log(`  bytes to the page   ${(sent / wall / 1024).toFixed(1)} KiB/s`);
  if (pictureLags.length)
    console.log(`  picture lag         median ${pictureLags[pictureLags.length >> 1].toFixed(1)} ms, worst ` +
                `${pictureLags.at(-1).toFixed(1)} ms (${pictureLags.length} pictures)`);
  if (times.length)
    console.log(`  click to picture    median ${times[times.length >> 1].toFixed(1)} ms, worst ${times.at(-1).toFixed(1)} ms (${times.length} clicks)`);
  console.log(`k=${k} core share: ${share.toFixed(1)} % of one core`);
}

for (const k of ks) await measure(k);
