// Stand-in for the device's native functions, so the page can be previewed in
// a plain browser: the 27 parameters, the presets of the data file, the
// sculpture, and a display computed roughly: Barlow's indispensability,
// morph and against as straight blends, level plus trim without the rise, no
// jitter, and a cycle position running at 120 BPM.
(function () {
  "use strict";

  // The 24 stratifications, coarsest stratum first.
  const STRATA = ["2x2x2", "2x2x2x2", "3x2x2", "2x3x2", "2x2x3", "3x2", "2x3", "3x3", "5x2", "2x5", "7", "7x2", "2x7",
    "5", "3x2x2x2", "2x2x2x3", "5x3", "3x5", "11", "13", "5x2x2", "2x2x5", "2x2x2x2x2", "3x3x2"];
  const PSI = { 2: [1, 0], 3: [2, 0, 1], 5: [4, 0, 3, 1, 2], 7: [6, 0, 4, 2, 5, 1, 3],
    11: [10, 0, 6, 4, 9, 1, 7, 3, 8, 2, 5], 13: [12, 0, 7, 4, 10, 1, 8, 5, 11, 2, 9, 3, 6] };

  // Indispensability of every pulse of one stratification.
  function zeile(faktoren) {
    const N = faktoren.reduce((a, p) => a * p, 1), aus = [];
    for (let j = 0; j < N; j++) {
      let a = N, b = 1, summe = 0;
      for (const p of faktoren) {
        a = a / p;
        const stelle = Math.floor((j + a - 1) / a) % p;
        summe += b * (PSI[p] ? PSI[p][stelle] : 0);
        b *= p;
      }
      aus.push(summe);
    }
    return aus;
  }
  const strata = STRATA.map((name) => {
    const faktoren = name.split("x").map(Number);
    return { name, faktoren, n: faktoren.reduce((a, p) => a * p, 1) };
  });
  const zeilen = strata.map((s) => zeile(s.faktoren));
  window.QIV_MARREL_RANG = { strata, zeile, rang: (s, j) => zeilen[Math.min(23, Math.max(0, s | 0))][j] || 0 };

  const d = window.QIV_MARREL_DATEN;
  if (!d) return;
  const P = [
    ["meter", 0, 23, 2], ["meter_b", 0, 23, 3], ["morph", 0, 100, 0], ["rate", 0, 5, 1], ["shift", 0, 31, 0],
    ["against", 0, 100, 0], ["edge", 0, 100, 0], ["seed", 1, 999, 1], ["level", 0, 100, 60],
    ["low_role", 0, 5, 1], ["low_trim", -50, 50, 0], ["low_oct", -3, 3, -1],
    ["mid_role", 0, 5, 3], ["mid_trim", -50, 50, 0], ["mid_oct", -3, 3, 0],
    ["top_role", 0, 5, 4], ["top_trim", -50, 50, 0], ["top_oct", -3, 3, 1],
    ["pass", 0, 100, 0], ["swing", 0, 60, 0], ["gate", 10, 200, 80], ["len_rank", 0, 100, 0],
    ["vel", 20, 127, 90], ["vel_rank", 0, 100, 50], ["rise_mode", 0, 3, 0], ["rise_bars", 1, 16, 4], ["rise_depth", 0, 100, 0],
  ];
  const TICKS = [960, 480, 240, 120, 320, 160];
  const werte = P.map((p) => p[3]), skulptur = new Array(32).fill(0);
  let preset = 0, zoom = 100, follow = false;
  const t0 = Date.now();
  const w = (id) => werte[P.findIndex((p) => p[0] === id)];
  const r = (id) => Math.round(w(id));

  function anzeige() {
    const A = Math.min(23, Math.max(0, r("meter"))), B = Math.min(23, Math.max(0, r("meter_b")));
    const N = strata[A].n, NB = strata[B].n, mo = w("morph") / 100, ag = w("against") / 100;
    // Pulses since the start at 120 BPM.
    const q = Math.floor(((Date.now() - t0) / 1000) * 2 * (960 / TICKS[r("rate")])) - r("shift");
    const cyc = Math.floor(q / N), cur = q - cyc * N;
    const u = [], t = [];
    for (let i = 0; i < N; i++) {
      const a = (zeilen[A][i] * 1000) / Math.max(1, N - 1), b = (zeilen[B][i % NB] * 1000) / Math.max(1, NB - 1);
      const m = a * (1 - mo) + b * mo;
      u[i] = (1 - ag) * m + ag * (1000 - m) + skulptur[i] * 10;
      t[i] = Math.round(Math.min(1000, Math.max(0, u[i])));
    }
    // Rank 0 is the heaviest; equal weights put the earlier pulse first.
    const rang = u.map((x, i) => u.filter((y, k) => y > x || (y === x && k < i)).length);
    const m = [], lv = [], k = [];
    ["low", "mid", "top"].forEach((s, v) => {
      const L = Math.min(100, Math.max(0, w("level") + w(s + "_trim"))), T = Math.floor((L / 100) * (N - 1) + 0.5);
      let maske = 0;
      if (r(s + "_role") !== 0) rang.forEach((x, i) => { if (x <= T) maske |= 1 << i; });
      m[v] = maske >>> 0; lv[v] = Math.round(L); k[v] = T + 1;
    });
    return { n: N, nb: NB, cur, run: 1, cyc, t, m, lv, k, hit: [0, 0, 0], hi: [-1, -1, -1], sc: skulptur.slice(0, N) };
  }

  window.QIV_NACHBAU = {
    qiv_init: () => ({
      params: P.map((p, i) => ({ id: p[0], min: p[1], max: p[2], start: p[3], wert: werte[i] })),
      presets: d.namen.slice(), preset, follow, groesse: zoom, bus: -1,
    }),
    qiv_poll: () => ({ w: werte.slice(), preset, follow: follow ? 1 : 0, bus: -1, anz: anzeige() }),
    qiv_set: (i, v) => { if (i >= 0 && i < werte.length) werte[i] = Math.min(P[i][2], Math.max(P[i][1], +v)); return null; },
    qiv_griff: () => null,
    qiv_preset: (i) => {
      if (i >= 0 && i < d.namen.length) {
        preset = i;
        d.werte[i].forEach((v, k) => { werte[k] = v; });
        skulptur.fill(0);
      }
      return null;
    },
    qiv_extra: (k, v) => {
      if (k === "follow") follow = +v > 0;
      if (k === "sculpt_reset") skulptur.fill(0);
      if (k === "sculpt") {
        const z = String(v).split(",").map((x) => parseInt(x, 10));
        if (z.length >= 32 && z.slice(0, 32).every(Number.isFinite)) z.slice(0, 32).forEach((x, i) => { skulptur[i] = Math.min(100, Math.max(-100, x)); });
      }
      return null;
    },
    qiv_size: (p) => { zoom = Math.min(200, Math.max(50, +p)); return zoom; },
  };
})();
