// Stand-in for the device's native functions, so the page can be previewed in
// a plain browser: a drifting spectrum, drawn curves kept here, and the
// default parameters. Inside the plug-in the real natives answer instead.
(function () {
  "use strict";
  const d = typeof QIV_GLAZARD_DATEN !== "undefined" ? QIV_GLAZARD_DATEN : null;
  if (!d) return;
  const zeilen = [];
  for (let s = 1; s <= 4; s++) {
    zeilen.push(["s" + s + "_typ", s + " Type", 0, 16, s === 1 ? 1 : 0]);
    for (const t of ["a", "b", "c"]) zeilen.push(["s" + s + "_" + t, s + " " + t.toUpperCase(), 0, 100, 50]);
    zeilen.push(["s" + s + "_mix", s + " Mix", 0, 100, 100]);
  }
  zeilen.push(["groesse", "Size", 0, 2, 1], ["tilt", "Tilt", -6, 6, 0], ["drive", "Drive", -24, 24, 0],
    ["mix", "Mix", 0, 100, 100], ["ausgang", "Output", -24, 12, 0]);
  for (let s = 1; s <= 4; s++) zeilen.push(["s" + s + "_lfo_rate", s + " LFO Rate", 0, 8, 4], ["s" + s + "_lfo_tiefe", s + " LFO Depth", -100, 100, 0]);
  const werte = zeilen.map((z) => z[4]).concat([1, 0, 0]);
  const vorgabe = () => [0, 1, 2, 3, 4].map((c) => new Array(64).fill(c === 0 ? 0.35 : 0.5));
  let kurven = vorgabe(), kv = 2, preset = 0, zoom = 100, folgen = true;
  const t0 = Date.now();
  const anzeige = () => {
    const t = (Date.now() - t0) / 1000, sp = [];
    for (let i = 0; i < 96; i++) sp.push(-30 - i * 0.4 + 12 * Math.sin(t * 0.8 + i * 0.35));
    return { sp, n: 1024 << werte[20], kv, k: kurven.map((k) => k.slice()) };
  };
  const grenzen = (i, v) => { const z = zeilen[i]; return z ? Math.min(z[3], Math.max(z[2], +v)) : +v; };
  window.QIV_NACHBAU = {
    qiv_init: () => ({
      id: "glazard", name: "Glazard", effekt: true, instrument: false,
      params: zeilen.map((z, i) => ({ id: z[0], name: z[1], min: z[2], max: z[3], start: z[4], exp: 1, wert: werte[i] }))
        .concat([{ id: "qiv_follow", name: "Follow", min: 0, max: 1, start: 1, exp: 1, wert: 1 },
          { id: "qiv_root", name: "Root", min: 0, max: 11, start: 0, exp: 1, wert: 0 },
          { id: "qiv_bus", name: "Maestrel Channel", min: 0, max: 3, start: 0, exp: 1, wert: 0 }]),
      presets: d.namen.slice(), preset, follow: folgen, root: 0, bus: -1, groesse: zoom,
    }),
    qiv_poll: () => ({ w: werte.slice(), preset, follow: folgen, root: 0, bus: -1, anz: anzeige() }),
    qiv_set: (i, v) => { if (i >= 0 && i < werte.length) werte[i] = grenzen(i, v); return null; },
    qiv_griff: () => null,
    qiv_preset: (i) => { if (i >= 0 && i < d.namen.length) { preset = i; kurven = vorgabe(); kv += 5; } return null; },
    qiv_extra: (k, v) => {
      if (k === "follow") folgen = +v === 1;
      if (k === "kurven_vorgabe") { kurven = vorgabe(); kv++; }
      if (k === "kurve") {
        const [i, rest] = String(v).split(":");
        const w = (rest || "").split(",").map(Number);
        if (+i >= 0 && +i < 5 && w.length === 64 && w.every(Number.isFinite)) { kurven[+i] = w.map((x) => Math.min(1, Math.max(0, x))); kv++; }
      }
      return null;
    },
    qiv_size: (p) => { zoom = Math.min(200, Math.max(50, +p)); return zoom; },
  };
})();
