// Ombrel's preview natives: an additive sound of the held swarms' tunes.
(function () {
  "use strict";
  const d = window.QIV_DATEN;
  if (!d || !window.QivNachbauBasis) return;
  function klang(w, ids, t) {
    let s = 0;
    for (let n = 1; n <= 4; ++n) {
      const hold = w[ids.indexOf("s" + n + "hold")], lev = w[ids.indexOf("s" + n + "lev")];
      if (hold < 0.5) continue;
      for (let k = 1; k <= 5; ++k) s += 0.04 * lev * Math.sin(2 * Math.PI * w[ids.indexOf("s" + n + "t" + k)] * t);
    }
    return s;
  }
  window.QIV_NACHBAU = window.QivNachbauBasis(d, "ombrel", "Ombrel", klang);
})();
