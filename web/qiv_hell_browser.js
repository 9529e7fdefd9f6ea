// Light theme for pages rendered in an ordinary browser: maps the design
// tokens to their light values when the browser prefers a light scheme.
(function () {
  "use strict";
  const HELL = {
    bg: "rgb(255, 255, 255)", feld: "rgb(246, 246, 246)", haar: "rgba(0, 0, 0, 0.2)", rand: "rgba(0, 0, 0, 0.4)",
    rillen: "rgba(0, 0, 0, 0.12)", text: "rgb(0, 0, 0)", textDim: "rgb(107, 107, 107)", akzent: "rgb(0, 0, 0)",
    akzent2: "rgb(140, 140, 140)", korper: "rgb(255, 255, 255)",
  };
  window.QIV_HELL = HELL;
  window.qivHellAktiv = function () {
    return !!(window.matchMedia && window.matchMedia("(prefers-color-scheme: light)").matches);
  };
  // Puts the light values into QIV_FARBEN (and back) and tells the caller.
  window.qivHellAnwenden = function (hell) {
    if (!window.QIV_FARBEN) return;
    if (!window.__qivDunkel) window.__qivDunkel = Object.assign({}, window.QIV_FARBEN);
    Object.assign(window.QIV_FARBEN, hell ? HELL : window.__qivDunkel);
    for (const k of Object.keys(window.QIV_FARBEN))
      document.documentElement.style.setProperty("--qiv-" + k, window.QIV_FARBEN[k]);
  };
})();
