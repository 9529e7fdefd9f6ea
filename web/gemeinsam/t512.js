// The tarn512 look: the native host editor's colours and fonts for pages
// that sit beside it.
(function () {
  "use strict";
  const farben = {
    grund: "#120c07", karte: "#1c140e", modul: "#181009", creme: "#f8eace", leise: "#b1a291",
    linie: "#362c24", gedaempft: "#241e1a", fleck: "#231a12", pink: "#ff21b6", lime: "#a1f400",
    cyan: "#00dffd", rot: "#ff001d", tinte: "#060606", tape: "rgba(254, 228, 132, 0.75)",
  };
  const schriften = {
    titel: "'Anton', Impact, sans-serif",
    marker: "'Permanent Marker', 'Marker Felt', cursive",
    schreib: "'Special Elite', 'Courier New', monospace",
    grotesk: "'Space Grotesk', 'Helvetica Neue', Helvetica, sans-serif",
  };
  window.T512 = Object.freeze({
    farben: Object.freeze(farben),
    spuren: Object.freeze([farben.pink, farben.lime, farben.cyan, farben.rot]),
    schriften: Object.freeze(schriften),
    // Lane colour of lane i, repeating after four.
    spur: (i) => [farben.pink, farben.lime, farben.cyan, farben.rot][((Math.round(+i || 0) % 4) + 4) % 4],
  });
})();
