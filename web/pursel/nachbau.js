// Stand-in for the device's native functions, so the page can be previewed in
// a plain browser: the parameters, presets and line from daten.js, and a
// display whose position runs with the clock at 120 BPM in 4/4.
(function () {
  "use strict";
  const d = window.QIV_PURSEL_DATEN;
  if (!d) return;
  // The device starts in its first program.
  const werte = d.presets[0].w.slice();
  let linie = d.presets[0].l.slice(), lv = 1, preset = 0, zoom = 100, follow = false;
  const t0 = Date.now();
  const grenzen = (i, v) => {
    const p = d.params[i];
    v = Math.min(p.max, Math.max(p.min, +v));
    return p.ganz ? Math.round(v) : v;
  };
  function anzeige() {
    const w = {};
    d.params.forEach((p, i) => { w[p.id] = werte[i]; });
    const S = Math.round(w.length) * 4, schlag = ((Date.now() - t0) / 1000) * 2;
    const N = Math.round(w.voices), d0 = d.raten[Math.round(w.rate)], q = d.sets[Math.round(w.set)].r;
    const m = w.conv / 100, t = ((schlag / S) % 1 - m) * S, v = [];
    for (let k = 0; k < N; k++) {
      const f = Math.max(0.05, 1 + (w.spread / 100) * (q[k] - 1)) / d0;
      const a = (N >= 2 ? 1 - (2 * k) / (N - 1) : 0) * (w.curve / 100) * f / (2 * S);
      const j = Math.floor(f * t + a * t * t), st = Math.max(2, Math.round(w.steps));
      v.push([((j % st) + st) % st, j + 100000 * Math.floor(schlag / S), j]);
    }
    return { lv, pos: (schlag / S) % 1, S, v, line: linie.slice(), sc: [0], per: 1200, bpm: 120, vpt: 4 };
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
      linie = p.l.slice();
      lv++;
      return null;
    },
    qiv_extra: (k, v) => {
      if (k === "follow") follow = +v > 0;
      if (k === "line") {
        const z = String(v).split(",").map((x) => parseInt(x, 10));
        if (z.length === 16 && z.every(Number.isFinite)) { linie = z.map((x) => Math.max(-99, Math.min(99, x))); lv++; }
      }
      return null;
    },
    qiv_size: (p) => { zoom = Math.min(200, Math.max(50, +p)); return zoom; },
  };
})();
