// Records a replay page's flight into a video, headless: opens the page in
// the system's Chromium (driven by the browser tests' playwright-core) and
// saves what its Record does. See record-video.sh for the usage.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";

const me = "record-video.sh";
function fail(message) {
  console.error(`${me}: ${message}`);
  process.exit(2);
}

const args = process.argv.slice(2);
const positional = [], options = { from: 0, to: Infinity, speed: 1 };
for (let i = 0; i < args.length; i++) {
  const a = args[i];
  if (a === "--from" || a === "--to" || a === "--speed") {
    const v = Number(args[++i]);
    if (args[i] === undefined || !Number.isFinite(v) || v < 0 || (a === "--speed" && !(v > 0 && v <= 64)))
      fail(`${a} needs a number${a === "--speed" ? " above 0, at most 64" : " of at least 0"}, got '${args[i] ?? ""}'`);
    options[a.slice(2)] = v;
  } else if (a.startsWith("-")) {
    fail(`unknown option '${a}' (expected --from S, --to T, --speed X)`);
  } else positional.push(a);
}
if (positional.length !== 2) fail("usage: record-video.sh FLIGHT.html OUT.webm|OUT.mp4|OUT.gif [--from S] [--to T] [--speed X]");
const [page, out] = positional.map((p) => path.resolve(p));
const kind = path.extname(out).toLowerCase();
if (![".webm", ".mp4", ".gif"].includes(kind)) fail(`${out}: expected a .webm, .mp4 or .gif name`);
if (!fs.existsSync(page)) fail(`${page}: no such replay page`);
if (options.to <= options.from) fail(`--to ${options.to} is not after --from ${options.from}`);
if (kind !== ".webm") {
  try { execFileSync("ffmpeg", ["-version"], { stdio: "ignore" }); } catch {
    fail(`${kind} needs ffmpeg: bash scripts/install-deps.sh --video (or ask for a .webm)`);
  }
}
const outDir = path.dirname(out);
if (!fs.existsSync(outDir) || !fs.statSync(outDir).isDirectory()) fail(`${out}: the folder ${outDir} does not exist`);

const require = createRequire(new URL("../tests/sim/browser/package.json", import.meta.url));
let chromium;
try {
  ({ chromium } = require("playwright-core"));
} catch {
  fail("the browser driver is not installed: bash scripts/install-deps.sh --browser");
}
function findOnPath(names) {
  for (const dir of (process.env.PATH || "").split(path.delimiter))
    for (const name of names) {
      const full = path.join(dir, name);
      try { fs.accessSync(full, fs.constants.X_OK); return full; } catch { /* not here */ }
    }
  return null;
}
const executablePath = process.env.CHROMIUM || findOnPath(["chromium", "chromium-browser"]);
if (!executablePath) fail("no chromium on PATH (set CHROMIUM, or: bash scripts/install-deps.sh --browser)");

const profile = fs.mkdtempSync(path.join(os.tmpdir(), "lander-record-"));
const isRoot = typeof process.getuid === "function" && process.getuid() === 0;
let context;
try {
  context = await chromium.launchPersistentContext(profile, {
    executablePath, headless: true, chromiumSandbox: !isRoot,
    args: ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    viewport: { width: 1280, height: 760 }, deviceScaleFactor: 1,
  });
  const tab = await context.newPage();
  // The page stands alone; nothing else is let through.
  await tab.route((url) => url.protocol !== "file:", (route) => route.abort());
  await tab.goto(`file://${page}`);
  await tab.waitForFunction(() => window.lander !== undefined && typeof window.lander.record === "function",
    null, { timeout: 30000 }).catch(() => { throw new Error(`${page}: not a lander-sim replay page that can record`); });
  const seconds = await tab.evaluate(({ from, to, speed }) =>
    (Math.min(to, window.lander.steps * window.lander.dt) - from) / speed, options);
  console.error(`${me}: recording ${seconds.toFixed(1)} s of video`);
  const base64 = await tab.evaluate((o) => window.lander.record({ ...o, to: Number.isFinite(o.to) ? o.to : undefined }), options);
  const video = Buffer.from(base64, "base64");
  const webm = kind === ".webm" ? out : path.join(profile, "video.webm");
  fs.writeFileSync(webm + ".part", video);
  fs.renameSync(webm + ".part", webm);
  if (kind !== ".webm") {
    // H.264 wants even sizes; a GIF is kept small.
    const filter = kind === ".gif" ? ["-vf", "fps=15,scale=960:-2:flags=lanczos"]
      : ["-vf", "scale=trunc(iw/2)*2:trunc(ih/2)*2", "-c:v", "libx264", "-pix_fmt", "yuv420p"];
    const part = out + ".part" + kind;
    try {
      execFileSync("ffmpeg", ["-loglevel", "error", "-y", "-i", webm, ...filter, part], { stdio: ["ignore", "ignore", "inherit"] });
    } catch {
      fs.rmSync(part, { force: true });
      throw new Error(`ffmpeg could not make ${out} from the recording`);
    }
    fs.renameSync(part, out);
  }
  console.error(`${me}: ${out} (${fs.statSync(out).size} bytes)`);
} catch (e) {
  // Said in one line; the browser and its profile are still cleaned up.
  console.error(`${me}: ${String((e && e.message) || e).split("\n")[0]}`);
  process.exitCode = 1;
} finally {
  if (context) await context.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
