// Stand-in for the device's native functions, so the page can be viewed in a
// plain browser: parameters and presets from the tables, a demo display
// object. Inside the plug-in the real natives answer and this is never called.
// Queries: zustand = akkord | dicht | stumm, saenger = count, preset, start=1.
(function () {
  "use strict";
  const d = typeof CANTIL_DATEN !== "undefined" ? CANTIL_DATEN : null;
  if (!d) return;
  const q = new URLSearchParams(location.search);
  const werte = d.params.map((p) => p.start);
  let preset = Math.min(d.presets.length - 1, Math.max(0, Math.round(+q.get("preset") || 0)));
  if (q.get("preset") !== null) d.presets[preset].w.forEach((v, k) => { werte[k] = v; });
  let zoom = 100, start = q.get("start") === "1" ? 1 : 0, zeit = 0;
  const grenze = (i, v) => {
    const p = d.params[i];
    v = Math.min(p.max, Math.max(p.min, +v));
    return p.art === 0 ? v : Math.round(v);
  };
  const noten = { akkord: [57, 60, 64], dicht: [48, 52, 55, 60, 64, 67], stumm: [] }[q.get("zustand") || "akkord"] || [57, 60, 64];
  const saenger = Math.min(24, Math.max(0, Math.round(+(q.get("saenger") ?? 8))));
  // 360 demo tones: keys 40 .. 87, five vowels, singers in turn
  const band = [];
  for (let i = 0; i < 360; i++) band.push([40 + (i % 48), i * 1400, 1200 + (i % 7) * 40, i % 5, saenger ? i % saenger : 0]);
  const anz = () => ({
    vokal: noten.length ? 3 + Math.sin(zeit / 900) : -1, stimmen: noten.length * 4, gehalten: noten.length,
    geladen: [1, 1, 1, 1, 1, 1, 1, 1, 1], werk: 1, uda: 0, uan: 0, status: "VocalSet | 349 tones | 48 keys | held " + noten.length,
    user: [0, 0, 0, 0], kons: [0, 0, 0, 0], satz: 0,
    si: { da: 1, toene: 360, tasten: 48, saenger, sek: 504 },
    namen: Array.from({ length: saenger }, (_, k) => "Singer " + (k + 1)), band,
    tasten: noten.map((n) => [n, n, 0]),
    imp: { aktiv: 0, anteil: 0, zeile: "", fehler: "", fertig: 0, zaehler: 0, platz: 1 },
  });
  window.QIV_NACHBAU = {
    qiv_init: () => ({
      id: "cantil", name: "Cantil", instrument: true, groesse: zoom, preset,
      params: d.params.map((p, i) => ({ id: p.id, name: p.n, min: p.min, max: p.max, start: p.start, exp: p.exp, wert: werte[i] })),
      presets: d.presets.map((p) => p.n),
    }),
    qiv_poll: () => { zeit += 33; return { w: werte.slice(), pegel: noten.length ? 0.2 + 0.1 * Math.sin(zeit / 300) : 0, preset, anz: anz() }; },
    qiv_set: (i, v) => { if (i >= 0 && i < werte.length) werte[i] = grenze(i, v); return null; },
    qiv_griff: () => null,
    qiv_datei: () => "",
    qiv_preset: (i) => {
      const p = d.presets[i];
      if (!p) return null;
      preset = i;
      p.w.forEach((v, k) => { if (d.params[k].id !== "reroll") werte[k] = grenze(k, v); });
      return null;
    },
    qiv_extra: () => null,
    qiv_size: (p) => { zoom = Math.min(150, Math.max(75, +p)); return zoom; },
    qiv_scope: () => ({ aus: [], ein: [], noten: [], rate: 48000 }),
    qiv_start: (a) => { if (a === "zu") start = 0; return start; },
    qiv_log: () => null,
  };
})();
