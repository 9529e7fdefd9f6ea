// Small drawing and value helpers of the Ruckvel page. Classic script.
(function () {
  "use strict";
  const FARBE = { grund: "#120c07", linie: "#362c24", text: "#f8eace", leise: "#b1a291", pink: "#ff21b6",
    gruen: "#a1f400", blau: "#00dffd", gelb: "#ffc936" };

  // Canvas of logical size b x h inside `eltern`, sharp at any zoom.
  function leinwand(eltern, b, h) {
    const c = document.createElement("canvas");
    const s = 2;
    c.width = b * s; c.height = h * s;
    c.style.width = b + "px"; c.style.height = h + "px";
    eltern.appendChild(c);
    const g = c.getContext("2d");
    g.scale(s, s);
    return { c, g, b, h };
  }

  function logX(f, lo, hi, x0, breite) {
    return x0 + breite * Math.log(f / lo) / Math.log(hi / lo);
  }
  function logF(x, lo, hi, x0, breite) {
    return lo * Math.pow(hi / lo, Math.min(1, Math.max(0, (x - x0) / breite)));
  }

  function griffPunkt(g, x, y, farbe, aktiv, hervor) {
    g.beginPath();
    g.arc(x, y, hervor ? 8 : 6, 0, 2 * Math.PI);
    g.fillStyle = aktiv ? farbe : "#3a3028";
    g.fill();
    g.strokeStyle = "#060606";
    g.lineWidth = 2;
    g.stroke();
  }

  function beschrifte(g, t, x, y, farbe) {
    g.font = "10px 'Space Grotesk', 'Helvetica Neue', sans-serif";
    g.fillStyle = farbe || FARBE.leise;
    g.fillText(t, x, y);
  }

  // Bits set in k & j: the sign of the Sylvester Hadamard entry.
  function hadamardPositiv(k, j) {
    let v = k & j, n = 0;
    while (v) { n += v & 1; v >>= 1; }
    return n % 2 === 0;
  }

  window.QivKit = { FARBE, leinwand, logX, logF, griffPunkt, beschrifte, hadamardPositiv };
})();
