// The one source of the older canvas look's colours, fonts and sizes (dark
// look; the light theme maps each token, see qiv_hell_browser.js).
(function () {
  "use strict";
  const rgba = (r, g, b, a) => (a === undefined ? `rgb(${r}, ${g}, ${b})` : `rgba(${r}, ${g}, ${b}, ${a})`);
  window.QIV_FARBEN = {
    bg: rgba(19, 20, 22), feld: rgba(13, 14, 15), haar: rgba(214, 196, 160, 0.2), rand: rgba(226, 210, 178, 0.4),
    rillen: rgba(214, 196, 160, 0.12), text: rgba(234, 226, 208), textDim: rgba(152, 146, 132),
    akzent: rgba(224, 184, 114), akzent2: rgba(186, 108, 82), korper: rgba(31, 32, 35),
  };
  window.QIV_PINK = rgba(255, 20, 147);
  window.QIV_TINTE = rgba(6, 6, 6);
  window.QIV_THEMA = {
    schrift: '"Helvetica Neue", Helvetica, Arial, sans-serif', gross: 11, normal: 10, klein: 9,
    reihe: [rgba(224, 184, 114), rgba(186, 108, 82), rgba(128, 150, 168), rgba(150, 168, 126), rgba(178, 130, 140),
      rgba(204, 190, 152), rgba(150, 126, 170), rgba(168, 120, 72), rgba(112, 138, 138), rgba(168, 164, 96),
      rgba(190, 200, 208), rgba(140, 86, 70)],
  };
  // A token colour (rgb or rgba text) at another opacity.
  window.qivAlpha = function (farbe, alpha) {
    const m = /rgba?\(([^)]+)\)/.exec(String(farbe));
    if (!m) return farbe;
    const t = m[1].split(",").map((s) => parseFloat(s));
    return rgba(t[0], t[1], t[2], (t.length > 3 ? t[3] : 1) * alpha);
  };
})();
