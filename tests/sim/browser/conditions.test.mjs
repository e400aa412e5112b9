// Conditions on the pages in headless Chromium: a replay names its
// conditions and draws the wind as an arrow pointing with it (nothing of
// the kind without wind); the index of a sweep charts the landing rate
// against each swept condition, a point per value at the rate of the
// flights flown at it, lists the levels' rows, and its table names each
// flight's conditions.
// Usage: node conditions.test.mjs LANDER_SIM OUTPUT_DIR
import fs from "node:fs";
import path from "node:path";
import { check, finish, launch, near, pixel, readPng, run, watchedPage } from "./harness.mjs";

const [sim, outDir] = process.argv.slice(2);
fs.rmSync(outDir, { recursive: true, force: true });
fs.mkdirSync(outDir, { recursive: true });
const WIND = "#7ee0d0";

const { context, close } = await launch();
const { page, problems } = await watchedPage(context);

// Westward and upward wind: the arrow's head, its heaviest part, lies left
// of and above the arrow's centre (the view's top right, 70 and 60 px in).
const replays = [
  { name: "windy", flags: ["--wind", "-0.3,0.2"], text: "conditions: wind (-0.3, 0.2)", wind: true },
  { name: "calm", flags: ["--turbulence", "1"], text: "conditions: turbulence 1", wind: false },
];
for (const r of replays) {
  const html = path.join(outDir, `${r.name}.html`);
  run(sim, ["--seed", "4", "--time-limit", "20", ...r.flags, "--html", html]);
  await page.goto(`file://${path.resolve(html)}`);
  await page.waitForFunction(() => window.lander !== undefined);
  check(problems.length === 0, `${r.name}: loads with no console error or request (${problems.join("; ")})`);
  const line = page.locator("#conditions");
  check(await line.isVisible() && (await line.textContent()) === r.text, `${r.name}: the header reads "${r.text}"`);
  const shot = path.join(outDir, `${r.name}.png`);
  await page.locator("#canvas").screenshot({ path: shot });
  const img = readPng(shot);
  const cx = img.width - 70, cy = 60;
  let left = 0, right = 0, up = 0, down = 0;
  for (let y = cy - 32; y <= cy + 30; y++) {
    for (let x = cx - 40; x <= cx + 40; x++) {
      if (!near(pixel(img, x, y), WIND, 40)) continue;
      if (x < cx) left++; else if (x > cx) right++;
      if (y < cy) up++; else if (y > cy) down++;
    }
  }
  if (r.wind) {
    check(left + right > 60, `${r.name}: a wind arrow is drawn (${left + right} px)`);
    check(left > right && up > down, `${r.name}: it points with the wind (left ${left} right ${right}, up ${up} down ${down})`);
  } else {
    check(left + right + up + down === 0, `${r.name}: no arrow without wind (${left + right} px)`);
  }
}

const dir = path.join(outDir, "sweep");
const summaryPath = path.join(outDir, "sweep.json");
// Two flights a level at a time limit of 60, quick under the sanitizers too.
run(sim, ["batch", "--scenarios", "flat,default", "--time-limit", "60", "-j", "4",
  "--sweep", "wind=0,0.3", "--sweep", "latency=0,2", "--html", dir, "--json", summaryPath]);
const sweep = JSON.parse(fs.readFileSync(summaryPath, "utf8")).summary.sweep;
await page.goto(`file://${path.resolve(dir, "index.html")}`);
await page.locator("#flights tbody tr").first().waitFor();
check(problems.length === 0, `the sweep's index loads with no console error or request (${problems.join("; ")})`);
const charts = page.locator("svg.sweep-chart");
check(await charts.count() === 2, "a chart for each swept condition");
for (const [i, name] of sweep.swept.entries()) {
  const chart = charts.nth(i);
  check(await chart.getAttribute("data-condition") === name, `chart ${i + 1} is of ${name}`);
  const values = [...new Set(sweep.levels.map((l) => JSON.stringify(l.conditions[name])))];
  const points = chart.locator(".sweep-point");
  check(await points.count() === values.length, `${name}: a point per value (${values.length})`);
  for (const [j, v] of values.entries()) {
    const at = sweep.levels.filter((l) => JSON.stringify(l.conditions[name]) === v);
    const rate = at.reduce((s, l) => s + l.landed, 0) / at.reduce((s, l) => s + l.flights, 0);
    const shown = Number(await points.nth(j).getAttribute("data-rate"));
    check(Math.abs(shown - rate) < 1e-9, `${name} ${v}: the point is at the rate of its flights (${rate})`);
  }
}
const levelRows = page.locator("#levels tbody tr");
check(await levelRows.count() === sweep.levels.length, "the table of levels has a row per level");
for (const [i, level] of sweep.levels.entries()) {
  const row = await levelRows.nth(i).locator("td").allTextContents();
  check(row[0] === level.label && Number(row[2]) === level.landed, `level ${level.label}: ${level.landed} landed`);
}
const cells = await page.locator("#flights tbody td").allTextContents();
const named = cells.filter((t) => t === "wind 0.3, latency 2").length;
check(named === 2, `the table names the conditions of each flight (${named} of 2 at wind 0.3, latency 2; ${[...new Set(cells.filter((t) => /wind|latency/.test(t)))].join(" / ")})`);
await page.screenshot({ path: path.join(outDir, "sweep-index.png"), fullPage: true });

await close();
finish();
