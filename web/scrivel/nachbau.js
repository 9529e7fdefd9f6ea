// Stand-in for the device's natives so the page can be previewed in a plain
// browser: a one-frame table that takes the page's commands by ignoring
// them. Inside the plug-in the real natives answer instead.
(function () {
  "use strict";
  if (window.__JUCE__ && window.__JUCE__.backend) return;
  const d = window.QIV_SCRIVEL_DATEN;
  if (!d) return;
  const namen = Object.keys(d.preset);
  const ids = ["speed", "start", "lmode", "lstart", "lend", "blend", "veldual", "harm", "beat", "tilt", "parts", "spread",
    "vrate", "vdepth", "srate", "sdepth", "cutoff", "reso", "aatk", "adec", "asus", "arel", "velsens", "glide", "gain",
    "octave", "werk", "amode", "ahop", "tuning", "cmd", "ca0", "ca1", "ca2", "ca3", "ca4", "ca5", "ca6", "cseq", "kammerton"];
  const werte = ids.map((id) => (id === "cutoff" ? 20000 : id === "kammerton" ? 440 : id === "ahop" ? 10 : 0));
  let preset = 0, zoom = 100, sicht = [0, 0, 0];
  const zeile = "00".repeat(2);
  window.QIV_NACHBAU = {
    qiv_init: () => ({
      params: ids.map((id, i) => ({ id, name: id, min: id === "cutoff" ? 20 : id === "kammerton" ? 300 : 0,
        max: id === "cutoff" ? 20000 : id === "kammerton" ? 600 : 100, start: werte[i], exp: 1, wert: werte[i] })),
      presets: namen, preset, follow: false, groesse: zoom,
    }),
    qiv_poll: () => ({ w: werte.slice(), preset, follow: 0, bus: 0,
      anz: sicht[0] ? { rev: 1, k: sicht[1], art: sicht[2], nfr: 1, fms: 10, nc: 2, mask: Array(32).fill(100),
        d: Array(32).fill(zeile), pos: 0, nv: 0, busy: 0, st: "", stn: 0 } : {} }),
    qiv_set: (i, v) => { if (i >= 0 && i < werte.length) werte[i] = +v; return null; },
    qiv_griff: () => null,
    qiv_preset: (i) => { preset = i; return null; },
    qiv_extra: (k, v) => { if (k === "sicht") sicht = String(v).split(" ").map(Number); return null; },
    qiv_datei: () => "",
    qiv_start: () => null,
    qiv_size: (p) => { zoom = Math.min(150, Math.max(75, +p)); return zoom; },
  };
})();
