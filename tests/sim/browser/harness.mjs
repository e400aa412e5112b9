// What the browser tests share: the system's Chromium started headless with
// a fresh profile and no network, a page that records every console error,
// failed request and request that would leave the machine, a PNG reader for
// screenshots, and the rule for when a test may skip.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import zlib from "node:zlib";

export const SKIP = 77;  // CTest's SKIP_RETURN_CODE for these tests

// Only outside CI may a missing browser or driver skip a test; in CI it fails.
function unavailable(why) {
  if (process.env.CI === "true") {
    console.error(`browser test: ${why} (CI=true, so this fails)`);
    process.exit(1);
  }
  console.log(`browser test skipped: ${why}`);
  process.exit(SKIP);
}

function findOnPath(names) {
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    for (const name of names) {
      const full = path.join(dir, name);
      try {
        fs.accessSync(full, fs.constants.X_OK);
        return full;
      } catch { /* not here */ }
    }
  }
  return null;
}

// The oldest Node.js the locked driver declares ("engines": ">=X.Y.Z" in
// package-lock.json); an older one skips with both versions named instead
// of failing inside the driver.
function checkNodeVersion() {
  const lockFile = new URL("./package-lock.json", import.meta.url);
  let range = "";
  try {
    const lock = JSON.parse(fs.readFileSync(lockFile, "utf8"));
    range = lock.packages?.["node_modules/playwright-core"]?.engines?.node ?? "";
  } catch { return; /* no lock to read: the import below tells */ }
  const floor = /^>=\s*(\d+)(?:\.(\d+))?(?:\.(\d+))?$/.exec(range.trim());
  if (!floor) return;
  const want = floor.slice(1).map((p) => Number(p ?? 0));
  const have = process.versions.node.split(".").map(Number);
  for (let i = 0; i < 3; i++) {
    if (have[i] > want[i]) return;
    if (have[i] < want[i]) {
      unavailable(`node ${process.version} is too old: the locked playwright-core needs Node.js ${range} ` +
        "(put a newer node first on PATH, then run bash scripts/install-deps.sh --browser)");
    }
  }
}

export async function launch() {
  const executablePath = findOnPath(["chromium", "chromium-browser"]);
  if (!executablePath) unavailable("no chromium on PATH (scripts/install-deps.sh --browser installs it)");
  checkNodeVersion();
  let chromium;
  try {
    ({ chromium } = await import("playwright-core"));
  } catch (e) {
    if (e && e.code === "ERR_MODULE_NOT_FOUND")
      unavailable("playwright-core is not installed (bash scripts/install-deps.sh --browser installs it)");
    const reason = String((e && e.message) || e).split("\n")[0];
    unavailable(`playwright-core does not load under Node.js ${process.versions.node}: ${reason}`);
  }
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "lander-browser-"));
  const isRoot = typeof process.getuid === "function" && process.getuid() === 0;
  const context = await chromium.launchPersistentContext(profile, {
    executablePath,
    headless: true,
    chromiumSandbox: !isRoot,  // --no-sandbox only where the sandbox cannot run: as root
    args: ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    viewport: { width: 1280, height: 760 },
    deviceScaleFactor: 1,
  });
  const close = async () => {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { context, close };
}

// A page whose problems are collected: console errors, uncaught exceptions,
// failed loads, and any request for something other than a local file
// (refused, and counted as a problem: the pages must stand alone).
export async function watchedPage(context) {
  const page = await context.newPage();
  const problems = [];
  page.on("console", (m) => { if (m.type() === "error") problems.push(`console error: ${m.text()}`); });
  page.on("pageerror", (e) => problems.push(`uncaught: ${e.message}`));
  page.on("requestfailed", (r) => { if (r.url().startsWith("file:")) problems.push(`failed to load ${r.url()}`); });
  await page.route((url) => url.protocol !== "file:", (route) => {
    problems.push(`network request: ${route.request().url()}`);
    return route.abort();
  });
  return { page, problems };
}

export function run(cmd, args) {
  return execFileSync(cmd, args, { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
}

// Reads an 8-bit RGB or RGBA, non-interlaced PNG (what Chromium's
// screenshots are) into {width, height, rgba}.
export function readPng(file) {
  const buf = fs.readFileSync(file);
  let pos = 8, width = 0, height = 0, channels = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos), type = buf.toString("ascii", pos + 4, pos + 8);
    const body = buf.subarray(pos + 8, pos + 8 + len);
    if (type === "IHDR") {
      width = body.readUInt32BE(0); height = body.readUInt32BE(4);
      const depth = body[8], colorType = body[9], interlace = body[12];
      if (depth !== 8 || interlace !== 0 || (colorType !== 2 && colorType !== 6)) throw new Error(`unsupported PNG ${file}`);
      channels = colorType === 6 ? 4 : 3;
    } else if (type === "IDAT") idat.push(body);
    pos += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels, rgba = new Uint8Array(width * height * 4);
  let prev = new Uint8Array(stride), cur = new Uint8Array(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? cur[i - channels] : 0, b = prev[i], c = i >= channels ? prev[i - channels] : 0;
      let p;
      switch (filter) {
        case 0: p = 0; break;
        case 1: p = a; break;
        case 2: p = b; break;
        case 3: p = (a + b) >> 1; break;
        case 4: { const q = a + b - c, qa = Math.abs(q - a), qb = Math.abs(q - b), qc = Math.abs(q - c); p = qa <= qb && qa <= qc ? a : qb <= qc ? b : c; break; }
        default: throw new Error(`bad PNG filter in ${file}`);
      }
      cur[i] = (line[i] + p) & 255;
    }
    for (let x = 0; x < width; x++) {
      for (let k = 0; k < 3; k++) rgba[4 * (y * width + x) + k] = cur[x * channels + k];
      rgba[4 * (y * width + x) + 3] = channels === 4 ? cur[x * channels + 3] : 255;
    }
    [prev, cur] = [cur, prev];
  }
  return { width, height, rgba };
}

export function pixel(img, x, y) {
  const i = 4 * (Math.round(y) * img.width + Math.round(x));
  return [img.rgba[i], img.rgba[i + 1], img.rgba[i + 2]];
}

export function near(rgb, hex, tolerance = 12) {
  const want = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  return rgb.every((v, i) => Math.abs(v - want[i]) <= tolerance);
}

// What a WebM file holds, read from its EBML elements: the document type,
// how many video frames (blocks) and the last frame's time in ms. A
// recording's clusters may have no stated size, so the masters are entered
// rather than skipped, and every other element is skipped by its size.
export function readWebm(buf) {
  // The EBML header, Segment, Cluster, BlockGroup.
  const MASTERS = new Set([0x1a45dfa3, 0x18538067, 0x1f43b675, 0xa0]);
  let pos = 0, docType = "", clusterTime = 0, frames = 0, lastMs = 0, scale = 1000000;
  const vint = (keepMarker) => {
    const first = buf[pos];
    let len = 1;
    while (len <= 8 && !(first & (0x80 >> (len - 1)))) len++;
    if (len > 8) throw new Error(`bad EBML number at byte ${pos}`);
    let value = keepMarker ? first : first & (0xff >> len), allOnes = (first & (0xff >> len)) === (0xff >> len);
    for (let i = 1; i < len; i++) { value = value * 256 + buf[pos + i]; allOnes = allOnes && buf[pos + i] === 0xff; }
    pos += len;
    return { value, unknown: !keepMarker && allOnes };
  };
  const uint = (at, n) => { let v = 0; for (let i = 0; i < n; i++) v = v * 256 + buf[at + i]; return v; };
  while (pos < buf.length) {
    const id = vint(true).value, size = vint(false);
    if (MASTERS.has(id)) continue;
    if (size.unknown) throw new Error(`element ${id.toString(16)} of unknown size`);
    const body = pos;
    pos += size.value;
    if (id === 0x4282) docType = buf.toString("ascii", body, body + size.value);
    else if (id === 0x2ad7b1) scale = uint(body, size.value);  // TimecodeScale, ns
    else if (id === 0xe7) clusterTime = uint(body, size.value);
    else if (id === 0xa3 || id === 0xa1) {  // SimpleBlock, Block: track, int16 time, ...
      let trackBytes = 1;
      while (trackBytes < 8 && !(buf[body] & (0x80 >> (trackBytes - 1)))) trackBytes++;
      const rel = buf.readInt16BE(body + trackBytes);
      frames++;
      lastMs = Math.max(lastMs, ((clusterTime + rel) * scale) / 1e6);
    }
  }
  return { docType, frames, lastMs };
}

// Check helpers that name what failed; the test ends with its own summary.
const failures = [];
export function check(ok, what) {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
  if (!ok) failures.push(what);
}
export function finish() {
  if (failures.length) {
    console.error(`${failures.length} check(s) failed`);
    process.exit(1);
  }
}
