// Stand-in for the device's native functions, so the page can be previewed in
// a plain browser: the 30 parameters, the presets and lines of the data file,
// the line commands, and a simplified lattice so the surface shows something:
// fixed zoom steps without Move, a scaffold tone at every slot, mid tones at
// the mid split, fast tones between, a plain figure and aim, seeded rests, a
// transport running at 120 BPM.
(function () {
  "use strict";

  const D = window.QIV_LATTICOR_DATEN;
  if (!D) return;
  const klemme = (v, a, b) => Math.min(b, Math.max(a, v));
  const P = D.params.map(([id, name, min, max, start, ganz]) => ({ id, name, min, max, start, ganz }));
  const werte = P.map((p) => p.start), I = {};
  P.forEach((p, i) => { I[p.id] = i; });
  const w = (id) => werte[I[id]];
  const r = (id) => Math.round(w(id));
  const PULS = [1, 1 / 2, 1 / 3, 1 / 4, 1 / 6, 1 / 8];
  let linie = [0, 2, 4, 5, 4, 2, 3, 1, 0, 2, 4, 5, 4, 2, 3, 1];
  let preset = 0, zoom = 100, follow = false;
  const t0 = Date.now();

  // A small integer mixer for the rests and the rolled line.
  function mische(x) {
    x = Math.imul(x ^ (x >>> 16), 0x7feb352d);
    x = Math.imul(x ^ (x >>> 15), 0x846ca68b);
    return (x ^ (x >>> 16)) >>> 0;
  }
  const breite = () => (r("zmode") === 1 ? klemme(Math.round(2 ** w("zoom")), 1, 16) : 2 ** klemme(r("zoom"), 0, 4));

  // Level, degree, velocity, duration and gate of pulse t.
  function puls(t) {
    const n = breite(), L = klemme(r("len"), 2, 16), slot = Math.floor(t / n), rest = t - slot * n;
    const s0 = linie[slot % L] + r("root"), s1 = linie[(slot + 1) % L] + r("root");
    const teil = [4, 2, 0][klemme(r("midsplit"), 0, 2)], m = teil ? Math.max(1, Math.floor(n / teil)) : 0;
    const ebene = rest === 0 ? 0 : m > 1 && rest % m === 0 ? 1 : 2;
    const dauer = ebene === 0 ? n : ebene === 1 ? m : 1;
    const weit = r("reach"), f = r("fig");
    const figur = [rest % (weit + 1), Math.round(weit * Math.sin((Math.PI * rest) / n)), rest % 2 ? weit : -weit,
      rest % 2 ? weit : 0, [0, 2, 4][rest % 3], Math.round(weit * (1 - rest / n)), (mische(t * 7 + r("seed")) % (2 * weit + 1)) - weit][f] || 0;
    const stufe = ebene === 0 ? s0 : s0 + Math.round((w("aim") / 100) * (s1 - s0) * (rest / n)) + figur;
    let vel = Math.round(r("vel") * (w("lvl" + ebene) / 100) * (rest === 0 && slot % 2 === 0 ? 1 : 1 - w("accent") / 300));
    if (r("on" + ebene) !== 1) vel = 0;
    if (ebene > 0 && mische(t * 131 + r("seed") * 977) % 100 < w("rests")) vel = 0;
    return [t, ebene, stufe, klemme(vel, 0, 127), dauer, Math.round(w("gate" + ebene) * 10)];
  }

  function anzeige() {
    const pos = ((Date.now() - t0) / 1000) * 2, pq = PULS[klemme(r("rate"), 0, 5)];
    const cur = Math.floor(pos / pq), n = breite(), L = klemme(r("len"), 2, 16), g0 = cur - 24, ev = [];
    for (let t = Math.max(0, g0); t < g0 + 96; t++) ev.push(puls(t));
    return { play: 1, pos: +pos.toFixed(4), pq: +pq.toFixed(6), n, z: +w("zoom").toFixed(3), L,
      ti: Math.floor(cur / n) % L, g0, line: linie.slice(), mv: 0, on: [r("on0"), r("on1"), r("on2")], hit: [0, 0, 0], ev };
  }

  window.QIV_NACHBAU = {
    qiv_init: () => ({
      params: P.map((p, i) => ({ id: p.id, min: p.min, max: p.max, start: p.start, wert: werte[i] })),
      presets: D.namen.map((n, i) => D.kat[i] + " \u00b7 " + n), preset, follow, groesse: zoom, bus: -1,
    }),
    qiv_poll: () => ({ w: werte.slice(), preset, follow: follow ? 1 : 0, bus: -1, anz: anzeige() }),
    qiv_set: (i, v) => {
      if (i >= 0 && i < werte.length && Number.isFinite(+v)) werte[i] = klemme(+v, P[i].min, P[i].max);
      return null;
    },
    qiv_griff: () => null,
    qiv_preset: (i) => {
      if (i >= 0 && i < D.werte.length) {
        preset = i;
        D.werte[i].forEach((v, k) => { werte[k] = v; });
        linie = D.linien[i].slice();
      }
      return null;
    },
    qiv_extra: (k, v) => {
      if (k === "follow") follow = +v > 0;
      if (k === "scaf_clear") linie.fill(0);
      if (k === "scaf") {
        const m = /^\s*(-?\d+),\s*(-?\d+)/.exec(String(v));
        if (m && +m[1] >= 0 && +m[1] <= 15) linie[+m[1]] = klemme(+m[2], -24, 24);
      }
      if (k === "roll") {
        // A walk of steps -2..2 from 0, kept within -7..7.
        let c = 0;
        const h = mische(parseInt(v, 10) | 0);
        for (let i = 0; i < 16; i++) {
          linie[i] = c;
          let t = c + (mische(h ^ (i + 1)) % 5) - 2;
          if (t >= 8) t -= 2;
          if (t < -7) t += 2;
          c = t;
        }
      }
      return null;
    },
    qiv_size: (p) => { zoom = klemme(+p, 50, 200); return zoom; },
  };
})();
