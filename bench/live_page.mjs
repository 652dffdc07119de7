// The live page's speed, measured as a page uses the server: the built-in
// panel flies the demo flight while this client follows the event stream and
// fetches every changed gauge's picture (the newest only, one fetch a gauge
// at a time, as the page does). It reports the sustained update rate, the
// server's share of one core (its CPU time over the wall time, from /proc),
// the bytes a second the page receives, and the time from a click arriving
// to the changed picture being fetched.
//
//   node bench/live_page.mjs PROGRAM GAUGES_DIR [SECONDS]
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";

const [program, gauges, secondsArg] = process.argv.slice(2);
if (!program || !gauges) {
  console.error("usage: node bench/live_page.mjs PROGRAM GAUGES_DIR [SECONDS]");
  process.exit(2);
}
const seconds = Number(secondsArg || 20);
const agent = new http.Agent({ keepAlive: true, maxSockets: 8 });
let port, bytes = 0;

function get(path, body) {
  return new Promise((resolve, reject) => {
    const headers = body === undefined ? {} : { "Content-Type": "application/json" };
    const req = http.request({ host: "127.0.0.1", port, path, agent, headers, method: body === undefined ? "GET" : "POST" }, (res) => {
      const chunks = [];
      res.on("data", (c) => { chunks.push(c); bytes += c.length; });
      res.on("end", () => resolve(Buffer.concat(chunks)));
    });
    req.on("error", reject);
    if (body !== undefined) req.write(JSON.stringify(body));
    req.end();
  });
}
const cpuSeconds = (pid) => {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return (Number(fields[11]) + Number(fields[12])) / 100; // utime + stime, in clock ticks of 1/100 s
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const server = spawn(program, ["serve", "--port", "0", "--gauges", gauges], { stdio: ["ignore", "pipe", "inherit"] });
port = await new Promise((resolve, reject) => {
  let out = "";
  server.stdout.on("data", (d) => {
    out += d;
    const m = out.match(/serving http:\/\/127\.0\.0\.1:(\d+)\//);
    if (m) resolve(Number(m[1]));
  });
  setTimeout(() => reject(new Error("no serving line")), 20000);
});

// The page's way with pictures: one fetch per gauge in flight, then the newest version.
const pictures = new Map();
const waiters = [];
function want(id, version) {
  const p = pictures.get(id) || { loading: false, have: 0, wanted: 0 };
  pictures.set(id, p);
  p.wanted = Math.max(p.wanted, version);
  if (p.loading || p.wanted <= p.have) return;
  p.loading = true;
  const v = p.wanted;
  get(`/gauge/${id}.png?v=${v}`).then(() => {
    p.loading = false;
    p.have = v;
    for (const w of waiters.filter((w) => w.id === id && v >= w.version)) w.resolve(), waiters.splice(waiters.indexOf(w), 1);
    want(id, p.wanted);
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
      for (const [id, version] of Object.entries(e.changed || {})) {
        want(id, version);
        for (const f of onChanged.splice(0)) f(id, version);
      }
    }
  });
});

const state = JSON.parse(await get("/api/state"));
await get("/api/control", { flight: "demo" });
await sleep(2000); // past the first pictures

// Sustained: the demo flight with every changed picture fetched.
const t0 = performance.now(), cpu0 = cpuSeconds(server.pid), u0 = lastUpdate, b0 = bytes;
await sleep(seconds * 1000);
const wall = (performance.now() - t0) / 1000;
const cpu = cpuSeconds(server.pid) - cpu0, updates = lastUpdate - u0, sent = bytes - b0;

// Click to picture: a click on the beacon switch until its changed picture has arrived.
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

stream.destroy();
server.kill("SIGINT");
console.log(`live page, demo flight, ${state.gauges.length} gauges, ${wall.toFixed(1)} s:`);
console.log(`  sustained rate      ${(updates / wall).toFixed(1)} updates/s`);
console.log(`  server core share   ${((100 * cpu) / wall).toFixed(1)} % of one core`);
console.log(`  bytes to the page   ${(sent / wall / 1024).toFixed(1)} KiB/s`);
if (times.length)
  console.log(`  click to picture    median ${times[times.length >> 1].toFixed(1)} ms, worst ${times.at(-1).toFixed(1)} ms (${times.length} clicks)`);
