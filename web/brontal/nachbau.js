// Stand-in for the device's native functions, so the page can be previewed in
// a plain browser. Inside the plug-in the real natives answer instead.
(function () {
  "use strict";
  const d = typeof BRONTAL_DATEN !== "undefined" ? BRONTAL_DATEN : null;
  if (!d) return;
  const zeilen = [
    ["body", 0, 3, 0, 1], ["material", 0, 1, 0.6, 1], ["decay", 50, 12000, 1500, 3], ["stiff", 0, 1, 0.2, 1],
    ["tone", 0, 1, 0.6, 1], ["exc", 0, 3, 0, 1], ["hard", 0, 1, 0.5, 1], ["pos", 0, 1, 0.3, 1],
    ["pick", 0, 1, 0.5, 1], ["press", 0, 1, 0.6, 1], ["dist", 0, 1, 0, 1], ["bed", 0, 1, 0.5, 1],
    ["voices", 1, 6, 4, 1], ["width", 0, 1, 0.5, 1], ["vol", -36, 6, 0, 1], ["tune", -24, 24, 0, 1],
    ["g_eco", 0, 1, 0, 1], ["damp", 0, 1, 0, 1], ["snap", 0, 1, 0, 1], ["drive", 0, 1, 0, 1], ["cab", 0, 3, 0, 1],
  ];
  const ganz = new Set(["body", "exc", "voices", "g_eco", "cab"]);
  const werte = zeilen.map((z) => z[3]);
  let preset = 0, bus = 0, zoom = 100, follow = 0;
  const grenzen = (i, v) => {
    const z = zeilen[i];
    v = Math.min(z[2], Math.max(z[1], +v));
    return ganz.has(z[0]) ? Math.round(v) : v;
  };
  window.QIV_NACHBAU = {
    qiv_init: () => ({
      id: "brontal", name: "Brontal", effekt: false, instrument: true,
      params: zeilen.map((z, i) => ({ id: z[0], min: z[1], max: z[2], start: z[3], exp: z[4], wert: werte[i] })),
      presets: d.namen.slice(), preset, follow, root: 0, groesse: zoom, bus, dev_taste: "",
    }),
    qiv_poll: () => ({ w: werte.slice(), pegel: 0, laeuft: false, bpm: 120, ppq: 0, preset, follow, root: 0, bus,
      busFolgt: false, anz: null }),
    qiv_set: (i, v) => { if (i >= 0 && i < werte.length) werte[i] = grenzen(i, v); return null; },
    qiv_griff: () => null,
    qiv_preset: (i) => {
      const w = d.werte[i];
      if (!w) return null;
      preset = i;
      w.forEach((v, k) => { werte[k] = grenzen(k, v); });
      for (const id of ["damp", "snap", "drive", "cab"]) werte[zeilen.findIndex((z) => z[0] === id)] = 0;
      return null;
    },
    qiv_extra: (k, v) => {
      if (k === "bus") bus = +v;
      if (k === "follow") follow = +v ? 1 : 0;
      return null;
    },
    qiv_size: (p) => { zoom = Math.min(200, Math.max(50, +p)); return zoom; },
    qiv_scope: (n) => ({ aus: new Array(Math.min(2048, Math.max(16, n || 512))).fill(0), ein: [], noten: [], rate: 48000 }),
  };
})();
