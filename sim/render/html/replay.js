// The replay page's script: draws the flight held in #flight-data on a
// canvas and plays it back. Everything it shows comes from that data; it
// loads nothing.
"use strict";
(function () {
  const data = JSON.parse(document.getElementById("flight-data").textContent);
  const N = data.steps;  // steps flown; index N is the state the flight ended in
  // A long flight's track may come compact (EncodeColumn in
  // sim/overlay_chains.cpp): read back into the arrays it stands for.
  function decodeColumn(code, quantum) {
    const out = [];
    let i = 0, previous = 0;
    while (i < code.length) {
      let v = 0, scale = 1, d;
      do {
        const c = code.charCodeAt(i++);
        d = c >= 65 && c <= 90 ? c - 65 : c >= 97 && c <= 122 ? c - 71 : c >= 48 && c <= 57 ? c + 4 : c === 45 ? 62 : c === 95 ? 63 : -1;
        if (d < 0) throw new Error("bad track data");
        v += (d & 31) * scale;
        scale *= 32;
      } while (d & 32);
      if (v === 0) { out.push(null); continue; }
      const u = v - 1;
      previous += u % 2 ? -(u + 1) / 2 : u / 2;
      out.push(previous * quantum);
    }
    return out;
  }
  if (data.track_code) {
    const c = data.track_code;
    data.track = {};
    for (const key of ["x", "y", "vx", "vy", "angle"]) data.track[key] = decodeColumn(c[key], c.quantum[key]);
    data.sensors = decodeColumn(c.sensors, c.quantum.sensors);
  }
  const track = data.track;
  const overlay = data.overlay;
  const WORLD = data.scenario.world;
  const COLORS = { sky: "#0d1117", ground: "#3a3f47", groundEdge: "#9aa3ad", rock: "#4a4038",
    rockEdge: "#b7a38f", pad: "#ffd84a", thrust: "#ff7a1a", coast: "#7fb2ff", lander: "#e8e8e8",
    flame: "#ff9a1a", turn: "#d2a8ff", wind: "#7ee0d0", axis: "#8b949e", grid: "rgba(139,148,158,0.13)" };

  // ---- the kept overlay, as sim/overlay_chains.cpp wrote it ----
  const DIGIT = new Int8Array(128).fill(-1);
  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_".split("")
    .forEach((c, i) => { DIGIT[c.charCodeAt(0)] = i; });

  // Chains of points in world units: [{color, xy: Float64Array}].
  function decodeChains(code) {
    let i = 0;
    function unsigned() {
      let v = 0, scale = 1, d;
      do {
        d = DIGIT[code.charCodeAt(i++)];
        if (d === undefined || d < 0) throw new Error("bad overlay data");
        v += (d & 31) * scale;
        scale *= 32;
      } while (d & 32);
      return v;
    }
    function signed() {
      const u = unsigned();
      return u % 2 ? -(u + 1) / 2 : u / 2;
    }
    const q = overlay.quantum, chains = [];
    let sx = 0, sy = 0;
    while (i < code.length) {
      const color = overlay.colors[unsigned()];
      const n = unsigned();
      const xy = new Float64Array(2 * n);
      let x = sx + signed(), y = sy + signed();
      sx = x; sy = y;
      xy[0] = x * q; xy[1] = y * q;
      for (let k = 1; k < n; k++) {
        x += signed(); y += signed();
        xy[2 * k] = x * q; xy[2 * k + 1] = y * q;
      }
      chains.push({ color, xy });
    }
    return chains;
  }

  const wholeSteps = new Map(overlay.whole.map(([step, code]) => [step, code]));
  const wholeList = overlay.whole.map(([step]) => step);
  let overlayCache = { step: -1, chains: [], whole: false };
  function overlayOf(step) {
    if (overlayCache.step === step) return overlayCache;
    let chains = [], whole = false;
    if (step < N) {
      if (wholeSteps.has(step)) {
        chains = decodeChains(wholeSteps.get(step));
        whole = true;
      } else {
        chains = decodeChains(overlay.base[step]).concat(decodeChains(overlay.highlight[step]));
        whole = overlay.lines[step] <= overlay.base_lines;
      }
    }
    overlayCache = { step, chains, whole };
    return overlayCache;
  }

  function cssColor(argb) {
    const a = ((argb >>> 24) & 255) / 255, r = (argb >>> 16) & 255, g = (argb >>> 8) & 255, b = argb & 255;
    return `rgba(${r},${g},${b},${a.toFixed(3)})`;
  }

  // ---- view: world units to CSS pixels, y up ----
  const canvas = document.getElementById("canvas");
  const ctx = canvas.getContext("2d");
  const view = { cx: 0, cy: 0, scale: 1, w: 1, h: 1 };
  let follow = false, showOverlay = true;
  function toScreen(x, y) { return [view.w / 2 + (x - view.cx) * view.scale, view.h / 2 - (y - view.cy) * view.scale]; }
  function toWorld(px, py) { return [view.cx + (px - view.w / 2) / view.scale, view.cy - (py - view.h / 2) / view.scale]; }

  function fit() {
    let x0 = Infinity, x1 = -Infinity, y0 = Infinity, y1 = -Infinity;
    const add = (x, y) => {
      if (!Number.isFinite(x) || !Number.isFinite(y)) return;
      x0 = Math.min(x0, x); x1 = Math.max(x1, x); y0 = Math.min(y0, y); y1 = Math.max(y1, y);
    };
    for (let k = 0; k <= N; k++) add(track.x[k], track.y[k]);
    const pad = data.scenario.pad;
    add(pad.x0, pad.y); add(pad.x1, pad.y);
    for (const [gx, gy] of data.scenario.ground) if (gx >= x0 - 40 && gx <= x1 + 40) add(gx, gy);
    const m = 25;
    x0 -= m; x1 += m; y0 -= m; y1 += m;
    view.cx = (x0 + x1) / 2; view.cy = (y0 + y1) / 2;
    view.scale = Math.min(view.w / Math.max(x1 - x0, 50), view.h / Math.max(y1 - y0, 50));
  }

  function resize() {
    const r = canvas.getBoundingClientRect(), dpr = window.devicePixelRatio || 1;
    view.w = Math.max(1, r.width); view.h = Math.max(1, r.height);
    canvas.width = Math.round(view.w * dpr); canvas.height = Math.round(view.h * dpr);
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  }

  // ---- drawing ----
  function polygon(points, fill, stroke) {
    ctx.beginPath();
    points.forEach(([x, y], i) => { const [px, py] = toScreen(x, y); i ? ctx.lineTo(px, py) : ctx.moveTo(px, py); });
    ctx.closePath();
    ctx.fillStyle = fill; ctx.fill();
    ctx.strokeStyle = stroke; ctx.lineWidth = 1; ctx.stroke();
  }

  function drawTerrain() {
    const s = data.scenario;
    polygon(s.ground.concat([[WORLD[1], WORLD[0]], [WORLD[0], WORLD[0]]]), COLORS.ground, COLORS.groundEdge);
    for (const rock of s.rocks) polygon(rock, COLORS.rock, COLORS.rockEdge);
    const [a, ay] = toScreen(s.pad.x0, s.pad.y), [b] = toScreen(s.pad.x1, s.pad.y);
    ctx.strokeStyle = COLORS.pad; ctx.lineWidth = 4; ctx.lineCap = "butt";
    ctx.beginPath(); ctx.moveTo(a, ay); ctx.lineTo(b, ay); ctx.stroke();
    // The target: the pad's centre, marked by a small flag above it.
    const [tx, ty] = toScreen(s.target[0], s.target[1]);
    ctx.lineWidth = 1.5;
    ctx.beginPath(); ctx.moveTo(tx, ty - 2); ctx.lineTo(tx, ty - 16); ctx.stroke();
    ctx.fillStyle = COLORS.pad;
    ctx.beginPath(); ctx.moveTo(tx, ty - 16); ctx.lineTo(tx + 8, ty - 13); ctx.lineTo(tx, ty - 10); ctx.fill();
  }

  // A step of 1, 2 or 5 times a power of ten, at least `px` pixels apart.
  function niceStep(px) {
    const raw = px / view.scale, p = Math.pow(10, Math.floor(Math.log10(raw)));
    for (const m of [1, 2, 5, 10]) if (m * p >= raw) return m * p;
    return 10 * p;
  }
  function label(v, step) { return step >= 1 ? v.toFixed(0) : v.toFixed(Math.min(6, Math.ceil(-Math.log10(step)))); }

  function drawGrid() {
    const step = niceStep(70);
    const [wx0, wy1] = toWorld(0, 0), [wx1, wy0] = toWorld(view.w, view.h);
    ctx.lineWidth = 1; ctx.strokeStyle = COLORS.grid;
    ctx.beginPath();
    for (let x = Math.ceil(wx0 / step) * step; x <= wx1; x += step) { const [px] = toScreen(x, 0); ctx.moveTo(px, 0); ctx.lineTo(px, view.h); }
    for (let y = Math.ceil(wy0 / step) * step; y <= wy1; y += step) { const [, py] = toScreen(0, y); ctx.moveTo(0, py); ctx.lineTo(view.w, py); }
    ctx.stroke();
  }

  // World-unit labels along the bottom and right edges, and a scale bar.
  function drawAxes() {
    const step = niceStep(70);
    const [wx0, wy1] = toWorld(0, 0), [wx1, wy0] = toWorld(view.w, view.h);
    ctx.font = "11px sans-serif";
    // Each label on a dark backing of its own, readable over the terrain.
    const put = (text, px, py, align) => {
      const w = ctx.measureText(text).width, x0 = align === "center" ? px - w / 2 : px - w;
      ctx.fillStyle = "rgba(13,17,23,0.7)";
      ctx.fillRect(x0 - 2, py - 7, w + 4, 14);
      ctx.fillStyle = COLORS.axis;
      ctx.fillText(text, px, py);
    };
    ctx.textBaseline = "middle";
    ctx.textAlign = "center";
    for (let x = Math.ceil(wx0 / step) * step; x <= wx1; x += step) { const [px] = toScreen(x, 0); put(label(x, step), px, view.h - 8, "center"); }
    ctx.textAlign = "right";
    for (let y = Math.ceil(wy0 / step) * step; y <= wy1; y += step) { const [, py] = toScreen(0, y); if (py > 40 && py < view.h - 20) put(label(y, step), view.w - 5, py, "right"); }
    // Scale bar, bottom right.
    const len = step * view.scale, bx = view.w - 56 - len, by = view.h - 24;
    ctx.strokeStyle = COLORS.axis; ctx.lineWidth = 2;
    ctx.beginPath(); ctx.moveTo(bx, by - 4); ctx.lineTo(bx, by); ctx.lineTo(bx + len, by); ctx.lineTo(bx + len, by - 4); ctx.stroke();
    ctx.textAlign = "center"; ctx.textBaseline = "bottom";
    ctx.fillText(`${label(step, step)} unit${step === 1 ? "" : "s"}`, bx + len / 2, by - 3);
  }

  // The wind, top right: an arrow along it, in screen space as the wind is
  // the same everywhere, its length growing with the wind up to a cap.
  function drawWind() {
    if (!data.conditions) return;
    const [wx, wy] = data.conditions.wind;
    const speed = Math.hypot(wx, wy);
    if (!(speed > 0)) return;
    const len = 18 + 42 * Math.min(1, speed / 0.5), ux = wx / speed, uy = -wy / speed;
    const cx = view.w - 70, cy = 60, x0 = cx - (ux * len) / 2, y0 = cy - (uy * len) / 2;
    const x1 = x0 + ux * len, y1 = y0 + uy * len;
    ctx.strokeStyle = COLORS.wind; ctx.fillStyle = COLORS.wind; ctx.lineWidth = 2.5;
    ctx.beginPath(); ctx.moveTo(x0, y0); ctx.lineTo(x1, y1); ctx.stroke();
    ctx.beginPath();
    ctx.moveTo(x1, y1);
    ctx.lineTo(x1 - ux * 9 - uy * 5, y1 - uy * 9 + ux * 5);
    ctx.lineTo(x1 - ux * 9 + uy * 5, y1 - uy * 9 - ux * 5);
    ctx.closePath(); ctx.fill();
    ctx.font = "11px sans-serif"; ctx.textAlign = "center"; ctx.textBaseline = "top";
    ctx.fillText(`wind ${+speed.toFixed(3)}`, cx, cy + 34);
  }

  function drawPath(upto) {
    ctx.lineWidth = 2; ctx.lineJoin = "round"; ctx.lineCap = "round";
    let k = 0;
    while (k < upto) {
      const thrust = data.controls.charCodeAt(k) & 1;
      ctx.beginPath();
      let [px, py] = toScreen(track.x[k], track.y[k]);
      ctx.moveTo(px, py);
      while (k < upto && (data.controls.charCodeAt(k) & 1) === thrust) {
        k++;
        [px, py] = toScreen(track.x[k], track.y[k]);
        ctx.lineTo(px, py);
      }
      ctx.strokeStyle = thrust ? COLORS.thrust : COLORS.coast;
      ctx.stroke();
    }
  }

  function drawOverlay(step) {
    const o = overlayOf(step);
    ctx.lineWidth = 1; ctx.lineCap = "butt";
    let current = null;
    for (const c of o.chains) {
      if (c.color !== current) {
        if (current !== null) ctx.stroke();
        current = c.color;
        ctx.strokeStyle = cssColor(c.color);
        ctx.beginPath();
      }
      let [px, py] = toScreen(c.xy[0], c.xy[1]);
      ctx.moveTo(px, py);
      for (let k = 2; k < c.xy.length; k += 2) { [px, py] = toScreen(c.xy[k], c.xy[k + 1]); ctx.lineTo(px, py); }
    }
    if (current !== null) ctx.stroke();
    if (step >= N) return;
    // Texts at their positions; one that would cover an earlier one moves
    // down below it, so none overprints another.
    const placed = [];
    ctx.textBaseline = "alphabetic"; ctx.textAlign = "left";
    for (const [x, y, size, ci, text] of overlay.texts[step]) {
      if (x === null || y === null) continue;
      const px0 = Math.max(11, Math.min(28, (size || 0) * view.scale));
      ctx.font = `${px0}px ui-monospace, monospace`;
      const w = ctx.measureText(text).width, h = px0 * 1.2;
      let [px, py] = toScreen(x, y);
      for (const b of placed) if (px < b.x + b.w && px + w > b.x && py - h < b.y && py > b.y - b.h) py = b.y + h;
      placed.push({ x: px, y: py, w, h });
      ctx.fillStyle = "rgba(13,17,23,0.7)";
      ctx.fillRect(px - 2, py - h + 2, w + 4, h);
      ctx.fillStyle = cssColor(overlay.colors[ci]);
      ctx.fillText(text, px, py);
    }
  }

  // The lander: a triangle standing on its position (the middle of its
  // base), pointing along the thrust axis; a flame below while the engine is
  // on; an arc with an arrow on the side it turns toward.
  function drawLander(k) {
    const x = track.x[k], y = track.y[k], a = track.angle[k];
    if (![x, y, a].every(Number.isFinite)) return null;
    const ctl = k < N ? data.controls.charCodeAt(k) - 48 : 0;
    const [px, py] = toScreen(x, y);
    const size = Math.max(8, Math.min(14, 3 * view.scale));  // pixels: 3 units, within 8..14 px
    const ux = -Math.sin(a), uy = -Math.cos(a);  // "up" in screen pixels (y down)
    const sx = -uy, sy = ux;
    if (ctl & 1) {
      ctx.fillStyle = COLORS.flame;
      ctx.beginPath();
      ctx.moveTo(px + sx * size * 0.35, py + sy * size * 0.35);
      ctx.lineTo(px - ux * size * 1.1, py - uy * size * 1.1);
      ctx.lineTo(px - sx * size * 0.35, py - sy * size * 0.35);
      ctx.fill();
    }
    ctx.fillStyle = COLORS.lander; ctx.strokeStyle = "#ffffff"; ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.moveTo(px + ux * size * 1.5, py + uy * size * 1.5);
    ctx.lineTo(px + sx * size * 0.6, py + sy * size * 0.6);
    ctx.lineTo(px - sx * size * 0.6, py - sy * size * 0.6);
    ctx.closePath(); ctx.fill(); ctx.stroke();
    const turn = (ctl & 2 ? 1 : 0) - (ctl & 4 ? 1 : 0);  // +1: angle grows (counter-clockwise)
    if (ctl & 6) {
      const cx = px + ux * size * 0.7, cy = py + uy * size * 0.7, r = size * 1.4;
      const mid = Math.atan2(uy, ux);  // the nose's direction on screen
      ctx.strokeStyle = COLORS.turn; ctx.lineWidth = 2;
      ctx.beginPath();
      if (turn === 0) {  // both bytes set: no turn, mark both sides
        ctx.arc(cx, cy, r, mid - 0.6, mid + 0.6);
        ctx.stroke();
      } else {
        // Counter-clockwise on screen (y down) is a decreasing canvas angle.
        const from = mid + 0.5 * turn, to = mid - 0.5 * turn;
        ctx.arc(cx, cy, r, from, to, turn > 0);
        ctx.stroke();
        const ex = cx + r * Math.cos(to), ey = cy + r * Math.sin(to);
        const tx = turn > 0 ? Math.sin(to) : -Math.sin(to), ty = turn > 0 ? -Math.cos(to) : Math.cos(to);
        ctx.fillStyle = COLORS.turn;
        ctx.beginPath();
        ctx.moveTo(ex + tx * 6, ey + ty * 6);
        ctx.lineTo(ex - tx * 2 + Math.cos(to) * 4, ey - ty * 2 + Math.sin(to) * 4);
        ctx.lineTo(ex - tx * 2 - Math.cos(to) * 4, ey - ty * 2 - Math.sin(to) * 4);
        ctx.fill();
      }
    }
    return [px, py];
  }

  let step = 0;
  function draw() {
    if (follow && Number.isFinite(track.x[step]) && Number.isFinite(track.y[step])) { view.cx = track.x[step]; view.cy = track.y[step]; }
    ctx.fillStyle = COLORS.sky;
    ctx.fillRect(0, 0, view.w, view.h);
    drawGrid();
    drawTerrain();
    drawPath(step);
    if (showOverlay) drawOverlay(step);
    const at = drawLander(step);
    drawAxes();
    drawWind();
    canvas.dataset.step = String(step);
    canvas.dataset.lander = at ? `${at[0].toFixed(2)},${at[1].toFixed(2)}` : "";
  }

  // ---- panel ----
  const rows = [];
  const tbody = document.querySelector("#values tbody");
  function row(name, group) {
    const tr = document.createElement("tr");
    const th = document.createElement("th"), td = document.createElement("td");
    th.textContent = name;
    tr.append(th, td);
    if (group) tr.className = "group";
    tbody.append(tr);
    rows.push(td);
    return td;
  }
  const cell = {
    step: row("step"), time: row("time"), x: row("x"), y: row("y"), vx: row("vx"), vy: row("vy"),
    speed: row("speed"), angle: row("angle"),
  };
  const groupControls = row("controls", true);
  groupControls.textContent = "";
  cell.thrust = row("thrust"); cell.inc = row("turn +angle"); cell.dec = row("turn −angle");
  row("sensors", true).textContent = "";
  cell.sensors = [];
  for (let i = 0; i < 8; i++) cell.sensors.push(row(`s${i}`));

  const fmt = (v, d = 3) => (v === null || v === undefined || !Number.isFinite(v) ? "–" : v.toFixed(d));
  const onOff = (td, on) => { td.textContent = on ? "on" : "off"; td.className = on ? "on" : ""; };
  const outcomeBox = document.getElementById("outcome");
  const note = document.getElementById("overlay-note");
  const report = data.report;

  function updatePanel() {
    const k = step;
    cell.step.textContent = k < N ? `${k} of ${N}` : `end (${N} steps)`;
    cell.time.textContent = fmt(k < N ? k * data.dt : report.time);
    cell.x.textContent = fmt(track.x[k], 2); cell.y.textContent = fmt(track.y[k], 2);
    cell.vx.textContent = fmt(track.vx[k]); cell.vy.textContent = fmt(track.vy[k]);
    cell.speed.textContent = fmt(Math.hypot(track.vx[k], track.vy[k]));
    cell.angle.textContent = Number.isFinite(track.angle[k]) ? `${track.angle[k].toFixed(3)} rad (${(track.angle[k] * 180 / Math.PI).toFixed(1)}°)` : "–";
    const ctl = k < N ? data.controls.charCodeAt(k) - 48 : -1;
    if (ctl < 0) { for (const td of [cell.thrust, cell.inc, cell.dec]) { td.textContent = "–"; td.className = ""; } }
    else { onOff(cell.thrust, ctl & 1); onOff(cell.inc, ctl & 2); onOff(cell.dec, ctl & 4); }
    for (let i = 0; i < 8; i++) {
      const v = k < N ? data.sensors[8 * k + i] : null;
      cell.sensors[i].textContent = v === null ? "–" : v >= data.sensor_range ? `${fmt(v, 2)} (none)` : fmt(v, 2);
    }
    if (k < N) {
      const o = overlayOf(k), total = overlay.lines[k];
      const kept = Math.min(total, overlay.max_lines || total);
      note.textContent = (o.whole ? (kept < total ? `overlay: the first ${kept.toLocaleString("en")} of ${total.toLocaleString("en")} segments of this step`
                                                  : `overlay: all ${total.toLocaleString("en")} segments of this step`)
        : `overlay: ${overlay.base_lines} base segments and the chosen path of ${total.toLocaleString("en")}` +
          (overlay.highlight_every > 1 ? ` (the chosen path at every ${nth(overlay.highlight_every)}planning step)` : "") +
          `; every segment at every ${nth(overlay.full_every)}planning step` + nextWholeText(k)) +
        textsNote(k) + budgetNote;
    } else note.textContent = "";
    outcomeBox.hidden = k < N;
    document.getElementById("step-label").textContent = k < N ? `step ${k}  t = ${(k * data.dt).toFixed(2)}` : `end  t = ${report.time.toFixed(2)}`;
  }
  const nth = (n) => (n === 1 ? "" : n % 10 === 2 && n % 100 !== 12 ? `${n}nd ` : `${n}th `);
  function textsNote(k) {
    const drawn = overlay.text_counts ? overlay.text_counts[k] : 0, shown = overlay.texts[k].length;
    return drawn > shown ? `; texts: ${shown} of ${drawn.toLocaleString("en")} drawn` : "";
  }
  // What the page's size budget made it leave out, once for the page.
  const budgetNote = (() => {
    const parts = [], d = overlay.dropped || {};
    if (overlay.base_every > 1) parts.push(`base segments at every ${nth(overlay.base_every)}step`);
    if (overlay.text_every > 1) parts.push(`texts at every ${nth(overlay.text_every)}step`);
    const names = { whole: "whole steps", highlight: "chosen paths", base: "steps' base segments", texts: "steps' texts" };
    for (const key of Object.keys(names)) if (d[key] > 0) parts.push(`${d[key].toLocaleString("en")} ${names[key]} left out`);
    return parts.length ? `. To fit the page's size budget: ${parts.join(", ")}` : "";
  })();
  function nextWholeText(k) {
    const next = wholeList.find((s) => s > k);
    return next === undefined ? "" : ` (next: step ${next}, press N)`;
  }

  function showOutcome() {
    outcomeBox.textContent = "";
    const head = document.createElement("div");
    head.id = "outcome-word";
    head.textContent = report.outcome.replace(/_/g, " ");
    const why = document.createElement("div");
    why.className = "why";
    const td = report.touchdown;
    why.textContent = report.reason + (td ? ` — touchdown speed ${td.speed.toFixed(3)} at (${td.x.toFixed(2)}, ${td.y.toFixed(2)})` : "") + `, t = ${report.time.toFixed(3)}`;
    outcomeBox.append(head, why);
    outcomeBox.className = report.outcome === "landed" ? "landed" : "failed";
  }

  // ---- timeline ----
  const slider = document.getElementById("slider");
  const playButton = document.getElementById("play");
  const speedSelect = document.getElementById("speed");
  slider.max = String(N);
  let playing = false, last = 0, carry = 0;

  function setStep(k) {
    step = Math.max(0, Math.min(N, Math.round(k)));
    slider.value = String(step);
    updatePanel();
    draw();
  }
  function setPlaying(on) {
    playing = on && step < N ? true : false;
    if (on && step >= N) { setStep(0); playing = true; }
    playButton.textContent = playing ? "Pause" : "Play";
    if (playing) { last = performance.now(); carry = 0; requestAnimationFrame(tick); }
  }
  let speedOverride = null;  // a recording's own speed, else the menu's
  function tick(now) {
    if (!playing) return;
    carry += (now - last) / 1000 * (speedOverride || Number(speedSelect.value)) / data.dt;
    last = now;
    const advance = Math.floor(carry);
    carry -= advance;
    const until = recording ? recording.to : N;
    if (advance > 0) setStep(Math.min(until, step + advance));
    if (step >= until) {
      setPlaying(false);
      if (recording) finishRecording();
      return;
    }
    requestAnimationFrame(tick);
  }

  // ---- recording: the canvas as it plays, into a WebM video ----
  const recordButton = document.getElementById("record");
  let recording = null;  // { recorder, stream, to, done }
  function videoType() {
    for (const t of ["video/webm;codecs=vp9", "video/webm;codecs=vp8", "video/webm"])
      if (window.MediaRecorder && MediaRecorder.isTypeSupported(t)) return t;
    return null;
  }
  // Plays from the current step to step `to` at `speed` (null: the menu's)
  // and records it; resolves to the video as a Blob.
  function startRecording(to, speed) {
    const type = videoType();
    if (!type || !canvas.captureStream) return Promise.reject(new Error("this browser cannot record a canvas"));
    if (recording) return recording.done;
    const stream = canvas.captureStream(30);
    const recorder = new MediaRecorder(stream, { mimeType: type, videoBitsPerSecond: 4000000 });
    const chunks = [];
    recorder.ondataavailable = (e) => { if (e.data.size) chunks.push(e.data); };
    const done = new Promise((resolve, reject) => {
      recorder.onstop = () => resolve(new Blob(chunks, { type: "video/webm" }));
      recorder.onerror = (e) => reject(e.error || new Error("recording failed"));
    });
    recording = { recorder, stream, to: Math.max(step, Math.min(N, to)), done };
    speedOverride = speed;
    recordButton.textContent = "Stop";
    recordButton.setAttribute("aria-pressed", "true");
    recorder.start(250);
    draw();  // the first frame
    if (step >= recording.to) finishRecording();
    else setPlaying(true);
    return done;
  }
  // Ends the recording two frames later, so the last step is in it.
  function finishRecording() {
    const r = recording;
    if (!r) return;
    recording = null;
    speedOverride = null;
    setPlaying(false);
    recordButton.textContent = "Record";
    recordButton.setAttribute("aria-pressed", "false");
    requestAnimationFrame(() => requestAnimationFrame(() => {
      r.recorder.stop();
      r.stream.getTracks().forEach((t) => t.stop());
    }));
  }
  function videoName() {
    const safe = String(data.scenario.name).replace(/[^A-Za-z0-9]+/g, "-").replace(/^-|-$/g, "").slice(0, 40);
    return `${safe || "flight"}.webm`;
  }
  function recordFromHere() {
    if (recording) { finishRecording(); return; }
    startRecording(N, null).then((blob) => {
      const a = document.createElement("a");
      a.href = URL.createObjectURL(blob);
      a.download = videoName();
      document.body.append(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(a.href), 60000);
    }, (e) => { note.textContent = `recording: ${e.message}`; });
  }
  recordButton.addEventListener("click", recordFromHere);
  if (!videoType()) { recordButton.disabled = true; recordButton.title = "this browser cannot record a canvas"; }

  function addMarker(k, cls, text, title) {
    const m = document.createElement("span");
    m.className = `marker ${cls}`;
    m.style.left = `${(100 * k) / Math.max(N, 1)}%`;
    m.textContent = text;
    m.title = title;
    m.addEventListener("click", () => setStep(k));
    document.getElementById("markers").append(m);
  }
  const takeover = data.markers.touchdown_controller;
  const handoverButton = document.getElementById("handover");
  if (takeover !== null) {
    addMarker(takeover, "controller", "touchdown controller", `step ${takeover}: the first step without a plan drawn`);
    handoverButton.hidden = false;
    handoverButton.addEventListener("click", () => jumpToHandover());
  }
  function jumpToHandover() {
    if (takeover === null) return;
    setPlaying(false);
    setStep(takeover);
  }
  addMarker(N, "end", report.outcome.replace(/_/g, " "), `the end: ${report.reason}`);
  // A label that would overlap the one before it goes up a row.
  function layoutMarkers() {
    let previous = null;
    for (const m of document.getElementById("markers").children) {
      m.classList.remove("raised");
      const box = m.getBoundingClientRect();
      if (previous && box.left < previous.right + 4 && !previous.raised) m.classList.add("raised");
      previous = { right: box.right, raised: m.classList.contains("raised") };
    }
  }
  layoutMarkers();
  window.addEventListener("resize", layoutMarkers);

  slider.addEventListener("input", () => { setPlaying(false); setStep(Number(slider.value)); });
  playButton.addEventListener("click", () => setPlaying(!playing));
  document.getElementById("fit").addEventListener("click", () => { fit(); setFollow(false); draw(); });
  const followButton = document.getElementById("follow");
  function setFollow(on) {
    follow = on;
    followButton.setAttribute("aria-pressed", String(on));
    if (on && view.scale < 4) view.scale = 4;
    draw();
  }
  followButton.addEventListener("click", () => setFollow(!follow));
  const overlayBox = document.getElementById("show-overlay");
  overlayBox.addEventListener("change", () => { showOverlay = overlayBox.checked; draw(); });

  // ---- help and legend ----
  const help = document.getElementById("help"), helpButton = document.getElementById("help-button");
  function setHelp(on) {
    help.hidden = !on;
    helpButton.setAttribute("aria-expanded", String(on));
  }
  helpButton.addEventListener("click", () => setHelp(help.hidden));
  const legend = document.getElementById("legend");

  window.addEventListener("keydown", (e) => {
    if (e.target instanceof HTMLSelectElement) return;
    const by = e.shiftKey ? 10 : 1;
    switch (e.key) {
      case "?": setHelp(help.hidden); break;
      case "Escape": if (help.hidden) return; setHelp(false); break;
      case "t": case "T": jumpToHandover(); break;
      case "l": case "L": legend.open = !legend.open; break;
      case "r": case "R": recordFromHere(); break;
      case "ArrowLeft": setPlaying(false); setStep(step - by); break;
      case "ArrowRight": setPlaying(false); setStep(step + by); break;
      case "Home": setPlaying(false); setStep(0); break;
      case "End": setPlaying(false); setStep(N); break;
      case " ": setPlaying(!playing); break;
      case "f": case "F": setFollow(!follow); break;
      case "o": case "O": overlayBox.checked = !overlayBox.checked; showOverlay = overlayBox.checked; draw(); break;
      case "n": case "N": { const next = wholeList.find((s) => s > step); if (next !== undefined) { setPlaying(false); setStep(next); } break; }
      default: return;
    }
    e.preventDefault();
  });

  // ---- pan and zoom ----
  let drag = null;
  canvas.addEventListener("pointerdown", (e) => { drag = { x: e.clientX, y: e.clientY }; canvas.setPointerCapture(e.pointerId); canvas.classList.add("dragging"); });
  canvas.addEventListener("pointermove", (e) => {
    if (!drag) return;
    view.cx -= (e.clientX - drag.x) / view.scale; view.cy += (e.clientY - drag.y) / view.scale;
    drag = { x: e.clientX, y: e.clientY };
    if (follow) setFollow(false); else draw();
  });
  canvas.addEventListener("pointerup", () => { drag = null; canvas.classList.remove("dragging"); });
  canvas.addEventListener("wheel", (e) => {
    e.preventDefault();
    const r = canvas.getBoundingClientRect();
    const px = e.clientX - r.left, py = e.clientY - r.top;
    const [wx, wy] = toWorld(px, py);
    view.scale = Math.max(0.05, Math.min(2000, view.scale * Math.pow(1.0015, -e.deltaY)));
    if (!follow) { view.cx = wx - (px - view.w / 2) / view.scale; view.cy = wy + (py - view.h / 2) / view.scale; }
    draw();
  }, { passive: false });
  canvas.addEventListener("dblclick", () => { fit(); setFollow(false); });
  window.addEventListener("resize", () => { resize(); draw(); });

  // ---- start ----
  const name = data.scenario.name, ai = data.ai_name;
  document.title = `${name}: ${report.outcome.replace(/_/g, " ")} — lander-sim replay`;
  document.getElementById("title").textContent = `${name} — ${ai}`;
  document.getElementById("subtitle").textContent =
    `${N} steps of ${data.dt.toFixed(6)}, flight time ${report.time.toFixed(3)}; path orange with the engine on, blue coasting`;
  if (data.conditions) {
    const line = document.getElementById("conditions");
    line.textContent = `conditions: ${data.conditions.text}`;
    line.hidden = false;
  }
  // A batch's replay links back to its index (a relative path lander-sim
  // wrote; anything else is not linked).
  if (typeof data.index === "string" && /^[\w.-][\w./-]*\.html$/.test(data.index) && !data.index.includes("//")) {
    const back = document.getElementById("back");
    back.href = data.index;
    back.hidden = false;
  }
  showOutcome();
  resize();
  fit();
  const fromHash = /(?:^#|&)step=(\d+)/.exec(location.hash);
  setStep(fromHash ? Number(fromHash[1]) : 0);

  // For scripts that drive the page (the browser tests): where a world point
  // is drawn, and the step shown.
  // record({from, to, speed}): times in the flight's time units (default:
  // the whole flight), speed as in the menu (default 1); resolves to the
  // WebM video, base64-encoded (what scripts/record-video.sh saves).
  async function record({ from = 0, to = Infinity, speed = 1 } = {}) {
    setPlaying(false);
    const first = Math.max(0, Math.min(N, Math.round(from / data.dt)));
    const last = Number.isFinite(to) ? Math.max(first, Math.min(N, Math.round(to / data.dt))) : N;
    setStep(first);
    const blob = await startRecording(last, speed);
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }
  window.lander = { toScreen, setStep, record, get step() { return step; }, steps: N, dt: data.dt };
})();
