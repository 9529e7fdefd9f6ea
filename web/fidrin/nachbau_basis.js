// Stand-ins for the device natives, built from the page's data script, so a
// page can be looked at in a plain browser. Inside the plug-in the real
// natives answer and nothing here is used. Sets window.QivNachbauBasis.
(function () {
  "use strict";
  // daten: {params: {id: [label, unit, kind, list, min, max, default, skew]},
  // presets: [[name, category, description]]}; o.scope(n, t) fills the output.
  function baue(daten, o) {
    o = o || {};
    const ids = Object.keys(daten.params);
    const zeilen = ids.map((id) => {
      const r = daten.params[id];
      return { id, art: r[2], min: r[4], max: r[5], start: r[6], exp: r[7] };
    });
    const werte = zeilen.map((z) => z.start);
    let preset = 0, zoom = 100, text = "";
    const grenzen = (i, v) => {
      const z = zeilen[i];
      v = Math.min(z.max, Math.max(z.min, +v));
      return z.art === 0 ? v : Math.round(v);
    };
    const beginn = performance.now();
    return {
      werte,
      qiv_init: () => ({
        id: o.id || "", name: o.name || "", effekt: false, instrument: true,
        params: zeilen.map((z, i) => ({ id: z.id, min: z.min, max: z.max, start: z.start, exp: z.exp, wert: werte[i] })),
        presets: daten.presets.map((p) => p[0]), preset, follow: 1, root: 0, bus: -1, groesse: zoom,
      }),
      qiv_poll: () => ({ w: werte.slice(), preset, bus: -1 }),
      qiv_set: (i, v) => { if (i >= 0 && i < werte.length && Number.isFinite(+v)) werte[i] = grenzen(i, v); return 1; },
      qiv_griff: () => 1,
      qiv_preset: (i) => { if (i >= 0 && i < daten.presets.length) preset = i; return 1; },
      qiv_extra: (k, v) => { if (k === "uizustand") text = String(v); return 1; },
      qiv_zustand: () => text,
      qiv_size: (p) => { zoom = Math.min(150, Math.max(75, +p || 100)); return zoom; },
      qiv_scope: (n) => {
        n = Math.min(2048, Math.max(16, n || 512));
        const aus = new Array(n).fill(0);
        if (o.scope) o.scope(aus, (performance.now() - beginn) / 1000, werte, ids);
        return { aus, ein: new Array(n).fill(0), noten: o.noten ? o.noten() : [], rate: 48000 };
      },
    };
  }
  window.QivNachbauBasis = Object.freeze({ baue });
})();
