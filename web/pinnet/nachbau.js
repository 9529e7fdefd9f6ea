// Stand-in for the device's native functions, so the page can be previewed in
// a plain browser: the 38 parameters, and a display whose row window follows
// the clock at 120 BPM with every weighted pulse sounding (no chance
// decisions, so nothing rests).
(function () {
  "use strict";
  const d = window.QIV_PINNET_DATEN;
  if (!d) return;
  const P = [
    ["rate", 0, 5, 1], ["series", 0, 3, 0], ["cell", 1, 5, 1], ["start", 0, 255, 0], ["cycle", 0, 6, 0], ["vary", 0, 2, 0],
    ["focus", 0, 4, 1], ["spread", 1, 6, 1.6], ["lvl0", 0, 100, 100], ["lvl1", 0, 100, 90], ["lvl2", 0, 100, 80],
    ["lvl3", 0, 100, 70], ["lvl4", 0, 100, 60], ["on0", 0, 1, 1], ["on1", 0, 1, 1], ["on2", 0, 1, 1], ["on3", 0, 1, 1],
    ["on4", 0, 1, 1], ["oct0", -3, 3, 0], ["oct1", -3, 3, 0], ["oct2", -3, 3, -1], ["oct3", -3, 3, -1], ["oct4", -3, 3, -2],
    ["range", 3, 36, 14], ["fold", 0, 2, 0], ["root", -12, 12, 0], ["gate", 5, 200, 80], ["tilt", -100, 100, 0],
    ["accent", 0, 100, 40], ["swing", 0, 66, 0], ["rests", 0, 90, 0], ["seed", 0, 999, 1], ["vel", 20, 127, 96],
    ["jitter", 0, 50, 0], ["travel", 0, 4, 0], ["tbars", 0, 5, 2], ["tshape", 0, 2, 0], ["out", 0, 1, 0],
  ];
  const STEP = [1, 0.5, 1 / 3, 0.25, 1 / 6, 0.125], ZYKLUS = [0, 16, 32, 64, 128, 256, 512];
  const werte = P.map((p) => p[3]), cut = [0, 0, 0, 0, 0];
  let preset = 0, zoom = 100, follow = false;
  const t0 = Date.now();
  const w = (id) => werte[P.findIndex((p) => p[0] === id)];
  const r = (id) => Math.round(w(id));
  function reihe(n, series, c) {
    if (n <= 0) return 0;
    const basis = series === 0 ? 2 : series === 3 ? 4 : 3, z = [];
    for (let v = n; v > 0; v = Math.floor(v / basis)) z.push(v % basis);
    let x = 0;
    for (let i = z.length - 1; i >= 0; i--) {
      const q = z[i];
      if (q === 0) x = -x; else if (q === 1) x += c; else if (q === 2) x = series === 1 ? x - c : series === 2 ? x + 2 * c : c - x; else x += 2 * c;
    }
    return x;
  }
  function stufe(k, n) {
    let u = n + (r("start") >> k), c = 0;
    if (r("cycle") >= 1) { const len = Math.max(1, ZYKLUS[r("cycle")] >> k); c = Math.floor(u / len); u %= len; }
    let a = reihe(u, r("series"), r("cell"));
    if (r("vary") === 1 && c % 2) a = -a;
    if (r("vary") === 2) a += c;
    const G = Math.max(3, r("range")), h = a + Math.floor(G / 2);
    let N;
    if (r("fold") === 1) N = ((h % G) + G) % G;
    else if (r("fold") === 2) N = Math.min(G - 1, Math.max(0, h));
    else { const m = ((h % (2 * G)) + 2 * G) % (2 * G); N = m < G ? m : 2 * G - 1 - m; }
    return N - Math.floor(G / 2) + r("root");
  }
  function anzeige() {
    const bq = STEP[r("rate")], pos = ((Date.now() - t0) / 1000) * 2, f = Math.min(4, Math.max(0, w("focus")));
    const gw = [0, 1, 2, 3, 4].map((k) => (r("on" + k) ? Math.round(w("lvl" + k) * Math.max(0, 1 - Math.abs(f - k) / Math.max(1, w("spread"))) * 10) : 0));
    const ko = [], s = [], v = [];
    for (let k = 0; k < 5; k++) {
      ko[k] = Math.floor((pos - 16 * bq) / (bq * 2 ** k));
      s[k] = []; v[k] = [];
      for (let i = 0; i < 64 >> k; i++) {
        const n = ko[k] + i, geschnitten = (cut[k] >> (((n % 16) + 16) % 16)) & 1;
        s[k].push(n < 0 ? 0 : stufe(k, n));
        v[k].push(n < 0 || gw[k] <= 0 || geschnitten ? 0 : Math.min(127, Math.max(1, Math.round(((gw[k] / 2 + 500) * r("vel")) / 1000))));
      }
    }
    return { play: 1, pos, bq, fe: f, R: r("range"), root: r("root"), m: 0, w: gw, g: [0, 1, 2, 3, 4].map(() => Math.round(w("gate") * 10)),
      cut: cut.slice(), hit: [0, 0, 0, 0, 0], lk: [-1, -1, -1, -1, -1], ko, s, v };
  }
  window.QIV_NACHBAU = {
    qiv_init: () => ({
      params: P.map((p, i) => ({ id: p[0], min: p[1], max: p[2], start: p[3], wert: werte[i] })),
      presets: d.namen.slice(), preset, follow, groesse: zoom, bus: -1,
    }),
    qiv_poll: () => ({ w: werte.slice(), preset, follow: follow ? 1 : 0, bus: -1, anz: anzeige() }),
    qiv_set: (i, v) => { if (i >= 0 && i < werte.length) werte[i] = Math.min(P[i][2], Math.max(P[i][1], +v)); return null; },
    qiv_griff: () => null,
    qiv_preset: (i) => { if (i >= 0 && i < d.namen.length) preset = i; return null; },
    qiv_extra: (k, v) => {
      if (k === "follow") follow = +v > 0;
      if (k === "cut_clear") cut.fill(0);
      if (k === "cut") {
        const [e, n] = String(v).split(",").map((x) => parseInt(x, 10));
        if (e >= 0 && e < 5 && n >= 0) cut[e] ^= 1 << (n % 16);
      }
      return null;
    },
    qiv_size: (p) => { zoom = Math.min(200, Math.max(50, +p)); return zoom; },
  };
})();
