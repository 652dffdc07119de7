// kestrin-panel test's JUnit XML as a CI system reads it: the reader of a
// test-reporting tool (test-results-parser, from npm) takes the file a run of
// a passing, a failing and an erroring test writes, and finds each test, its
// folder's suite, the counts and the failure's message.
//
//   KESTRIN_PANEL     the workbench program
//   KESTRIN_GAUGES    the modules
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { parse } from "test-results-parser";

const program = process.env.KESTRIN_PANEL;
const gauges = process.env.KESTRIN_GAUGES;

test("a CI system's JUnit reader reads what kestrin-panel test writes", () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kestrin-junit-"));
  try {
    const flights = path.join(dir, "flights");
    fs.mkdirSync(flights);
    const clicks = { gauges: ["beacon_light_switch"], script: [{ click: { gauge: "beacon_light_switch", x: 5, y: 10 } }, { update: 2 }] };
    fs.writeFileSync(path.join(flights, "passes.json"), JSON.stringify(clicks));
    fs.writeFileSync(path.join(flights, "differs.json"), JSON.stringify(clicks));
    fs.writeFileSync(path.join(flights, "breaks.json"), JSON.stringify({ gauges: ["no_such_module"] }));
    const accept = spawnSync(program, ["test", flights, "--accept", "--gauges", gauges], { encoding: "utf8" });
    assert.equal(accept.status, 1, accept.stdout); // the broken one could not run
    // The expected lever stays down: the click's key event now differs.
    const expected = path.join(flights, "differs.expect", "trace.jsonl");
    fs.writeFileSync(expected, fs.readFileSync(expected, "utf8").replaceAll("toggle_beacon_lights", "toggle_strobe_lights"));

    const junit = path.join(dir, "junit.xml");
    const run = spawnSync(program, ["test", flights, "--gauges", gauges, "--junit", junit], { encoding: "utf8" });
    assert.equal(run.status, 1, run.stdout);
    const result = parse({ type: "junit", files: [junit] });
    assert.equal(result.total, 3);
    assert.equal(result.passed, 1);
    assert.equal(result.failed + result.errors, 2);
    assert.equal(result.suites.length, 1);
    const cases = new Map(result.suites[0].cases.map((c) => [c.name, c]));
    assert.deepEqual([...cases.keys()].sort(), ["breaks", "differs", "passes"]);
    assert.equal(cases.get("passes").status, "PASS");
    assert.equal(cases.get("differs").status, "FAIL");
    assert.match(cases.get("differs").failure, /^trace line 1 \(update 1\), applied\[0\]\.name: expected "toggle_strobe_lights", actual "toggle_beacon_lights"/);
    assert.equal(cases.get("breaks").status, "FAIL");
    assert.match(cases.get("breaks").failure, /no_such_module/);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
