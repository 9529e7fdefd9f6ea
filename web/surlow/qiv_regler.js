// Surlow's drawing kit for the controls of the look. Written by
// tools/surlow/surlow_daten.py; do not edit.
(function (wurzel) {
  "use strict";
  // Takes the colour table, answers the drawing routines of the controls.
  wurzel.QivRegler = function (farben) {
    var START = 0.75 * Math.PI, BOGEN = 1.5 * Math.PI;
    function knopf(g, x, y, r, t, aktiv) {
      t = Math.max(0, Math.min(1, t));
      g.lineCap = "round";
      g.lineWidth = Math.max(2, r * 0.16);
      g.strokeStyle = farben.line;
      g.beginPath(); g.arc(x, y, r, START, START + BOGEN); g.stroke();
      g.strokeStyle = aktiv ? farben.pink : farben.modul;
      g.beginPath(); g.arc(x, y, r, START, START + BOGEN * t); g.stroke();
      var w = START + BOGEN * t;
      g.strokeStyle = farben.fg;
      g.beginPath(); g.moveTo(x + Math.cos(w) * r * 0.3, y + Math.sin(w) * r * 0.3);
      g.lineTo(x + Math.cos(w) * r * 0.8, y + Math.sin(w) * r * 0.8); g.stroke();
    }
    function schieber(g, x, y, b, h, t) {
      t = Math.max(0, Math.min(1, t));
      g.fillStyle = farben.line; g.fillRect(x, y, b, h);
      g.fillStyle = farben.modul; g.fillRect(x, y, b * t, h);
    }
    function schalter(g, x, y, b, h, an, text) {
      g.fillStyle = an ? farben.lime : farben.card; g.fillRect(x, y, b, h);
      g.strokeStyle = farben.line; g.lineWidth = 1; g.strokeRect(x + 0.5, y + 0.5, b - 1, h - 1);
      if (text) {
        g.fillStyle = an ? farben.ink : farben.fg;
        g.textAlign = "center"; g.textBaseline = "middle";
        g.fillText(text, x + b / 2, y + h / 2);
      }
    }
    function pegel(g, x, y, b, h, t) {
      t = Math.max(0, Math.min(1, t));
      g.fillStyle = farben.card; g.fillRect(x, y, b, h);
      g.fillStyle = t > 0.9 ? farben.red : farben.lime; g.fillRect(x, y + h * (1 - t), b, h * t);
    }
    return { knopf: knopf, schieber: schieber, schalter: schalter, pegel: pegel };
  };
})(typeof window !== "undefined" ? window : globalThis);
