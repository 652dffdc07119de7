// What kestrin-panel test costs, measured as an author runs it: the seconds
// our own tests take through it (the golden pictures, the scenarios' traces,
// the fixtures'), and one test of 100 updates of the built-in panel with one
// picture and its whole trace, beside a `trace --update 1` process: the
// workbench starting, loading the panel, one update and the kill. Each is the
// median of many runs, in wall time and in the processor time the runs took
// (from this process's children's times in /proc).
//
//   node bench/panel_test.mjs PROGRAM GAUGES_DIR FIXTURES_DIR [RUNS]
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

const [program, gauges, fixtures, runsArg] = process.argv.slice(2);
if (!program || !gauges || !fixtures) {
  console.error("usage: node bench/panel_test.mjs PROGRAM GAUGES_DIR FIXTURES_DIR [RUNS]");
  process.exit(2);
}
const runs = Number(runsArg || 40);

// The processor seconds of every child waited for so far: cutime + cstime, in ticks of 1/100 s.
const childSeconds = () => {
  const fields = fs.readFileSync("/proc/self/stat", "utf8").split(") ")[1].split(" ");
  return (Number(fields[13]) + Number(fields[14])) / 100;
};

function run(args) {
  const r = spawnSync(program, args, { encoding: "utf8" });
  if (r.status !== 0 && !(args[0] === "test" && r.status === 1)) throw new Error(`${args.join(" ")}: ${r.stderr || r.stdout}`);
  return r;
}

// Median wall seconds and mean processor seconds of a command run many times.
function measure(args, times = runs) {
  const walls = [];
  const cpu0 = childSeconds();
  for (let i = 0; i < times; ++i) {
    const start = process.hrtime.bigint();
    run(args);
    walls.push(Number(process.hrtime.bigint() - start) / 1e9);
  }
  walls.sort((a, b) => a - b);
  return { wall: walls[walls.length >> 1], cpu: (childSeconds() - cpu0) / times };
}

const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kestrin-panel-test-bench-"));
try {
  // Our own tests, as ctest runs them.
  const scenarios = fs.readdirSync("tests/scenarios").filter((f) => f.endsWith(".json")).map((f) => `tests/scenarios/${f}`);
  const ours = [
    ["test", "tests/golden", "--gauges", gauges],
    ["test", ...scenarios, "--gauges", gauges],
    ["test", "tests/scenarios/fixtures", "--gauges", fixtures],
  ];
  let count = 0;
  for (const args of ours) {
    const out = run(args).stdout;
    if (!/: \d+ passed, 0 failed\n/.test(out)) throw new Error(`our tests do not pass: ${out}`);
    count += Number(out.match(/^(\d+) tests?, /m)[1]);
  }
  const set = ours.map((args) => measure(args, 10)).reduce((a, b) => ({ wall: a.wall + b.wall, cpu: a.cpu + b.cpu }));
  console.log(`panel test: our ${count} tests (tests/golden, tests/scenarios, fixtures): ${set.wall.toFixed(3)} s wall, ${set.cpu.toFixed(3)} s processor`);

  // One test: the built-in panel from the cruise state, 100 updates, one picture, the whole trace.
  const test = path.join(dir, "hundred.json");
  fs.writeFileSync(test, JSON.stringify({ script: [{ update: 100 }, { expect_picture: "end" }] }));
  run(["test", test, "--accept", "--gauges", gauges]);
  const one = measure(["test", test, "--gauges", gauges]);
  const trace = measure(["trace", "--update", "1", "--gauges", gauges]);
  console.log(`panel test: one test of 100 updates and 1 picture: ${one.wall.toFixed(4)} s wall, ${one.cpu.toFixed(4)} s processor`);
  console.log(`panel test: trace --update 1: ${trace.wall.toFixed(4)} s wall, ${trace.cpu.toFixed(4)} s processor`);
  console.log(`panel test/trace ratio: ${(one.wall / trace.wall).toFixed(2)} wall, ${(one.cpu / trace.cpu).toFixed(2)} processor (goal: at most 3)`);
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
