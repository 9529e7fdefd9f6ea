// Stand-in for the device's native functions, so the page can be previewed in
// a plain browser. Inside the plug-in the real natives answer instead.
(function () {
  "use strict";
  const d = window.QIV_GEMMEL_DATEN;
  if (!d || !Array.isArray(d.params)) return;
  const werte = d.params.map((r) => r.start);
  const vorgabe = () => [Array.from({ length: 16 }, (_, i) => 0.1 + 0.06 * i),
    Array.from({ length: 16 }, (_, i) => 0.5 + 0.45 * Math.cos(2 * Math.PI * i / 16))];
  let kurven = vorgabe(), kv = 1, preset = 0, zoom = 100, folgen = 1;
  const ganz = (i) => i >= 7 && i <= 11;
  const grenzen = (i, v) => {
    const r = d.params[i];
    v = Math.min(r.max, Math.max(r.min, +v));
    return ganz(i) ? Math.round(v) : v;
  };
  const form = () => {
    const m = werte[0] / 100, f = [];
    for (let j = 0; j < 128; j++) {
      const x = j / 8, i = Math.floor(x), t = x - i;
      const r = (k) => k[i] + (k[(i + 1) % 16] - k[i]) * t;
      f.push(+(r(kurven[0]) * (1 - m) + r(kurven[1]) * m - 0.5).toFixed(3) * 2);
    }
    return f;
  };
  window.QIV_NACHBAU = {
    qiv_init: () => ({
      id: "gemmel", name: "Gemmel", effekt: false, instrument: true,
      params: d.params.map((r, i) => ({ id: r.id, name: r.name, min: r.min, max: r.max, start: r.start, exp: r.exp, wert: werte[i] })),
      presets: d.namen.slice(), preset, follow: folgen, root: 0, groesse: zoom, bus: -1,
    }),
    qiv_poll: () => ({ w: werte.slice(), preset, follow: folgen, bus: -1,
      anz: { kv, v: 0, form: form(), k: kurven.map((k) => k.slice()) } }),
    qiv_set: (i, v) => { if (i >= 0 && i < werte.length) werte[i] = grenzen(i, v); return null; },
    qiv_griff: () => null,
    qiv_preset: (i) => {
      const p = d.presets[i];
      if (!p) return null;
      preset = i;
      p.w.forEach((v, k) => { werte[k] = grenzen(k, v); });
      kurven = p.k.map((k) => k.slice());
      kv++;
      return null;
    },
    qiv_extra: (k, v) => {
      if (k === "follow") folgen = +v ? 1 : 0;
      if (k === "kurven_vorgabe") { kurven = vorgabe(); kv++; }
      if (k === "kurve") {
        const m = /^([01]):(.*)$/.exec(String(v));
        const r = m ? m[2].split(",").map(Number) : [];
        if (r.length === 16 && r.every(Number.isFinite)) { kurven[+m[1]] = r.map((x) => Math.min(1, Math.max(0, x))); kv++; }
      }
      return null;
    },
    qiv_size: (p) => { zoom = Math.min(150, Math.max(75, +p)); return zoom; },
  };
})();
