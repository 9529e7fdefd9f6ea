// Plain-browser preview of the Slabbe page: a struck plate every 1.2 s, its
// lowest modes ringing down with the decay setting. Inside the plug-in the
// real natives answer instead.
(function () {
  "use strict";
  const d = window.QIV_DATEN;
  if (!d || !window.QivKit) return;
  const t0 = Date.now();
  const nachTakt = () => ((Date.now() - t0) / 1000) % 1.2;
  const huelle = (w) => Math.exp(-6.9 * nachTakt() / (w[4] / 1000));
  window.QIV_NACHBAU = window.QivKit.nachbau({
    id: "slabbe", name: "Slabbe", daten: d, ganz: ["eco"],
    scope: (n, w) => {
      const a = 1 + 0.43 * w[1], h = huelle(w), aus = new Array(n);
      const f = [w[0] * (1 / a + a) / 2, w[0] * (1 / a + 4 * a) / 2, w[0] * (4 / a + a) / 2, w[0] * (4 / a + 4 * a) / 2];
      for (let i = 0; i < n; i++) {
        let s = 0;
        for (let k = 0; k < f.length; k++) s += Math.sin(2 * Math.PI * f[k] * i / 48000 + k) / (k + 1);
        aus[i] = 0.2 * h * s;
      }
      return aus;
    },
    pegel: (w) => 0.3 * huelle(w) * Math.pow(10, w[10] / 20),
  });
})();
