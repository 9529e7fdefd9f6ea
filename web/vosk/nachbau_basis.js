// The preview voice of the page in a plain browser: a buzz through the vowel
// formants of the lyrics, one syllable every 1.6 s. Inside the plug-in the
// device sings and nothing here is used. Sets window.VoskVorschau.
(function () {
  "use strict";
  const SCHRITT = 1.6;
  // A sawtooth at `hz` through three resonances at the syllable's formants.
  function stimme(aus, zeit, hz, formanten, rate) {
    const f = formanten.map((x) => Math.min(0.45 * rate, x));
    for (let s = 0; s < aus.length; s++) {
      const t = zeit + s / rate;
      let v = 0;
      for (let h = 1; h * hz < 5500; h++) {
        let g = 0;
        for (const x of f) g += 1 / (1 + Math.pow((h * hz - x) / 90, 2));
        v += (g / h) * Math.sin(2 * Math.PI * h * hz * t);
      }
      aus[s] = 0.2 * v;
    }
  }
  // The syllable sung at `zeit` seconds and its display values.
  function lage(silben, zeit) {
    const n = Math.max(1, silben.length);
    const i = Math.floor(zeit / SCHRITT) % n;
    const phase = (zeit % SCHRITT) / SCHRITT < 0.15 ? 1 : (zeit % SCHRITT) / SCHRITT < 0.8 ? 2 : 3;
    return { i, naechste: (i + 1) % n, phase };
  }
  window.VoskVorschau = Object.freeze({ stimme, lage, SCHRITT });
})();
