// Stand-ins for the device natives in a plain browser, from the page's data
// script, with the preview voice singing the lyrics the page sends.
(function () {
  "use strict";
  const d = window.QIV_DATEN, vt = window.VOSK_T, vor = window.VoskVorschau;
  if (!d || !vt || !vor) return;
  const ids = Object.keys(d.params);
  const zeilen = ids.map((id) => {
    const r = d.params[id];
    return { id, art: r[2], min: r[4], max: r[5], start: r[6], exp: r[7] };
  });
  const werte = zeilen.map((z) => z.start);
  let preset = 0, zoom = 100, text = "", silben = vt.textZuSilben(vt.START_TEXT), versatz = 0;
  const beginn = performance.now();
  const zeit = () => (performance.now() - beginn) / 1000 + versatz;
  const grenzen = (i, v) => {
    const z = zeilen[i];
    v = Math.min(z.max, Math.max(z.min, +v));
    return z.art === 0 ? v : Math.round(v);
  };
  const formanten = (s) => {
    const g = werte[ids.indexOf("size")] || 1;
    return (vt.VOKAL[s && s.kern] || vt.VOKAL["ə"]).map((x) => x / g);
  };
  window.QIV_NACHBAU = {
    qiv_init: () => ({
      id: "vosk", name: "Vosk", effekt: false, instrument: true,
      params: zeilen.map((z, i) => ({ id: z.id, min: z.min, max: z.max, start: z.start, exp: z.exp, wert: werte[i] })),
      presets: d.presets.map((p) => p[0]), preset, follow: 1, root: 0, bus: -1, groesse: zoom,
    }),
    qiv_poll: () => {
      const l = vor.lage(silben, zeit());
      const f = formanten(silben[l.i]);
      return { w: werte.slice(), preset, bus: -1,
        anz: { formanten: f, pegel: 0.2, phase: l.phase, silbe: l.i, naechste: l.naechste, gehalten: 1 } };
    },
    qiv_set: (i, v) => { if (i >= 0 && i < werte.length && Number.isFinite(+v)) werte[i] = grenzen(i, v); return 1; },
    qiv_griff: () => 1,
    qiv_preset: (i) => {
      if (i < 0 || i >= d.presets.length) return 1;
      preset = i;
      return 1;
    },
    qiv_extra: (k, v) => {
      if (k === "text") {
        text = String(v);
        try { silben = vt.textZuSilben(vt.normalisiere(text) || vt.START_TEXT); } catch (e) { silben = []; }
        if (!silben.length) silben = vt.textZuSilben(vt.START_TEXT);
        versatz = -((performance.now() - beginn) / 1000);
      } else if (k === "springe") {
        const n = Math.max(1, silben.length), i = ((parseInt(v, 10) || 0) % n + n) % n;
        versatz += (i - vor.lage(silben, zeit()).i) * vor.SCHRITT;
      }
      return 1;
    },
    qiv_zustand: () => text,
    qiv_size: (p) => { zoom = Math.min(150, Math.max(75, +p || 100)); return zoom; },
    qiv_scope: (n) => {
      n = Math.min(2048, Math.max(16, n || 512));
      const aus = new Array(n).fill(0);
      vor.stimme(aus, zeit(), 110 * Math.pow(2, werte[ids.indexOf("octave")] || 0), formanten(silben[vor.lage(silben, zeit()).i]), 48000);
      return { aus, ein: new Array(n).fill(0), noten: [[57, 100]], rate: 48000 };
    },
  };
})();
