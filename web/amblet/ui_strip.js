// The compact strip view of the Amblet editor: one row of stage cells with
// the running stage. Ships in the folder; the adapter does not load it.
(function () {
  "use strict";
  function baue(o) {
    let lauf = 0;
    return {
      breite: 400, hoehe: 40,
      nachricht(m) { if (Array.isArray(m) && m[0] === "rt" && m[1] === "pos") lauf = Number(m[2]) || 0; },
      zeichne(mg) {
        const n = Math.max(1, Math.min(16, Math.round(Number(o.wert("a_len")) || 1)));
        for (let i = 0; i < n; i++) {
          mg.set_source_rgba(i + 1 === lauf ? [0.35, 0.9, 0.55, 1] : [0.16, 0.16, 0.19, 1]);
          mg.rectangle(4 + i * 24, 8, 22, 24);
          mg.fill();
        }
      },
    };
  }
  window.AmbletStreifen = { baue };
})();
