// Stand-in for the QIVS natives, so the page can be previewed in a plain
// browser; inside the plug-in the real natives answer instead.
(function () {
  "use strict";
  const d = window.QIV_DATEN;
  if (!d) return;
  const werte = {};
  for (const r of d.params) werte[r[0]] = r[5];
  let preset = 0, bus = 0, groesse = 100, stufe = 0;
  const presets = () => ({ L: d.presets.map((n) => [n, 1]), g: [], w: preset, n: d.presets[preset] || "", u: [0, 0] });
  const kopf = () => ({ lauf: 1, bpm: 120, ppq: stufe / 4, bus, busLebt: 0, fehler: "", spaet: 0 });
  window.QIV_NACHBAU = {
    qiv_init: () => Object.assign({
      params: d.params.map((r) => ({ id: r[0], min: r[3], max: r[4], typ: r[6], v: werte[r[0]] })),
      presets: presets(), groesse,
      stufen: { wirksam: groesse, stufen: [75, 100, 125, 150].map((n) => ({ n, l: n, ok: true, an: n === groesse })) },
      modul: "QIV", version: "1.0.0",
    }, kopf()),
    qiv_poll: () => {
      stufe = (stufe + 1) % 8;
      return Object.assign({ v: {}, ui: [["bild", "rt", "sel", 1, stufe + 1], ["bild", "rt", "run", 1]], mik: [0, 1200],
        folg: [-1, 1, ""] }, kopf());
    },
    qiv_presets: presets,
    qiv_set: (k, v) => { if (k in werte) werte[k] = Number(v); return 1; },
    qiv_cmd: (name, i) => { if (name === "preset" && d.presets[+i] !== undefined) preset = +i; return 1; },
    qiv_bus: (k) => { bus = Math.max(0, Math.min(3, Math.trunc(+k) || 0)); return 1; },
    qiv_size: (p) => { groesse = [75, 100, 125, 150].includes(+p) ? +p : 100; return 1; },
    qiv_log: () => 1,
    qiv_look: () => "dark",
  };
})();
