// Crafted display-snapshot worlds, one per kind, in the poll's format.
const b64 = (bytes) => btoa(String.fromCharCode(...bytes));

// A lattice of width × floor(2 width / 3) bytes from f(column, row) in 0..1.
export function gitter(width, f) {
  const rows = Math.floor((2 * width) / 3), out = [];
  for (let r = 0; r < rows; r++) for (let c = 0; c < width; c++) out.push(Math.max(0, Math.min(255, Math.trunc(f(c, r) * 255))));
  let text = "";
  for (let i = 0; i < out.length; i += 3072) text += b64(out.slice(i, i + 3072)); // whole 3-byte groups: no padding inside
  return text;
}

const koerper = (x, y, o = {}) => [x, y, o.vx ?? 0.1, o.vy ?? -0.05, o.level ?? 0.4, 0.2, o.size ?? 0.5, 0.1, 0, o.age ?? 0.5, !!o.held];

// One world of kind k with n bodies; width sets the lattice for grid kinds.
export function welt(kind, { n = null, width = 96, tick = 1, voices = true } = {}) {
  const count = n ?? (kind <= 5 ? (kind === 2 || kind === 3 ? 48 : 24) : kind <= 11 ? 4 : 16);
  const p = [], graph = [];
  for (let i = 0; i < count; i++) {
    const a = (2 * Math.PI * i) / count;
    let x = 0.5 + 0.3 * Math.cos(a + tick * 0.01), y = 0.5 + 0.25 * Math.sin(a + tick * 0.01);
    if (kind >= 6 && kind <= 11) { x = (i + 0.5) / count; y = 0.5; }
    if (kind === 15) { x = 0.055 + (0.89 * i) / Math.max(1, count - 1); y = 0.5 + 0.06 * Math.sin(i + tick * 0.1); }
    p.push(koerper(x, y, { level: (i % 5) / 4, held: i === 4, age: i % 3 ? 0.4 : 0 }));
    graph.push([0.4 + 0.05 * (i % 7), i % 3 === 0 ? (i / count) : -1]);
  }
  const bindings = new Array(64).fill(-1);
  if (voices) { bindings[3] = 60; bindings[7] = 64; }
  const w = {
    mode: kind, seed: 1, voices: voices ? 2 : 0, clock: tick / 120, tick, tool: 0, lineHandle: 0, selected: 1,
    collector: 0, active: 2, ccx: 1, ccy: 2, bindings,
    scope: Array.from({ length: 128 }, (_, i) => 0.2 * Math.sin(i / 5)),
    scaleSteps: [], root: 0, period: 12, p,
    anchors: kind === 0 || kind === 4 ? [[0.36, 0.52], [0.7, 0.46]] : kind === 2 ? [[0.4, 0.4]] : [[0.36, 0.52], [0.7, 0.46], [0.83, 0.28]],
    edges: kind >= 17 ? Array.from({ length: 40 }, (_, i) => [0.5, 0.85 - i * 0.01, 0.5 + 0.01 * Math.sin(i), 0.84 - i * 0.01, (i % 10) / 9]) : [],
    graph,
    values: new Array(29).fill(0), tract: new Array(22).fill(0), applied: new Array(24).fill(0),
  };
  if ([3, 5, 6, 7, 8, 9, 10, 11, 21].includes(kind)) {
    w.grid = gitter(width, (c, r) => 0.5 + 0.5 * Math.sin(c / 7 + tick * 0.05) * Math.cos(r / 5));
    w.width = width;
  }
  if (kind === 3 || kind === 5) w.vectors = Array.from({ length: 126 }, (_, i) => [0.4 * Math.cos(i), 0.4 * Math.sin(i)]);
  return w;
}

// A shape preview as the poll sends it on the sound page.
export function form(modes = []) {
  return {
    left: Array.from({ length: 384 }, (_, i) => 0.3 * Math.sin(i / 9)),
    right: Array.from({ length: 384 }, (_, i) => 0.25 * Math.cos(i / 9)),
    modes,
  };
}
