// Stand-in for the device's native functions, so the page can be previewed in
// a plain browser: noise bursts every 0.7 s with a synthetic decaying tail
// drive the level. Inside the plug-in the real natives answer instead.
(function () {
  "use strict";
  const d = window.QIV_DATEN;
  if (!d) return;
  const werte = d.params.map((r) => r[4]);
  werte.push(1, 0, 0); // follow switch, root, bus of the device processor
  let preset = 0, bus = 0, zoom = 100;
  const t0 = Date.now();
  const grenzen = (i, v) => {
    const r = d.params[i];
    if (!r) return +v;
    v = Math.min(r[3], Math.max(r[2], +v));
    return d.enums[r[0]] ? Math.round(v) : v;
  };
  // Level of a burst every 0.7 s, decaying with the decay setting.
  function pegel() {
    const t = ((Date.now() - t0) / 1000) % 0.7;
    const rt = 0.3 * Math.pow(40, werte[11] / 100);
    const burst = t < 0.08 ? 0.6 + 0.2 * Math.random() : 0;
    const schwanz = 0.5 * (werte[9] / 100) * Math.pow(10, -3 * t / rt) * (0.9 + 0.1 * Math.random());
    return Math.min(1, burst * (1 - werte[9] / 100) + schwanz);
  }
  window.QIV_NACHBAU = {
    qiv_init: () => ({
      id: "ruckvel", name: "Ruckvel", effekt: true, instrument: false,
      params: d.params.map((r, i) => ({ id: r[0], name: r[1], min: r[2], max: r[3], start: r[4], exp: r[5], wert: werte[i] }))
        .concat([{ id: "qiv_follow", name: "Follow", min: 0, max: 1, start: 1, exp: 1, wert: 1 },
          { id: "qiv_root", name: "Root", min: 0, max: 11, start: 0, exp: 1, wert: 0 },
          { id: "qiv_bus", name: "Maestrel Channel", min: 0, max: 3, start: 0, exp: 1, wert: bus }]),
      presets: d.presets.map((p) => p[0]), preset, follow: true, root: 0, bus, groesse: zoom,
    }),
    qiv_poll: () => ({ w: werte.slice(), pegel: pegel(), laeuft: false, bpm: 120, ppq: 0, preset, follow: true,
      root: 0, bus, busFolgt: false }),
    qiv_set: (i, v) => { if (i >= 0 && i < werte.length) werte[i] = grenzen(i, v); return null; },
    qiv_griff: () => null,
    qiv_preset: (i) => {
      const p = d.presets[i];
      if (!p) return null;
      preset = i;
      p[2].forEach((v, k) => { if (v !== null) werte[k] = grenzen(k, v); });
      return null;
    },
    qiv_extra: (k, v) => { if (k === "bus") bus = +v; return null; },
    qiv_size: (p) => { zoom = Math.min(200, Math.max(50, +p)); return zoom; },
  };
})();
