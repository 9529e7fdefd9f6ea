// Stand-in for the device's native functions, so the page can be previewed in
// a plain browser. Inside the plug-in the real natives answer instead.
(function () {
  "use strict";
  const d = window.QIV_SORVEL_DATEN;
  if (!d || !Array.isArray(d.params)) return;
  const werte = d.params.map((r) => r.start);
  let preset = 0, zoom = 100, follow = true;
  const grenzen = (i, v) => {
    const r = d.params[i];
    v = Math.min(r.max, Math.max(r.min, +v));
    return r.ganz ? Math.round(v) : v;
  };
  window.QIV_NACHBAU = {
    qiv_init: () => ({
      id: "sorvel", name: "Sorvel", effekt: false, instrument: true,
      params: d.params.map((r, i) => ({ id: r.id, name: r.name, min: r.min, max: r.max, start: r.start, exp: r.exp, wert: werte[i] })),
      presets: d.namen.slice(), preset, follow, root: 0, bus: -1, groesse: zoom,
    }),
    qiv_poll: () => ({ w: werte.slice(), preset, bus: -1, follow, anz: { v: 0, sw: 1, sc: 0 } }),
    qiv_set: (i, v) => { if (i >= 0 && i < werte.length) werte[i] = grenzen(i, v); return null; },
    qiv_griff: () => null,
    qiv_preset: (i) => {
      const w = d.werte[i];
      if (!w) return null;
      preset = i;
      w.forEach((v, k) => { werte[k] = grenzen(k, v); });
      return null;
    },
    qiv_extra: (k, v) => { if (k === "follow") follow = +v !== 0; return null; },
    qiv_size: (p) => { zoom = Math.min(150, Math.max(75, +p)); return zoom; },
  };
})();
