// The index page of a small batch (a landing, two crashes of different
// causes, a timeout at a time limit of 60) in headless Chromium: it loads
// with no error and no request, draws its four charts from the flights (the
// timeout apart from the touchdowns, the crashes by cause), names the build
// and the host, lists every flight, and links the replays of exactly the
// flights that did not land; each link opens its flight's replay, which
// links back.
// Usage: node index.test.mjs LANDER_SIM OUTPUT_DIR
import fs from "node:fs";
import path from "node:path";
import { check, finish, launch, run, watchedPage } from "./harness.mjs";

const [sim, outDir] = process.argv.slice(2);
fs.rmSync(outDir, { recursive: true, force: true });
fs.mkdirSync(outDir, { recursive: true });
const dir = path.join(outDir, "batch");
run(sim, ["batch", "--scenarios", "default,hills,cave,overhang", "-j", "4", "--time-limit", "60", "--html", dir, "--json", path.join(outDir, "batch.json"),
  "--jsonl", path.join(outDir, "batch.jsonl")]);
const batch = {
  summary: JSON.parse(fs.readFileSync(path.join(outDir, "batch.json"), "utf8")).summary,
  flights: fs.readFileSync(path.join(outDir, "batch.jsonl"), "utf8").split("\n").filter((l) => l).map((l) => JSON.parse(l)),
};
const failed = batch.flights.filter((f) => f.outcome !== "landed");
check(failed.length >= 1 && failed.length < batch.flights.length, `the batch has flights that landed and that did not (${failed.length} did not)`);

const { context, close } = await launch();
const { page, problems } = await watchedPage(context);
await page.goto(`file://${path.resolve(dir, "index.html")}`);
await page.locator("#flights tbody tr").first().waitFor();
check(problems.length === 0, `the index loads with no console error or request (${problems.join("; ")})`);

for (const o of ["landed", "crashed", "timeout", "out_of_bounds"]) {
  const count = await page.locator(`#chart-outcomes rect[data-outcome="${o}"]`).getAttribute("data-count");
  check(Number(count) === batch.summary[o], `the outcome chart's ${o} bar counts ${batch.summary[o]}`);
}
const touched = batch.flights.filter((f) => f.touchdown).length;
check(await page.locator("#chart-speed rect.bar").count() >= 1, "the touchdown speed histogram has bars");
check(await page.locator("#chart-time rect.bar").count() >= 1, "the flight time histogram has bars");
check(await page.locator("#chart-landings circle.dot").count() === batch.flights.length && touched > 0,
  "every flight's end is plotted against its pad");
check(await page.locator("#flights tbody tr").count() === batch.flights.length, "the table lists every flight");

// Flights that never touched down (timeouts, out of bounds) are plotted in
// their own band, apart from the touchdowns.
const aloft = batch.flights.filter((f) => !f.touchdown).length;
check(await page.locator('#chart-landings circle.dot[data-lane="aloft"]').count() === aloft &&
  await page.locator('#chart-landings circle.dot[data-lane="touchdown"]').count() === touched,
  `flights without a touchdown apart from the touchdowns (${aloft} and ${touched})`);
const laneBottom = await page.locator("#chart-landings rect.lane").evaluate((r) => r.getBBox().y + r.getBBox().height);
const padTop = await page.locator("#chart-landings rect.pad").evaluate((r) => r.getBBox().y);
const aloftY = await page.locator('#chart-landings circle.dot[data-lane="aloft"]').evaluateAll((cs) => cs.map((c) => Number(c.getAttribute("cy"))));
check(aloftY.every((y) => y < laneBottom && y < padTop), "and the band lies above the pad");

// Crashes by cause: the parts of the crashed bar add up to it, one per
// cause of the batch's crashes.
const crashes = batch.flights.filter((f) => f.outcome === "crashed");
const causes = new Map();
for (const f of crashes) {
  const cause = f.reason.replace(/\s*\([^()]*\)\s*$/, "");  // without its figures
  causes.set(cause, (causes.get(cause) || 0) + 1);
}
const parts = await page.locator("#chart-outcomes rect.cause").evaluateAll((rs) => rs.map((r) => [r.dataset.cause, Number(r.dataset.count)]));
check(parts.length === causes.size && parts.every(([c, n]) => causes.get(c) === n),
  `the crashed bar is split by cause (${parts.map(([c, n]) => `${n} ${c}`).join(", ")})`);
check(crashes.length === 0 || (await page.locator("#summary").textContent()).includes(`${crashes.length} crashed (`),
  "the summary names the crashes' causes");

// Which build flew the batch, and on which host.
const plugin = batch.flights[0].plugin;
const build = await page.locator("#build").textContent();
check(build.includes(plugin.path) && build.includes(plugin.sha256.slice(0, 12)) && build.includes(batch.flights[0].ai_name),
  `the plug-in is named with its path and SHA-256 prefix (${build.split("host:")[0].trim()})`);
const version = run(sim, ["--version"]).split("\n")[0];
check(build.includes(`host: ${version}`), `and the host's version (${version})`);

const links = page.locator("#flights a.replay");
check(await links.count() === failed.length, "a replay link for each flight that did not land, and only those");
const written = fs.readdirSync(path.join(dir, "replays"));
check(written.length === failed.length, `replays written for those flights only (${written.join(", ")})`);
await page.screenshot({ path: path.join(outDir, "index.png"), fullPage: true });

for (let i = 0; i < failed.length; i++) {
  const row = page.locator("#flights tbody tr", { has: page.locator("a.replay") }).nth(i);
  const name = await row.locator("td").nth(1).textContent();
  await row.locator("a.replay").click();
  await page.waitForFunction(() => window.lander !== undefined);
  check((await page.locator("#title").textContent()).startsWith(name), `the link of ${name} opens its replay`);
  await page.keyboard.press("End");
  check(await page.locator("#outcome").isVisible(), `and its replay ends with the outcome`);
  // Back to the index by the replay's own link.
  await page.locator("#back").click();
  await page.locator("#flights tbody tr").first().waitFor();
  check(page.url() === `file://${path.resolve(dir, "index.html")}`, `whose link leads back to the index`);
}
check(problems.length === 0, `no error on any page (${problems.join("; ")})`);

await close();
finish();
