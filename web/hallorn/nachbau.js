// Stand-in for the device's native functions, so the page can be previewed in
// a plain browser: a hit every half second drives the glow and the
// accumulators. Inside the plug-in the real natives answer instead.
(function () {
  "use strict";
  const d = window.QIV_HALLORN_DATEN;
  if (!d) return;
  const werte = d.params.map((r) => r[4]);
  let preset = 0, zoom = 100, follow = true;
  const cur = [0, 0, 0, 0];
  const t0 = Date.now();
  let letzter = 0;
  const grenzen = (i, v) => {
    const r = d.params[i];
    v = Math.min(r[3], Math.max(r[2], +v));
    return r[7] === 1 ? v : Math.round(v);
  };
  function schritt() {
    const n = Math.floor((Date.now() - t0) / 500);
    if (n === letzter || werte[35] === 0) return;
    letzter = n;
    for (let v = 0; v < 4; v++) {
      const r = werte[33];
      cur[v] = ((cur[v] + werte[29 + v]) % (r + 1) + r + 1) % (r + 1);
    }
  }
  window.QIV_NACHBAU = {
    qiv_init: () => ({
      params: d.params.map((r, i) => ({ id: r[0], name: r[1], min: r[2], max: r[3], start: r[4], exp: r[5], wert: werte[i] })),
      presets: d.presets.map((p) => p[0]), preset, follow, groesse: zoom,
    }),
    qiv_poll: () => {
      schritt();
      const acc = cur.map((c, v) => c + werte[29 + v]);
      return { w: werte.slice(), preset, follow: follow ? 1 : 0, anz: { cur: cur.slice(), acc } };
    },
    qiv_scope: (n) => {
      const t = ((Date.now() - t0) / 1000) % 0.5;
      const a = 0.3 * Math.exp(-t * 8);
      return { aus: Array.from({ length: n }, (_, i) => a * Math.sin(i * 0.2)), ein: [], noten: [] };
    },
    qiv_set: (i, v) => { if (i >= 0 && i < werte.length) werte[i] = grenzen(i, v); return null; },
    qiv_griff: () => null,
    qiv_preset: (i) => {
      const p = d.presets[i];
      if (!p) return null;
      preset = i;
      p[2].forEach((v, k) => { werte[k] = grenzen(k, v); });
      return null;
    },
    qiv_extra: (k, v) => { if (k === "follow") follow = +v > 0; return null; },
    qiv_size: (p) => { zoom = Math.min(200, Math.max(50, +p)); return zoom; },
  };
})();
