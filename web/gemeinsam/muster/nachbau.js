// Stand-ins for the native functions, so the sample page runs in an ordinary
// browser: a device with two parameters and a slowly breathing level.
(function () {
  "use strict";
  const werte = [0.5, 0.25];
  let start = 1, zoom = 100, look = "dark";
  window.QIV_MUSTER_NACHBAU = {
    qiv_init: () => ({ id: "muster", name: "Design sample", params: [
      { id: "level", min: 0, max: 1, start: 0.5, exp: 1, wert: werte[0] },
      { id: "tone", min: 0, max: 1, start: 0.25, exp: 1, wert: werte[1] }], presets: [], preset: 0, groesse: zoom }),
    qiv_poll: () => ({ w: werte.slice(), pegel: 0.5 + 0.4 * Math.sin(performance.now() / 700), laeuft: false, bpm: 120, ppq: 0 }),
    qiv_set: (i, v) => { if (i >= 0 && i < werte.length) werte[i] = Math.max(0, Math.min(1, +v || 0)); return 1; },
    qiv_start: (a) => { if (a === "zu") start = 0; return start; },
    qiv_size: (z) => { zoom = z; return zoom; },
    qiv_look: (t) => { if (t === "light" || t === "dark") look = t; return look; },
    qiv_datei: () => "",
    qiv_extra: () => 1,
  };
})();
