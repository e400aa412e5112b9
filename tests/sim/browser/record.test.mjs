// Video of a flight, in headless Chromium: scripts/record-video.sh records a
// chosen span into a WebM file as long as the span at its speed, and the
// replay page's Record button saves a WebM of the flight from the step shown
// to the end, under the page's content-security policy, with no error.
// Usage: node record.test.mjs LANDER_SIM OUTPUT_DIR
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { check, finish, launch, readWebm, run, watchedPage } from "./harness.mjs";

const [sim, outDir] = process.argv.slice(2);
fs.rmSync(outDir, { recursive: true, force: true });
fs.mkdirSync(outDir, { recursive: true });
const html = path.join(outDir, "flight.html");
run(sim, ["--scenario", "flat", "--html", html]);

// The length of a video is its last frame's time; a recording runs in real
// time, so it is checked within a quarter of the span (plus one frame).
function checkVideo(file, seconds, what) {
  const bytes = fs.readFileSync(file);
  const webm = readWebm(bytes);
  check(bytes.readUInt32BE(0) === 0x1a45dfa3 && webm.docType === "webm", `${what}: a WebM file (${bytes.length} bytes)`);
  const ms = webm.lastMs, want = 1000 * seconds;
  check(webm.frames >= 5 && Math.abs(ms - want) <= 0.25 * want + 100,
    `${what}: ${webm.frames} frames over ${(ms / 1000).toFixed(2)} s, for a span of ${seconds.toFixed(2)} s`);
}

// Started first: without Chromium or the driver the test skips here.
const { context, close } = await launch();

// The script, headless: 3 flight time units at 2x are 1.5 s of video.
const script = new URL("../../../scripts/record-video.sh", import.meta.url).pathname;
const video = path.join(outDir, "span.webm");
execFileSync("bash", [script, html, video, "--from", "10", "--to", "13", "--speed", "2"],
  { stdio: ["ignore", "inherit", "inherit"] });
checkVideo(video, 1.5, "record-video.sh --from 10 --to 13 --speed 2");
let refused = "";
try {
  execFileSync("bash", [script, html, path.join(outDir, "x.webm"), "--speed", "0"], { stdio: ["ignore", "pipe", "pipe"] });
} catch (e) { refused = String(e.stderr); }
check(refused.includes("--speed needs a number above 0") && !fs.existsSync(path.join(outDir, "x.webm")),
  `a bad option is refused, nothing written (${refused.trim()})`);

// The button: from 1 s before the end at 1x, saved as a download.
const { page, problems } = await watchedPage(context);
await page.goto(`file://${path.resolve(html)}`);
await page.waitForFunction(() => window.lander !== undefined);
const { steps, dt } = await page.evaluate(() => ({ steps: window.lander.steps, dt: window.lander.dt }));
const from = steps - Math.round(1 / dt);
await page.evaluate((k) => window.lander.setStep(k), from);
const download = page.waitForEvent("download", { timeout: 30000 });
await page.locator("#record").click();
check(await page.locator("#record").getAttribute("aria-pressed") === "true", "Record plays and records (its button is pressed)");
const saved = await download;
const file = path.join(outDir, "button.webm");
await saved.saveAs(file);
check(saved.suggestedFilename() === "flat.webm", `the video is offered as ${saved.suggestedFilename()}`);
checkVideo(file, (steps - from) * dt, "the Record button from 1 s before the end");
check(await page.locator("#record").getAttribute("aria-pressed") === "false" && await page.locator("#outcome").isVisible(),
  "the recording ends with the flight");
check(problems.length === 0, `no console error or request while recording (${problems.join("; ")})`);

await close();
finish();
