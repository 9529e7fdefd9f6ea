// Stand-in for the device's native functions, so the page can be previewed in
// a plain browser. Inside the plug-in the real natives answer instead.
(function () {
  "use strict";
  if (window.__JUCE__ && window.__JUCE__.backend) return;
  const ids = ["mode", "width", "thresh", "group", "protectbass", "sourcenote", "scaleamount", "attack", "noise",
    "phasescale", "crossfade", "unfold", "scatter", "copies", "spacing", "seed", "quantize", "swing", "timeamount",
    "mix", "renderengine", "order", "randomscope", "pitchmode", "scalemodel", "padsync", "bars", "grid", "poly",
    "rest", "autopitch", "levelmatch", "audition", "follow", "tune", "spread", "echo", "solo0", "solo1", "c_on",
    "c_bar"];
  const BEREICH = { width: [5, 200, 30], thresh: [-60, -10, -40], order: [0, 2, 0], unfold: [-8, 8, 0], scatter: [0, 4, 0],
    copies: [0, 3, 0], follow: [0, 1, 1], pitchmode: [0, 2, 0], bars: [0, 6, 0], sourcenote: [0, 127, 60], grid: [0, 7, 0],
    protectbass: [0, 500, 0], crossfade: [5, 2000, 40], randomscope: [0, 2, 0], phasescale: [0, 2, 1], mix: [0, 1, 1],
    spread: [-1, 1, 0.3], echo: [0, 3, 0], seed: [0, 1000000, 1], solo0: [0, 65535, 0], solo1: [0, 65535, 0], c_bar: [1, 16, 4] };
  const params = ids.map((id) => {
    const [min, max, start] = BEREICH[id] || [0, 1, 0];
    return { id, name: id, min, max, start, exp: 1, wert: start };
  });
  for (let g = 0; g < 32; g++) params.push({ id: "sh" + g, name: "Shift " + g, min: -16, max: 16, start: 0, exp: 1, wert: 0 });
  const werte = params.map((p) => p.start);
  let zoom = 100, follow = false, bus = 0, fr = 0;
  const alt = /[?&]alt=0(&|$)/.test(location.search) ? 0 : 1;
  window.QIV_NACHBAU_WERTE = werte;
  const startKarte = /[?&]start=1(&|$)/.test(location.search);
  let startZu = false;
  const g = Array.from({ length: 12 }, (_, k) => [k, Math.log(110 * (k + 1)), 1 / (k + 1), 0.3 * k]);
  const te = Array.from({ length: 64 }, (_, i) => Math.abs(Math.sin(i / 6)) * 0.8);
  window.QIV_NACHBAU = {
    qiv_init: () => ({ id: "mammet", name: "Mammet", instrument: true, params: params.map((p, i) => ({ ...p, wert: werte[i] })),
      follow, bus, groesse: zoom }),
    qiv_poll: () => ({ w: werte.slice(), follow, bus, kanal: -1,
      anz: { rev: 1, st: 2, fe: 0, dau: 4, dn: 4, md: 4, fr: (fr = (fr + 0.008) % 1), sp: 1, bpm: 120, lauf: 1, qs: 4,
        bett: 0, g, te, leer: 0, alt } }),
    qiv_set: (i, v) => { if (i >= 0 && i < werte.length) werte[i] = +v; return null; },
    qiv_griff: () => null,
    qiv_extra: (k, v) => { if (k === "follow") follow = !!+v; if (k === "bus") bus = +v; return null; },
    qiv_datei: () => "",
    qiv_zustand: () => "@leer",
    qiv_start: (a) => { if (a === "zu") startZu = true; return startKarte && !startZu ? 1 : 0; },
    qiv_size: (p) => { zoom = Math.min(150, Math.max(75, +p)); return zoom; },
  };
})();
