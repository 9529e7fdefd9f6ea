// Stand-in for the device's native functions, so the page opens in a plain
// browser without the plug-in. Inside the plug-in the real natives answer.
// The stand-in knows the pattern rows and the filter switch; the sound rows
// it does not know keep their places as unnamed rows.
(function () {
  "use strict";
  const M = window.DRUBB_MUSTER;
  if (!M) return;
  const zeilen = [];
  for (let i = 0; i < 85; i++) zeilen.push({ id: "_" + i, min: 0, max: 1, start: 0, exp: 1 });
  for (const p of M.params) zeilen.push({ id: p.id, min: p.min, max: p.max, start: p.start, exp: p.exp });
  for (let i = 0; i < 6; i++) zeilen.push({ id: "wt_" + i, min: 0, max: 200, start: i === 0 ? 100 : 0, exp: 1 });
  zeilen.push({ id: "y_fpost", min: 0, max: 1, start: 1, exp: 1 });
  const werte = zeilen.map((z) => z.start);
  let bus = 0, zoom = 100;
  const nb = {
    // Tests and previews may set what the display would show.
    anz: { kopf: [-1, -1], status: "Preview: no device." },
    laeuft: false, ppq: 0,
    qiv_init: () => ({
      id: "drubb", name: "Drubb", effekt: false, instrument: true,
      params: zeilen.map((z, i) => Object.assign({ wert: werte[i] }, z)),
      presets: Object.keys(window.DRUBB_GRUPPEN || {}), preset: 0, bus, groesse: zoom,
    }),
    qiv_poll: () => ({ w: werte.slice(), pegel: 0, laeuft: nb.laeuft, bpm: 120, ppq: nb.ppq, preset: 0, bus,
      anz: nb.anz }),
    qiv_set: (i, v) => {
      const z = zeilen[i];
      if (z) werte[i] = Math.min(z.max, Math.max(z.min, +v));
      return null;
    },
    qiv_griff: () => null,
    qiv_preset: () => null,
    qiv_extra: (k, v) => { if (k === "bus") bus = +v; return null; },
    qiv_size: (p) => { zoom = +p; return zoom; },
    qiv_scope: (n) => ({ aus: new Array(Math.min(2048, Math.max(16, n || 512))).fill(0), rate: 48000 }),
  };
  window.QIV_NACHBAU = nb;
})();
