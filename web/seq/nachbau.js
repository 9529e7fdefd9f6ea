// Stand-in for the device natives, so the page can be previewed in a plain
// browser ("?geraet=quasten" picks the device). Inside the plug-in the real
// natives answer instead. It plays a simple walking phase with notes so the
// view has something to draw.
(function () {
  "use strict";
  const daten = window.SEQ_DATEN;
  if (!daten) return;
  const wahl = new URLSearchParams(location.search).get("geraet");
  const id = daten[wahl] ? wahl : "gradel";
  const g = daten[id];
  const werte = {};
  for (const r of g.params) werte[r[0]] = r[5];
  let geaendert = {}, preset = 0, bus = 0, groesse = 100, schritt = 0;
  const presets = () => ({ L: g.presets.map((n) => [n, 1]), g: [], w: preset, n: g.presets[preset] || "", u: [0, 0] });
  const kopf = () => ({ lauf: 1, bpm: 120, ppq: schritt / 4, bus, busLebt: 0, fehler: "", spaet: 0 });
  const zeile = () => {
    schritt = (schritt + 1) % 16;
    const o = { phase: [schritt] };
    if (schritt % 2 === 0) o.notes = [[schritt, 48 + ((schritt * 5) % 24), 90, 0]];
    return ["bild", JSON.stringify(o)];
  };
  window.SEQ_NACHBAU = {
    qiv_init: () => Object.assign({
      params: g.params.map((r) => ({ name: r[1], grp: r[2], id: r[0], min: r[3], max: r[4], typ: r[6], v: werte[r[0]] })),
      presets: presets(), groesse,
      stufen: { wirksam: groesse, stufen: [75, 100, 125, 150].map((n) => ({ n, l: n, ok: true, an: n === groesse })) },
      modul: g.name, version: "1.0.0",
    }, kopf()),
    qiv_poll: () => {
      const v = geaendert;
      geaendert = {};
      return Object.assign({ v, ui: [zeile()], mik: [0, 1200], folg: [-1, 1, ""] }, kopf());
    },
    qiv_presets: presets,
    qiv_set: (k, v) => { if (k in werte) werte[k] = Number(v); return 1; },
    qiv_cmd: (name, i) => { if (name === "preset" && g.presets[+i] !== undefined) preset = +i; return 1; },
    qiv_bus: (k) => { bus = Math.max(0, Math.min(3, Math.trunc(+k) || 0)); return 1; },
    qiv_size: (p) => { groesse = [75, 100, 125, 150].includes(+p) ? +p : 100; return 1; },
    qiv_log: () => 1,
    qiv_look: () => "dark",
  };
})();
