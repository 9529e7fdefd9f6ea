// Stand-in for the device's native functions, so the page can be previewed in
// a plain browser: the 43 parameters of the data file with the first preset
// loaded, the lattice computed as the engine does, and a preview clock at
// 120 BPM that moves the pulse and counts the hits of the voices that sound.
(function () {
  "use strict";
  const d = window.QIV_TESSARO_DATEN;
  if (!d) return;
  const P = d.params, TICKS = [120, 160, 240, 320, 480, 640, 960];
  const werte = d.preset_werte[0].slice();
  let preset = 0, zoom = 100, follow = false;
  const t0 = Date.now();
  const w = (id) => Math.round(werte[P.findIndex((p) => p.id === id)]);
  const ggt = (a, b) => (b ? ggt(b, a % b) : a);
  function einheit(n, i) {
    const l = [];
    for (let j = 1; j <= (n <= 2 ? 1 : n - 1) && l.length < 80; j++) if (ggt(j, n) === 1) l.push(j);
    return l.length ? l[(l.length + (i % l.length)) % l.length] : 1;
  }
  function saetze(t) {
    const n = t.n, u = einheit(n, w("twist")), r = ((w("rot") % n) + n) % n;
    return t.k.map((k, v) => {
      const e = Math.floor((t.b[v] * w("weave") + 50) / 100), z = new Set();
      for (const a of t.A) {
        let x = (((e + k * a) % n) + n) % n;
        if (w("mirror")) x = (n - x) % n;
        z.add((r + u * x) % n);
      }
      return [...z].sort((p, q) => p - q);
    });
  }
  function anzeige() {
    const t = d.tilings[Math.min(99, Math.max(0, w("tiling")))], s = saetze(t);
    const pulse = Math.floor(((Date.now() - t0) / 1000) * 2 * 960 / TICKS[w("rate")]);
    const pos = pulse % t.n, zyklen = Math.floor(pulse / t.n);
    let act = 0;
    const hit = new Array(9).fill(0);
    for (let v = 0; v < t.nv; v++) {
      if (w("pull" + (v + 1))) continue;
      act |= 1 << v;
      hit[v] = zyklen * s[v].length + s[v].filter((x) => x <= pos).length;
    }
    return { mv: 1, n: t.n, nv: t.nv, art: t.art, pos, act, hit, sets: s };
  }
  window.QIV_NACHBAU = {
    qiv_init: () => ({
      params: P.map((p, i) => ({ id: p.id, min: p.min, max: p.max, start: p.start, wert: werte[i] })),
      presets: d.presets.slice(), preset, follow, groesse: zoom, bus: -1,
    }),
    qiv_poll: () => ({ w: werte.slice(), preset, follow: follow ? 1 : 0, bus: -1, anz: anzeige() }),
    qiv_set: (i, v) => { if (i >= 0 && i < werte.length) werte[i] = Math.min(P[i].max, Math.max(P[i].min, Math.round(+v))); return null; },
    qiv_griff: () => null,
    qiv_preset: (i) => {
      if (i >= 0 && i < d.presets.length) { preset = i; d.preset_werte[i].forEach((v, k) => { werte[k] = v; }); }
      return null;
    },
    qiv_extra: (k, v) => { if (k === "follow") follow = +v > 0; return null; },
    qiv_size: (p) => { zoom = Math.min(200, Math.max(50, +p)); return zoom; },
  };
})();
