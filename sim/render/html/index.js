// The batch index's script: the charts and the table of every flight, from
// the reports held in #index-data. It loads nothing.
"use strict";
(function () {
  const data = JSON.parse(document.getElementById("index-data").textContent);
  // The outcomes as lander-sim names them (its one table of names, sent with
  // the data), then the jobs that could not be flown.
  const ERROR = "error";
  const OUTCOMES = [...data.names.outcomes, ERROR];
  const CRASHED = data.names.outcomes[1];  // in lander-sim's order: landed, crashed, ...
  const COLOR = { landed: "#2ea043", crashed: "#da3633", out_of_bounds: "#a371f7", timeout: "#d29922", error: "#8b949e" };
  const SVG = "http://www.w3.org/2000/svg";
  const W = 420, H = 240, M = { l: 44, r: 12, t: 12, b: 30 };
  const MAX_DOTS = 5000;
  // From this many flights on, the table holds only the rows in view.
  const WINDOWED_FROM = 2000;

  // "wind 0.2, latency 2": a record's conditions as its row shows them, in
  // the order lander-sim lists them (a record's JSON sorts its keys).
  const CONDITIONS = ["wind", "turbulence", "gust_time", "gravity_error", "thrust_error", "turn_rate_error",
    "sensor_noise", "sensor_noise_misses", "dropout", "latency", "integrator", "perturbation_seed"];
  const rank = (k) => (CONDITIONS.indexOf(k) < 0 ? CONDITIONS.length : CONDITIONS.indexOf(k));
  const conditionsText = (c) => (c && typeof c === "object"
    ? Object.entries(c).sort(([a], [b]) => rank(a) - rank(b))
      .map(([k, v]) => `${k.replace(/_/g, " ")} ${Array.isArray(v) ? `(${v.join(", ")})` : v}`).join(", ")
    : "");
  const flights = data.flights.map((r, index) => {
    const outcome = r.error !== undefined ? ERROR : r.outcome;
    const td = r.touchdown && typeof r.touchdown === "object" ? r.touchdown : null;
    const end = td || (r.final && typeof r.final === "object" ? r.final : null);
    let offset = null, height = null;
    if (end && r.pad && r.pad.x1 > r.pad.x0) {
      const centre = (r.pad.x0 + r.pad.x1) / 2, half = (r.pad.x1 - r.pad.x0) / 2;
      offset = (end.x - centre) / half;
      height = end.y - r.pad.y;
    }
    return { index: index + 1, job: String(r.job !== undefined ? r.job : r.scenario), outcome,
      reason: r.error !== undefined ? String(r.error) : String(r.reason || ""), steps: r.steps, time: r.time,
      speed: td ? td.speed : null, offset, height, touched: !!td, replay: r.replay || null,
      maxSpeed: r.rules ? r.rules.max_landing_speed : null, conditions: conditionsText(r.conditions) };
  });

  function el(name, attrs, parent, text) {
    const e = document.createElementNS(SVG, name);
    for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, v);
    if (text !== undefined) e.textContent = text;
    if (parent) parent.append(e);
    return e;
  }
  function tip(e, text) { el("title", {}, e, text); }
  // Least and greatest of many values: a loop, as spreading a million
  // arguments overflows the stack.
  function range(values) {
    let lo = Infinity, hi = -Infinity;
    for (const v of values) { if (v < lo) lo = v; if (v > hi) hi = v; }
    return [lo, hi];
  }
  const niceStep = (span, n) => {
    const raw = span / n, p = Math.pow(10, Math.floor(Math.log10(raw)));
    return [1, 2, 2.5, 5, 10].map((m) => m * p).find((s) => s >= raw);
  };

  // `top`: where the plot area starts (below a band of its own, if any).
  function axes(svg, x0, x1, y0, y1, xName, yName, top = M.t) {
    const sx = (v) => M.l + ((v - x0) / (x1 - x0)) * (W - M.l - M.r);
    const sy = (v) => H - M.b - ((v - y0) / (y1 - y0)) * (H - top - M.b);
    el("line", { x1: M.l, y1: H - M.b, x2: W - M.r, y2: H - M.b, class: "axis" }, svg);
    el("line", { x1: M.l, y1: top, x2: M.l, y2: H - M.b, class: "axis" }, svg);
    const xs = niceStep(x1 - x0, 6), ys = niceStep(y1 - y0, 5);
    for (let v = Math.ceil(x0 / xs) * xs; v <= x1 + 1e-9; v += xs)
      el("text", { x: sx(v), y: H - M.b + 13, "text-anchor": "middle" }, svg, +v.toFixed(3));
    for (let v = Math.ceil(y0 / ys) * ys; v <= y1 + 1e-9; v += ys)
      el("text", { x: M.l - 4, y: sy(v) + 4, "text-anchor": "end" }, svg, +v.toFixed(3));
    el("text", { x: W - M.r, y: H - 2, "text-anchor": "end" }, svg, xName);
    el("text", { x: 4, y: top - 2 }, svg, yName);
    return { sx, sy };
  }

  function outcomeChart() {
    const svg = document.getElementById("chart-outcomes");
    const counts = OUTCOMES.map((o) => flights.filter((f) => f.outcome === o).length);
    const shown = OUTCOMES.filter((o, i) => counts[i] > 0 || o !== "error");
    const max = Math.max(1, ...counts);
    const { sy } = axes(svg, 0, shown.length, 0, max * 1.1, "", "flights");
    const bw = (W - M.l - M.r) / shown.length;
    shown.forEach((o, i) => {
      const n = counts[OUTCOMES.indexOf(o)];
      const bar = el("rect", { x: M.l + i * bw + 8, y: sy(n), width: bw - 16, height: sy(0) - sy(n), fill: COLOR[o], class: "bar", "data-outcome": o, "data-count": n }, svg);
      tip(bar, `${o.replace(/_/g, " ")}: ${n}`);
      // The crashes stacked by cause, the largest at the bottom, each
      // named where there is room.
      if (o === CRASHED) {
        let base = 0;
        crashCauses().forEach(([cause, k], j) => {
          const part = el("rect", { x: M.l + i * bw + 8, y: sy(base + k), width: bw - 16, height: sy(base) - sy(base + k),
            fill: CAUSE_SHADES[j % CAUSE_SHADES.length], class: "cause", "data-cause": cause, "data-count": k }, svg);
          tip(part, `crashed, ${cause}: ${k}`);
          if (sy(base) - sy(base + k) >= 12)
            el("text", { x: M.l + (i + 0.5) * bw, y: (sy(base) + sy(base + k)) / 2 + 4, "text-anchor": "middle", class: "label cause-label" }, svg, `${k} ${shortCause(cause)}`);
          base += k;
        });
      }
      el("text", { x: M.l + (i + 0.5) * bw, y: sy(n) - 3, "text-anchor": "middle", class: "label" }, svg, String(n));
      el("text", { x: M.l + (i + 0.5) * bw, y: H - M.b + 13, "text-anchor": "middle", class: "label" }, svg, o.replace(/_/g, " "));
    });
    // The tick labels of the category axis are the names above.
    svg.querySelectorAll("text").forEach((t) => { if (/^\d+(\.\d+)?$/.test(t.textContent) && Number(t.getAttribute("y")) === H - M.b + 13) t.remove(); });
  }

  // The causes of the crashes, most frequent first: [[cause, count]].
  const CAUSE_SHADES = ["#da3633", "#f85149", "#a40e26", "#ff7b72", "#8e1519", "#ffa198"];
  // A crash's cause is its reason without the figures in brackets ("touched
  // the pad too fast (3.21 > 3.00)" is "touched the pad too fast").
  const causeOf = (reason) => String(reason || "unknown").replace(/\s*\([^()]*\)\s*$/, "");
  function crashCauses() {
    const counts = new Map();
    for (const f of flights) if (f.outcome === CRASHED) { const c = causeOf(f.reason); counts.set(c, (counts.get(c) || 0) + 1); }
    return [...counts.entries()].sort((a, b) => b[1] - a[1] || (a[0] < b[0] ? -1 : 1));
  }
  // "touched the ground off the pad" -> "off the pad", to fit in a bar.
  const shortCause = (cause) => cause.replace(/^(touched the ground|touched the pad)\s+/, "").replace(/^hit\s+/, "");

  // Histogram of `value` over the flights that have one, stacked by outcome.
  function histogram(id, value, xName, limit) {
    const svg = document.getElementById(id);
    const items = flights.filter((f) => value(f) !== null && Number.isFinite(value(f)));
    if (items.length === 0) { el("text", { x: W / 2, y: H / 2, "text-anchor": "middle" }, svg, "no flights"); return; }
    let [lo, hi] = range(items.map(value));
    if (limit !== null && limit !== undefined) { lo = Math.min(lo, limit); hi = Math.max(hi, limit); }
    if (hi - lo < 1e-9) { lo -= 0.5; hi += 0.5; }
    const width = niceStep(hi - lo, 20);
    lo = Math.floor(lo / width) * width; hi = Math.max(lo + width, Math.ceil(hi / width) * width);
    const nBins = Math.max(1, Math.round((hi - lo) / width));
    const bins = Array.from({ length: nBins }, () => Object.fromEntries(OUTCOMES.map((o) => [o, 0])));
    for (const f of items) bins[Math.min(nBins - 1, Math.floor((value(f) - lo) / width))][f.outcome]++;
    const max = Math.max(1, range(bins.map((b) => OUTCOMES.reduce((s, o) => s + b[o], 0)))[1]);
    const { sx, sy } = axes(svg, lo, hi, 0, max * 1.1, xName, "flights");
    bins.forEach((b, i) => {
      let base = 0;
      for (const o of OUTCOMES) {
        if (!b[o]) continue;
        const r = el("rect", { x: sx(lo + i * width) + 0.5, y: sy(base + b[o]), width: Math.max(1, sx(lo + width) - sx(lo) - 1), height: sy(base) - sy(base + b[o]), fill: COLOR[o], class: "bar" }, svg);
        tip(r, `${(lo + i * width).toFixed(2)}–${(lo + (i + 1) * width).toFixed(2)}: ${b[o]} ${o.replace(/_/g, " ")}`);
        base += b[o];
      }
    });
    if (limit !== null && limit !== undefined) {
      el("line", { x1: sx(limit), y1: M.t, x2: sx(limit), y2: H - M.b, stroke: "#ffd84a", "stroke-dasharray": "4 3" }, svg);
      el("text", { x: sx(limit) + 3, y: M.t + 10, class: "label" }, svg, `limit ${limit}`);
    }
  }

  function landingChart() {
    const svg = document.getElementById("chart-landings");
    const items = flights.filter((f) => f.offset !== null && Number.isFinite(f.offset) && Number.isFinite(f.height));
    if (items.length === 0) { el("text", { x: W / 2, y: H / 2, "text-anchor": "middle" }, svg, "no flights"); return; }
    // The range covers nine flights in ten; farther misses are drawn at the
    // edge, so the pad stays readable.
    const far = items.map((f) => Math.abs(f.offset)).sort((a, b) => a - b)[Math.floor(0.9 * (items.length - 1))];
    const reach = Math.min(6, Math.max(2, far)) * 1.1;
    // Flights that touched down are plotted by height; the others (a
    // timeout still hovering, a flight that left the box) in a band of their
    // own above, so none is taken for a landing.
    const touched = items.filter((f) => f.touched), aloft = items.filter((f) => !f.touched);
    const [lowest, highest] = touched.length ? range(touched.map((f) => f.height)) : [0, 0];
    const top = Math.min(40, Math.max(5, highest)) * 1.1;
    const bottom = Math.max(-40, Math.min(-2, lowest)) * 1.1;
    const laneTop = M.t + 2, laneHeight = 26, plotTop = laneTop + laneHeight + 8;
    const { sx, sy } = axes(svg, -reach, reach, bottom, top, "pad half-widths", "height above pad", plotTop);
    el("rect", { x: M.l, y: laneTop, width: W - M.l - M.r, height: laneHeight, class: "lane" }, svg);
    el("text", { x: W - M.r - 4, y: laneTop + 10, "text-anchor": "end" }, svg, `no touchdown (${aloft.length})`);
    el("rect", { x: sx(-1), y: sy(0) - 2, width: sx(1) - sx(-1), height: 4, fill: "#ffd84a", class: "pad" }, svg);
    // At most MAX_DOTS dots, an even sample of the flights beyond that.
    const every = Math.ceil(items.length / MAX_DOTS);
    if (every > 1) el("text", { x: W - M.r - 4, y: H - M.b - 4, "text-anchor": "end", class: "label" }, svg, `every ${every}th of ${items.length} flights`);
    let spread = 0;  // flights in the band take three rows, so that stacked ones show
    for (let i = 0; i < items.length; i += every) {
      const f = items[i];
      const x = Math.max(-reach, Math.min(reach, f.offset));
      const cy = f.touched ? sy(Math.max(bottom, Math.min(top, f.height))) : laneTop + laneHeight / 2 + 3 + 7 * ((spread++ % 3) - 1);
      const dot = el("circle", { cx: sx(x), cy, r: 3.5, fill: f.touched ? COLOR[f.outcome] : "none", stroke: COLOR[f.outcome], "stroke-width": 1.5,
        class: "dot", "data-lane": f.touched ? "touchdown" : "aloft", "data-outcome": f.outcome }, svg);
      tip(dot, `${f.job}: ${f.outcome.replace(/_/g, " ")} ${f.touched ? "touched" : "ended"} at ${f.offset.toFixed(2)} half-widths, ${f.height.toFixed(2)} above the pad`);
    }
  }

  // A sweep: for each swept condition, the landing rate at each of its
  // values (over the levels with that value, when several are swept) with
  // its 95 % Wilson interval.
  function wilson(k, n) {
    const z = 1.959963984540054, p = k / n, d = 1 + (z * z) / n;
    const c = (p + (z * z) / (2 * n)) / d, h = (z / d) * Math.sqrt((p * (1 - p)) / n + (z * z) / (4 * n * n));
    return [Math.max(0, c - h), Math.min(1, c + h)];
  }
  function sweepCharts(sweep) {
    const box = document.getElementById("sweep");
    box.hidden = false;
    for (const name of sweep.swept) {
      const byValue = new Map();
      for (const row of sweep.levels) {
        const key = JSON.stringify(row.conditions[name]);
        const b = byValue.get(key) || { value: row.conditions[name], landed: 0, flights: 0 };
        b.landed += row.landed; b.flights += row.flights;
        byValue.set(key, b);
      }
      const points = [...byValue.values()].filter((b) => b.flights > 0);
      const fig = document.createElement("figure");
      const cap = document.createElement("figcaption");
      cap.textContent = `Landing rate against ${name.replace(/_/g, " ")} (95 % interval)`;
      fig.append(cap);
      const svg = el("svg", { class: "chart sweep-chart", viewBox: `0 0 ${W} ${H}`, "data-condition": name });
      fig.append(svg);
      box.append(fig);
      const numeric = points.every((b) => typeof b.value === "number");
      const xs = points.map((b, i) => (numeric ? b.value : i));
      let x0 = Math.min(...xs), x1 = Math.max(...xs);
      if (x1 - x0 < 1e-12) { x0 -= 0.5; x1 += 0.5; }
      const pad = (x1 - x0) * 0.06;
      const { sx, sy } = axes(svg, x0 - pad, x1 + pad, 0, 1, name.replace(/_/g, " "), "landing rate");
      let path = "";
      points.forEach((b, i) => {
        const x = sx(xs[i]), rate = b.landed / b.flights, [lo, hi] = wilson(b.landed, b.flights);
        el("line", { x1: x, y1: sy(lo), x2: x, y2: sy(hi), stroke: COLOR.landed, "stroke-width": 1.5 }, svg);
        const dot = el("circle", { cx: x, cy: sy(rate), r: 4, fill: COLOR.landed, class: "dot sweep-point", "data-rate": rate }, svg);
        tip(dot, `${name} ${b.value}: ${b.landed} of ${b.flights} landed (${(100 * rate).toFixed(1)} %, 95 % ${(100 * lo).toFixed(0)}–${(100 * hi).toFixed(0)} %)`);
        if (!numeric) el("text", { x, y: H - M.b + 13, "text-anchor": "middle", class: "label" }, svg, String(b.value));
        path += `${i ? "L" : "M"}${x},${sy(rate)}`;
      });
      el("path", { d: path, fill: "none", stroke: COLOR.landed, "stroke-opacity": 0.5 }, svg);
    }
  }

  // The sweep's rows as the terminal prints them, one per level.
  function sweepTable(sweep) {
    document.getElementById("sweep-levels").hidden = false;
    const tbody = document.querySelector("#levels tbody");
    const pct = (v) => (v === null || v === undefined ? "–" : `${(100 * v).toFixed(1)} %`);
    for (const row of sweep.levels) {
      const first = row.level === 0;
      const failures = Object.entries(row.failures).filter(([, n]) => n > 0)
        .map(([k, n]) => `${k.replace(/_/g, " ")} ${n}`).concat(row.errors ? [`errors ${row.errors}`] : []);
      const cells = [[row.label], [row.flights, "num"], [row.landed, "num"], [pct(row.landing_rate), "num"],
        [row.interval[0] === null ? "–" : `${pct(row.interval[0])} – ${pct(row.interval[1])}`, "num"],
        [first ? "–" : row.lost, "num"], [first ? "–" : row.gained, "num"],
        [first ? "–" : Number(row.mcnemar_p).toPrecision(3), "num"], [failures.join(", ") || "none"]];
      const tr = document.createElement("tr");
      for (const [text, cls] of cells) {
        const td = document.createElement("td");
        td.textContent = String(text);
        if (cls) td.className = cls;
        tr.append(td);
      }
      tbody.append(tr);
    }
  }

  function legend() {
    const box = document.getElementById("legend");
    for (const o of OUTCOMES) {
      const s = document.createElement("span");
      s.style.setProperty("--c", COLOR[o]);
      s.textContent = o.replace(/_/g, " ");
      box.append(s);
    }
    const note = document.createElement("span");
    note.textContent = "filled dot: touched terrain; ring: where a flight without contact ended";
    note.style.setProperty("--c", "transparent");
    box.append(note);
  }

  const fmt = (v, d) => (v === null || v === undefined || !Number.isFinite(v) ? "–" : Number(v).toFixed(d));
  function row(f) {
    const tr = document.createElement("tr");
    tr.dataset.outcome = f.outcome;
    const cells = [[f.index, "num"], [f.job], [f.outcome.replace(/_/g, " "), "outcome"], [f.reason],
      [fmt(f.steps, 0), "num"], [fmt(f.time, 3), "num"], [fmt(f.speed, 3), "num"], [fmt(f.offset, 2), "num"],
      [f.conditions]];
    for (const [text, cls] of cells) {
      const td = document.createElement("td");
      td.textContent = String(text);
      if (cls) td.className = cls;
      tr.append(td);
    }
    tr.children[2].style.color = COLOR[f.outcome];
    const link = document.createElement("td");
    if (f.replay) {
      const a = document.createElement("a");
      a.href = f.replay;  // written by lander-sim as a relative path of its own making
      a.textContent = "replay";
      a.className = "replay";
      link.append(a);
    }
    tr.append(link);
    return tr;
  }
  // The table in its order; with many flights only the rows in view (and
  // a screenful either side) are in the page, between two spacer rows.
  let order = flights, rowHeight = 0;
  function table(key, up) {
    order = flights.slice();
    if (key) order.sort((a, b) => {
      const x = a[key], y = b[key];
      if (x === y) return a.index - b.index;
      if (x === null || x === undefined) return 1;
      if (y === null || y === undefined) return -1;
      return (x < y ? -1 : 1) * (up ? 1 : -1);
    });
    showRows();
  }
  function spacer(height) {
    const tr = document.createElement("tr"), td = document.createElement("td");
    tr.className = "spacer";
    td.colSpan = 9;
    td.style.height = `${height}px`;
    tr.append(td);
    return tr;
  }
  function showRows() {
    const tbody = document.querySelector("#flights tbody");
    // Where the table is, measured before its rows go: an empty table would
    // shorten the page and move the scroll.
    const top = tbody.getBoundingClientRect().top, view = window.innerHeight;
    tbody.textContent = "";
    // Windowed rows are one line each, so every row has the same height.
    document.getElementById("flights").classList.toggle("windowed", order.length >= WINDOWED_FROM);
    if (order.length < WINDOWED_FROM) { for (const f of order) tbody.append(row(f)); return; }
    if (!rowHeight) { tbody.append(row(order[0])); rowHeight = tbody.firstChild.getBoundingClientRect().height || 22; tbody.textContent = ""; }
    const first = Math.max(0, Math.floor(-top / rowHeight) - Math.ceil(view / rowHeight));
    const last = Math.min(order.length, first + 3 * Math.ceil(view / rowHeight) + 1);
    tbody.append(spacer(first * rowHeight));
    for (let i = first; i < last; i++) tbody.append(row(order[i]));
    tbody.append(spacer((order.length - last) * rowHeight));
  }
  let pending = false;
  window.addEventListener("scroll", () => {
    if (pending || order.length < WINDOWED_FROM) return;
    pending = true;
    setTimeout(() => { pending = false; showRows(); }, 16);
  });
  window.addEventListener("resize", () => { if (order.length >= WINDOWED_FROM) showRows(); });
  let sortKey = null, sortUp = true;
  document.querySelectorAll("#flights th[data-key]").forEach((th) => th.addEventListener("click", () => {
    const key = th.dataset.key;
    sortUp = sortKey === key ? !sortUp : true;
    sortKey = key;
    document.querySelectorAll("#flights th").forEach((h) => h.classList.remove("sorted", "up"));
    th.classList.add("sorted");
    if (sortUp) th.classList.add("up");
    table(sortKey, sortUp);
  }));

  const s = data.summary;
  document.title = `${data.title} — lander-sim`;
  document.getElementById("title").textContent = data.title;
  const pct = (100 * s.landing_rate).toFixed(1);
  const p = s.touchdown_speed || {};
  document.getElementById("summary").textContent =
    `${s.flights} flights: ${s.landed} landed (${pct} %), ${s.crashed} crashed, ${s.out_of_bounds} out of bounds, ${s.timeout} timed out` +
    (s.errors ? `, ${s.errors} failed to fly` : "") +
    (p.count ? `; touchdown speed p50 ${fmt(p.p50, 3)}, p90 ${fmt(p.p90, 3)}` : "") +
    `; mean flight time ${fmt(s.mean_flight_time, 2)}`;
  const causes = crashCauses();
  if (causes.length) {
    const text = document.getElementById("summary").textContent;
    document.getElementById("summary").textContent = text.replace(`${s.crashed} crashed`,
      `${s.crashed} crashed (${causes.map(([c, k]) => `${k} ${shortCause(c)}`).join(", ")})`);
  }
  // Which build flew them, and which host.
  const build = document.getElementById("build");
  for (const p of s.plugins || []) {
    const line = document.createElement("div");
    const code = document.createElement("code");
    code.textContent = String(p.ai_name || "?");
    line.append("flown by ", code, `, plug-in ${String(p.path)}, SHA-256 ${String(p.sha256).slice(0, 12)}…` +
      ((s.plugins.length > 1) ? ` (${p.records} flights)` : ""));
    line.className = "plugin";
    build.append(line);
  }
  if (data.host) {
    const line = document.createElement("div");
    line.className = "host";
    line.textContent = `host: ${String(data.host.about || "").trim().split("\n").join("; ")}`;
    build.append(line);
  }
  outcomeChart();
  const limits = flights.map((f) => f.maxSpeed).filter((v) => v !== null && Number.isFinite(v));
  histogram("chart-speed", (f) => f.speed, "speed", limits.length ? limits[0] : null);
  histogram("chart-time", (f) => (f.outcome === ERROR ? null : f.time), "time", null);
  landingChart();
  legend();
  if (s.conditions) {
    const line = document.getElementById("conditions");
    line.textContent = `conditions of every flight: ${conditionsText(s.conditions)}`;
    line.hidden = false;
  }
  if (s.sweep) { sweepCharts(s.sweep); sweepTable(s.sweep); }
  table(null, true);
})();
