// Surlow's design constants of the look, version 1. Written by
// tools/surlow/surlow_daten.py; do not edit.
(function (wurzel) {
  "use strict";
  var farben = {
    bg: "#14161a",
    card: "#1d2026",
    line: "#2c313a",
    dim: "#7d8592",
    fg: "#e8e4da",
    ink: "#0e0f12",
    pink: "#ff5fa2",
    red: "#ff4b3e",
    lime: "#c6f432",
    modul: "#4fc3d9",
  };
  var reihe = ["#4fc3d9", "#ff5fa2", "#c6f432", "#ffb347", "#9b8cff", "#5fe0a8", "#ff4b3e", "#e8e4da"];
  function teile(hex) {
    var n = parseInt(hex.slice(1), 16);
    return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
  }
  function hex(rgb) {
    return "#" + rgb.map(function (v) {
      v = Math.max(0, Math.min(255, Math.round(v)));
      return (v < 16 ? "0" : "") + v.toString(16);
    }).join("");
  }
  // Mixes two colours, t = 0 gives a, 1 gives b.
  function mische(a, b, t) {
    var x = teile(a), y = teile(b);
    return hex([0, 1, 2].map(function (i) { return x[i] + (y[i] - x[i]) * t; }));
  }
  function alpha(c, a) {
    var x = teile(c);
    return "rgba(" + x[0] + "," + x[1] + "," + x[2] + "," + a + ")";
  }
  wurzel.QivDesign = {
    version: 1,
    farben: farben,
    zeichnen: { spur: farben.line, wert: farben.modul, text: farben.fg, leise: farben.dim, fokus: farben.pink },
    schrift: { familie: "Space Grotesk", titel: "Anton", groesse: 11, klein: 9 },
    mass: { raster: 8, rand: 12, knopf: 44, linie: 2, ecke: 4 },
    reihe: reihe,
    reiheFarbe: function (i) { return reihe[((i % reihe.length) + reihe.length) % reihe.length]; },
    mische: mische,
    alpha: alpha,
    heller: function (c, t) { return mische(c, "#ffffff", t); },
    dunkler: function (c, t) { return mische(c, "#000000", t); },
  };
})(typeof window !== "undefined" ? window : globalThis);
