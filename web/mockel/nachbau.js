// Stand-in for the device's native functions, so the page can be previewed in
// a plain browser: the 22 parameters held here, a made-up phrase for each
// phrase number indexed by the same on-line factor-oracle construction as the
// engine's, and a position stepping every 220 ms with simple random jumps.
// It learns nothing and knows no preset values: a preset only changes the name.
(function () {
  "use strict";
  const d = window.QIV_MOCKEL_DATEN;
  if (!d) return;
  const P = [
    ["phrase", 0, 31, 0], ["memory", 0, 5, 3], ["learn", 0, 2, 1], ["jump", 0, 100, 25], ["run", 1, 32, 4],
    ["ctx", 1, 16, 2], ["bias", -100, 100, 0], ["speed", 0, 4, 2], ["grid", 0, 4, 2], ["gate", 5, 200, 100],
    ["vel", 20, 127, 96], ["dyn", 0, 100, 60], ["oct", -2, 2, 0], ["range", 3, 36, 24], ["fold", 0, 2, 0],
    ["root", -12, 12, 0], ["rests", 0, 90, 0], ["seed", 0, 999, 1], ["human", 0, 50, 0], ["start", 0, 255, 0],
    ["thru", 0, 1, 0], ["out", 0, 1, 0],
  ];
  const DEZIMAL = new Set(["jump", "bias", "gate", "dyn", "rests", "human"]);
  const MEM = [16, 32, 64, 128, 256, 512];
  const werte = P.map((p) => p[3]);
  const w = (id) => werte[P.findIndex((p) => p[0] === id)];
  let preset = 0, zoom = 100, follow = false;

  // The factor oracle: per state its symbol, transitions, suffix link and the
  // length of the suffix it repeats (compared back at most 32 symbols).
  function orakel(symbole) {
    const sym = [0], sfx = [-1], lrs = [0], kanten = [new Map()];
    const kontext = (i, j) => {
      let t = 0;
      const grenze = Math.min(i, j, 32);
      while (t < grenze && sym[i - t] === sym[j - t]) t++;
      return t;
    };
    for (const a of symbole) {
      const n = sym.length - 1, b = n + 1;
      sym.push(a); kanten.push(new Map());
      kanten[n].set(a, b);
      let k = sfx[n], s = -1;
      while (k >= 0) {
        if (kanten[k].has(a)) { s = kanten[k].get(a); break; }
        kanten[k].set(a, b);
        k = sfx[k];
      }
      sfx.push(k < 0 ? 0 : s);
      lrs.push(k < 0 || s < 1 ? 0 : kontext(b, s));
    }
    let tr = 0;
    kanten.forEach((m) => { tr += m.size; });
    return { sfx, lrs, tr };
  }

  // A phrase from its number: a seeded walk over a few motifs.
  function phrase(nr) {
    let h = (nr + 1) * 2654435761 >>> 0;
    const zufall = () => { h ^= h << 13; h >>>= 0; h ^= h >>> 17; h ^= h << 5; h >>>= 0; return h / 4294967296; };
    const motiv = Array.from({ length: 4 + (nr % 4) }, () => Math.floor(zufall() * 9) - 2);
    const noten = [];
    for (let r = 0; r < 6; r++) {
      const hub = Math.floor(zufall() * 5) - 2;
      for (const m of motiv) {
        const dd = [12, 24, 24, 48][Math.floor(zufall() * 4)];
        noten.push({ s: m + hub, d: dd, e: Math.max(1, Math.round(dd * (0.5 + zufall() * 0.5))), v: 60 + Math.floor(zufall() * 60) });
      }
    }
    return noten;
  }

  // The page's tests compare this construction with the engine's.
  window.QIV_MOCKEL_ORAKEL = orakel;

  let speicher = [], index = null, ptr = 0, hit = 0, spruenge = [], nj = 0, geladen = -1;
  function lade() {
    geladen = Math.round(w("phrase"));
    speicher = phrase(geladen);
    index = orakel(speicher.map((n) => n.s));
    ptr = 0; spruenge = [];
  }
  lade();
  setInterval(() => {
    if (Math.round(w("phrase")) !== geladen) lade();
    const n = speicher.length;
    if (!n) return;
    let neu = ptr + 1;
    if (ptr > 0 && Math.random() * 100 < w("jump")) {
      const l = index.sfx[ptr];
      neu = l > 0 && Math.random() < 0.5 ? l + 1 : 1 + Math.floor(Math.random() * n);
      spruenge.unshift([ptr, Math.min(n, neu)]);
      spruenge.length = Math.min(spruenge.length, 24);
      nj++;
    }
    ptr = neu > n ? 1 : neu;
    hit = (hit + 1) % 65536;
  }, 220);

  function anzeige() {
    const N = speicher.length;
    return {
      play: 1, pos: 0, m: 7, R: Math.max(3, Math.round(w("range"))), root: Math.round(w("root")), ptr, hit,
      mem: MEM[Math.min(5, Math.max(0, Math.round(w("memory"))))], ctx: Math.round(w("ctx")),
      learn: Math.min(2, Math.max(0, Math.round(w("learn")))), nj, n: N, tr: index ? index.tr : 0,
      s: speicher.map((x) => x.s), d: speicher.map((x) => x.d), e: speicher.map((x) => x.e), v: speicher.map((x) => x.v),
      l: N ? index.sfx.slice(1) : [], c: N ? index.lrs.slice(1) : [], j: spruenge.map((p) => p.slice()),
    };
  }

  window.QIV_NACHBAU = {
    qiv_init: () => ({
      params: P.map((p, i) => ({ id: p[0], min: p[1], max: p[2], start: p[3], wert: werte[i] })),
      presets: d.namen.slice(), preset, follow, groesse: zoom, bus: -1,
    }),
    qiv_poll: () => ({ w: werte.slice(), preset, follow: follow ? 1 : 0, bus: -1, anz: anzeige() }),
    qiv_set: (i, v) => {
      if (i >= 0 && i < werte.length) {
        v = Math.min(P[i][2], Math.max(P[i][1], +v));
        werte[i] = DEZIMAL.has(P[i][0]) ? v : Math.round(v);
      }
      return null;
    },
    qiv_griff: () => null,
    qiv_preset: (i) => { if (i >= 0 && i < d.namen.length) preset = i; return null; },
    qiv_extra: (k, v) => {
      if (k === "follow") follow = +v > 0;
      if (k === "clear") { speicher = []; index = orakel([]); spruenge = []; }
      return null;
    },
    qiv_zustand: () => "mockel1;000;",
    qiv_size: (p) => { zoom = Math.min(200, Math.max(50, +p)); return zoom; },
  };
})();
