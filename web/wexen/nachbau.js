// Stand-in for the device's native functions, so the page can be previewed in
// a plain browser: a driven Duffing oscillator plays instead of the model.
(function () {
  "use strict";
  const zeilen = [
    ["csg_run", "Run", 0, 1, 0, 1], ["csg_output", "Output", -70, 6, -6, 1], ["csg_p0", "Damping", 0, 1, 0.46, 1],
    ["csg_p1", "Forcing", 0.02, 1, 0.95, 1], ["csg_p2", "Frequency", 0, 400, 314, 1], ["csg_p7", "Interaction", 0, 1, 1, 1],
    ["csg_p3", "Bandpass Q", 0.1, 60, 17, 3], ["csg_p4", "Bandpass F", -1, 1, 0.1, 1], ["csg_p5", "Bandpass G", 0.5, 2, 0.6, 1],
    ["csg_p6", "Smooth", 0.12, 1, 1, 2],
  ];
  for (let k = 1; k <= 8; k++) zeilen.push(["csg_p" + (k + 7), "Filter " + k, 1, 20, 1, 1]);
  zeilen.push(["csg_setall", "Set All", 1, 20, 1, 1], ["csg_p16", "Ext In", 0, 1, 1, 1], ["csg_p17", "In Gain", -70, 18, 0, 1],
    ["csg_p18", "Ext Mode", 0, 1, 0, 1], ["csg_p19", "Space", 0, 1, 0, 1], ["csg_p20", "Amount", 0, 1, 0.3, 1],
    ["csg_p21", "CSPU", 0, 1, 0, 1], ["csg_p22", "Rate", 0.01, 5, 0.2, 2], ["csg_p23", "Depth", 0, 1, 0.4, 1],
    ["csg_p24", "Freeze", 0, 1, 0, 1], ["csg_pitch", "Pitch Track", 0, 1, 1, 1], ["csg_mode", "Play Mode", 0, 1, 0, 1],
    ["csg_cmd", "Command", 0, 16777215, 0, 1]);
  zeilen[0][4] = 1; // the host parameter starts running
  const werte = zeilen.map((z) => z[4]);
  const idx = (id) => zeilen.findIndex((z) => z[0] === id);
  let maske = 0, abrufe = 0, zoom = 100, letzter = 0;
  // Duffing: x'' + d x' - x + x^3 = F cos(w t)
  let x = 0.1, v = 0, t = 0;
  const duffing = (n) => {
    const d = 0.05 + 0.5 * werte[idx("csg_p0")], F = 0.6 * werte[idx("csg_p1")], w = werte[idx("csg_p2")] / 314;
    const aus = new Array(n), h = 1 / 60;
    for (let i = 0; i < n; i++) {
      const a = -d * v + x - x * x * x + F * Math.cos(w * t);
      v += a * h; x += v * h; t += h;
      aus[i] = werte[0] >= 0.5 ? Math.tanh(0.5 * x) : 0;
    }
    return aus;
  };
  window.QIV_NACHBAU = {
    qiv_init: () => ({
      id: "wexen", name: "Wexen", effekt: false, instrument: true,
      params: zeilen.map((z, i) => ({ id: z[0], name: z[1], min: z[2], max: z[3], start: z[4], exp: z[5], wert: werte[i] })),
      presets: [], preset: 0, bus: -1, groesse: zoom,
    }),
    qiv_poll: () => ({ w: werte.slice(), anz: { mask: maske, recall: abrufe }, preset: 0, bus: -1 }),
    qiv_set: (i, wert) => {
      if (i < 0 || i >= werte.length) return null;
      werte[i] = Math.min(zeilen[i][3], Math.max(zeilen[i][2], +wert));
      if (zeilen[i][0] === "csg_cmd" && werte[i] > 0 && werte[i] !== letzter) {
        letzter = werte[i];
        const code = werte[i] % 64;
        if (code >= 2 && code <= 17) maske |= 1 << (code - 2);
        if (code >= 18 && code <= 33 && (maske & (1 << (code - 18)))) abrufe++;
      }
      return null;
    },
    qiv_griff: () => null,
    qiv_preset: () => null,
    qiv_extra: () => null,
    qiv_size: (p) => { zoom = Math.min(200, Math.max(50, +p)); return zoom; },
    qiv_scope: (n) => ({ aus: duffing(Math.min(2048, Math.max(16, n || 2048))), rate: 48000 }),
  };
})();
