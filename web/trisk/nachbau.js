// Stand-in for the device's native functions, so the page can be previewed in
// a plain browser. Inside the plug-in the real natives answer instead.
(function () {
  "use strict";
  const d = window.QIV_DATEN;
  if (!d) return;
  const werte = d.params.map((r) => r.start);
  let preset = 0, zoom = 100, ppq = 0;
  const grenzen = (i, v) => {
    const r = d.params[i];
    v = Math.min(r.max, Math.max(r.min, +v));
    return r.art === 0 ? v : Math.round(v);
  };
  window.QIV_NACHBAU = {
    qiv_init: () => ({
      id: "trisk", name: "Trisk", effekt: false, instrument: true,
      params: d.params.map((r, i) => ({ id: r.id, name: r.name, min: r.min, max: r.max, start: r.start, exp: r.exp, wert: werte[i] })),
      presets: d.presets.map((p) => p.n), preset, follow: true, root: 0, groesse: zoom,
    }),
    qiv_poll: () => ({ w: werte.slice(), preset, ppq: (ppq += 0.066), laeuft: false, pegel: 0 }),
    qiv_set: (i, v) => { if (i >= 0 && i < werte.length) werte[i] = grenzen(i, v); return null; },
    qiv_griff: () => null,
    qiv_preset: (i) => {
      const p = d.presets[i];
      if (!p) return null;
      preset = i;
      p.w.forEach((v, k) => { werte[k] = grenzen(k, v); });
      return null;
    },
    qiv_extra: () => null,
    qiv_size: (p) => { zoom = Math.min(150, Math.max(75, +p)); return zoom; },
    qiv_scope: (n) => ({ aus: new Array(Math.min(2048, Math.max(16, n || 512))).fill(0) }),
  };
})();
