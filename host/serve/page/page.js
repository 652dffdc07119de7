// The live panel page. It draws nothing itself: the workbench draws the
// panel, and the page lays the pictures of the gauges over the panel's
// picture, fetching a gauge's picture again only when an update says it
// changed. Clicks go to the workbench as the scenario file's click steps (in
// the gauge's own pixels), flight controls as its set steps; the event
// stream brings back what each update did.
"use strict";

// The flight controls, grouped as a pilot reads the panel.
const GROUPS = [
  ["Attitude", [["pitch", -30, 30, 0.1], ["bank", -90, 90, 0.1], ["slip", -127, 127, 1]]],
  ["Air data", [["airspeed", 0, 500, 1], ["altitude", -1000, 45000, 10], ["vertical_speed", -6000, 6000, 10],
                ["baro_inches", 28, 31, 0.01], ["baro_millibars", 948, 1050, 0.1]]],
  ["Heading and navigation", [["heading", 0, 360, 0.5], ["compass_heading", 0, 360, 0.5], ["selected_heading", 0, 360, 1],
                ["selected_course", 0, 360, 1], ["relative_bearing", 0, 360, 1], ["lateral_deviation", -127, 127, 1],
                ["vertical_deviation", -127, 127, 1], ["glide_slope_valid", "flag"], ["nav_distance", 0, 200, 0.1]]],
  ["Autopilot", [["autopilot_engaged", "flag"], ["heading_mode", "flag"], ["nav_mode", "flag"], ["altitude_hold", "flag"],
                ["speed_hold", "flag"], ["mach_hold", "flag"], ["autothrottle", "flag"], ["selected_altitude", 0, 45000, 100],
                ["altitude_hold_value", 0, 45000, 100], ["selected_airspeed", 0, 400, 1], ["selected_mach", 0, 0.95, 0.01]]],
  ["Engines", [["engine_1_start_progress", 0, 60, 0.5], ["engine_2_start_progress", 0, 60, 0.5]]],
  ["Systems", [["beacon_lights", "flag"], ["strobe_lights", "flag"], ["nav_lights", "flag"], ["logo_lights", "flag"],
               ["wing_lights", "flag"], ["taxi_lights", "flag"], ["pitot_heat", "flag"], ["anti_ice_1", "flag"],
               ["anti_ice_2", "flag"], ["stall_warning", 0, 2, 1]]],
];
const CURSORS = { hand: "pointer", up_arrow: "n-resize", down_arrow: "s-resize", none: "default", other: "crosshair" };

const $ = (id) => document.getElementById(id);
let state = null;         // the last /api/state
let shownUpdate = -1;     // the update whose values the controls show
let stateUpdate = -1;     // the update of the last /api/state shown: events up to it are in it
let windowIndex = 0;
const gaugeImages = new Map(); // gauge id -> {img, version, loading, wanted}
const controls = new Map();    // variable name -> {row, range, number, check, token}
const namedControls = new Map();
let editing = null;            // the control being dragged: events do not move it
let inspected = "";
const updateTimes = [];

// Every change goes as JSON: the server takes no other kind, so no other page's form can send one.
async function api(path, body) {
  const init = body === undefined ? {} : { method: "POST", headers: { "Content-Type": "application/json" },
                                           body: typeof body === "string" ? body : JSON.stringify(body) };
  const r = await fetch(path, init);
  const json = await r.json().catch(() => ({}));
  if (!r.ok) throw new Error(json.error || r.status + " " + r.statusText);
  return json;
}
const step = (s) => api("/api/step", s).catch((e) => showBanner(e.message));
const control = (c) => api("/api/control", c).then(applyState).catch((e) => showBanner(e.message));

function showBanner(text, ok) {
  const b = $("banner");
  b.textContent = text;
  b.className = ok ? "ok" : "";
  b.hidden = false;
  clearTimeout(showBanner.timer);
  showBanner.timer = setTimeout(() => (b.hidden = true), ok ? 4000 : 8000);
}

function format(v) {
  if (typeof v === "string") return v;
  if (Number.isInteger(v)) return String(v);
  return Math.abs(v) >= 1000 ? v.toFixed(0) : Math.abs(v) >= 10 ? v.toFixed(1) : v.toFixed(2);
}

// --- Flight controls ------------------------------------------------------

function buildControls() {
  const aside = $("controls");
  aside.textContent = "";
  for (const [title, vars] of GROUPS) {
    const fs = document.createElement("fieldset");
    fs.innerHTML = `<legend>${title}</legend>`;
    const flags = document.createElement("div");
    flags.className = "toggles";
    for (const [name, min, max, stepSize] of vars) {
      const v = state.variables[name];
      if (!v) continue;
      if (min === "flag") {
        const label = document.createElement("label");
        label.title = v.meaning || "";
        label.innerHTML = `<input type="checkbox" data-var="${name}"> ${name.replaceAll("_", " ")} <span class="token">${v.token}</span>`;
        const check = label.querySelector("input");
        check.onchange = () => step({ set: { [name]: check.checked ? 1 : 0 } });
        flags.append(label);
        controls.set(name, { row: label, check, token: v.token });
        continue;
      }
      const row = document.createElement("div");
      row.className = "var";
      row.title = v.meaning || "";
      row.innerHTML = `<span class="name">${name.replaceAll("_", " ")}<span class="token">${v.token}</span></span>
        <input type="range" min="${min}" max="${max}" step="${stepSize}" data-var="${name}">
        <input type="number" step="${stepSize}" data-value="${name}">`;
      const range = row.querySelector("input[type=range]"), number = row.querySelector("input[type=number]");
      const send = (value) => step({ set: { [name]: Number(value) } });
      range.oninput = () => { number.value = range.value; send(range.value); };
      range.onpointerdown = () => (editing = name);
      range.onpointerup = range.onblur = () => (editing = null);
      number.onchange = () => { range.value = number.value; send(number.value); };
      number.onfocus = () => (editing = name);
      number.onblur = () => (editing = null);
      fs.append(row);
      const decimals = Math.max(0, -Math.floor(Math.log10(stepSize) + 1e-9));
      controls.set(name, { row, range, number, token: v.token, decimals });
    }
    if (flags.children.length) fs.append(flags);
    aside.append(fs);
  }
  const named = document.createElement("fieldset");
  named.innerHTML = `<legend>Named variables</legend><div id="named"></div>`;
  aside.append(named);
}

function showVariable(name, value) {
  const c = controls.get(name);
  if (!c || editing === name) return;
  if (c.check) c.check.checked = Number(value) !== 0;
  else {
    c.range.value = value;
    c.number.value = typeof value === "number" ? +value.toFixed(c.decimals) : value;
  }
  c.row.classList.add("changed");
  clearTimeout(c.timer);
  c.timer = setTimeout(() => c.row.classList.remove("changed"), 600);
}

function showNamed(name, value, owner) {
  let c = namedControls.get(name);
  if (value === null) {
    if (c) c.row.remove(), namedControls.delete(name);
    return;
  }
  if (!c) {
    const row = document.createElement("div");
    row.className = "var";
    row.innerHTML = `<span class="name">${name}<span class="token">${owner || ""}</span></span><span></span>
      <input type="number" step="1" data-named="${name}">`;
    const number = row.querySelector("input");
    number.onchange = () => step({ named: { [name]: Number(number.value) } });
    number.onfocus = () => (editing = "named:" + name);
    number.onblur = () => (editing = null);
    $("named").append(row);
    c = { row, number };
    namedControls.set(name, c);
  }
  if (editing !== "named:" + name) c.number.value = value;
}

// --- The panel picture ----------------------------------------------------

function gaugesOnWindow() { return state.gauges.filter((g) => g.window === windowIndex); }

function buildPanel() {
  const panel = $("panel");
  for (const { img } of gaugeImages.values()) img.remove();
  gaugeImages.clear();
  const w = state.windows[windowIndex] || { width: 0, height: 0 };
  $("panel-base").src = `/panel.png?window=${windowIndex}&u=${state.update}`;
  $("panel-base").width = w.width;
  $("panel-base").height = w.height;
  for (const g of gaugesOnWindow()) {
    if (!g.picture) continue; // wholly outside its window
    const img = new Image();
    img.dataset.gauge = g.id;
    img.dataset.module = g.module;
    img.style.left = g.picture.x + "px";
    img.style.top = g.picture.y + "px";
    img.width = g.picture.width;
    img.height = g.picture.height;
    img.alt = g.module;
    panel.append(img);
    const entry = { img, version: -1, loading: false, wanted: g.version };
    gaugeImages.set(g.id, entry);
    showPicture(g.id, g.version);
  }
  fitPanel();
}

// A gauge's picture at a version; while one is loading, only the newest waits.
function showPicture(id, version) {
  const e = gaugeImages.get(id);
  if (!e) return;
  e.wanted = Math.max(e.wanted, version);
  if (e.loading || e.wanted <= e.version) return;
  e.loading = true;
  const v = e.wanted;
  const next = new Image();
  next.onload = next.onerror = () => {
    e.loading = false;
    e.version = v;
    e.img.src = next.src;
    e.img.dataset.version = v;
    showPicture(id, e.wanted);
  };
  next.src = `/tile/${encodeURIComponent(id)}.png?v=${v}`;
}

function fitPanel() {
  const area = $("panel-area"), panel = $("panel");
  const w = state.windows[windowIndex] || { width: 1, height: 1 };
  // Fit the room beside the controls at their narrowest, up to 1.6 times the drawn size: the gauges stay
  // crisp enough to read. The controls take what the panel leaves.
  const narrowest = parseFloat(getComputedStyle($("controls")).minWidth) || 360;
  const room = document.querySelector("main").clientWidth - narrowest - 40;
  const scale = Math.max(0.25, Math.min(1.6, room / w.width, (window.innerHeight - 130) / w.height));
  panel.style.width = w.width + "px";
  panel.style.height = w.height + "px";
  panel.style.transform = `scale(${scale})`;
  panel.dataset.scale = scale;
  $("panel-frame").style.width = w.width * scale + 2 + "px";
  $("panel-frame").style.height = w.height * scale + 2 + "px";
  $("panel-area").style.width = w.width * scale + 2 + "px";
}

// The panel pixel under a pointer event, whatever the page's scale.
function panelPoint(ev) {
  const rect = $("panel").getBoundingClientRect();
  const w = state.windows[windowIndex];
  return { x: ((ev.clientX - rect.left) * w.width) / rect.width, y: ((ev.clientY - rect.top) * w.height) / rect.height };
}

function gaugeAt(p) {
  const list = gaugesOnWindow();
  for (let i = list.length - 1; i >= 0; --i) {
    const g = list[i];
    if (p.x >= g.x && p.y >= g.y && p.x < g.x + g.width && p.y < g.y + g.height) return g;
  }
  return null;
}

function onPanelClick(ev) {
  const p = panelPoint(ev), g = gaugeAt(p);
  if (!g) return;
  // The gauge's own pixels: a gauge drawn at another size is scaled back.
  const x = ((p.x - g.x) * g.gauge_width) / g.width, y = ((p.y - g.y) * g.gauge_height) / g.height;
  if (ev.shiftKey) return inspect(g.id, true);
  step({ click: { gauge: g.id, x: +x.toFixed(2), y: +y.toFixed(2) } });
}

let hoverBusy = false, hoverNext = null;
function onPanelMove(ev) {
  hoverNext = panelPoint(ev);
  if (!hoverBusy) askCursor();
}
async function askCursor() {
  if (!hoverNext) return;
  const p = hoverNext;
  hoverNext = null;
  hoverBusy = true;
  try {
    const g = gaugeAt(p);
    const r = await api(`/api/cursor?window=${windowIndex}&x=${p.x.toFixed(2)}&y=${p.y.toFixed(2)}`);
    $("panel").style.cursor = CURSORS[r.cursor] || "default";
    $("panel").dataset.cursor = r.cursor;
    $("hover").textContent = g
      ? `${g.id} · ${g.module} · gauge pixel ${Math.floor(((p.x - g.x) * g.gauge_width) / g.width)}, ${Math.floor(((p.y - g.y) * g.gauge_height) / g.height)}` +
        (r.cursor !== "none" ? ` · ${r.cursor.replace("_", " ")} cursor` : "") +
        (g.failed ? (g.loaded ? " · stopped by a crash" : " · waiting for its module to load") : "")
      : `panel pixel ${Math.floor(p.x)}, ${Math.floor(p.y)}`;
  } catch (e) { /* the next move asks again */ }
  hoverBusy = false;
  if (hoverNext) askCursor();
}

// --- The log --------------------------------------------------------------

function log(update, cls, text) {
  const list = $("log");
  // The same line again (a key event sent every update) counts up rather than floods.
  const last = list.lastElementChild;
  if (last && last.dataset.text === text) {
    last.dataset.count = Number(last.dataset.count) + 1;
    last.querySelector(".u").textContent = `#${update} ×${last.dataset.count}`;
    return;
  }
  const li = document.createElement("li");
  li.dataset.text = text;
  li.dataset.count = 1;
  li.className = cls;
  li.innerHTML = `<span class="u">${update === null ? "" : "#" + update}</span>`;
  li.append(text);
  const atBottom = list.scrollTop + list.clientHeight >= list.scrollHeight - 4;
  list.append(li);
  while (list.children.length > 400) list.firstChild.remove();
  if (atBottom) list.scrollTop = list.scrollHeight;
}

function logEvent(e) {
  for (const c of e.clicks || []) {
    // The named variables the gauge bound, as its mouse function found them: why a click did or did not act.
    const named = Object.entries(c.named || {}).map(([n, v]) => `${n} = ${v === null ? "(no storage)" : v}`).join(", ");
    log(e.update - 1, "click", `click ${c.gauge || "(no gauge)"} at ${format(c.x)},${format(c.y)}` +
      (c.rect >= 0 ? ` → mouse rectangle ${c.rect} (${c.cursor})` : " → no mouse rectangle") +
      (named ? ` · bound ${named}` : ""));
  }
  for (const k of e.events || []) {
    const changes = Object.entries(k.changes).map(([n, v]) => `${n}=${format(v)}`).join(" ");
    log(e.update, "key", `key event ${k.event}${k.name ? " " + k.name : ""}${changes ? " → " + changes : ""}`);
  }
  for (const s of e.sounds || []) log(e.update, "sound", `sound ${s.file} (${s.gauge})`);
  for (const [n, v] of Object.entries(e.named || {})) log(e.update, "named", `named ${n} = ${v === null ? "(gone)" : v}`);
  for (const p of e.problems || []) log(e.update, "problem", p);
  if ((e.failed || []).length) {
    showBanner(e.failed.map((f) => `${f.error}: stopped until its module is rebuilt`).join(" · "));
    api("/api/state").then(applyState);
  }
}

// --- Inspector ------------------------------------------------------------

function inspect(id, show) {
  inspected = id;
  $("inspect-gauge").value = id;
  refreshInspector().then(() => show && $("inspector").scrollIntoView({ block: "nearest" }));
}

async function refreshInspector() {
  if (!inspected) return;
  let g;
  try { g = await api(`/api/inspect?gauge=${encodeURIComponent(inspected)}`); } catch (e) { return; }
  $("inspect-summary").textContent = `${g.module} · ${g.file} · ${g.width}×${g.height} · update ${g.update} · reloaded ${g.reloads}×`;
  const rows = g.elements.map((e) => `<tr class="${e.hidden ? "hidden" : ""}"><td>${e.index}</td><td>${e.kind}</td>
      <td>${e.x},${e.y}</td><td>${e.values.map(format).join(", ")}</td><td>${e.hidden ? "hidden" : e.drawn ? "" : "not drawn"}</td>
      <td>${e.picture ?? "–"}</td><td class="text">${e.text !== undefined ? escapeHtml(e.text) : ""}</td></tr>`).join("");
  const table = g.variable_table.map((v, i) => `<tr><td>${i}</td><td>${v.token}</td><td>${v.name}</td><td>${format(v.value)}</td></tr>`).join("");
  const mouse = g.mouse.map((m) => `<tr class="${m.never_reached ? "never" : ""}"><td>${m.index}</td><td>${m.type}</td><td>${m.x},${m.y} ${m.width}×${m.height}</td><td>${m.cursor}</td>
      <td>${m.never_reached ? "never reached: " + escapeHtml(m.never_reached) : ""}</td></tr>`).join("");
  // Each table scrolls on its own: the mouse rectangles never hide under the variable table.
  $("inspect-body").innerHTML = `<div class="pane elements"><table><tr><th>#</th><th>element</th><th>at</th><th>values</th><th></th><th>picture</th><th>text</th></tr>${rows}</table></div>
    <div class="side"><div class="pane variables"><table><tr><th colspan="4">gauge variable table (as read this update)</th></tr>${table || '<tr><td colspan="4" class="hint">empty</td></tr>'}</table></div>
    <div class="pane mouse"><table><tr><th colspan="5">mouse rectangles</th></tr>${mouse || '<tr><td colspan="5" class="hint">none</td></tr>'}</table></div></div>`;
}
const escapeHtml = (s) => s.replace(/[&<>"]/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" })[c]);

// --- Recording and replay -------------------------------------------------

// The workbench records what is sent and flown, each at the update that shows it (a click too, through
// the mouse dispatch when the recording plays): the page only starts and stops it.
async function toggleRecording() {
  const stopping = state.recording.on;
  await control({ recording: !stopping });
  if (!stopping) return;
  try {
    const r = await fetch("/api/recording");
    if (!r.ok) throw new Error((await r.json().catch(() => ({}))).error || r.statusText);
    const text = await r.text();
    const a = document.createElement("a");
    a.href = URL.createObjectURL(new Blob([text], { type: "application/json" }));
    a.download = "flight.timeline.json";
    a.click();
    showBanner(`recorded ${state.recording.kept.toFixed(1)} s: saved as flight.timeline.json; name it and Save as test to keep it as a test`, true);
    $("test-name").focus();
  } catch (e) { showBanner(e.message); }
}

async function saveTest() {
  const name = $("test-name").value.trim();
  if (!/^[A-Za-z0-9_-]{1,64}$/.test(name)) return showBanner("a test's name is 1 to 64 letters, digits, _ and -");
  try {
    const r = await api("/api/test", { name });
    showBanner(`saving ${r.folder}…`, true);
  } catch (e) { showBanner(e.message); }
}

// --- State and events -----------------------------------------------------

function applyState(s) {
  // A state older than the update the controls show (its reply overtaken by the event stream) would put
  // old values back: ask again, for one at least as new.
  if (s.update < shownUpdate) return api("/api/state").then(applyState).catch(() => {});
  shownUpdate = stateUpdate = s.update;
  const layout = (st) => JSON.stringify([st.windows, st.gauges.map((g) => [g.id, g.window, g.x, g.y, g.width, g.height, g.picture])]);
  const layoutChanged = !state || layout(state) !== layout(s);
  const overlaysChanged = state && (state.overlays.mouse !== s.overlays.mouse || state.overlays.elements !== s.overlays.elements);
  const first = !state;
  state = s;
  if (first) {
    buildControls();
    for (const w of s.warnings || []) log(null, "problem", w);
  }
  if (layoutChanged) {
    const pick = $("window");
    pick.textContent = "";
    s.windows.forEach((w, i) => pick.append(new Option(w.title || w.name, i)));
    $("window-pick").hidden = s.windows.length < 2;
    const list = $("inspect-gauge");
    list.textContent = "";
    list.append(new Option("—", ""));
    for (const g of s.gauges) list.append(new Option(`${g.id} · ${g.module}`, g.id));
    list.value = inspected;
    buildPanel();
  } else for (const g of s.gauges) showPicture(g.id, g.version);
  // Outline labels may lie outside the gauges, on the window's own picture.
  if (overlaysChanged) $("panel-base").src = `/panel.png?window=${windowIndex}&u=${s.update}&o=${+s.overlays.mouse}${+s.overlays.elements}`;
  showLegend();
  for (const [name, v] of Object.entries(s.variables)) showVariable(name, v.value);
  for (const [name, v] of Object.entries(s.named)) showNamed(name, v.value, v.owner);
  showRun();
  // A gauge a crash stopped keeps its last picture, marked; one whose module never loaded, its empty place.
  const failed = [];
  for (const g of s.gauges) {
    const why = g.failed && `${g.failed}: ${g.loaded ? "stopped until its module is rebuilt" : "waiting for its module to load"}`;
    const e = gaugeImages.get(g.id);
    if (e) {
      e.img.classList.toggle("failed", !!g.failed);
      e.img.title = why || "";
    }
    if (why) failed.push(why);
  }
  const problems = [...s.reload_problems, ...failed];
  if (problems.length) showBanner(problems.join(" · "));
}

function showRun() {
  $("run").textContent = state.paused ? "Run" : "Pause";
  $("run").classList.toggle("on", state.paused);
  $("step").disabled = !state.paused;
  if (document.activeElement !== $("rate")) $("rate").value = state.rate;
  $("update").textContent = state.update;
  const f = state.flight;
  $("demo").classList.toggle("on", f.source === "demo");
  $("demo").textContent = f.source === "demo" ? "Stop demo" : "Demo flight";
  const replay = f.source === "replay";
  $("replay-play").disabled = $("replay-position").disabled = !replay;
  $("replay-play").textContent = replay && f.playing ? "Pause replay" : "Play";
  if (replay) {
    $("replay-position").max = f.duration;
    if (!$("replay-position").matches(":active")) $("replay-position").value = f.t;
  }
  $("flight-time").textContent = f.source === "steps" ? "" : `${f.source} ${f.t.toFixed(1)} / ${f.duration.toFixed(0)} s`;
  const r = state.recording;
  $("record").classList.toggle("on", r.on);
  $("record").textContent = r.on ? `Stop · ${((state.update - r.start) / state.rate).toFixed(1)} s` : "Record";
  $("saving").hidden = r.on || r.kept === null;
}

function onEvent(e) {
  if (e.reload) {
    log(null, "reload", `reloaded ${e.reload.file} (${e.reload.gauges.join(", ")})`);
    showBanner(`reloaded ${e.reload.file}`, true);
    for (const id of e.reload.gauges) flash(id);
    api("/api/state").then(applyState);
  }
  if (e.reload_failed) {
    log(null, "problem", e.reload_failed.message);
    showBanner(e.reload_failed.message);
    api("/api/state").then(applyState);
  }
  if (e.module_removed) {
    log(null, "problem", e.module_removed.message);
    showBanner(e.module_removed.message);
  }
  if (e.reset) {
    log(null, "reload", "reset to the start state");
    api("/api/state").then(applyState);
  }
  if (e.test_saved) {
    const t = e.test_saved;
    log(null, "test", `saved the test ${t.folder}: ${t.command} runs it`);
    showBanner(`saved the test ${t.name}: ${t.command}`, true);
  }
  if (e.test_not_saved) {
    const t = e.test_not_saved;
    log(null, "problem", `${t.why}: ${t.output.slice(-3).join(" · ")}`);
    showBanner(`the test ${t.name} was not saved: ${t.why}`);
  }
  for (const [id, version] of Object.entries(e.changed || {})) showPicture(id, version);
  if (e.update === undefined || !state) return;
  state.update = Math.max(state.update, e.update);
  updateTimes.push(performance.now());
  while (updateTimes.length > 40) updateTimes.shift();
  // An update the last state already holds changes no control: that state may hold later steps too.
  if (e.update > stateUpdate) {
    shownUpdate = Math.max(shownUpdate, e.update);
    for (const [name, value] of Object.entries(e.variables || {})) {
      if (state.variables[name]) state.variables[name].value = value;
      showVariable(name, value);
    }
    for (const [name, value] of Object.entries(e.named || {})) showNamed(name, value);
  }
  // An update without a flight was flown by steps: the latest update says what flies.
  Object.assign(state.flight, e.flight || { source: "steps", playing: false });
  logEvent(e);
  if (inspected && (e.update % 4 === 0 || Object.keys(e.changed || {}).includes(inspected))) refreshInspector();
  showRun();
}

// What the outline colours mean, under the panel while an overlay is on.
function showLegend() {
  const o = state.overlays, legend = $("legend");
  legend.hidden = !o.mouse && !o.elements;
  if (legend.hidden) return;
  const items = o.legend.filter((l) => (l.meaning === "mouse rectangle" ? o.mouse : o.elements));
  legend.textContent = "";
  for (const l of items) {
    const item = document.createElement("span");
    item.innerHTML = `<i style="border-color:${l.colour}"></i>${l.meaning.replaceAll("_", " ")}`;
    legend.append(item);
  }
  const notes = [];
  if (o.elements) notes.push("numbers: the element's place in the chain; dimmed: hidden");
  if (o.mouse) notes.push("label: the cursor a child rectangle shows");
  legend.append(Object.assign(document.createElement("span"), { className: "hint", textContent: notes.join(" · ") }));
}

function flash(id) {
  const e = gaugeImages.get(id);
  if (!e) return;
  e.img.classList.add("flash");
  setTimeout(() => e.img.classList.remove("flash"), 1500);
}

function wire() {
  $("panel").addEventListener("click", onPanelClick);
  $("panel").addEventListener("mousemove", onPanelMove);
  $("run").onclick = () => control({ paused: !state.paused });
  $("step").onclick = () => control({ step: true });
  $("rate").onchange = () => control({ rate: Number($("rate").value) });
  $("demo").onclick = () => control({ flight: state.flight.source === "demo" ? "steps" : "demo" });
  $("reset").onclick = () => control({ reset: true });
  $("record").onclick = toggleRecording;
  $("save-test").onclick = saveTest;
  $("test-name").onkeydown = (ev) => ev.key === "Enter" && saveTest();
  $("replay-file").onchange = async () => {
    const file = $("replay-file").files[0];
    if (!file) return;
    try {
      applyState(await api("/api/timeline", await file.text()));
      showBanner(`replaying ${file.name}`, true);
    } catch (e) { showBanner(e.message); }
    $("replay-file").value = "";
  };
  $("replay-play").onclick = () => control({ playing: !state.flight.playing });
  $("replay-position").oninput = () => control({ position: Number($("replay-position").value) });
  $("outline-mouse").onchange = () => control({ mouse: $("outline-mouse").checked });
  $("outline-elements").onchange = () => control({ elements: $("outline-elements").checked });
  $("window").onchange = () => { windowIndex = Number($("window").value); buildPanel(); };
  $("inspect-gauge").onchange = () => inspect($("inspect-gauge").value);
  $("log-clear").onclick = () => ($("log").textContent = "");
  window.addEventListener("resize", () => state && fitPanel());
  setInterval(() => {
    if (updateTimes.length > 1)
      $("measured").textContent = ((1000 * (updateTimes.length - 1)) / (updateTimes.at(-1) - updateTimes[0])).toFixed(1);
  }, 1000);
}

async function start() {
  // The token of the first load is kept in the server's cookie: off the address bar, where it could be shared.
  if (new URLSearchParams(location.search).has("token")) history.replaceState(null, "", location.pathname);
  wire();
  applyState(await api("/api/state"));
  $("outline-mouse").checked = state.overlays.mouse;
  $("outline-elements").checked = state.overlays.elements;
  const events = new EventSource("/api/events");
  events.onmessage = (m) => onEvent(JSON.parse(m.data));
  events.onopen = () => api("/api/state").then(applyState);
  events.onerror = () => showBanner("the workbench is not answering; retrying…");
  document.body.dataset.ready = "1";
}
start();
