// Stand-in for the device's native functions, so the page can be previewed in
// a plain browser: the parameters, presets and line from daten.js, the
// engine's variant function in 64-bit integer arithmetic, the "line", "dice"
// and "undo" commands, and a position running at 120 BPM.
(function () {
  "use strict";
  const d = window.QIV_SIBBO_DATEN;
  if (!d) return;
  const M64 = (1n << 64n) - 1n;
  const GOLD = 0x9E3779B97F4A7C15n, ZYKLUS = 0xD6E8FEB86659FD93n;
  const u = (x) => BigInt.asUintN(64, x);
  function fmix(x) {
    x = u(x);
    x ^= x >> 33n; x = (x * 0xFF51AFD7ED558CCDn) & M64;
    x ^= x >> 33n; x = (x * 0xC4CEB9FE1A85EC53n) & M64;
    x ^= x >> 33n;
    return x;
  }
  const klemme = (v, a, b) => Math.min(b, Math.max(a, v));

  // k: [steps, block, dist, ret, reorder, repeat, split, seed], cycle: a
  // whole number (BigInt or Number). Answers {src, blk, thema}.
  function baueVariante(k, zyklus) {
    const c = BigInt(zyklus);
    const n = klemme(k[0], 2, 16), R = klemme(k[3], 1, 8), b = klemme(k[1], 1, 8);
    const thema = ((c % BigInt(R)) + BigInt(R)) % BigInt(R) === 0n;
    const m = Math.floor((n + b - 1) / b);
    let bl = [];
    for (let j = 0; j < m; j++) {
      const e = [];
      for (let i = j * b; i < Math.min(n, (j + 1) * b); i++) e.push([i, j]);
      bl.push(e);
    }
    const w1 = klemme(k[4], 0, 100), w2 = klemme(k[5], 0, 100), w3 = klemme(k[6], 0, 100), T = w1 + w2 + w3;
    const K = thema ? 0 : Math.floor((klemme(k[2], 0, 100) * m + 99) / 100);
    if (T > 0 && K > 0) {
      const basis = fmix(fmix(u(c * ZYKLUS) + 17n) ^ u(BigInt(k[7]) * GOLD));
      for (let z = 1; z <= K; z++) {
        const h = fmix(basis + u(BigInt(z) * GOLD));
        const op = Number((h >> 8n) % BigInt(T)), A = Number((h >> 24n) % BigInt(m));
        let B = Number((h >> 36n) % BigInt(m));
        const bit = ((h >> 50n) & 1n) === 1n;
        if (op < w1 + w2) {
          if (m < 2) continue;
          if (B === A) B = (A + 1) % m;
          if (op >= w1) {
            const a = bl[A];
            bl[B] = bl[B].map((_, i) => a[i % a.length]);
          } else if (bit) {
            [bl[A], bl[B]] = [bl[B], bl[A]];
          } else {
            const dd = Number((h >> 52n) % BigInt(m - 1)) + 1, alt = bl.slice();
            bl = alt.map((_, i) => alt[(i + dd) % m]);
          }
          continue;
        }
        const alt = bl[A], L = alt.length;
        if (L < 2) continue;
        const H = Math.floor((L + 1) / 2);
        bl[A] = alt.map((_, i) => (bit ? alt[i < H ? i : i - H] : alt[(i + H) % L]));
      }
    }
    const alle = bl.flat().slice(0, 16);
    return { src: alle.map((e) => e[0]), blk: alle.map((e) => e[1]), thema };
  }

  // The device starts in its first program.
  const werte = d.presets[0].w.slice();
  let linie = d.presets[0].l.slice(), lv = 1, preset = 0, zoom = 100, follow = false;
  const verlauf = [], t0 = Date.now();
  const idx = (n) => d.params.findIndex((p) => p.id === n);
  const w = (n) => werte[idx(n)];
  const grenzen = (i, v) => {
    const p = d.params[i];
    v = Math.min(p.max, Math.max(p.min, +v));
    return p.ganz ? Math.sign(v) * Math.round(Math.abs(v)) : v;
  };
  const rund = (v) => Math.sign(v) * Math.round(Math.abs(v));
  function anzeige() {
    const n = klemme(rund(w("steps")), 2, 16), L = [1, 0.5, 0.25, 0.125][klemme(rund(w("rate")), 0, 3)];
    const s = (((Date.now() - t0) / 1000) * 2) / L, cyc = Math.floor(Math.floor(s) / n);
    const k = ["steps", "block", "dist", "ret", "reorder", "repeat", "split", "seed"].map((id) => rund(w(id)));
    const v = baueVariante(k, cyc);
    return { lv, pos: s / n - Math.floor(s / n), cyc, thema: v.thema, undo: verlauf.length, blk: klemme(rund(w("block")), 1, 8),
      line: linie.slice(), var: v.src, col: v.blk, sc: [0, 200, 400, 500, 700, 900, 1100], per: 1200, bpm: 120, vpt: 4 };
  }
  const setzeSeed = (s) => { werte[idx("seed")] = s; };
  window.QIV_NACHBAU = {
    qiv_init: () => ({
      params: d.params.map((p, i) => ({ id: p.id, name: p.name, min: p.min, max: p.max, start: p.start, wert: werte[i] })),
      presets: d.namen.slice(), preset, follow, groesse: zoom, bus: -1,
    }),
    qiv_poll: () => ({ w: werte.slice(), preset, follow: follow ? 1 : 0, bus: -1, anz: anzeige() }),
    qiv_set: (i, v) => { if (i >= 0 && i < werte.length) werte[i] = grenzen(i, v); return null; },
    qiv_griff: () => null,
    qiv_preset: (i) => {
      const p = d.presets[i];
      if (!p) return null;
      preset = i;
      p.w.forEach((v, k) => { werte[k] = grenzen(k, v); });
      linie = p.l.slice();
      lv++;
      verlauf.length = 0;
      return null;
    },
    qiv_extra: (k, v) => {
      if (k === "follow") follow = +v > 0;
      if (k === "line") {
        const z = String(v).split(",").map((x) => parseInt(x, 10));
        if (z.length === 16 && z.every(Number.isFinite)) {
          linie = z.map((x) => { x = klemme(x, -99, 99); return x === 99 ? 99 : klemme(x, -24, 24); });
          lv++;
        }
      }
      if (k === "dice") {
        const cur = Math.floor(w("seed") + 0.5);
        let neu = 1 + Math.floor(Math.random() * 999);
        if (neu === cur) neu = neu === 999 ? 1 : neu + 1;
        verlauf.push(cur);
        if (verlauf.length > 16) verlauf.shift();
        setzeSeed(neu);
      }
      if (k === "undo" && verlauf.length) setzeSeed(verlauf.pop());
      return null;
    },
    qiv_size: (p) => { zoom = Math.min(200, Math.max(50, +p)); return zoom; },
  };
  window.SibboNachbau = { baueVariante };
})();
