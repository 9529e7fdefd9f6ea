// Stand-in for the device's natives built from QIV_DATEN, for previews in a
// plain browser; a page adds its own preview sound through `klang`.
(function () {
  "use strict";
  window.QivNachbauBasis = function (d, id, name, klang) {
    const ids = Object.keys(d.params);
    const zeile = (i) => d.params[ids[i]];
    const werte = ids.map((k) => d.params[k][6]);
    let preset = 0, zoom = 100, zeit = 0;
    const grenze = (i, v) => {
      const z = zeile(i);
      v = Math.min(z[5], Math.max(z[4], +v));
      return z[2] === 0 ? v : Math.floor(v + 0.5);
    };
    return {
      qiv_init: () => ({
        id, name, params: ids.map((k, i) => ({ id: k, name: zeile(i)[0], min: zeile(i)[4], max: zeile(i)[5],
          start: zeile(i)[6], exp: zeile(i)[7], wert: werte[i] })),
        presets: d.presets.map((p) => p[0]), preset, follow: true, root: 0, bus: -1, groesse: zoom,
      }),
      qiv_poll: () => ({ w: werte.slice(), preset, pegel: 0.2, follow: true, root: 0, bus: -1 }),
      qiv_set: (i, v) => { if (i >= 0 && i < werte.length) werte[i] = grenze(i, v); return null; },
      qiv_griff: () => null,
      // Presets are not stored in the data script: a preset resets to the defaults.
      qiv_preset: (i) => {
        if (i < 0 || i >= d.presets.length) return null;
        preset = i;
        ids.forEach((k, j) => { werte[j] = d.params[k][6]; });
        return null;
      },
      qiv_extra: () => null,
      qiv_size: (p) => { zoom = Math.min(150, Math.max(75, +p || 100)); return zoom; },
      qiv_scope: (n) => {
        const m = Math.min(2048, Math.max(16, n || 512));
        const aus = new Array(m);
        for (let k = 0; k < m; ++k) aus[k] = klang ? klang(werte, ids, (zeit + k) / 48000) : 0;
        zeit += 1920;
        return { aus, noten: [] };
      },
    };
  };
})();
