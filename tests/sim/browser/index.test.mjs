// The index page of a small batch in headless Chromium: it loads with no
// error and no request, draws its four charts from the flights, lists every
// flight, and links the replays of exactly the flights that did not land;
// each link opens its flight's replay.
// Usage: node index.test.mjs LANDER_SIM OUTPUT_DIR
import fs from "node:fs";
import path from "node:path";
import { check, finish, launch, run, watchedPage } from "./harness.mjs";

const [sim, outDir] = process.argv.slice(2);
fs.rmSync(outDir, { recursive: true, force: true });
fs.mkdirSync(outDir, { recursive: true });
const dir = path.join(outDir, "batch");
run(sim, ["batch", "--scenarios", "default,hills,cave", "-j", "3", "--html", dir, "--json", path.join(outDir, "batch.json"),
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
  await page.goBack();
  await page.locator("#flights tbody tr").first().waitFor();
}
check(problems.length === 0, `no error on any page (${problems.join("; ")})`);

await close();
finish();
