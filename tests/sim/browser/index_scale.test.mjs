// The index page of a very large batch in headless Chromium: a small
// batch's page with its flights multiplied to 150,000 loads with no error,
// holds only the rows in view, sorts by a column, and follows the scroll.
// Usage: node index_scale.test.mjs LANDER_SIM OUTPUT_DIR
import fs from "node:fs";
import path from "node:path";
import { check, finish, launch, run, watchedPage } from "./harness.mjs";

const FLIGHTS = 150000;
const [sim, outDir] = process.argv.slice(2);
fs.rmSync(outDir, { recursive: true, force: true });
fs.mkdirSync(outDir, { recursive: true });
const dir = path.join(outDir, "batch");
run(sim, ["batch", "--scenarios", "default,cave", "-j", "2", "--html", dir]);

// The page's data, the flights copied round with their times spread, so
// that a sort has work to do; the page's own script stays as written.
const page0 = fs.readFileSync(path.join(dir, "index.html"), "utf8");
const open = '<script type="application/json" id="index-data">';
const at = page0.indexOf(open) + open.length, end = page0.indexOf("</script>", at);
const data = JSON.parse(page0.slice(at, end));
const seeds = data.flights;
data.flights = Array.from({ length: FLIGHTS }, (_, i) => {
  const f = structuredClone(seeds[i % seeds.length]);
  f.job = `seed ${i}`;
  f.time = ((i * 7919) % FLIGHTS) / 100;
  delete f.replay;
  return f;
});
const big = path.join(dir, "big.html");
const json = JSON.stringify(data).replace(/</g, "\\u003c");
fs.writeFileSync(big, page0.slice(0, at) + json + page0.slice(end));

const { context, close } = await launch();
const { page, problems } = await watchedPage(context);
await page.goto(`file://${path.resolve(big)}`);
await page.locator("#flights tbody tr:not(.spacer)").first().waitFor({ timeout: 120000 });
check(problems.length === 0, `a page of ${FLIGHTS} flights loads with no console error (${problems.join("; ")})`);
const rows = await page.locator("#flights tbody tr:not(.spacer)").count();
check(rows > 10 && rows < 1000, `only the rows in view are in the page (${rows})`);
check(Number(await page.locator('#chart-outcomes rect[data-outcome="landed"]').getAttribute("data-count")) > 0,
  "the charts are drawn");

await page.locator('#flights th[data-key="time"]').click();
const firstTime = await page.locator("#flights tbody tr:not(.spacer)").first().locator("td").nth(5).textContent();
check(firstTime === "0.000", `sorted by time, the first row is the shortest flight (${firstTime})`);

await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight / 2));
await page.waitForTimeout(300);
const middle = await page.locator("#flights tbody tr:not(.spacer)").evaluateAll((trs) => {
  const view = trs.filter((tr) => { const r = tr.getBoundingClientRect(); return r.bottom > 0 && r.top < window.innerHeight; });
  return view.length ? Number(view[0].children[5].textContent) : -1;
});
check(middle > 100 && middle < 1400, `half-way down, the rows in view are those half-way through the order (${middle})`);
check(problems.length === 0, `no error while sorting and scrolling (${problems.join("; ")})`);
await close();
finish();
