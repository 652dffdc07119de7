// What the live page's tests share: waiting for what the page or the server
// reaches by itself, and the address a started workbench serves.
import assert from "node:assert/strict";

// Waits, up to a ceiling, for a condition the page or server reaches by itself, looking every 50 ms.
export async function eventually(what, check, { seconds = 10 } = {}) {
  for (const end = performance.now() + seconds * 1000; performance.now() < end;) {
    const value = await check();
    if (value) return value;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.fail(`${what}: not within ${seconds} s`);
}

// The address a `kestrin-panel serve` child prints on its serving line, within 20 s.
export function servingAddress(server) {
  let timer;
  return new Promise((resolve, reject) => {
    let out = "";
    server.stdout.on("data", (d) => {
      out += d;
      const m = out.match(/serving (http:\/\/127\.0\.0\.1:\d+\/)/);
      if (m) resolve(m[1]);
    });
    server.on("exit", (code) => reject(new Error(`the workbench stopped (${code}) before serving`)));
    timer = setTimeout(() => reject(new Error("no serving line in 20 s")), 20000);
  }).finally(() => clearTimeout(timer)); // an armed timer would hold node until it fires
}
