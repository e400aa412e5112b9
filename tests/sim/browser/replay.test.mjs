// The replay page of the default flight in headless Chromium: it loads with
// no error and no request, scrubs to the step asked for with the lander
// drawn where the trace puts it, steps with the keys, hides the overlay,
// plays to the end and shows the outcome. A scenario with a hostile name
// shows the name as text and runs nothing.
// Usage: node replay.test.mjs LANDER_SIM OUTPUT_DIR
import fs from "node:fs";
import path from "node:path";
import { check, finish, launch, near, pixel, readPng, run, watchedPage } from "./harness.mjs";

const [sim, outDir] = process.argv.slice(2);
fs.mkdirSync(outDir, { recursive: true });
const html = path.join(outDir, "replay.html"), tracePath = path.join(outDir, "trace.txt");
const reportPath = path.join(outDir, "report.json");
run(sim, ["--html", html, "--trace", tracePath, "--json", reportPath]);
const report = JSON.parse(fs.readFileSync(reportPath, "utf8"));
console.log(`replay page ${fs.statSync(html).size} bytes for ${report.steps} steps`);

// Trace rows: step, then x and y as float bit patterns, and the segment count.
const bits = (hex) => { const b = Buffer.alloc(4); b.writeUInt32BE(parseInt(hex, 16)); return b.readFloatBE(0); };
const trace = fs.readFileSync(tracePath, "utf8").split("\n").filter((l) => /^\d/.test(l)).map((l) => {
  const f = l.split(" ");
  // Trace format 2: the inputs in decimal, then all fifteen as bit patterns in column 23.
  return { x: bits(f[23].slice(0, 8)), y: bits(f[23].slice(8, 16)), lines: Number(f[21]) };
});
let lastPlan = -1;
trace.forEach((r, k) => { if (r.lines > 9) lastPlan = k; });

const { context, close } = await launch();
const { page, problems } = await watchedPage(context);
page.on("dialog", (d) => { problems.push(`dialog: ${d.message()}`); d.dismiss(); });
const started = Date.now();
await page.goto(`file://${path.resolve(html)}`);
await page.waitForFunction(() => window.lander !== undefined);
console.log(`page ready after ${Date.now() - started} ms`);
check(problems.length === 0, `loads with no console error or request (${problems.join("; ")})`);

const N = report.steps;
check(await page.locator("#slider").getAttribute("max") === String(N), "the slider spans every step");
check(await page.locator("#outcome").isHidden(), "no outcome before the end");

async function setSlider(k) {
  await page.locator("#slider").evaluate((el, v) => {
    el.value = String(v);
    el.dispatchEvent(new Event("input", { bubbles: true }));
  }, k);
}
const shownStep = () => page.locator("#canvas").getAttribute("data-step");
const panel = async (name) => page.locator("#values tr", { has: page.locator(`th:text-is("${name}")`) }).locator("td").textContent();

// Keys: one step forward and back.
await setSlider(10);
await page.keyboard.press("ArrowRight");
await page.keyboard.press("ArrowRight");
await page.keyboard.press("ArrowLeft");
check(await shownStep() === "11", "arrow keys step forward and back");
check(await panel("x") === trace[11].x.toFixed(2) && await panel("y") === trace[11].y.toFixed(2),
  "the panel shows the trace's position of the step");

// The slider at a chosen step: the lander is drawn at the trace's position
// for that step, and nowhere else.
const k = 1200;
await setSlider(k);
check(await shownStep() === String(k), `the slider shows step ${k}`);
check((await panel("step")).startsWith(`${k} of`), "the panel names the step");
const canvas = page.locator("#canvas");
await page.locator("#show-overlay").check();
await canvas.screenshot({ path: path.join(outDir, "replay-overlay.png") });
const withOverlay = readPng(path.join(outDir, "replay-overlay.png"));
await page.locator("#show-overlay").uncheck();
await canvas.screenshot({ path: path.join(outDir, "replay-step.png") });
const img = readPng(path.join(outDir, "replay-step.png"));
const [ex, ey] = await page.evaluate(([x, y]) => window.lander.toScreen(x, y), [trace[k].x, trace[k].y]);
let nearLander = 0, elsewhere = 0, raysOn = 0, raysOff = 0;
for (let y = 0; y < img.height; y++) {
  for (let x = 0; x < img.width; x++) {
    if (near(pixel(withOverlay, x, y), "#0000ff", 30)) raysOn++;
    if (near(pixel(img, x, y), "#0000ff", 30)) raysOff++;
    if (!near(pixel(img, x, y), "#e8e8e8", 10)) continue;
    if (Math.hypot(x - ex, y - ey) <= 24) nearLander++; else elsewhere++;
  }
}
check(nearLander >= 15 && elsewhere === 0,
  `lander pixels at the trace's position (${ex.toFixed(1)}, ${ey.toFixed(1)}): ${nearLander} there, ${elsewhere} elsewhere`);
check(raysOn > 100 && raysOff === 0, `the overlay's sensor rays drawn (${raysOn} px) and hidden by the switch (${raysOff} px)`);

// Terrain: ground colour just below the ground line, dark sky well above it,
// the pad in its yellow.
const scenario = JSON.parse(run(sim, ["--print-scenario"]));
let groundOk = 0, groundTried = 0;
for (const [gx, gy] of scenario.ground) {
  const [px, py] = await page.evaluate(([x, y]) => window.lander.toScreen(x, y), [gx, gy]);
  if (px < 60 || px > img.width - 60 || py < 80 || py > img.height - 40) continue;
  if (Math.abs(gx - (scenario.pad.x0 + scenario.pad.x1) / 2) < 40) continue;
  groundTried++;
  const below = pixel(img, px, py + 10), above = pixel(img, px, py - 60);
  if (near(below, "#3a3f47", 10) && above.every((v) => v < 60)) groundOk++;
}
check(groundTried >= 3 && groundOk === groundTried, `terrain drawn under the ground line (${groundOk} of ${groundTried} points)`);
const [padX, padY] = await page.evaluate(([x, y]) => window.lander.toScreen(x, y),
  [(scenario.pad.x0 + scenario.pad.x1) / 2 - 5, scenario.pad.y]);
check(near(pixel(img, padX, padY), "#ffd84a", 20), "the pad drawn in yellow");

// The timeline's marker of the touchdown controller: the step after the
// last one that drew a plan.
await page.locator(".marker.controller").click();
check(await shownStep() === String(lastPlan + 1), `the controller marker is at step ${lastPlan + 1}`);

// The page explains itself: "?" opens the key help, which names the keys,
// and Esc closes it; the legend keys the colours of the path and of the
// overlay; T jumps to the touchdown controller's hand-over.
check(await page.locator("#help").isHidden(), "the key help starts closed");
await page.keyboard.press("?");
check(await page.locator("#help").isVisible(), "? opens the key help");
const helpText = await page.locator("#help").textContent();
const keysNamed = ["Space", "← / →", "Home / End", "T", "N", "F", "O", "#step=K"].filter((k) => helpText.includes(k));
check(keysNamed.length === 8, `the help names the keys (${keysNamed.join(" ")})`);
await page.keyboard.press("Escape");
check(await page.locator("#help").isHidden(), "Esc closes it");
await page.locator("#help-button").click();
check(await page.locator("#help").isVisible(), "and so does its button, which opens it");
await page.locator("#help-button").click();
const legendText = await page.locator("#legend").textContent();
const keyed = ["path, engine on", "path, coasting", "sensor rays", "grid: blocked cells", "wave stamp",
  "candidate manoeuvres", "the chosen manoeuvre", "position; velocity"].filter((t) => legendText.includes(t));
check(keyed.length === 8, `the legend keys the path and the overlay (${keyed.join(", ")})`);
await page.keyboard.press("Home");
await page.keyboard.press("t");
check(await shownStep() === String(lastPlan + 1), `T jumps to the hand-over at step ${lastPlan + 1}`);
await page.keyboard.press("End");
await page.locator("#handover").click();
check(await shownStep() === String(lastPlan + 1), "and so does the Hand-over button");
const speeds = await page.locator("#speed option").evaluateAll((os) => os.map((o) => o.value));
check(["16", "32"].every((v) => speeds.includes(v)), `16× and 32× are offered (${speeds.join(", ")})`);
await page.locator("#speed").selectOption("32");
await page.locator("#play").click();
await page.locator("#outcome").waitFor({ state: "visible", timeout: 30000 });
check(await shownStep() === String(N), "playing at 32× from the hand-over reaches the end");

// Play from the start at 8x to the end.
await page.keyboard.press("Home");
await page.locator("#speed").selectOption("8");
await page.locator("#play").click();
await page.waitForTimeout(1500);
const midway = Number(await shownStep());
check(midway > 100 && midway < N, `playing advances (step ${midway} after 1.5 s at 8x)`);
await page.locator("#outcome").waitFor({ state: "visible", timeout: 60000 });
check(await shownStep() === String(N), "play stops at the end");
check(await page.locator("#outcome-word").textContent() === report.outcome.replace(/_/g, " "),
  `the outcome shown is the report's (${report.outcome})`);
check(await page.locator("#play").textContent() === "Play", "the play button is back to Play");
await page.screenshot({ path: path.join(outDir, "replay-end.png") });
check(problems.length === 0, `no error while playing (${problems.join("; ")})`);

// A scenario whose name would be markup if pasted into the page unescaped.
const hostileName = "</script><img src=x onerror=alert(1)><!-- \u2028 & \"'";
const flat = JSON.parse(run(sim, ["--print-scenario", "--scenario", "flat"]));
flat.name = hostileName;
const hostileScenario = path.join(outDir, "hostile.json"), hostileHtml = path.join(outDir, "hostile.html");
fs.writeFileSync(hostileScenario, JSON.stringify(flat));
run(sim, ["--scenario", hostileScenario, "--html", hostileHtml]);
const second = await watchedPage(context);
second.page.on("dialog", (d) => { second.problems.push(`dialog: ${d.message()}`); d.dismiss(); });
await second.page.goto(`file://${path.resolve(hostileHtml)}`);
await second.page.waitForFunction(() => window.lander !== undefined);
check((await second.page.locator("#title").textContent()).startsWith(hostileName),
  "a hostile scenario name is shown as text");
check(second.problems.length === 0 && await second.page.locator("img").count() === 0,
  `and runs or loads nothing (${second.problems.join("; ")})`);

// A long flight in a small budget: its page carries the track compact, and
// reads it back to the values of the trace.
const longHtml = path.join(outDir, "long.html"), longTrace = path.join(outDir, "long.txt");
run(sim, ["--scenario", "cliff", "--time-limit", "60", "--html", longHtml, "--trace", longTrace, "--html-budget", "0.3"]);
check(fs.statSync(longHtml).size <= 300000, `the long flight's page keeps its budget (${fs.statSync(longHtml).size} bytes)`);
check(fs.readFileSync(longHtml, "utf8").includes('"track_code"'), "and carries its track compact");
const longRows = fs.readFileSync(longTrace, "utf8").split("\n").filter((l) => /^\d/.test(l)).map((l) => l.split(" "));
const third = await watchedPage(context);
await third.page.goto(`file://${path.resolve(longHtml)}`);
await third.page.waitForFunction(() => window.lander !== undefined);
const longPanel = async (name) => third.page.locator("#values tr", { has: third.page.locator(`th:text-is("${name}")`) }).locator("td").textContent();
for (const k of [0, 777, longRows.length - 1]) {
  await third.page.locator("#slider").evaluate((el, v) => { el.value = String(v); el.dispatchEvent(new Event("input", { bubbles: true })); }, k);
  const f = longRows[k];
  check(await longPanel("x") === Number(f[2]).toFixed(2) && await longPanel("y") === Number(f[3]).toFixed(2),
    `step ${k} of the compact track is where the trace puts it`);
}
check(third.problems.length === 0, `the compact page loads with no error (${third.problems.join("; ")})`);

// Pages of plug-ins that draw or name far more than a page holds (the
// test plug-ins built beside the simulator): each within its budget, and
// each opens and plays to its end with no error.
const hostileDir = path.join(path.dirname(sim), "..", "tests", "sim");
for (const kind of ["stacked_texts", "text_flood", "long_name", "segment_flood"]) {
  const plugin = path.join(hostileDir, `hostile_${kind}.so`);
  if (!fs.existsSync(plugin)) continue;
  const file = path.join(outDir, `${kind}.html`);
  run(sim, ["--plugin", plugin, "--html", file, "--html-budget", "3"]);
  check(fs.statSync(file).size <= 3000000, `${kind}: the page keeps its budget (${fs.statSync(file).size} bytes)`);
  const p = await watchedPage(context);
  await p.page.goto(`file://${path.resolve(file)}`);
  await p.page.waitForFunction(() => window.lander !== undefined);
  await p.page.keyboard.press("End");
  check(await p.page.locator("#outcome").isVisible() && p.problems.length === 0,
    `${kind}: the page opens and reaches its end with no error (${p.problems.join("; ")})`);
  await p.page.close();
}

await close();
finish();
