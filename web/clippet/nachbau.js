// Stand-in for the device natives so the page can be viewed in a plain
// browser: the catalogue's defaults, a made-up waveform and a moving play
// line. Inside the plug-in the device answers instead.
(function () {
  "use strict";
  const K = window.CLIPPET_KAT;
  if (!K) return;
  const werte = K.zeilen.map((z) => z.st);
  const t0 = Date.now();
  const pe = Array.from({ length: 400 }, (_, i) => Math.round(255 * Math.abs(Math.sin(i / 9)) * Math.exp(-(i % 50) / 30)));
  const zone = (z) => ({ f: z === 0 ? 1 : 0, d: 8, c: -1, st: 0, pk: 0, nb: 8, hn: 0, h: [0, 0, 0, 100, 100], pu: 1, mu: 0,
    ga: 0, sm: 0, au: new Array(24).fill(0), bt: [0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875], pe: z === 0 ? pe : [] });
  const sl = Array.from({ length: 20 }, (_, k) => (k < 5 ? { s: 2, d: 8, n: "Start set", p: "" } : { s: 0, d: 0, n: "", p: "" }));
  window.QIV_NACHBAU = {
    qiv_init: () => ({ params: K.zeilen.map((z, i) => ({ id: z.id, min: z.mn, max: z.mx, start: z.st, wert: werte[i] })),
      presets: K.presets.map((p) => p.n), preset: 0, groesse: 100 }),
    qiv_poll: () => {
      const s = (Date.now() - t0) / 1000, a = [0, 1, 2, 3].map(zone);
      a[0].c = (s / 8) % 1;
      a[0].st = 1 + (Math.floor(s * 2) % 8);
      a[0].hn = Math.floor(s * 2);
      a[0].h[0] = 12.5 * (a[0].st - 1);
      return { w: werte.slice(), preset: 0, anz: { run: 1, bar: 0, lane: 0, lpos: 1, bpm: 120, N: 400, kf: 0, a, sl,
        sc: { av: 0, ph: 0, g: 0, f: 0, n: 0, d: 0, s: 0, ix: 0, ld: 0, src: 0, pz: 0, art: "frei", pool: [], m: "", pm: "" } } };
    },
    qiv_set: (i, v) => { werte[i] = +v; return 1; },
    qiv_griff: () => 1, qiv_preset: () => 1, qiv_extra: () => 1, qiv_size: (z) => z, qiv_start: () => 0, qiv_datei: () => "",
  };
})();
