// Stand-in for the device's native functions, so the page can be previewed in
// a plain browser: the band envelopes breathe slowly. Inside the plug-in the
// real natives answer instead.
(function () {
  "use strict";
  const d = window.QIV_STRIPEL_DATEN;
  if (!d) return;
  const zeilen = [
    ["vmode", 0, 1, 1, 1], ["hiss", 0, 1, 1, 1], ["pgain", -24, 36, 0, 1], ["hld", 0, 1, 0, 1],
    ["lv1", -60, 0, 0, 1], ["lv2", -60, 0, 0, 1], ["lv3", -60, 0, 0, 1], ["lv4", -60, 0, 0, 1], ["lv5", -60, 0, 0, 1],
    ["lv6", -60, 0, 0, 1], ["lv7", -60, 0, 0, 1], ["lv8", -60, 0, 0, 1], ["lv9", -60, 0, 0, 1], ["lv10", -60, 0, 0, 1],
    ["shft", -36, 36, 0, 1], ["lforate", 0.05, 500, 1, 3], ["lfoamt", 0, 36, 0, 1], ["reso", 0, 1, 0.25, 1],
    ["cwave", 0, 1, 0, 1], ["cpw", 0.01, 0.5, 0.5, 1], ["cfreq", 0.5, 2000, 110, 3], ["cmix", 0, 1, 0, 1],
    ["csrc", 0, 1, 0, 1], ["vcam", 0, 1, 0, 1], ["vdec", 1, 6000, 400, 3], ["ptrig", 0, 1, 0, 1],
    ["vol", -60, 12, -9, 1], ["resp", 2, 200, 25, 3], ["scal", 0, 1, 0, 1], ["skind", 0, 7, 0, 1],
    ["sstep", -12, 12, 0, 1], ["chord", 0, 2, 0, 1], ["unv", 0, 1, 0.5, 1], ["spread", 0, 1, 0.5, 1],
    ["drywet", 0, 1, 1, 1], ["root", 0, 11, 0, 1], ["ext", 0, 1, 0, 1], ["g_folgen", 0, 1, 1, 1],
    ["qiv_follow", 0, 1, 1, 1], ["qiv_root", 0, 11, 0, 1], ["qiv_bus", 0, 3, 0, 1],
  ];
  const werte = zeilen.map((z) => z[3]);
  const af = [230, 350, 520, 770, 1140, 1700, 2500, 3700, 4300, 5400];
  let preset = 0, bus = 0, zoom = 100;
  const t0 = Date.now();
  const grenzen = (i, v) => Math.min(zeilen[i][2], Math.max(zeilen[i][1], +v));
  window.QIV_NACHBAU = {
    qiv_init: () => ({
      id: "stripel", name: "Stripel", effekt: true, instrument: false,
      params: zeilen.map((z, i) => ({ id: z[0], name: z[0], min: z[1], max: z[2], start: z[3], exp: z[4], wert: werte[i] })),
      presets: d.namen.slice(), preset, follow: true, root: 0, bus, groesse: zoom,
    }),
    qiv_poll: () => {
      const t = (Date.now() - t0) / 1000;
      const env = af.map((_, k) => 0.05 * (1.2 + Math.sin(t * 1.3 + k * 0.7)) * Math.pow(10, werte[4 + k] / 20));
      return { w: werte.slice(), pegel: 0.2, laeuft: false, bpm: 120, ppq: 0, preset, follow: true, root: 0, bus,
        busFolgt: false, anz: { env, pk: 0.3, eg: 0, af, sf: af, vf: werte[20] } };
    },
    qiv_set: (i, v) => { if (i >= 0 && i < werte.length) werte[i] = grenzen(i, v); return null; },
    qiv_griff: () => null,
    qiv_preset: (i) => {
      const w = d.werte[i];
      if (!w) return null;
      preset = i;
      w.forEach((v, k) => { werte[k] = grenzen(k, v); });
      return null;
    },
    qiv_extra: (k, v) => { if (k === "bus") bus = +v; if (k === "follow") werte[38] = +v; return null; },
    qiv_size: (p) => { zoom = Math.min(200, Math.max(50, +p)); return zoom; },
  };
})();
