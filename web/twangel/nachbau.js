// Stand-in for the device's native functions, so the page can be previewed in
// a plain browser: the 27 parameters and 63 presets of the data file and the
// device's string model (the same shapes, steps and 64-bit hashes, the latter
// with big integers), twanged automatically, by the page's taps and its Hit
// button, on a grid running at 120 BPM in 4/4. Notes are not played.
(function () {
  "use strict";

  const ZELLEN = 32, M64 = (1n << 64n) - 1n;
  const klemme = (v, a, b) => Math.min(b, Math.max(a, v));

  // MurmurHash3's 64-bit finaliser.
  function fmix(x) {
    x &= M64;
    x ^= x >> 33n; x = (x * 0xFF51AFD7ED558CCDn) & M64;
    x ^= x >> 33n; x = (x * 0xC4CEB9FE1A85EC53n) & M64;
    x ^= x >> 33n;
    return x;
  }

  function teilschritte(c) {
    c = klemme(c, 0, 4);
    let n = 1;
    while (c / n > 0.8) n++;
    return { n, lam: c / n };
  }

  function umwickeln(G, n) {
    const half = n / 2;
    for (let z = 0; z < 8 && G > half; z++) G -= n;
    for (let z = 0; z < 8 && G < -half; z++) G += n;
    return G;
  }

  // The initial shape of n cells, zero mean and peak magnitude 1; seed a BigInt.
  function bildeForm(shape, n, pos, width, seed) {
    n = klemme(n, 4, ZELLEN);
    const half = n / 2, wd = Math.max(0.5, width), a = wd / 2, out = new Array(n).fill(0);
    const T = (G) => Math.max(0, 1 - Math.abs(G) / wd);
    if (shape === 4) {
      let v = [];
      for (let j = 0; j < n; j++) {
        const r = fmix(BigInt.asUintN(64, seed) ^ ((BigInt(j + 1) * 0x9E3779B97F4A7C15n) & M64));
        v[j] = Number(r % 20001n) / 10000 - 1;
      }
      for (let pass = 0; pass < 2; pass++)
        v = v.map((x, j) => 0.25 * v[(j + n - 1) % n] + 0.5 * x + 0.25 * v[(j + 1) % n]);
      v.forEach((x, j) => { out[j] = x; });
    } else {
      for (let j = 0; j < n; j++) {
        const G = umwickeln(j - pos, n);
        let y;
        if (shape === 0) y = T(G);
        else if (shape === 1) y = Math.abs(G) <= Math.max(0.5, a) ? 1 : 0;
        else if (shape === 2) y = Math.abs(G) <= wd ? G / wd : 0;
        else if (shape === 3) { const r = G / a, h = 1 - r * r; y = Math.abs(r) < 1 ? h * h * h : 0; }
        else y = T(G) - T(umwickeln(j - (pos + half), n));
        out[j] = y;
      }
    }
    let mittel = 0;
    for (let j = 0; j < n; j++) mittel += out[j];
    mittel /= n;
    let spitze = 0;
    for (let j = 0; j < n; j++) { out[j] -= mittel; spitze = Math.max(spitze, Math.abs(out[j])); }
    for (let j = 0; j < n; j++) out[j] = spitze < 1e-12 ? 0 : out[j] / spitze;
    return out;
  }

  // A closed ring of cells moved by the finite-difference wave equation.
  class Saite {
    constructor() { this.N = 16; this.u = new Array(ZELLEN).fill(0); this.p = new Array(ZELLEN).fill(0); this.lambda = 0.5; }
    zupf(n, form) {
      this.N = klemme(n, 4, ZELLEN);
      for (let i = 0; i < ZELLEN; i++) this.u[i] = this.p[i] = i < this.N ? form[i] : 0;
    }
    schritt(c, loss, smooth) {
      const { n, lam } = teilschritte(c), N = this.N, u = this.u, p = this.p;
      this.lambda = lam;
      const l2 = lam * lam, gd = klemme(1 - loss / n, 0, 1), k = klemme(smooth / n, 0, 0.25);
      const neu = new Array(N), pn = new Array(N);
      for (let r = 0; r < n; r++) {
        for (let j = 0; j < N; j++) {
          const a = j === 0 ? N - 1 : j - 1, b = j + 1 === N ? 0 : j + 1;
          neu[j] = l2 * (u[a] + u[b]) + (2 - 2 * l2) * u[j] - p[j];
        }
        for (let j = 0; j < N; j++) {
          const a = j === 0 ? N - 1 : j - 1, b = j + 1 === N ? 0 : j + 1;
          pn[j] = ((u[a] - 2 * u[j] + u[b]) * k + u[j]) * gd;
        }
        for (let j = 0; j < N; j++) {
          const a = j === 0 ? N - 1 : j - 1, b = j + 1 === N ? 0 : j + 1;
          u[j] = ((neu[a] - 2 * neu[j] + neu[b]) * k + neu[j]) * gd;
        }
        for (let j = 0; j < N; j++) p[j] = pn[j];
      }
    }
    energieMit(lam) {
      let kin = 0, pot = 0;
      for (let i = 0; i < this.N; i++) {
        const b = i + 1 === this.N ? 0 : i + 1, v = this.u[i] - this.p[i];
        kin += v * v;
        pot += (this.p[b] - this.p[i]) * (this.u[b] - this.u[i]);
      }
      const e = 0.5 * kin + 0.5 * lam * lam * pot;
      return e > 0 ? e : 0;
    }
    energie() { return this.energieMit(this.lambda); }
    lesen(x) {
      const f0 = Math.floor(x);
      let i = f0 % this.N;
      if (i < 0) i += this.N;
      const f = x - f0;
      return (1 - f) * this.u[i] + f * this.u[(i + 1) % this.N];
    }
  }

  // A reference case of the data file recomputed: shape, cells after seven steps, energy.
  function referenz(r) {
    const f = bildeForm(r.form, r.N, r.pos, r.w, BigInt(r.seed || 0)), s = new Saite();
    s.zupf(r.N, f);
    for (let i = 0; i < 7; i++) s.schritt(r.c, r.vl, r.gl);
    return { f, u7: s.u.slice(0, s.N), E7: s.energie() };
  }
  window.QIV_TWANGEL_MODELL = { fmix, bildeForm, Saite, teilschritte, referenz };

  const D = window.QIV_TWANGEL_DATEN;
  if (!D) return;
  const P = D.params, RASTER = [1, 1 / 2, 1 / 3, 1 / 4, 1 / 6, 1 / 8];
  const werte = P.map((p) => p.start);
  const I = {};
  P.forEach((p, i) => { I[p.id] = i; });
  const w = (id) => werte[I[id]];
  const r = (id) => Math.round(w(id));
  let preset = 0, zoom = 100, follow = false;
  const t0 = Date.now();

  const saite = new Saite();
  const sim = { letzter: null, gezupft: false, zupfTick: 0, E0: 0, e: 0, tk: 0, d: [0], nv: 1, ph: -1 };
  let explizit = [];

  const d0 = () => RASTER[klemme(r("rate"), 0, 5)];
  const viertel = () => ((Date.now() - t0) / 1000) * 2;
  const periode = () => (r("every") > 0 ? Math.max(1, Math.round((r("every") * 4) / d0())) : 0);
  const bruch = (h) => Number(h % 20001n) / 10000 - 1;

  // The latest twang at or before tick t, automatic or by hand.
  function zupfFuer(t) {
    let d = null;
    const W = periode();
    if (W > 0) {
      const k = Math.floor(t / W), vary = w("vary");
      const h1 = fmix(((BigInt(Math.trunc(w("seed"))) * 0x9E3779B97F4A7C15n) & M64) ^ BigInt.asUintN(64, BigInt(k) * 0xD6E8FEB86659FD93n));
      const h2 = fmix(h1 + 1n);
      let st = (1 - ((bruch(h2) * 0.5 + 0.5) * vary) / 200) * (w("str") / 100);
      st = st > 1 ? 1 : st < 0 ? 0 : st;
      d = { tick: k * W, id: k, pos: w("pos") / 100 + bruch(h1) * 0.25 * (vary / 100), st };
    }
    for (const z of explizit) if (z.tick <= t && (!d || z.tick >= d.tick)) d = z;
    return d;
  }

  function tick(f) {
    sim.letzter = f;
    const d = zupfFuer(f);
    if (!d || f - d.tick >= 4097) { sim.gezupft = false; return null; }
    const A = klemme(r("cells"), 4, 32), c = klemme(w("tension") / 100, 0.05, 4);
    if (f === d.tick) {
      const breite = Math.max(0.75, (w("width") / 100) * 0.5 * A);
      const seed = fmix(BigInt(Math.trunc(w("seed"))) ^ BigInt.asUintN(64, BigInt(d.id) * 0xA24BAED4963EE407n));
      saite.zupf(A, bildeForm(r("shape"), A, d.pos * A, breite, seed).map((x) => x * d.st));
      saite.lambda = teilschritte(c).lam;
      sim.E0 = saite.energie();
      sim.gezupft = true;
      sim.zupfTick = f;
    } else {
      if (!sim.gezupft || sim.zupfTick !== d.tick) return null;
      const lam = teilschritte(c).lam;
      if (lam !== saite.lambda) {
        const alt = saite.energie();
        if (alt > 1e-300) sim.E0 *= saite.energieMit(lam) / alt;
      }
      saite.schritt(c, 0.15 * (w("damp") / 100) ** 2, 0.2 * (w("smooth") / 100) ** 2);
    }
    return d;
  }

  // Brings the string to the tick now due, from its governing twang when far behind.
  function weiter() {
    const t = Math.floor(viertel() / d0() + 1e-9);
    if (sim.letzter === null || t - sim.letzter > 64 || t < sim.letzter) {
      const d = zupfFuer(t - 1);
      sim.letzter = d && t - 1 - d.tick < 4097 ? d.tick - 1 : t - 2;
      sim.gezupft = false;
    }
    let d = null, still = true;
    while (sim.letzter < t) { d = tick(sim.letzter + 1); still = !d; }
    if (sim.letzter !== t) return;
    sim.tk = t;
    sim.e = !still && sim.E0 > 1e-12 ? Math.min(1, Math.sqrt(Math.max(0, saite.energie()) / sim.E0)) : 0;
    const A = klemme(r("cells"), 4, 32), v = klemme(r("voices"), 1, 4);
    sim.nv = v;
    sim.d = [];
    for (let k = 0; k < v; k++) {
      let x = ((w("spread") / 100) * 0.25 * k + w("pick") / 100) * A;
      for (let z = 0; z < 8 && x >= A; z++) x -= A;
      const wert = still ? 0 : saite.lesen(x);
      sim.d.push(klemme(r("range") * wert + r("rest"), -48, 48));
    }
    const W = periode();
    const q = viertel() / (d0() * (W || 1));
    sim.ph = W > 0 ? q - Math.floor(q) : 1;
    if (still) for (let i = 0; i < ZELLEN; i++) saite.u[i] = saite.p[i] = 0;
  }

  function anzeige() {
    weiter();
    const N = klemme(r("cells"), 4, 32);
    return { N, nv: sim.nv, e: +sim.e.toFixed(4), tk: sim.tk, ph: +sim.ph.toFixed(5),
      u: saite.u.slice(0, N).map((x) => +x.toFixed(4)), d: sim.d.map((x) => +x.toFixed(3)),
      sc: [0, 200, 400, 500, 700, 900, 1100], per: 1200, bpm: 120, vpt: 4 };
  }

  window.QIV_NACHBAU = {
    qiv_init: () => ({
      params: P.map((p, i) => ({ id: p.id, min: p.min, max: p.max, start: p.start, wert: werte[i] })),
      presets: D.namen.slice(), preset, follow, groesse: zoom, bus: -1,
    }),
    qiv_poll: () => ({ w: werte.slice(), preset, follow: follow ? 1 : 0, bus: -1, anz: anzeige() }),
    qiv_set: (i, v) => {
      if (i >= 0 && i < werte.length && Number.isFinite(+v)) werte[i] = klemme(+v, P[i].min, P[i].max);
      return null;
    },
    qiv_griff: () => null,
    qiv_preset: (i) => {
      if (i >= 0 && i < D.presets.length) { preset = i; D.presets[i].w.forEach((v, k) => { werte[k] = v; }); }
      return null;
    },
    qiv_extra: (k, v) => {
      if (k === "follow") follow = +v > 0;
      if (k === "twangel") {
        const m = /^\s*([-+]?\d*\.?\d+)(?:\s*,\s*([-+]?\d*\.?\d+))?/.exec(String(v));
        if (m) {
          const st = klemme(m[2] === undefined ? 100 : +m[2], 0, 100), pos = klemme(+m[1], 0, 100);
          const t = Math.ceil(viertel() / d0() - 1e-9);
          explizit.push({ tick: t, id: t, pos: pos / 100, st: st / 100 });
          explizit.sort((a, b) => a.tick - b.tick);
          if (explizit.length > 32) explizit = explizit.slice(-32);
          sim.letzter = null;
        }
      }
      return null;
    },
    qiv_size: (p) => { zoom = klemme(+p, 50, 200); return zoom; },
  };
})();
