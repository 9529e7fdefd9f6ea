// Stand-in for the device's native functions, so the page can be previewed in
// a plain browser. Inside the plug-in the real natives answer instead.
(function () {
  "use strict";
  const d = window.QIV_SNAREL_DATEN;
  if (!d) return;
  const werte = d.params.map((r) => r.start);
  let preset = 0, zoom = 100, follow = true, mv = 1;
  let maske = [1, 0.5, 0.5, 0.5, 0.8, 0.5, 0.5, 0.5, 1, 0.5, 0.5, 0.5, 0.8, 0.5, 0.5, 0.5];
  const grenzen = (i, v) => {
    const r = d.params[i];
    v = Math.min(r.max, Math.max(r.min, +v));
    return r.ganz ? Math.round(v) : v;
  };
  window.QIV_NACHBAU = {
    qiv_init: () => ({
      id: "snarel", name: "Snarel", effekt: false, instrument: true,
      params: d.params.map((r, i) => ({ id: r.id, name: r.name, min: r.min, max: r.max, start: r.start, exp: r.exp, wert: werte[i] })),
      presets: d.namen.slice(), preset, follow, root: 0, bus: 0, groesse: zoom,
    }),
    qiv_poll: () => ({
      w: werte.slice(), preset, follow, bus: 0, laeuft: false, pegel: 0,
      anz: { mv, pos: -1, v: 0, mask: maske.slice(), ak: [0, 400, 700], undo: 0 },
    }),
    qiv_set: (i, v) => { if (i >= 0 && i < werte.length) werte[i] = grenzen(i, v); return null; },
    qiv_griff: () => null,
    qiv_preset: (i) => { if (i >= 0 && i < d.namen.length) preset = i; return null; },
    qiv_extra: (k, v) => {
      if (k === "follow") follow = !!+v;
      if (k === "mask") { const m = String(v).split(",").map(Number); if (m.length === 16) { maske = m; mv++; } }
      return 1;
    },
    qiv_size: (p) => { zoom = Math.min(150, Math.max(75, +p)); return zoom; },
  };
})();
