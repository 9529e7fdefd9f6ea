// Stand-in for the device's native functions, so the page can be previewed in
// a plain browser: the parameters, presets and line from daten.js, and a
// display with the engine's figure geometry, its position running with the
// clock at 120 BPM in 4/4.
(function () {
  "use strict";
  const d = window.QIV_TERRIN_DATEN;
  if (!d) return;
  // The device starts in its first program.
  const werte = d.presets[0].w.slice();
  let linie = d.presets[0].l.slice(), lv = 1, preset = 0, zoom = 100, follow = false, manuell = null;
  const t0 = Date.now(), VPT = 4;
  const id = (n) => d.params.findIndex((p) => p.id === n);
  const w = (n) => werte[id(n)];
  const schnappe = (v, stufen) => stufen.reduce((a, s) => (Math.abs(s - v) < Math.abs(a - v) ? s : a), stufen[0]);
  const grenzen = (i, v) => {
    const p = d.params[i];
    v = Math.min(p.max, Math.max(p.min, +v));
    if (p.ganz) v = Math.sign(v) * Math.round(Math.abs(v));
    if (p.id === "terrin") v = schnappe(v, [1, 2, 4, 8]);
    if (p.id === "every") v = schnappe(v, [0, 4, 8, 16]);
    return v;
  };
  const schlag = () => ((Date.now() - t0) / 1000) * 2;
  function geste(start, ende) {
    const D = ende - start, k = Math.round(w("phrase"));
    if (!(D > 0)) return { start, ende, p: 0, g: 0 };
    let p, g;
    if (k !== 0) { p = d.phrasen[k]; if (3 * p > D) p = D / 3; g = (D - 3 * p) / 2; }
    else { const r = w("gap") / 100; p = D / (3 + 2 * r); g = r * p; }
    return { start, ende, p, g };
  }
  function anzeige() {
    const pos = schlag(), every = w("every"), terrin = w("terrin");
    let f, man = 0;
    if (manuell && manuell.ende > pos) { f = geste(manuell.start, manuell.ende); man = 1; }
    else if (every > 0) {
      const P = every * VPT, L = Math.min(every, terrin) * VPT;
      let c = Math.floor(pos / P) + 1;
      if (pos > c * P) c += 1;
      f = geste(c * P - L, c * P);
    } else f = geste(0, terrin * VPT);
    const D = f.ende - f.start;
    return { lv, D, p: f.p, g: f.g, ph: D > 0 ? (pos - f.start) / D : -1, left: f.ende - pos, vpt: VPT, man,
      line: linie.slice(), sc: [0, 200, 400, 500, 700, 900, 1100], per: 1200, bpm: 120 };
  }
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
      return null;
    },
    qiv_extra: (k, v) => {
      if (k === "follow") follow = +v > 0;
      if (k === "line") {
        const z = String(v).split(",").map((x) => parseInt(x, 10));
        if (z.length === 16 && z.every(Number.isFinite)) {
          linie = z.map((x) => { x = Math.max(-99, Math.min(99, x)); return x === 99 ? 99 : Math.max(-24, Math.min(24, x)); });
          lv++;
        }
      }
      if (k === "terrin") {
        // A figure from the next whole beat to the bar line `terrin` bars on.
        const s = Math.ceil(schlag());
        let e = (w("terrin") + Math.floor(s / VPT)) * VPT;
        if (e - s < 1) e += VPT;
        manuell = { start: s, ende: e };
      }
      return null;
    },
    qiv_size: (p) => { zoom = Math.min(200, Math.max(50, +p)); return zoom; },
  };
})();
