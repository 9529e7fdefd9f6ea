// The Fidrin stand-in: the shared one, with a scope that plays the anchor
// waveform (hold to linear as the page's interpolation, no walk) at 110 Hz.
(function () {
  "use strict";
  const d = window.QIV_DATEN || (typeof QIV_DATEN !== "undefined" ? QIV_DATEN : null);
  if (!d || !window.QivNachbauBasis) return;
  window.QIV_NACHBAU = window.QivNachbauBasis.baue(d, {
    id: "fidrin", name: "Fidrin",
    noten: () => [[45, 100]],
    scope: (aus, zeit, werte, ids) => {
      const w = (id) => werte[ids.indexOf(id)];
      const n = Math.min(24, Math.max(3, Math.round(w("points"))));
      const breiten = [];
      let summe = 0;
      for (let k = 0; k < n; k++) {
        const b = Math.pow(2, w("dbar") * 3 * (2 * w("gd" + k) - 1));
        breiten.push(b);
        summe += b;
      }
      const periode = 48000 / 110;
      for (let s = 0; s < aus.length; s++) {
        let p = (((zeit * 48000 + s) % periode) / periode) * summe, k = 0;
        while (k < n - 1 && p >= breiten[k]) { p -= breiten[k]; k++; }
        const t = p / breiten[k], a0 = w("ga" + k), a1 = w("ga" + ((k + 1) % n));
        const ip = Math.min(1, w("interp") / 50);
        aus[s] = 0.5 * (a0 + (a1 - a0) * t * ip);
      }
    },
  });
})();
