// Stand-in for the device's native functions, so the page can be previewed in
// a plain browser: the play position runs round the loop. Inside the plug-in
// the real natives answer instead.
(function () {
  "use strict";
  const d = window.QIV_CAROMEL_DATEN;
  if (!d) return;
  const zeilen = [
    ["route", 0, 2, 0], ["mix", 0, 100, 100], ["output", -24, 12, -4], ["smooth", 2, 10, 4], ["swing", 0, 75, 0],
    ["length", 0, 2, 0], ["grid", 0, 5, 1], ["chance", 0, 100, 0], ["slice_mix", 0, 100, 100], ["hold", 0, 1, 0],
    ["time", 0, 11, 5], ["feedback", 0, 95, 30], ["spread", 0, 100, 50], ["drive", 0, 100, 0], ["wow", 0, 100, 0],
    ["rev", 0, 100, 0], ["duck", 0, 100, 0], ["freeze", 0, 1, 0], ["taps", 1, 8, 4], ["echo_mix", 0, 100, 50],
    ["step_mode", 0, 1, 0], ["snap", 0, 100, 0], ["decay", 0, 60, 12], ["fall", 0, 12, 0], ["reach", 0, 2, 0],
    ["qiv_follow", 0, 1, 1], ["qiv_root", 0, 11, 0], ["qiv_bus", 0, 3, 0],
  ];
  const werte = zeilen.map((z) => z[3]);
  const laenge = (c) => (c >= 5 && c <= 7 ? 8 : 64);
  const vorgabe = () => [0, 0, 0.51, 1, 1, 0.5, null, 1, 0, 0, 0, 0].map((v, c) =>
    c === 6 ? [0.9, 0.75, 0.6, 0.48, 0.38, 0.3, 0.24, 0.19] : new Array(laenge(c)).fill(v));
  let k = vorgabe(), kv = 2, preset = 0, bus = 0, zoom = 100;
  const t0 = Date.now();
  window.QIV_NACHBAU = {
    qiv_init: () => ({
      id: "caromel", name: "Caromel", effekt: true, instrument: false,
      params: zeilen.map((z, i) => ({ id: z[0], name: z[0], min: z[1], max: z[2], start: z[3], exp: 1, wert: werte[i] })),
      presets: d.namen.slice(), preset, follow: true, root: 0, bus, groesse: zoom,
    }),
    qiv_poll: () => ({ w: werte.slice(), pegel: 0.2, laeuft: true, bpm: 120, ppq: 0, preset, follow: true, root: 0, bus,
      busFolgt: false, anz: { pos: ((Date.now() - t0) / 2000) % 1, f0: 0, kv, k } }),
    qiv_set: (i, v) => { if (i >= 0 && i < werte.length) werte[i] = Math.min(zeilen[i][2], Math.max(zeilen[i][1], +v)); return null; },
    qiv_griff: () => null,
    qiv_preset: (i) => { preset = i; return null; },
    qiv_extra: (key, v) => {
      if (key === "bus") bus = +v;
      if (key === "kurven_vorgabe") { k = vorgabe(); kv++; }
      if (key === "kurve") {
        const [c, rest] = String(v).split(":");
        const w = rest.split(",").map(Number);
        if (k[+c] && w.length === laenge(+c)) { k[+c] = w; kv++; }
      }
      return null;
    },
    qiv_size: (p) => { zoom = Math.min(200, Math.max(50, +p)); return zoom; },
  };
})();
