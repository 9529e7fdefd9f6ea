// Stand-in for the device's native functions, so the page can be previewed in
// a plain browser. Inside the plug-in the real natives answer instead.
(function () {
  "use strict";
  const d = window.DULVAR_DATEN || (typeof DULVAR_DATEN !== "undefined" ? DULVAR_DATEN : null);
  if (!d) return;
  const werte = d.params.map((r) => r[4]);
  let preset = 0, bus = 0, zoom = 100;
  const grenzen = (i, v) => {
    const r = d.params[i];
    v = Math.min(r[3], Math.max(r[2], +v));
    return r[0] === "eco" ? Math.round(v) : v;
  };
  window.QIV_NACHBAU = {
    qiv_init: () => ({
      dev_taste: "", id: "dulvar", name: "Dulvar", effekt: false, instrument: true,
      params: d.params.map((r, i) => ({ id: r[0], min: r[2], max: r[3], start: r[4], exp: r[5], wert: werte[i] })),
      presets: d.presets.map((p) => p[0]), preset, follow: false, root: 0, bus, groesse: zoom,
    }),
    qiv_poll: () => ({ w: werte.slice(), pegel: 0, laeuft: false, bpm: 120, ppq: 0, preset, follow: false, root: 0, bus, busFolgt: false, anz: null }),
    qiv_set: (i, v) => { if (i >= 0 && i < werte.length) werte[i] = grenzen(i, v); return null; },
    qiv_griff: () => null,
    qiv_preset: (i) => {
      const p = d.presets[i];
      if (!p) return null;
      preset = i;
      p.slice(2).forEach((v, k) => { werte[k] = grenzen(k, v); });
      return null;
    },
    qiv_extra: (k, v) => { if (k === "bus") bus = +v; return null; },
    qiv_size: (p) => { zoom = Math.min(150, Math.max(75, +p)); return zoom; },
    qiv_scope: (n) => ({ aus: new Array(Math.min(2048, Math.max(16, n || 512))).fill(0), ein: [], noten: [], rate: 48000 }),
  };
})();
