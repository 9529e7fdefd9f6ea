// Builds a stand-in for a device's native functions from its page data, so a
// page can be previewed in a plain browser. Inside the plug-in the natives
// answer instead. Classic script: sets window.QivKit.
(function () {
  "use strict";

  // opt: { id, name, daten, ganz: [ids rounded to whole numbers], scope(n, werte) -> samples, pegel(werte) }
  function nachbau(opt) {
    const d = opt.daten;
    const werte = d.params.map((r) => r[4]);
    let preset = 0, bus = -1, zoom = 100;
    const grenzen = (i, v) => {
      const r = d.params[i];
      v = Math.min(r[3], Math.max(r[2], +v));
      return (opt.ganz || []).includes(r[0]) ? Math.round(v) : v;
    };
    return {
      qiv_init: () => ({
        id: opt.id, name: opt.name, effekt: true, instrument: false,
        params: d.params.map((r, i) => ({ id: r[0], min: r[2], max: r[3], start: r[4], exp: r[5], wert: werte[i] })),
        presets: d.presets.map((p) => p[0]), preset, bus, groesse: zoom,
      }),
      qiv_poll: () => ({ w: werte.slice(), preset, bus, pegel: opt.pegel ? opt.pegel(werte) : 0 }),
      qiv_scope: (n) => ({ aus: opt.scope ? opt.scope(+n || 512, werte) : [], rate: 48000 }),
      qiv_set: (i, v) => { if (i >= 0 && i < werte.length && Number.isFinite(+v)) werte[i] = grenzen(i, v); return null; },
      qiv_griff: () => null,
      qiv_preset: (i) => {
        const p = d.presets[i];
        if (!p) return null;
        preset = i;
        p[p.length - 1].forEach((v, k) => { werte[k] = grenzen(k, v); });
        return null;
      },
      qiv_extra: (k, v) => { if (k === "bus") bus = +v; return null; },
      qiv_size: (p) => { zoom = Math.min(200, Math.max(50, +p)); return zoom; },
    };
  }

  window.QivKit = { nachbau };
})();
