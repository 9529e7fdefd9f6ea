// Stand-in for the device's native functions, so the page can be previewed in
// a plain browser: a slow three-note chord as the input signal, and tracks
// that drift from the played pitches toward C major as Grid rises. Inside the
// plug-in the real natives answer instead.
(function () {
  "use strict";
  const d = typeof QIV_HAZZ_DATEN !== "undefined" ? QIV_HAZZ_DATEN : null;
  if (!d) return;
  // id, name, min, max, default
  const zeilen = [
    ["frost", "Freeze", 0, 100, 70], ["raster", "Grid", 0, 100, 60], ["glide", "Glide", 0, 2000, 300],
    ["nebel", "Spread", 0, 100, 0], ["dichte", "Density", 5, 100, 100], ["pegel", "Level", -24, 6, 0],
    ["mix", "Dry/Wet", 0, 100, 100], ["lock", "Phase-Lock", 0, 1, 1], ["hold", "Freeze hold", 0, 1, 0],
    ["grundton", "Root", 0, 11, 0], ["skala", "Scale", 0, 408, 0], ["folgen", "Follow Maestrel", 0, 1, 1],
    ["stumm", "Mute", 0, 1, 0], ["octave", "Device Octave", -3, 3, 0],
  ];
  const werte = zeilen.map((z) => z[4]).concat([1, 0, 0]);
  let preset = 0, zoom = 100;
  const t0 = Date.now();
  const toene = [452, 571, 668]; // Hz, a little off the key
  const dur = [0, 200, 400, 500, 700, 900, 1100];
  const naechste = (c) => {
    const o = Math.floor(c / 1200), r = c - o * 1200;
    let best = 0;
    for (const s of dur.concat([1200])) if (Math.abs(s - r) < Math.abs(best - r)) best = s;
    return o * 1200 + best;
  };
  function anzeige() {
    const l = [];
    for (let j = 0; j < 64; j++) {
      if (j < toene.length) {
        const frei = 1200 * Math.log2(toene[j] / 261.6256) + 8 * Math.sin((Date.now() - t0) / 700 + j);
        const ziel = naechste(frei), g = werte[1] / 100;
        l.push(frei + (ziel - frei) * g, 0.12 / (j + 1), ziel, frei);
      } else l.push(0, 0, 0, 0);
    }
    return { l, fr: werte[0] >= 100 ? 1 : 0, akt: 0.5, ip: 0.25, wp: 0.2, per: 1200, root: 0, st: dur.slice(1) };
  }
  function scope(n) {
    const t = (Date.now() - t0) / 1000, ein = [], aus = [];
    for (let i = 0; i < n; i++) {
      const s = t + i / 48000;
      let v = 0;
      toene.forEach((f, k) => { v += (0.12 / (k + 1)) * Math.sin(2 * Math.PI * f * s); });
      ein.push(v);
      aus.push(v * 0.8);
    }
    return { aus, ein, noten: [], rate: 48000 };
  }
  const grenzen = (i, v) => {
    const z = zeilen[i];
    return z ? Math.min(z[3], Math.max(z[2], +v)) : +v;
  };
  window.QIV_NACHBAU = {
    qiv_init: () => ({
      id: "hazz", name: "Hazz", effekt: true, instrument: false,
      params: zeilen.map((z, i) => ({ id: z[0], name: z[1], min: z[2], max: z[3], start: z[4], exp: 1, wert: werte[i] }))
        .concat([{ id: "qiv_follow", name: "Follow", min: 0, max: 1, start: 1, exp: 1, wert: 1 },
          { id: "qiv_root", name: "Root", min: 0, max: 11, start: 0, exp: 1, wert: 0 },
          { id: "qiv_bus", name: "Maestrel Channel", min: 0, max: 3, start: 0, exp: 1, wert: 0 }]),
      presets: d.namen.slice(), preset, follow: true, root: 0, bus: -1, groesse: zoom,
    }),
    qiv_poll: () => ({ w: werte.slice(), pegel: 0.3, laeuft: false, bpm: 120, ppq: 0, preset, follow: true, root: 0,
      bus: -1, busFolgt: false, anz: anzeige() }),
    qiv_scope: (n) => scope(Math.min(2048, Math.max(0, n | 0))),
    qiv_set: (i, v) => { if (i >= 0 && i < werte.length) werte[i] = grenzen(i, v); return null; },
    qiv_griff: () => null,
    qiv_preset: (i) => {
      const w = d.werte[i];
      if (!w) return null;
      preset = i;
      w.forEach((v, k) => { werte[k] = grenzen(k, v); });
      return null;
    },
    qiv_extra: () => null,
    qiv_size: (p) => { zoom = Math.min(200, Math.max(50, +p)); return zoom; },
  };
})();
