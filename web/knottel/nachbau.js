// Stand-in for the device's native functions, so the page can be previewed in
// a plain browser: the parameters and presets of daten.js, and a map and
// register running freely at eight steps a second that look like the
// engine's walk without matching it step by step. "lock" captures the last
// steps as the loop, as the device does.
(function () {
  "use strict";
  const d = window.QIV_KNOTTEL_DATEN;
  if (!d) return;
  const werte = d.presets[0].w.slice(), ring = [];
  let preset = 0, zoom = 100, follow = false, x = 0.5, reg = 0, n = 0, cap = [], gesperrt = false, idx = -1;
  const w = (id) => werte[d.params.findIndex((p) => p.id === id)];
  const r = (id) => Math.round(w(id));
  const grenzen = (i, v) => {
    const p = d.params[i];
    v = Math.min(p.max, Math.max(p.min, +v));
    return p.ganz ? Math.round(v) : v;
  };
  const paritaet = (v) => { let p = 0; for (; v; v &= v - 1) p ^= 1; return p; };

  function schritt() {
    const steps = r("steps");
    if (r("lock") === 1 && !gesperrt) {
      cap = ring.slice(-r("loop"));
      gesperrt = cap.length > 0;
      idx = -1;
    }
    if (r("lock") === 0) { gesperrt = false; cap = []; }
    let v;
    if (gesperrt) {
      idx = (idx + 1) % cap.length;
      v = cap[idx];
    } else {
      idx = -1;
      const bit = x > w("thr") / 100 ? 1 : 0;
      reg = ((reg << 1) | (paritaet(reg & r("taps")) ^ bit)) & 255;
      x = w("chaos") * x * (1 - x);
      if (!(x > 1e-7 && x < 1 - 1e-7)) x = 0.3 + Math.random() * 0.4;
      const stufe = Math.min(steps - 1, Math.floor(steps * x)), okt = ((reg >> 4) & 7) % (r("octs") + 1);
      v = Math.random() * 100 >= w("dens") ? -1 : stufe + steps * okt;
    }
    ring.push(v);
    if (ring.length > 32) ring.shift();
    n++;
  }
  setInterval(schritt, 125);

  function anzeige() {
    return { x, reg, r: w("chaos"), n, idx, hist: ring.slice(), lock: gesperrt ? 1 : 0, L: gesperrt ? cap.length : 0,
      cap: gesperrt ? cap.slice() : [], sc: [0, 200, 400, 500, 700, 900, 1100], per: 1200, bpm: 120, vpt: 4 };
  }

  window.QIV_NACHBAU = {
    qiv_init: () => ({
      params: d.params.map((p, i) => ({ id: p.id, name: p.name, min: p.min, max: p.max, start: p.start, wert: werte[i] })),
      presets: d.namen.slice(), preset, follow, groesse: zoom, bus: -1,
    }),
    qiv_poll: () => ({ w: werte.slice(), preset, follow: follow ? 1 : 0, bus: -1, anz: anzeige() }),
    qiv_set: (i, v) => { if (i >= 0 && i < werte.length) werte[i] = grenzen(i, v); return null; },
    qiv_griff: () => null,
    qiv_preset: (i) => {
      const p = d.presets[i];
      if (!p) return null;
      preset = i;
      p.w.forEach((v, k) => { werte[k] = grenzen(k, v); });
      gesperrt = false;
      cap = [];
      return null;
    },
    qiv_extra: (k, v) => {
      if (k === "follow") follow = +v > 0;
      return null;
    },
    qiv_zustand: () => "knottel1;0;0;",
    qiv_size: (p) => { zoom = Math.min(200, Math.max(50, +p)); return zoom; },
  };
})();
