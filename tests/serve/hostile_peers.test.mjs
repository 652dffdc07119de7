// The live server against the peers and pages it must not serve or be worn
// down by, each attack sent at a running workbench on loopback, bounded in
// count and time: foreign hosts, origins and sites; held connections, large
// bodies, floods of names, wide timelines and click storms. After each the
// answers are checked, and that the panel kept its rate and its state. It
// also ends the workbench by each signal it answers, and reads what a HEAD, a
// NUL in a name and a request pipelined after the event stream get.
//
//   KESTRIN_PANEL      the workbench program, or tools/kestrin-wine for the Windows one
//   KESTRIN_GAUGES     the modules it serves
//   KESTRIN_UNDER_WINE 1 when KESTRIN_PANEL runs the Windows workbench (its process is the launcher's
//                      child), with the modules of KESTRIN_WINDOWS_DIST or KESTRIN_DEFAULT_WINDOWS_DIST
//   KESTRIN_SANITIZED  1 in a sanitizer build, where memory is not measured
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import net from "node:net";

const program = process.env.KESTRIN_PANEL;
const underWine = process.env.KESTRIN_UNDER_WINE === "1";
// Under Wine, the Windows build's own modules, from the output folder the Wine tests check.
const windowsDist = process.env.KESTRIN_WINDOWS_DIST || process.env.KESTRIN_DEFAULT_WINDOWS_DIST;
const gauges = underWine ? `${windowsDist}/gauges` : process.env.KESTRIN_GAUGES;
// A sanitizer keeps freed memory aside: there RSS says nothing of the server's own.
const measuresMemory = process.env.KESTRIN_SANITIZED !== "1";
const rate = 18;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Waits for what the server reaches by itself, looking often, up to a ceiling a loaded machine keeps.
async function until(what, check, seconds = 20) {
  for (const end = performance.now() + seconds * 1000; performance.now() < end; await sleep(20)) if (await check()) return;
  assert.fail(`${what}: not within ${seconds} s`);
}

// --- The workbench --------------------------------------------------------

async function serve(args = []) {
  const proc = spawn(program, ["serve", "--port", "0", "--gauges", gauges, "--rate", String(rate), ...args], {
    stdio: ["ignore", "pipe", "pipe"],
    env: underWine ? { ...process.env, KESTRIN_WINDOWS_DIST: windowsDist } : process.env,
  });
  let out = "", err = "";
  proc.stderr.on("data", (d) => (err += d));
  const exited = new Promise((r) => proc.on("exit", (code, signal) => r({ code, signal })));
  const url = await new Promise((resolve, reject) => {
    proc.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/serving (http:\/\/127\.0\.0\.1:\d+\/\S*)/);
      if (m) resolve(m[1]);
    });
    exited.then(({ code }) => reject(new Error(`the workbench stopped (${code}) before serving: ${err}`)));
    setTimeout(() => reject(new Error("no serving line in 60 s")), 60000).unref();
  });
  const port = Number(new URL(url).port);
  return { proc, port, url, exited, stderr: () => err, stdout: () => out };
}

// The workbench's own process: under Wine the launcher's child.
function panelPid(server) {
  if (!underWine) return server.proc.pid;
  const children = fs.readFileSync(`/proc/${server.proc.pid}/task/${server.proc.pid}/children`, "utf8").trim().split(/\s+/);
  return Number(children[0]);
}
const rssMb = (pid) => Number(fs.readFileSync(`/proc/${pid}/status`, "utf8").match(/VmRSS:\s+(\d+)/)[1]) / 1024;

// --- Raw HTTP -------------------------------------------------------------

// The first answer in bytes read so far: status, fields (lower case), body by its length (none for a HEAD).
function parseAnswer(data, whole, toHead = false) {
  const end = data.indexOf("\r\n\r\n");
  if (end < 0) return null;
  const lines = data.subarray(0, end).toString("latin1").split("\r\n");
  const fields = {};
  for (const line of lines.slice(1)) {
    const colon = line.indexOf(":");
    fields[line.slice(0, colon).toLowerCase()] = line.slice(colon + 1).trim();
  }
  const status = Number(lines[0].split(" ")[1]);
  const start = end + 4;
  if (fields["content-length"] !== undefined) {
    const length = toHead ? 0 : Number(fields["content-length"]);
    if (data.length < start + length) return null;
    return { status, fields, body: data.subarray(start, start + length).toString(), rest: data.subarray(start + length) };
  }
  if (!whole) return null;
  return { status, fields, body: data.subarray(start).toString(), rest: Buffer.alloc(0) };
}

// Bytes exactly as written (a buffer, a string or a list of them) on a connection of their own; the first
// answer (with headOnly, an event stream's head), or how the connection ended. The promise carries the
// socket, to end a connection that is never answered.
function exchange(port, bytes, { timeout = 8000, answers = 1, keepOpen = false, headOnly = false, firstToHead = false } = {}) {
  let socket;
  const answer = new Promise((resolve) => {
    socket = net.connect(port, "127.0.0.1");
    let data = Buffer.alloc(0), finished = false;
    const got = [];
    const done = (result) => {
      if (finished) return;
      finished = true;
      clearTimeout(timer);
      if (!keepOpen) socket.destroy();
      resolve({ ...result, socket });
    };
    const timer = setTimeout(() => done({ ended: "no answer in time", answers: got }), timeout);
    socket.on("connect", () => {
      for (const b of Array.isArray(bytes) ? bytes : [bytes]) socket.write(b);
    });
    socket.on("data", (chunk) => {
      data = Buffer.concat([data, chunk]);
      const end = data.indexOf("\r\n\r\n");
      // A stream's answer never ends: its head is the answer.
      if (headOnly && end >= 0 && / 200 /.test(data.subarray(0, data.indexOf("\r\n")).toString()))
        return done({ ...parseAnswer(data.subarray(0, end + 4), true), answers: got });
      for (let a; (a = parseAnswer(data, false, firstToHead && !got.length)); data = a.rest) got.push(a);
      if (got.length >= answers) done({ ...got[0], answers: got });
    });
    socket.on("error", (e) => done({ ended: e.code, answers: got }));
    socket.on("close", () => {
      const last = parseAnswer(data, true);
      if (last) got.push(last);
      done(got.length ? { ...got[0], answers: got } : { ended: "closed", answers: got });
    });
  });
  answer.socket = socket;
  return answer;
}

function requestText(port, method, path, fields = {}, body) {
  const all = { Host: `127.0.0.1:${port}`, Connection: "close", ...fields };
  if (body !== undefined && all["Content-Length"] === undefined && all["Transfer-Encoding"] === undefined)
    all["Content-Length"] = Buffer.byteLength(body);
  const head = `${method} ${path} HTTP/1.1\r\n` +
    Object.entries(all).filter(([, v]) => v !== null).map(([k, v]) => `${k}: ${v}\r\n`).join("") + "\r\n";
  return body === undefined ? head : head + body;
}
const ask = (port, method, path, fields, body, options) => exchange(port, requestText(port, method, path, fields, body), options);
// What the page itself sends with a change.
const ownPage = (port) => ({ Origin: `http://127.0.0.1:${port}`, "Content-Type": "application/json" });
const change = (port, path, body, fields = {}) => ask(port, "POST", path, { ...ownPage(port), ...fields }, JSON.stringify(body));
async function state(port, fields = {}) {
  const r = await ask(port, "GET", "/api/state", fields);
  assert.equal(r.status, 200, `GET /api/state: ${r.ended || r.body}`);
  return JSON.parse(r.body);
}

// A refusal is one line of JSON saying why, with no CORS permission.
function assertRefusal(r, status, what) {
  assert.equal(r.status, status, `${what}: ${r.ended || r.status + " " + r.body}`);
  assert.ok(!r.body.trim().includes("\n"), `${what}: one line`);
  assert.equal(typeof JSON.parse(r.body).error, "string", `${what}: a JSON error`);
  for (const name of Object.keys(r.fields)) assert.ok(!name.startsWith("access-control-"), `${what}: ${name}`);
}

// Updates a second over a second or more while something else goes on.
async function measureRate(port, during) {
  const u0 = (await state(port)).update, t0 = performance.now();
  const result = await during();
  while (performance.now() - t0 < 1000) await sleep(50);
  const u1 = (await state(port)).update, seconds = (performance.now() - t0) / 1000;
  return { perSecond: (u1 - u0) / seconds, updates: u1 - u0, seconds, result };
}
function assertKeptRate(measured, what) {
  // Never faster than the rate (an update of slack at each end); not stalled either.
  assert.ok(measured.updates <= rate * measured.seconds + 2, `${what}: ${measured.perSecond.toFixed(1)} updates a second at rate ${rate}`);
  assert.ok(measured.perSecond >= rate / 2, `${what}: ${measured.perSecond.toFixed(1)} updates a second at rate ${rate}`);
}

let server, port;

before(async () => {
  server = await serve();
  port = server.port;
});

after(async () => {
  if (server && server.proc.exitCode === null) {
    server.proc.kill("SIGINT");
    await server.exited;
  }
});

// --- Only the author's own page drives the panel ---------------------------

test("requests for another host, from another origin or site, or not JSON are refused and change nothing", async (t) => {
  const before = await state(port);
  const set = JSON.stringify({ set: { airspeed: 31337 } });
  const pause = JSON.stringify({ paused: true });
  const foreign = { Origin: "http://evil.example", "Content-Type": "application/json" };
  const cases = [
    ["another origin, a plain-text body", "POST", "/api/step", { Origin: "http://evil.example", "Content-Type": "text/plain" }, set],
    ["another origin, JSON", "POST", "/api/step", foreign, set],
    ["another origin pausing the panel", "POST", "/api/control", foreign, pause],
    ["another port of this machine", "POST", "/api/step", { ...foreign, Origin: "http://127.0.0.1:1" }, set],
    ["Origin: null (a sandboxed page)", "POST", "/api/step", { ...foreign, Origin: "null" }, set],
    ["a form-encoded body", "POST", "/api/step", { "Content-Type": "application/x-www-form-urlencoded" }, set],
    ["a plain-text body", "POST", "/api/step", { "Content-Type": "text/plain" }, set],
    ["no content type", "POST", "/api/step", {}, set],
    ["a foreign host name (DNS rebinding)", "GET", "/api/state", { Host: `evil.example:${port}` }],
    ["a foreign host name for the page", "GET", "/", { Host: `evil.example:${port}` }],
    ["a foreign host name for the picture", "GET", "/panel.png", { Host: "evil.example" }],
    ["a foreign host name for the events", "GET", "/api/events", { Host: `evil.example:${port}` }],
    ["a foreign host name changing the panel", "POST", "/api/step", { ...ownPage(port), Host: `evil.example:${port}` }, set],
    ["the right name on another port", "GET", "/api/state", { Host: "127.0.0.1:1" }],
    ["no Host at all", "GET", "/api/state", { Host: null }],
    ["another site's page showing the picture", "GET", "/panel.png",
      { "Sec-Fetch-Site": "cross-site", "Sec-Fetch-Mode": "no-cors", "Sec-Fetch-Dest": "image" }],
    ["another local page reading the state", "GET", "/api/state",
      { "Sec-Fetch-Site": "same-site", "Sec-Fetch-Mode": "cors", "Sec-Fetch-Dest": "empty" }],
    ["another site framing the page", "GET", "/",
      { "Sec-Fetch-Site": "cross-site", "Sec-Fetch-Mode": "navigate", "Sec-Fetch-Dest": "iframe" }],
    ["another origin asking first (preflight)", "OPTIONS", "/api/step",
      { Origin: "http://evil.example", "Access-Control-Request-Method": "POST" }],
  ];
  for (const [what, method, path, fields, body] of cases) assertRefusal(await ask(port, method, path, fields, body), 403, what);
  const after = await state(port);
  assert.equal(after.variables.airspeed.value, before.variables.airspeed.value);
  assert.equal(after.paused, false);

  // The page's own requests, by each name the address goes by, and a script's without an Origin, are taken.
  const taken = [
    ["the page at 127.0.0.1", ownPage(port)],
    ["the page at localhost", { Host: `localhost:${port}`, Origin: `http://localhost:${port}`, "Content-Type": "application/json" }],
    ["a script (no Origin)", { "Content-Type": "application/json; charset=utf-8" }],
  ];
  for (const [what, fields] of taken) {
    const r = await ask(port, "POST", "/api/step", fields, JSON.stringify({ set: { bank: 3 } }));
    assert.equal(r.status, 200, `${what}: ${r.body}`);
  }
  const opened = await ask(port, "GET", "/", { "Sec-Fetch-Site": "cross-site", "Sec-Fetch-Mode": "navigate", "Sec-Fetch-Dest": "document" });
  assert.equal(opened.status, 200, "a link from another site opens the page");
  assert.equal(opened.fields["x-frame-options"], "DENY");
  t.diagnostic(`refused ${cases.length} foreign requests; airspeed ${after.variables.airspeed.value}`);
});

test("with a token, only a client showing it is answered, and the page keeps it in a strict cookie", async (t) => {
  const locked = await serve(["--token"]);
  try {
    const token = new URL(locked.url).searchParams.get("token");
    assert.match(token || "", /^[0-9a-f]{32}$/, `the serving line gives the token: ${locked.url}`);
    const p = locked.port;
    const wrong = token.replace(/^./, (c) => (c === "0" ? "1" : "0"));
    const refused = [
      ["no token", "GET", "/"],
      ["a wrong token of the same length", "GET", `/?token=${wrong}`],
      ["a wrong cookie", "GET", "/api/state", { Cookie: `kestrin_token_${p}=${wrong}` }],
      ["another port's cookie", "GET", "/api/state", { Cookie: `kestrin_token_1=${token}` }],
      ["the event stream without it", "GET", "/api/events"],
      ["a change without it", "POST", "/api/step", ownPage(p), JSON.stringify({ set: { bank: 9 } })],
    ];
    for (const [what, method, path, fields, body] of refused) {
      const r = await ask(p, method, path, fields, body);
      assertRefusal(r, 403, what);
      assert.ok(!r.body.includes(token), `${what}: the token is not in the answer`);
    }
    const first = await ask(p, "GET", `/?token=${token}`);
    assert.equal(first.status, 200, first.body);
    const cookie = first.fields["set-cookie"];
    assert.match(cookie, new RegExp(`^kestrin_token_${p}=${token};`));
    assert.match(cookie, /SameSite=Strict/);
    assert.match(cookie, /HttpOnly/);
    const jar = { Cookie: cookie.split(";")[0] };
    assert.equal((await ask(p, "GET", "/api/state", jar)).status, 200);
    assert.equal((await ask(p, "POST", "/api/step", { ...ownPage(p), ...jar }, JSON.stringify({ set: { bank: 9 } }))).status, 200);
    assert.equal((await state(p, jar)).variables.bank.value, 9);
    locked.proc.kill("SIGINT");
    await locked.exited;
    assert.ok(!locked.stderr().includes(token), "the token is printed nowhere but in the serving line");
    t.diagnostic(`refused ${refused.length} requests without the token`);
  } finally {
    if (locked.proc.exitCode === null) locked.proc.kill("SIGKILL");
  }
});

// --- No request starves or bloats the server -------------------------------

test("connections that trickle their head or hold a slot are closed within seconds, and the page is answered meanwhile", async (t) => {
  const slow = [];
  for (let i = 0; i < 70; ++i) {
    const s = net.connect(port, "127.0.0.1");
    s.text = `GET /api/state HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nX-Slow-${i}: `;
    s.sent = 0;
    s.on("error", () => {});
    s.on("close", () => (s.gone = true));
    slow.push(s);
  }
  const trickle = setInterval(() => {
    for (const s of slow) if (!s.gone && s.writable) s.write(s.text[s.sent++] || "a");
  }, 250);
  try {
    const started = performance.now();
    // The page meanwhile: every request answered, within a second.
    const measured = await measureRate(port, async () => {
      const times = [];
      for (let i = 0; i < 10; ++i) {
        const t0 = performance.now();
        const r = await ask(port, "GET", "/api/state", {}, undefined, { timeout: 3000 });
        assert.equal(r.status, 200, `request ${i} while 70 connections trickle: ${r.ended || r.status}`);
        times.push(performance.now() - t0);
        await sleep(200);
      }
      return times;
    });
    assertKeptRate(measured, "while connections trickle");
    assert.ok(Math.max(...measured.result) < 1000, `answered within ${Math.max(...measured.result).toFixed(0)} ms`);
    // Within the head's deadline (5 s from when the server took each; on a loaded machine it takes the
    // last of them late) and a margin, none of them still holds the server: a trickle never ends by itself.
    while (performance.now() - started < 15000 && slow.some((s) => !s.gone)) await sleep(50);
    const held = slow.filter((s) => !s.gone).length;
    t.diagnostic(`trickling connections still held after ${((performance.now() - started) / 1000).toFixed(1)} s: ${held} of 70; ` +
                 `slowest answer meanwhile ${Math.max(...measured.result).toFixed(0)} ms; ${measured.perSecond.toFixed(1)} updates/s`);
    assert.equal(held, 0);
  } finally {
    clearInterval(trickle);
    for (const s of slow) s.destroy();
  }

  // Connections that send nothing at all make room for one that asks.
  const idle = [];
  for (let i = 0; i < 80; ++i) idle.push(net.connect(port, "127.0.0.1").on("error", () => {}));
  await sleep(300);
  try {
    for (let i = 0; i < 5; ++i) {
      const r = await ask(port, "GET", "/api/state", {}, undefined, { timeout: 3000 });
      assert.equal(r.status, 200, `request ${i} beside 80 idle connections: ${r.ended || r.status}`);
    }
  } finally {
    for (const s of idle) s.destroy();
  }
});

test("event streams are counted apart: past their bound a stream is told so, and requests go on", async (t) => {
  const streams = [];
  try {
    const answers = [];
    for (let i = 0; i < 20; ++i) {
      const r = await ask(port, "GET", "/api/events", { Connection: null }, undefined, { keepOpen: true, headOnly: true, timeout: 3000 });
      streams.push(r.socket);
      answers.push(r);
    }
    const opened = answers.filter((r) => r.status === 200 && r.fields["content-type"] === "text/event-stream").length;
    const full = answers.filter((r) => r.status === 503);
    for (const r of full) assertRefusal(r, 503, "a stream past the bound");
    t.diagnostic(`of 20 event streams ${opened} open, ${full.length} told the server has its streams`);
    assert.equal(opened, 16);
    assert.equal(full.length, 4);
    for (let i = 0; i < 5; ++i) assert.equal((await ask(port, "GET", "/api/state")).status, 200);
  } finally {
    for (const s of streams) s.destroy();
  }
});

test("each path takes its own body, judged from the head before the body is read", async (t) => {
  const pid = panelPid(server);
  const rss0 = rssMb(pid);
  const eight = Buffer.alloc(8 * 1024 * 1024, "x");
  const measured = await measureRate(port, () =>
    Promise.all(Array.from({ length: 60 }, () =>
      exchange(port, [requestText(port, "POST", "/api/step", { ...ownPage(port), "Content-Length": eight.length }), eight]))));
  const rss1 = rssMb(pid);
  t.diagnostic(`60 steps of 8 MiB: ${measured.result.filter((r) => r.status === 413).length} refused; RSS ${rss0.toFixed(1)} -> ${rss1.toFixed(1)} MB; ${measured.perSecond.toFixed(1)} updates/s`);
  for (const r of measured.result) assertRefusal(r, 413, "a step of 8 MiB");
  if (measuresMemory) assert.ok(rss1 - rss0 < 16, `RSS grew ${(rss1 - rss0).toFixed(1)} MB`);
  assertKeptRate(measured, "while 8 MiB steps arrive");

  const cases = [
    ["a GET with a body", "GET", "/api/state", { "Content-Length": eight.length }, "x".repeat(1000), 413],
    ["a step chunked past 16 KiB", "POST", "/api/step", { ...ownPage(port), "Transfer-Encoding": "chunked" },
      `4e20\r\n${"x".repeat(20000)}\r\n0\r\n\r\n`, 413],
    ["controls past 16 KiB", "POST", "/api/control", { ...ownPage(port), "Content-Length": 20000 }, "x".repeat(20000), 413],
    ["a POST where only GET is taken", "POST", "/api/state", ownPage(port), "{}", 405],
    ["a GET where only POST is taken", "GET", "/api/step", {}, undefined, 405],
  ];
  for (const [what, method, path, fields, body, status] of cases) assertRefusal(await ask(port, method, path, fields, body), status, what);

  // Timelines being uploaded share one budget: two at once, then the server says it is busy. Four
  // begin together: two are told so at once, and the two being read are still unanswered once a
  // step sent after them is answered.
  const uploads = Array.from({ length: 4 }, () => {
    const head = requestText(port, "POST", "/api/timeline", { ...ownPage(port), "Content-Length": eight.length });
    return exchange(port, [head, eight.subarray(0, 1024 * 1024)], { keepOpen: true, timeout: 30000 });
  });
  try {
    const answered = [];
    for (const u of uploads) u.then((r) => answered.push(r));
    while (answered.length < 2) await sleep(20);
    // A step is small: it is taken while the uploads hold the budget.
    assert.equal((await change(port, "/api/step", { set: { bank: 4 } })).status, 200);
    assert.equal(answered.length, 2, answered.map((r) => r.status || r.ended).join(", "));
    for (const r of answered) assertRefusal(r, 503, "a third upload at once");
  } finally {
    for (const u of uploads) u.socket.destroy();
  }
  // Once the server has seen the uploads go, their budget is free again: an upload past a step's size, of
  // no moments, is read and refused as a timeline.
  await until("an upload read once the others went", async () =>
    (await ask(port, "POST", "/api/timeline", ownPage(port), "t,bank" + "\n".repeat(20000))).status === 400);
});

test("a client creates only so many named and host variables, and the panel keeps its rate", async (t) => {
  const before = await state(port);
  const names = (from, count) => Object.fromEntries(Array.from({ length: count }, (_, i) => [`flood_${from + i}`, 1]));
  const tokens = (from, count) => Object.fromEntries(Array.from({ length: count }, (_, i) => [String(900000 + from + i), 1]));
  const statuses = [];
  const measured = await measureRate(port, async () => {
    for (let i = 0; i < 4; ++i) statuses.push((await change(port, "/api/step", { named: names(300 * i, 300) })).status);
    statuses.push((await change(port, "/api/step", { named: names(900, 124) })).status);
    const past = await change(port, "/api/step", { named: names(1024, 1) });
    assertRefusal(past, 409, "the 1,025th named variable");
    for (let i = 0; i < 4; ++i) statuses.push((await change(port, "/api/step", { set: tokens(300 * i, 300) })).status);
    statuses.push((await change(port, "/api/step", { set: tokens(900, 124) })).status);
    assertRefusal(await change(port, "/api/step", { set: tokens(1024, 1) }), 409, "the 1,025th host variable");
    assertRefusal(await change(port, "/api/step", { named: { ["n".repeat(300)]: 1 } }), 400, "a name of 300 bytes");
  });
  // 300 at a time: three fit, the fourth would pass 1,024 and changes nothing; 124 more fill the bound.
  assert.deepEqual(statuses, [200, 200, 200, 409, 200, 200, 200, 200, 409, 200]);
  const after = await state(port);
  const made = Object.keys(after.named).length - Object.keys(before.named).length;
  t.diagnostic(`named variables made: ${made}; ${measured.perSecond.toFixed(1)} updates/s`);
  assert.equal(made, 1024);
  assert.equal(after.named.flood_1023.value, 1);
  assertKeptRate(measured, "while names flood in");
  // The gauges' own names are still set as before, past the bound.
  assert.equal((await change(port, "/api/step", { named: { apu: 2 } })).status, 200);
});

test("timelines are bounded in variables and values, and read without stalling the panel", async (t) => {
  // Megabytes are read and answered in a few seconds, more under Wine on a loaded machine: waited for as
  // long as the server's own deadline for such a body (ten seconds, and one for each 256 KiB of 8 MiB).
  const upload = { timeout: 45000 };
  const pid = panelPid(server);
  const rss0 = rssMb(pid);
  const wide = ["t," + Array.from({ length: 200 }, (_, i) => 2000 + i).join(",")];
  for (let row = 0, length = 0; length < 8 * 1024 * 1024 - 2000; ++row) length += wide[wide.push(row + ",0".repeat(200)) - 1].length + 1;
  const wideText = wide.join("\n");
  const wideAnswer = await ask(port, "POST", "/api/timeline", ownPage(port), wideText, upload);
  assertRefusal(wideAnswer, 400, "8 MB of 200 columns");
  assert.match(JSON.parse(wideAnswer.body).error, /200 variables/);

  // As many values as a timeline holds, in 128 columns; and one row more than that.
  const header = "t," + Array.from({ length: 128 }, (_, i) => 3000 + i).join(",");
  const rows = (count) => Array.from({ length: count }, (_, r) => `${(r / 10).toFixed(1)}` + `,${(r % 97) + 0.5}`.repeat(128));
  const full = [header, ...rows(3906)].join("\n");
  assertRefusal(await ask(port, "POST", "/api/timeline", ownPage(port), [header, ...rows(3907)].join("\n"), upload), 400, "500,096 values");

  // While the full one is read, the events keep coming at the rate.
  const gaps = [];
  let last = performance.now();
  const stream = http.get({ host: "127.0.0.1", port, path: "/api/events" }, (res) =>
    res.on("data", () => {
      const now = performance.now();
      gaps.push(now - last);
      last = now;
    }));
  await sleep(500);
  gaps.length = 0;
  last = performance.now();
  const measured = await measureRate(port, () => ask(port, "POST", "/api/timeline", ownPage(port), full, upload));
  await sleep(300);
  stream.destroy();
  const rss1 = rssMb(pid);
  const worst = Math.max(...gaps);
  t.diagnostic(`a timeline of ${(full.length / 1048576).toFixed(1)} MB, 499,968 values: answered ${measured.result.status}; ` +
               `longest wait between events ${worst.toFixed(0)} ms; RSS ${rss0.toFixed(1)} -> ${rss1.toFixed(1)} MB`);
  assert.equal(measured.result.status, 200, measured.result.body);
  assert.equal(JSON.parse(measured.result.body).flight.source, "replay");
  assertKeptRate(measured, "while a timeline is read");
  // Read on the panel's thread, it would hold the panel for the whole read. Under Wine or a sanitizer, taking over the
  // half-million values read costs the panel's thread a few frames (about 220 ms under the address sanitizer).
  assert.ok(worst < (underWine || !measuresMemory ? 600 : 300), `the panel waited ${worst.toFixed(0)} ms between events`);
  if (measuresMemory) assert.ok(rss1 - rss0 < 48, `RSS grew ${(rss1 - rss0).toFixed(1)} MB`);
  assert.equal((await change(port, "/api/control", { flight: "steps" })).status, 200);
});

// --- The panel keeps its rate ----------------------------------------------

test("a storm of clicks from eight clients is dispatched in order at the panel's rate", async (t) => {
  const beacon = (await state(port)).gauges.find((g) => g.module === "beacon_light_switch").id;
  const lightsBefore = (await state(port)).variables.beacon_lights.value;
  const tick0 = (await state(port)).variables.tick_counter.value;
  const agent = new http.Agent({ keepAlive: true, maxSockets: 8 });
  const click = JSON.stringify({ click: { gauge: beacon, x: 5, y: 10 } });
  const post = () => new Promise((resolve, reject) => {
    const req = http.request({ host: "127.0.0.1", port, agent, method: "POST", path: "/api/step", headers: ownPage(port) }, (res) => {
      let body = "";
      res.on("data", (c) => (body += c));
      res.on("end", () => resolve({ status: res.statusCode, body }));
    });
    req.on("error", reject);
    req.end(click);
  });
  const answers = [];
  const measured = await measureRate(port, () => {
    const until = performance.now() + 2000;
    return Promise.all(Array.from({ length: 8 }, async () => {
      while (performance.now() < until) answers.push(await post());
    }));
  });
  agent.destroy();
  assert.ok(answers.every((a) => a.status === 200), "every click answered");
  for (const a of answers) {
    const said = JSON.parse(a.body);
    assert.equal(said.shown_by, said.update + 1, "the answer names the update that shows the click");
  }
  t.diagnostic(`${answers.length} clicks in ${measured.seconds.toFixed(1)} s: ${measured.updates} updates, ${measured.perSecond.toFixed(1)} a second at rate ${rate}`);
  assertKeptRate(measured, "during the click storm");
  const shownBy = Math.max(...answers.map((a) => JSON.parse(a.body).shown_by));
  await until("the update that shows the last click", async () => (await state(port)).update >= shownBy);
  const after = (await state(port)).variables;
  // Every click toggled the beacon once, in order: an even count leaves it as it was.
  assert.equal(after.beacon_lights.value, (lightsBefore + answers.length) % 2);
  const ticks = after.tick_counter.value - tick0;
  assert.ok(ticks <= rate * (measured.seconds + 0.5) + 2, `the tick counter ran ${ticks} ticks in ${measured.seconds.toFixed(1)} s`);
});

test("while paused, a step of updates runs exactly those, and nothing else runs", async () => {
  assert.equal((await change(port, "/api/control", { paused: true })).status, 200);
  try {
    const u0 = (await state(port)).update;
    assert.equal((await change(port, "/api/step", { update: 5 })).status, 200);
    assert.equal((await change(port, "/api/step", { click: { gauge: "beacon_light_switch", x: 5, y: 10 } })).status, 200);
    await sleep(300);
    assert.equal((await state(port)).update, u0 + 5);
  } finally {
    assert.equal((await change(port, "/api/control", { paused: false })).status, 200);
  }
  assertRefusal(await change(port, "/api/control", { step: true }), 409, "a step while running");
});

// --- Small truths ----------------------------------------------------------

test("HEAD answers as GET without its body; a NUL in a name is kept in the error", async () => {
  const get = await ask(port, "GET", "/index.html");
  // A HEAD, then a GET on the same connection: the HEAD's answer has the GET's length and no body.
  const both = await exchange(port, requestText(port, "HEAD", "/index.html", { Connection: null }) + requestText(port, "GET", "/favicon.ico"),
                              { answers: 2, firstToHead: true });
  assert.equal(both.status, 200);
  assert.equal(both.fields["content-length"], String(Buffer.byteLength(get.body)));
  assert.equal(both.answers.length, 2, "the next answer follows at once: the HEAD's had no body");
  assert.equal(both.answers[1].status, 204);
  const nul = await ask(port, "GET", "/api/inspect?gauge=pfd%00x");
  assertRefusal(nul, 404, "a gauge name with a NUL");
  assert.equal(JSON.parse(nul.body).error, "no gauge 'pfd\u0000x' on the panel");
});

test("a request pipelined after the event stream's is refused, not dropped", async () => {
  const events = requestText(port, "GET", "/api/events", { Connection: null });
  const pipelined = await exchange(port, events + requestText(port, "GET", "/api/state"));
  assertRefusal(pipelined, 400, "the stream with a request after it");
  // One sent later on the stream's connection ends the stream with an event that says why.
  const stream = await new Promise((resolve) => {
    const socket = net.connect(port, "127.0.0.1", () => socket.write(events));
    let text = "";
    socket.on("data", (d) => {
      text += d;
      if (text.includes(": stream") && !socket.askedAgain) {
        socket.askedAgain = true;
        socket.write(requestText(port, "GET", "/api/state"));
      }
    });
    socket.on("close", () => resolve(text));
    socket.on("error", () => {});
    setTimeout(() => socket.destroy(), 5000).unref();
  });
  assert.match(stream, /event: refused\ndata: \{"error":"[^"\n]+"\}\n\n$/);
});

test("each signal that ends the workbench kills every gauge and exits 0", async () => {
  // Under Wine the launcher turns them into the Ctrl-C the Windows program answers.
  for (const signal of underWine ? ["SIGTERM", "SIGHUP"] : ["SIGHUP", "SIGQUIT", "SIGTERM", "SIGINT"]) {
    const s = await serve(["--gauge", "beacon_light_switch"]);
    s.proc.kill(signal);
    const { code } = await s.exited;
    assert.equal(code, 0, `${signal}: ${s.stderr()}`);
    assert.match(s.stderr(), /serve stopped \(SIG[A-Z]+\); every gauge killed/, signal);
  }
});
