// Surlow playing fields and small canvases: draws a system's world or sound
// source from the latest display snapshot. Everything draws in layout pixels;
// the pure helpers below need no canvas, so tests and the page's input code
// share them.

const PI = Math.PI;
const clamp = (v, a = 0, b = 1) => (v < a ? a : v > b ? b : v);
const num = (v, d = 0) => (typeof v === "number" && Number.isFinite(v) ? v : d);

// The shared look's colours; the module colour of this page is red.
export function palette() {
  const f = (globalThis.T512 && globalThis.T512.farben) || {};
  return {
    grund: f.grund || "#120c07", creme: f.creme || "#f8eace", leise: f.leise || "#b1a291",
    linie: f.linie || "#362c24", modul: f.rot || "#ff001d", karte: f.karte || "#1c140e",
    pink: f.pink || "#ff21b6",
  };
}

// Scale factor of the stage the canvas sits on (T512.skaliere keeps it there).
export function stageScale(canvas) {
  const b = canvas && canvas.closest ? canvas.closest("[data-massstab]") : null;
  const s = b ? num(b.__t512Skala, parseFloat(b.dataset.massstab)) : 1;
  return s > 0 && Number.isFinite(s) ? s : 1;
}

// Sizes the backing store to the canvas's layout size times the device pixel
// ratio and the stage scale, so lines stay sharp at every interface size.
export function fit(canvas) {
  const s = stageScale(canvas), dpr = globalThis.devicePixelRatio || 1;
  const r = canvas.getBoundingClientRect();
  let w = r.width / s, h = r.height / s;
  if (!(w > 0) || !(h > 0)) { w = canvas.width / (dpr * s) || 1; h = canvas.height / (dpr * s) || 1; }
  const bw = Math.max(1, Math.round(w * dpr * s)), bh = Math.max(1, Math.round(h * dpr * s));
  if (canvas.width !== bw) canvas.width = bw;
  if (canvas.height !== bh) canvas.height = bh;
  const ctx = canvas.getContext("2d");
  ctx.setTransform(bw / w, 0, 0, bh / h, 0, 0);
  return { ctx, w, h };
}

// ---------------------------------------------------------------- pure helpers

// Sampler strip: 24 px stay free at each side.
export const samplerX = (x, width) => clamp((x * width - 24) / (width - 48));
export const samplerPx = (v, width) => 24 + clamp(v) * (width - 48);
// The Sampler handle nearer to x (0 start, 1 end); start wins a tie, also
// one that float rounding of the halfway point breaks.
export const samplerHandle = (x, start, end) => (Math.abs(x - start) <= Math.abs(x - end) + 1e-9 ? 0 : 1);

// The envelope's five points for [attack, decay, sustain, release].
export function adsrLayout(w, h, [attack, decay, sustain, release]) {
  const a = 0.06 + 0.24 * Math.sqrt(clamp(num(attack) / 5));
  const d = 0.08 + 0.24 * Math.sqrt(clamp(num(decay) / 5));
  const r = 0.08 + 0.28 * Math.sqrt(clamp(num(release) / 8));
  const sy = h * (0.86 - 0.7 * clamp(num(sustain)));
  const x1 = 6 + (w - 12) * a, x2 = 6 + (w - 12) * (a + d);
  return [[6, 0.86 * h], [x1, 0.14 * h], [x2, sy], [Math.max(x2 + 12, w - 6 - (w - 12) * r), sy], [w - 6, 0.86 * h]];
}

// Nearest of the three handles (1 attack, 2 decay and sustain, 3 release); the first wins a tie.
export function adsrHandle(points, mx, my) {
  let best = 1, bd = Infinity;
  for (let i = 1; i <= 3; i++) {
    const d = (points[i][0] - mx) ** 2 + (points[i][1] - my) ** 2;
    if (d < bd) { bd = d; best = i; }
  }
  return best;
}

// New envelope values for a drag of handle 1..3 at (mx, my); attack is the current attack.
export function adsrDrag(handle, mx, my, w, h, attack) {
  const x = clamp((mx - 6) / (w - 12));
  if (handle === 1) {
    const q = clamp((x - 0.06) / 0.24);
    return { attack: Math.max(0.001, q * q * 5) };
  }
  if (handle === 2) {
    const a = 0.06 + 0.24 * Math.sqrt(clamp(num(attack) / 5));
    const q = clamp((x - a - 0.08) / 0.24);
    return { decay: Math.max(0.004, q * q * 5), sustain: clamp((0.86 - my / h) / 0.7) };
  }
  const q = clamp((1 - x - 0.08) / 0.28);
  return { release: Math.max(0.006, q * q * 8) };
}

const bindings = (world, i) => (world && world.bindings ? num(world.bindings[i], -1) : -1);
const heldBody = (world, i) => !!(world && world.p && world.p[i] && world.p[i][10]);

// Gravity shows its first three bodies and those a voice follows or a hand holds.
export function visibleGravityBody(world, i) {
  return i < 3 || bindings(world, i) >= 0 || heldBody(world, i);
}

// The lattice of a snapshot: Base64 bytes / 255, "width" columns; Ripple
// folds its heights about the rest level.
export function decodeGrid(text, width, ripple = false) {
  const cols = Math.trunc(num(width));
  if (typeof text !== "string" || !text || cols < 2) return null;
  let bytes;
  try { bytes = atob(text); } catch { return null; }
  const rows = Math.floor(bytes.length / cols);
  if (rows < 2) return null;
  const v = new Float32Array(cols * rows);
  for (let i = 0; i < v.length; i++) {
    const b = bytes.charCodeAt(i) / 255;
    v[i] = ripple ? Math.abs(b - 0.5) * 2 : b;
  }
  return { v, cols, rows };
}

// Marching squares over the lattice points: segments [x1, y1, x2, y2] in
// column/row units. Crossings interpolate linearly (equal corners take the
// middle); both saddle cases give two segments.
export function marchingSquares(v, cols, rows, level, out = []) {
  march(v, cols, rows, level, (x1, y1, x2, y2) => out.push([x1, y1, x2, y2]));
  return out;
}

const cross = (level, a, b) => (a === b ? 0.5 : clamp((level - a) / (b - a)));

// The same walk handing each segment to emit, without building arrays (the
// drawing runs it for every level of a 96 × 64 lattice on every poll).
function march(v, cols, rows, level, emit) {
  for (let r = 0; r + 1 < rows; r++) {
    const o = r * cols;
    for (let c = 0; c + 1 < cols; c++) {
      const tl = v[o + c], tr = v[o + c + 1], br = v[o + cols + c + 1], bl = v[o + cols + c];
      const k = (tl >= level ? 8 : 0) | (tr >= level ? 4 : 0) | (br >= level ? 2 : 0) | (bl >= level ? 1 : 0);
      if (k === 0 || k === 15) continue;
      // edge crossings: top (x), right (y), bottom (x), left (y)
      const tx = c + cross(level, tl, tr), ry = r + cross(level, tr, br);
      const bx = c + cross(level, bl, br), ly = r + cross(level, tl, bl);
      switch (k) {
        case 1: case 14: emit(c, ly, bx, r + 1); break;
        case 2: case 13: emit(bx, r + 1, c + 1, ry); break;
        case 3: case 12: emit(c, ly, c + 1, ry); break;
        case 4: case 11: emit(tx, r, c + 1, ry); break;
        case 6: case 9: emit(tx, r, bx, r + 1); break;
        case 7: case 8: emit(c, ly, tx, r); break;
        case 5: emit(tx, r, c + 1, ry); emit(c, ly, bx, r + 1); break;
        case 10: emit(c, ly, tx, r); emit(bx, r + 1, c + 1, ry); break;
      }
    }
  }
}

export const contourLevels = {
  9: { levels: [0.06, 0.14, 0.25, 0.4, 0.58], alpha: [0.18, 0.62] },
  8: { levels: [0.08, 0.18, 0.32, 0.48, 0.66, 0.82], alpha: [0.16, 0.68] },
  7: { levels: [0.15, 0.32, 0.5, 0.7, 0.88], alpha: [0.16, 0.68] },
};

// Gravity field lines in field units, each {pts: [x, y, ...], alpha}.
export function gravityLines(anchors, force, count) {
  const a0 = (anchors && anchors[0]) || [0.36, 0.52], a1 = (anchors && anchors[1]) || [0.7, 0.46];
  const bodies = [[num(a0[0], 0.36), num(a0[1], 0.52), 1], [num(a1[0], 0.7), num(a1[1], 0.46), 0.52]];
  const g = 0.025 + 0.07 * num(force);
  const lines = [];
  for (let i = 0; i < count; i++) {
    const f = count > 1 ? i / (count - 1) : 0;
    let x = bodies[0][0] - (0.135 + 0.205 * f), y = bodies[0][1] - (0.006 + 0.014 * f);
    let vx = 0.055, vy = -0.4 - 0.037 * (1 - f);
    const pts = [x, y];
    for (let s = 0; s < 700; s++) {
      for (const [ax, ay, m] of bodies) {
        const dx = ax - x, dy = ay - y, d = dx * dx + dy * dy + 0.013;
        const k = (g * m) / (d * Math.sqrt(d));
        vx += k * dx * 0.009; vy += k * dy * 0.009;
      }
      x += vx * 0.009; y += vy * 0.009;
      if (!(x >= 0 && x <= 1 && y >= 0 && y <= 1)) break;
      pts.push(x, y);
    }
    lines.push({ pts, alpha: 0.11 + 0.14 * Math.sin(PI * f) });
  }
  return lines;
}

// The Spring Network as drawn: one coil per link between neighbours (13
// inner points at ±3.1 px across the link), the last body a single dot.
export function springParts(world, w, h) {
  const p = (world && world.p) || [];
  const n = p.length, coils = [];
  const mid = 0.5;
  for (let i = 0; i + 1 < n; i++) {
    const ax = p[i][0] * w, ay = p[i][1] * h, bx = p[i + 1][0] * w, by = p[i + 1][1] * h;
    const dx = bx - ax, dy = by - ay, L = Math.hypot(dx, dy) || 1, nx = -dy / L, ny = dx / L;
    const pts = [ax, ay];
    for (let j = 1; j <= 13; j++) {
      const t = j / 14, o = (j % 2 ? 1 : -1) * 3.1;
      pts.push(ax + dx * t + nx * o, ay + dy * t + ny * o);
    }
    pts.push(bx, by);
    const hot = Math.abs(p[i][1] - mid) + Math.abs(p[i + 1][1] - mid) > 0.08;
    coils.push({ pts, hot, weight: graphWeight(world, i) });
  }
  let dot = null;
  if (n > 0) {
    const q = p[n - 1], hot = Math.abs(q[1] - mid) > 0.03;
    dot = { x: q[0] * w, y: q[1] * h, r: hot ? 4.2 : 2.6, hot };
  }
  return { coils, dot };
}

const graphWeight = (world, i) => {
  const g = world && world.graph && world.graph[i];
  return g ? num(g[0], 0.5) : 0.5;
};

// Trigger line as seen on a motion field: shown with the line tool, or when
// the kind offers it and the link sends from here, or on Gravity playing on its own.
export function lineShown({ tool, kindTools, linkSender, sendOn, receiveOn, kind, noteSourceMidi }) {
  if (tool === 2) return true;
  if (!kindTools || kindTools.indexOf(2) < 0) return false;
  return (linkSender && sendOn && receiveOn) || (kind === 0 && !noteSourceMidi);
}

// Projects a point onto the segment [x1, y1, x2, y2].
export function projectOnSegment(x, y, seg) {
  const dx = seg[2] - seg[0], dy = seg[3] - seg[1], L2 = dx * dx + dy * dy;
  const u = L2 > 1e-12 ? clamp(((x - seg[0]) * dx + (y - seg[1]) * dy) / L2) : 0;
  return [seg[0] + dx * u, seg[1] + dy * u];
}

// Flash of an event at age 0..1 (velocity 0 counts as 0.7).
export function flashShape(age, velocity) {
  const v = num(velocity) === 0 ? 0.7 : num(velocity);
  return { ring: 5 + age * 19 * (0.6 + 0.5 * v), alpha: (1 - age) * 0.85, dot: 3.2 * (1 - 0.5 * age) };
}

// ---------------------------------------------------------------- per-canvas memory

const memory = new WeakMap();
const memo = (canvas) => {
  let m = memory.get(canvas);
  if (!m) memory.set(canvas, (m = { seen: null, flashes: [], trails: null, gravity: null }));
  return m;
};

// How often the uncached Gravity lines were computed (for tests and the bench).
export const stats = { gravityBuilds: 0 };

export function forget(canvas) { memory.delete(canvas); }
export const flashCount = (canvas) => (memory.get(canvas) ? memory.get(canvas).flashes.length : 0);

// Remembers new events; the first look only notes the highest serial so that
// past events never flash.
function takeEvents(m, world, o, now) {
  const events = Array.isArray(o.events) ? o.events : [];
  let top = m.seen === null ? -Infinity : m.seen;
  if (m.seen === null) {
    for (const e of events) top = Math.max(top, num(e[0]));
    m.seen = top;
    return;
  }
  const p = (world && world.p) || [], seg = o.segment;
  for (const e of events) {
    const serial = num(e[0]);
    if (!(serial > m.seen)) continue;
    top = Math.max(top, serial);
    const kind = num(e[4]);
    if (num(e[1]) !== o.system && !(kind === 2 && o.lineShown)) continue;
    let x = 0.5, y = 0.5;
    if (p.length) {
      const q = p[clamp(Math.trunc(num(e[2])), 0, p.length - 1)];
      x = num(q[0], 0.5); y = num(q[1], 0.5);
    }
    if (o.lineShown && seg && (kind === 0 || kind === 2)) [x, y] = projectOnSegment(x, y, seg);
    m.flashes.push({ t: now, x, y, v: num(e[5]) });
  }
  if (top > m.seen) m.seen = top;
  if (m.flashes.length > 14) m.flashes.splice(0, m.flashes.length - 14);
}

function takeTrails(m, world, reduced) {
  const kind = num(world.mode, -1), tick = num(world.tick), p = world.p || [];
  const keep = reduced ? 10 : 64;
  let t = m.trails;
  if (!t || t.kind !== kind || tick < t.tick) t = m.trails = { kind, tick: -1, lines: [] };
  if (tick !== t.tick) {
    t.tick = tick;
    for (let i = 0; i < p.length; i++) {
      const l = t.lines[i] || (t.lines[i] = []);
      l.push(num(p[i][0], 0.5), num(p[i][1], 0.5));
    }
  }
  for (const l of t.lines) if (l && l.length > keep * 2) l.splice(0, l.length - keep * 2);
  return t.lines;
}

// ---------------------------------------------------------------- drawing pieces

function polyline(ctx, pts, sx = 1, sy = 1) {
  if (pts.length < 4) return;
  ctx.moveTo(pts[0] * sx, pts[1] * sy);
  for (let i = 2; i < pts.length; i += 2) ctx.lineTo(pts[i] * sx, pts[i + 1] * sy);
}

function ring(ctx, x, y, r, colour, width = 1) {
  ctx.beginPath(); ctx.arc(x, y, r, 0, 2 * PI);
  ctx.strokeStyle = colour; ctx.lineWidth = width; ctx.stroke();
}

function dot(ctx, x, y, r, colour) {
  ctx.beginPath(); ctx.arc(x, y, Math.max(0.1, r), 0, 2 * PI);
  ctx.fillStyle = colour; ctx.fill();
}

function gravity(ctx, canvas, world, o, w, h, pal) {
  const m = memo(canvas), an = world.anchors || [];
  const count = o.reduced ? 14 : 46;
  const key = JSON.stringify([an[0], an[1], Math.round(num(o.force) * 200), !!o.reduced, w, h, pal.creme]);
  let c = m.gravity;
  if (!c || c.key !== key) {
    const lines = gravityLines(an, num(o.force), count);
    stats.gravityBuilds++;
    const k = 1.35, layer = typeof OffscreenCanvas !== "undefined"
      ? new OffscreenCanvas(Math.max(1, Math.round(w * k)), Math.max(1, Math.round(h * k)))
      : Object.assign(document.createElement("canvas"), { width: Math.max(1, Math.round(w * k)), height: Math.max(1, Math.round(h * k)) });
    const g = layer.getContext("2d");
    g.lineCap = "round"; g.lineJoin = "round";
    g.strokeStyle = pal.creme; g.lineWidth = 0.62 * k;
    for (const l of lines) {
      g.globalAlpha = l.alpha;
      g.beginPath(); polyline(g, l.pts, w * k, h * k); g.stroke();
    }
    c = m.gravity = { key, layer };
  }
  ctx.drawImage(c.layer, 0, 0, w, h);
  const a0 = an[0] || [0.36, 0.52], a1 = an[1] || [0.7, 0.46];
  ring(ctx, a0[0] * w, a0[1] * h, 8.5, pal.creme, 1.2); dot(ctx, a0[0] * w, a0[1] * h, 3.2, pal.creme);
  ring(ctx, a1[0] * w, a1[1] * h, 6.5, pal.creme, 1.2); dot(ctx, a1[0] * w, a1[1] * h, 2.4, pal.creme);
}

function arrows(ctx, world, w, h, pal) {
  const v = world.vectors || [];
  ctx.strokeStyle = pal.linie; ctx.lineWidth = 1; ctx.globalAlpha = 1;
  ctx.beginPath();
  for (let j = 0; j < 9; j++) for (let k = 0; k < 14; k++) {
    const d = v[j * 14 + k]; if (!d) continue;
    const x = ((k + 0.5) / 14) * w, y = ((j + 0.5) / 9) * h;
    const ex = x + num(d[0]) * 18, ey = y + num(d[1]) * 18;
    ctx.moveTo(x, y); ctx.lineTo(ex, ey);
    const a = Math.atan2(ey - y, ex - x), L = Math.min(4, Math.hypot(ex - x, ey - y) * 0.5);
    if (L > 0.5) {
      ctx.moveTo(ex, ey); ctx.lineTo(ex - L * Math.cos(a - 0.5), ey - L * Math.sin(a - 0.5));
      ctx.moveTo(ex, ey); ctx.lineTo(ex - L * Math.cos(a + 0.5), ey - L * Math.sin(a + 0.5));
    }
  }
  ctx.stroke();
}

function contours(ctx, grid, spec, w, h, pal) {
  const { v, cols, rows } = grid, n = spec.levels.length;
  const sx = w / (cols - 1), sy = h / (rows - 1);
  ctx.strokeStyle = pal.creme;
  spec.levels.forEach((level, i) => {
    ctx.globalAlpha = spec.alpha[0] + (spec.alpha[1] * i) / Math.max(1, n - 1);
    ctx.lineWidth = i === n - 1 ? 1.15 : 0.72;
    ctx.beginPath();
    march(v, cols, rows, level, (x1, y1, x2, y2) => { ctx.moveTo(x1 * sx, y1 * sy); ctx.lineTo(x2 * sx, y2 * sy); });
    ctx.stroke();
  });
  ctx.globalAlpha = 1;
}

function ridges(ctx, grid, lift, w, h, pal) {
  const { v, cols, rows } = grid;
  ctx.strokeStyle = pal.creme;
  for (let r = 2; r < rows; r += 2) {
    ctx.globalAlpha = 0.22 + (0.52 * r) / rows;
    ctx.lineWidth = r % 6 === 0 ? 1.05 : 0.68;
    ctx.beginPath();
    const base = ((r + 0.5) / rows) * h;
    for (let c = 0; c < cols; c++) {
      const x = (c / (cols - 1)) * w, y = base - (v[r * cols + c] - 0.35) * h * lift;
      c ? ctx.lineTo(x, y) : ctx.moveTo(x, y);
    }
    ctx.stroke();
  }
  ctx.globalAlpha = 1;
}

function cells(ctx, grid, w, h, pal, every = 1, threshold = 0.04, alpha = null) {
  const { v, cols, rows } = grid, cw = w / cols, ch = h / rows;
  ctx.fillStyle = pal.creme;
  for (let r = 0; r < rows; r += every) for (let c = 0; c < cols; c += every) {
    const x = v[r * cols + c];
    if (alpha === null ? x < threshold : x <= threshold) continue;
    ctx.globalAlpha = alpha === null ? Math.min(0.92, 0.08 + 0.84 * x) : alpha;
    ctx.fillRect(c * cw + 0.4, r * ch + 0.4, Math.max(1, cw - 0.8), Math.max(1, ch - 0.8));
  }
  ctx.globalAlpha = 1;
}

function network(ctx, world, o, w, h, pal) {
  const kind = num(world.mode), p = world.p || [], n = p.length;
  if (!n) return;
  const X = (i) => p[i][0] * w, Y = (i) => p[i][1] * h, act = (i) => clamp(num(p[i][4]));
  const width = (i) => 0.65 + 1.45 * graphWeight(world, i);
  ctx.globalAlpha = 1;
  if (kind === 15) {
    ctx.save(); ctx.setLineDash([3, 4]); ctx.strokeStyle = pal.leise; ctx.lineWidth = 0.8; ctx.globalAlpha = 0.6;
    ctx.beginPath(); ctx.moveTo(0.04 * w, 0.5 * h); ctx.lineTo(0.96 * w, 0.5 * h); ctx.stroke(); ctx.restore();
    for (const k of [0.35, 0.65]) {
      ctx.globalAlpha = 0.12 + 0.1 * k; ctx.strokeStyle = pal.leise; ctx.lineWidth = 0.7; ctx.beginPath();
      for (let i = 0; i < n; i++) { const x = X(i), y = (0.5 + (p[i][1] - 0.5) * k) * h; i ? ctx.lineTo(x, y) : ctx.moveTo(x, y); }
      ctx.stroke();
    }
    ctx.globalAlpha = 1;
    const parts = springParts(world, w, h);
    for (const c of parts.coils) {
      ctx.strokeStyle = c.hot ? pal.modul : pal.creme; ctx.lineWidth = 0.65 + 1.45 * c.weight;
      ctx.beginPath(); polyline(ctx, c.pts); ctx.stroke();
    }
    for (let i = 0; i + 1 < n; i++) ring(ctx, X(i), Y(i), 4, pal.creme, 1);
    if (parts.dot) dot(ctx, parts.dot.x, parts.dot.y, parts.dot.r, parts.dot.hot ? pal.modul : pal.creme);
    return;
  }
  for (let i = 0; i < n; i++) {
    const j = (i + 1) % n;
    ctx.lineWidth = width(i); ctx.strokeStyle = pal.creme; ctx.globalAlpha = 0.75;
    ctx.beginPath();
    if (kind === 13) {
      // A right-angled trace with a capacitor at its middle.
      const mx = (X(i) + X(j)) / 2, ay = Y(i), gap = 2.2;
      const dir = X(j) >= X(i) ? 1 : -1;
      ctx.moveTo(X(i), ay); ctx.lineTo(mx - gap * dir, ay);
      ctx.moveTo(mx + gap * dir, ay); ctx.lineTo(X(j), ay); ctx.lineTo(X(j), Y(j));
      ctx.stroke(); ctx.beginPath();
      ctx.moveTo(mx - gap * dir, ay - 5); ctx.lineTo(mx - gap * dir, ay + 5);
      ctx.moveTo(mx + gap * dir, ay - 5); ctx.lineTo(mx + gap * dir, ay + 5);
    } else if (kind === 16) {
      const dx = X(j) - X(i), dy = Y(j) - Y(i);
      ctx.moveTo(X(i), Y(i));
      ctx.quadraticCurveTo((X(i) + X(j)) / 2 - dy * 0.16, (Y(i) + Y(j)) / 2 + dx * 0.16, X(j), Y(j));
    } else {
      ctx.moveTo(X(i), Y(i)); ctx.lineTo(X(j), Y(j));
    }
    ctx.stroke();
    if (kind === 16 && n > 3) {
      const k = (i + 3) % n; ctx.globalAlpha = 0.14; ctx.lineWidth = 0.6;
      ctx.beginPath(); ctx.moveTo(X(i), Y(i)); ctx.lineTo(X(k), Y(k)); ctx.stroke();
    }
    if (kind === 12 && n > 5) {
      const k = (i + 5) % n; ctx.globalAlpha = 0.26 + 0.35 * act(i); ctx.lineWidth = 0.7;
      ctx.beginPath(); ctx.moveTo(X(i), Y(i)); ctx.lineTo(X(k), Y(k)); ctx.stroke();
    }
    if (kind === 14) {
      const g = world.graph && world.graph[i], ph = g ? num(g[1], -1) : -1;
      if (ph >= 0) {
        const f = clamp(ph), x = X(i) + (X(j) - X(i)) * f, y = Y(i) + (Y(j) - Y(i)) * f;
        ctx.globalAlpha = 1; ring(ctx, x, y, 5, pal.modul, 1.2); dot(ctx, x, y, 2, pal.modul);
      }
    }
  }
  ctx.globalAlpha = 1;
  for (let i = 0; i < n; i++) {
    const a = act(i);
    if (kind === 12) dot(ctx, X(i), Y(i), 3.2 + 5.2 * a, a > 0.55 ? pal.modul : pal.creme);
    else if (kind === 16) dot(ctx, X(i), Y(i), 4, i === num(world.active, -1) ? pal.modul : pal.creme);
    else dot(ctx, X(i), Y(i), 4, pal.creme);
    if (kind === 13) {
      ctx.fillStyle = pal.modul;
      const bh = 16 * Math.max(0.05, a);
      ctx.fillRect(X(i) + 6, Y(i) - bh, 3, bh);
    }
  }
}

function growth(ctx, world, o, w, h, pal) {
  const kind = num(world.mode), p = world.p || [];
  for (const e of world.edges || []) {
    const v = num(e[4]); if (!(v > 0)) continue;
    ctx.globalAlpha = 0.45 + 0.5 * clamp(v); ctx.lineWidth = 0.55 + 2.9 * v;
    ctx.strokeStyle = v > 0.72 ? pal.modul : pal.creme;
    ctx.beginPath(); ctx.moveTo(e[0] * w, e[1] * h); ctx.lineTo(e[2] * w, e[3] * h); ctx.stroke();
  }
  ctx.globalAlpha = 1;
  if (kind === 18) {
    ctx.globalAlpha = 0.14;
    for (const q of p) {
      const age = num(q[9]);
      ring(ctx, q[0] * w, q[1] * h, 6 + 18 * (age === 0 ? 0.25 : Math.min(1, age)), pal.creme, 0.8);
    }
    ctx.globalAlpha = 1;
  }
  if (kind === 18 || kind === 20) {
    for (const a of world.anchors || []) {
      ring(ctx, a[0] * w, a[1] * h, 7, pal.modul, 1.2); dot(ctx, a[0] * w, a[1] * h, 2.4, pal.modul);
    }
  }
  p.forEach((q, i) => {
    const hot = q[10] || i === o.selected;
    dot(ctx, q[0] * w, q[1] * h, 1.8 + 2.8 * clamp(num(q[6])), hot ? pal.modul : pal.leise);
  });
}

function particles(ctx, canvas, world, o, w, h, pal) {
  const kind = num(world.mode), p = world.p || [];
  const lines = takeTrails(memo(canvas), world, o.reduced);
  const shown = (i) => kind !== 0 || visibleGravityBody(world, i);
  for (let i = 0; i < p.length; i++) {
    const bound = bindings(world, i) >= 0;
    if (!(kind !== 0 || i === o.selected || bound || heldBody(world, i))) continue;
    const l = lines[i]; if (!l || l.length < 4) continue;
    ctx.globalAlpha = bound ? 0.68 : 0.32; ctx.lineWidth = bound ? 1.25 : 0.9;
    ctx.strokeStyle = bound ? pal.modul : pal.leise;
    ctx.beginPath(); polyline(ctx, l, w, h); ctx.stroke();
  }
  ctx.globalAlpha = 1;
  for (let i = 0; i < p.length; i++) {
    if (!shown(i)) continue;
    const q = p[i], x = q[0] * w, y = q[1] * h, bound = bindings(world, i) >= 0;
    const colour = bound ? pal.modul : pal.creme;
    ctx.fillStyle = colour;
    ctx.beginPath();
    if (kind === 2) {
      const a = Math.atan2(num(q[3]), num(q[2])) || 0, c = Math.cos(a), s = Math.sin(a);
      ctx.moveTo(x + c * 5, y + s * 5);
      ctx.lineTo(x - c * 3.5 - s * 3, y - s * 3.5 + c * 3);
      ctx.lineTo(x - c * 3.5 + s * 3, y - s * 3.5 - c * 3);
    } else {
      const r = bound ? 5.4 : 3.3;
      ctx.moveTo(x, y - r); ctx.lineTo(x + r, y); ctx.lineTo(x, y + r); ctx.lineTo(x - r, y);
    }
    ctx.closePath(); ctx.fill();
  }
}

function scanPoints(ctx, world, o, w, h, pal) {
  (world.p || []).forEach((q, i) => {
    const x = q[0] * w, y = q[1] * h, sel = i === o.selected;
    ctx.globalAlpha = 1; ctx.strokeStyle = sel ? pal.modul : pal.leise; ctx.lineWidth = sel ? 1.5 : 0.8;
    ctx.beginPath(); ctx.moveTo(x, 0); ctx.lineTo(x, h); ctx.stroke();
    const bh = Math.max(2, clamp(num(q[4])) * (h - 40));
    ctx.fillStyle = sel ? pal.modul : pal.leise; ctx.fillRect(x + 3, h - 20 - bh, 3, bh);
    dot(ctx, x, y, sel ? 4 : 3, sel ? pal.modul : pal.creme);
  });
}

function triggerLine(ctx, o, w, h, pal) {
  const s = o.segment; if (!s || s.length < 4) return;
  const x1 = s[0] * w, y1 = s[1] * h, x2 = s[2] * w, y2 = s[3] * h;
  ctx.save();
  ctx.globalAlpha = 1; ctx.strokeStyle = pal.creme; ctx.lineWidth = o.lineTool ? 1.5 : 1.25;
  ctx.setLineDash([4, 5]);
  ctx.beginPath(); ctx.moveTo(x1, y1); ctx.lineTo(x2, y2); ctx.stroke();
  ctx.setLineDash([]);
  const mx = (x1 + x2) / 2, my = (y1 + y2) / 2, L = Math.hypot(x2 - x1, y2 - y1) || 1;
  // (−dy, dx) points to the side a forward crossing arrives on.
  const nx = -(y2 - y1) / L, ny = (x2 - x1) / L, dir = Math.trunc(num(o.direction));
  const arrow = (sgn) => {
    const ex = mx + nx * 16 * sgn, ey = my + ny * 16 * sgn;
    ctx.beginPath(); ctx.moveTo(mx, my); ctx.lineTo(ex, ey);
    ctx.moveTo(ex, ey); ctx.lineTo(ex - nx * 5 * sgn + ny * 4, ey - ny * 5 * sgn - nx * 4);
    ctx.moveTo(ex, ey); ctx.lineTo(ex - nx * 5 * sgn - ny * 4, ey - ny * 5 * sgn + nx * 4);
    ctx.stroke();
  };
  if (dir === 0 || dir === 2) arrow(1);
  if (dir === 1 || dir === 2) arrow(-1);
  dot(ctx, mx, my, 2.6, pal.creme);
  [[x1, y1], [x2, y2]].forEach(([x, y], e) => {
    const active = e === o.activeEnd;
    dot(ctx, x, y, active ? 7.5 : 6, active && o.editing ? pal.modul : pal.creme);
  });
  ctx.restore();
}

function flashes(ctx, m, now, pal) {
  m.flashes = m.flashes.filter((f) => now - f.t < 680);
  for (const f of m.flashes) {
    const age = clamp((now - f.t) / 680), s = flashShape(age, f.v);
    ctx.globalAlpha = s.alpha;
    ring(ctx, f.x * ctx.__w, f.y * ctx.__h, s.ring, pal.modul, 1.3);
    dot(ctx, f.x * ctx.__w, f.y * ctx.__h, s.dot, pal.creme);
  }
  ctx.globalAlpha = 1;
}

// ---------------------------------------------------------------- fields

// Draws a motion field. Options: system, events, force, reduced, selected,
// lineEnd (the active end), segment, direction, editingLine (the line tool
// is on), lineShown, held with crossing (the line from the parameters), now.
export function motion(canvas, world, o = {}) {
  const { ctx, w, h } = fit(canvas), pal = palette();
  ctx.clearRect(0, 0, w, h);
  ctx.lineCap = "round"; ctx.lineJoin = "round"; ctx.globalAlpha = 1; ctx.setLineDash([]);
  ctx.__w = w; ctx.__h = h;
  const m = memo(canvas), now = num(o.now, performance.now());
  if (!world) return;
  // While a parameter is held the line follows the page's own values.
  o = { ...o, segment: o.held && Array.isArray(o.crossing) ? o.crossing : o.segment,
    activeEnd: o.lineEnd !== undefined ? o.lineEnd : o.activeEnd,
    lineTool: o.lineTool !== undefined ? o.lineTool : !!o.editingLine,
    editing: o.editing !== undefined ? o.editing : !!o.editingLine };
  const kind = Math.trunc(num(world.mode));
  if (kind === 0) gravity(ctx, canvas, world, o, w, h, pal);
  else if (kind === 2) {
    const a = (world.anchors || [])[0];
    if (a) { ring(ctx, a[0] * w, a[1] * h, 9, pal.leise, 1); dot(ctx, a[0] * w, a[1] * h, 2.6, pal.leise); }
  } else if (kind === 3 || kind === 5) arrows(ctx, world, w, h, pal);
  else if (kind === 4) for (const a of (world.anchors || []).slice(0, 2)) ring(ctx, a[0] * w, a[1] * h, 8.5, pal.creme, 1.2);
  if (kind >= 6 && kind <= 11 || kind === 21) {
    const grid = decodeGrid(world.grid, world.width, kind === 9);
    if (grid) {
      if (contourLevels[kind]) contours(ctx, grid, contourLevels[kind], w, h, pal);
      if (kind === 7) cells(ctx, grid, w, h, pal, 2, 0.78, 0.16);
      if (kind === 10) ridges(ctx, grid, 0.11, w, h, pal);
      if (kind === 21) ridges(ctx, grid, 0.14, w, h, pal);
      if (kind === 6 || kind === 11) cells(ctx, grid, w, h, pal);
    }
  }
  if (kind >= 0 && kind <= 5) particles(ctx, canvas, world, o, w, h, pal);
  else if (kind <= 11) scanPoints(ctx, world, o, w, h, pal);
  else if (kind <= 16) network(ctx, world, o, w, h, pal);
  else if (kind <= 21) growth(ctx, world, o, w, h, pal);
  if (o.lineShown) triggerLine(ctx, o, w, h, pal);
  takeEvents(m, world, o, now);
  flashes(ctx, m, now, pal);
}

function scopeStrip(ctx, scope, w, h, pal) {
  if (!Array.isArray(scope) || !scope.some((v) => Math.abs(v) > 0.00001)) return;
  ctx.globalAlpha = 0.8; ctx.strokeStyle = pal.leise; ctx.lineWidth = 0.9;
  ctx.beginPath();
  const n = scope.length;
  for (let i = 0; i < n; i++) {
    const x = 24 + (i / Math.max(1, n - 1)) * (w - 48), y = 0.92 * h - clamp(3 * num(scope[i]), -1, 1) * 0.06 * h;
    i ? ctx.lineTo(x, y) : ctx.moveTo(x, y);
  }
  ctx.stroke(); ctx.globalAlpha = 1;
}

// Vocal-tract areas: the inspected voice's, else the model curve.
export function tractAreas(tract, tongue, constriction, lips) {
  if (Array.isArray(tract) && tract.length >= 22 && tract.some((a) => a > 0)) return tract.slice(0, 22).map((a) => num(a));
  const out = [];
  for (let i = 0; i < 22; i++) {
    const x = i / 21, d = (x - (0.25 + 0.5 * num(tongue))) / 0.16;
    out.push(Math.max(0.055, 0.7 + 0.45 * Math.sin(7 * x - 0.7) - (0.2 + 1.05 * num(constriction)) * Math.exp(-d * d) + x * x * num(lips)));
  }
  return out;
}

// Physical-model standing waves: modes and their drawn amplitudes.
export function modeWaves(shape, algorithm, strike, pick, damping, h) {
  let modes = algorithm < 3 && shape && Array.isArray(shape.modes) && shape.modes.length ? shape.modes : [1, 2, 3, 4, 5, 6, 7, 8];
  const contact = algorithm < 3 ? num(strike) : num(pick);
  return {
    contact,
    modes: modes.map((mode, i) => ({
      mode: num(mode),
      amp: (0.32 * h * Math.sin(PI * (i + 1) * (0.1 + 0.85 * contact))) / (1 + i * (0.1 + num(damping))),
    })),
  };
}

const peak = (a) => a.reduce((m, v) => Math.max(m, Math.abs(num(v))), 0);

// Draws a sound field. Options: engine, morph, fold, cross12, cross21,
// tongue, constriction, lips, algorithm, strike, pick, damping, start, end,
// handle (the Sampler's current handle).
export function sound(canvas, world, o = {}) {
  const { ctx, w, h } = fit(canvas), pal = palette();
  ctx.clearRect(0, 0, w, h);
  ctx.lineCap = "round"; ctx.lineJoin = "round"; ctx.globalAlpha = 1; ctx.setLineDash([]);
  world = world || {};
  const span = w - 48, cy = h / 2, X = (t) => 24 + t * span;
  ctx.strokeStyle = pal.linie; ctx.lineWidth = 1;
  ctx.beginPath(); ctx.moveTo(24, cy); ctx.lineTo(w - 24, cy); ctx.stroke();
  scopeStrip(ctx, world.scope, w, h, pal);
  const engine = Math.trunc(num(o.engine));
  const shape = world.shape, left = shape && Array.isArray(shape.left) ? shape.left : null;
  const right = shape && Array.isArray(shape.right) ? shape.right : null;
  const wave = (data, gain, colour, alpha, y0 = cy) => {
    if (!data || data.length < 2) return;
    ctx.globalAlpha = alpha; ctx.strokeStyle = colour; ctx.lineWidth = 1.1; ctx.beginPath();
    for (let i = 0; i < data.length; i++) {
      const x = X(i / (data.length - 1)), y = y0 - num(data[i]) * gain;
      i ? ctx.lineTo(x, y) : ctx.moveTo(x, y);
    }
    ctx.stroke(); ctx.globalAlpha = 1;
  };
  if (engine === 3) {
    const areas = tractAreas(world.tract, o.tongue, o.constriction, o.lips);
    const hh = areas.map((a) => (0.06 + 0.165 * Math.sqrt(Math.max(0, a))) * h);
    const px = (i) => X(i / 21);
    ctx.beginPath();
    hh.forEach((v, i) => (i ? ctx.lineTo(px(i), cy - v) : ctx.moveTo(px(i), cy - v)));
    for (let i = 21; i >= 0; i--) ctx.lineTo(px(i), cy + hh[i]);
    ctx.closePath();
    ctx.globalAlpha = 0.36; ctx.fillStyle = pal.linie; ctx.fill();
    ctx.globalAlpha = 1; ctx.strokeStyle = pal.creme; ctx.lineWidth = 1.2; ctx.stroke();
    ctx.strokeStyle = pal.leise; ctx.lineWidth = 0.6; ctx.globalAlpha = 0.5; ctx.beginPath();
    hh.forEach((v, i) => { ctx.moveTo(px(i), cy - v); ctx.lineTo(px(i), cy + v); });
    ctx.stroke(); ctx.globalAlpha = 1;
    const k = clamp(Math.round((0.25 + 0.5 * num(o.tongue)) * 21), 0, 21);
    ring(ctx, px(k), cy - hh[k], 6, pal.modul, 1.5); dot(ctx, px(k), cy - hh[k], 2.4, pal.creme);
  } else if (engine === 4) {
    const s = clamp(num(o.start)), e = clamp(num(o.end, 1));
    ctx.globalAlpha = 0.18; ctx.fillStyle = pal.linie;
    ctx.fillRect(X(Math.min(s, e)), 0, Math.abs(e - s) * span, h); ctx.globalAlpha = 1;
    const peaks = Array.isArray(world.wave) ? world.wave : [];
    const n = peaks.length, lo = Math.min(s, e), hi = Math.max(s, e);
    for (const inside of [false, true]) {
      ctx.strokeStyle = inside ? pal.creme : pal.leise; ctx.lineWidth = 1; ctx.beginPath();
      for (let i = 0; i < n; i++) {
        const t = n > 1 ? i / (n - 1) : 0;
        if ((t >= lo && t <= hi) !== inside) continue;
        const a = clamp(num(peaks[i])) * 0.42 * h;
        ctx.moveTo(X(t), cy - a); ctx.lineTo(X(t), cy + a);
      }
      ctx.stroke();
    }
    [s, e].forEach((v, i) => {
      const c = i === o.handle ? pal.modul : pal.creme;
      ctx.strokeStyle = c; ctx.lineWidth = 1.5;
      ctx.beginPath(); ctx.moveTo(X(v), 10); ctx.lineTo(X(v), h - 4); ctx.stroke();
      dot(ctx, X(v), 10, 4, c);
    });
  } else if (engine === 1) {
    const damp = num(o.damping, num(o.damp)), alg = Math.trunc(num(o.algorithm)), mw = modeWaves(shape, alg, o.strike, o.pick, damp, h);
    mw.modes.forEach(({ mode, amp }, i) => {
      ctx.strokeStyle = i === 0 ? pal.creme : pal.linie; ctx.lineWidth = i === 0 ? 1.3 : 0.9; ctx.beginPath();
      for (let k = 0; k < 440; k++) {
        const t = k / 439, y = cy - Math.sin(t * mode * PI) * amp * Math.sin(PI * t);
        k ? ctx.lineTo(X(t), y) : ctx.moveTo(X(t), y);
      }
      ctx.stroke();
    });
    const hx = X(clamp(mw.contact)), hy = (1 - damp) * 0.68 * h + 0.16 * h;
    ctx.strokeStyle = pal.modul; ctx.lineWidth = 1; ctx.globalAlpha = 0.7;
    ctx.beginPath(); ctx.moveTo(hx, 6); ctx.lineTo(hx, h - 6); ctx.stroke(); ctx.globalAlpha = 1;
    ring(ctx, hx, hy, 6, pal.modul, 1.5); dot(ctx, hx, hy, 2.4, pal.creme);
  } else if (engine === 2 && left && right) {
    const scale = Math.max(0.03, peak(left), peak(right));
    wave(left, (0.28 * h) / scale, pal.leise, 0.3);
    const R = 0.34 * Math.min(w, h), cx = w / 2, n = Math.min(left.length, right.length);
    ctx.strokeStyle = pal.creme; ctx.lineWidth = 1.1; ctx.beginPath();
    for (let i = 0; i < n; i++) {
      const x = cx + (num(left[i]) / scale) * R, y = cy - (num(right[i]) / scale) * R;
      i ? ctx.lineTo(x, y) : ctx.moveTo(x, y);
    }
    ctx.stroke();
    const hx = 24 + (num(o.cross12) * 0.5 + 0.5) * span, hy = (1 - (num(o.cross21) * 0.5 + 0.5)) * 0.72 * h + 0.14 * h;
    ring(ctx, hx, hy, 6, pal.modul, 1.5); dot(ctx, hx, hy, 2.4, pal.creme);
  } else {
    if (left) {
      const gain = (0.31 * h) / Math.max(0.03, peak(left), right ? peak(right) : 0);
      wave(right, gain, pal.leise, 0.45);
      wave(left, gain, pal.creme, 1);
    }
    if (engine === 0) {
      const hx = X(clamp(num(o.morph, 0.3))), hy = (1 - num(o.fold, 0.1)) * 0.72 * h + 0.14 * h;
      ring(ctx, hx, hy, 6, pal.modul, 1.5); dot(ctx, hx, hy, 2.4, pal.creme);
    }
  }
}

// Small canvases: "env" the envelope editor ([attack, decay, sustain,
// release], optional active handle as values[4]); "spark" the partner scope.
export function mini(canvas, kind, values) {
  const { ctx, w, h } = fit(canvas), pal = palette();
  ctx.clearRect(0, 0, w, h);
  ctx.lineCap = "round"; ctx.lineJoin = "round"; ctx.globalAlpha = 1; ctx.setLineDash([]);
  if (kind === "env") {
    const v = values || [];
    const pts = adsrLayout(w, h, v);
    ctx.beginPath(); pts.forEach(([x, y], i) => (i ? ctx.lineTo(x, y) : ctx.moveTo(x, y)));
    ctx.globalAlpha = 0.16; ctx.fillStyle = pal.modul; ctx.fill();
    ctx.globalAlpha = 1; ctx.strokeStyle = pal.creme; ctx.lineWidth = 1.3; ctx.stroke();
    for (let i = 1; i <= 3; i++) dot(ctx, pts[i][0], pts[i][1], i === v[4] ? 4.2 : 3.2, i === v[4] ? pal.modul : pal.creme);
  } else if (kind === "spark") {
    const s = Array.isArray(values) ? values : [];
    const live = s.some((v) => Math.abs(v) > 0.002);
    ctx.strokeStyle = live ? pal.modul : pal.leise; ctx.lineWidth = 1; ctx.beginPath();
    for (let i = 0; i < s.length; i++) {
      const x = (i / Math.max(1, s.length - 1)) * w, y = 0.5 * h - clamp(3.5 * num(s[i]), -1, 1) * 0.42 * h;
      i ? ctx.lineTo(x, y) : ctx.moveTo(x, y);
    }
    if (s.length < 2) { ctx.moveTo(0, h / 2); ctx.lineTo(w, h / 2); }
    ctx.stroke();
  }
}
