// Ovelt: the step table (on, degree, velocity, gate, probability per step) and the walker ticks it reports.
SeqAnsicht.melde("ovelt", {
  stufen(b, H) {
    const roh = b.werte.stufen;
    if (roh === b._stufenRoh) return b._stufen;
    b._stufenRoh = roh;
    let t = null;
    try { t = JSON.parse(decodeURIComponent(String(roh || ""))); } catch (e) { t = null; }
    b._stufen = t;
    return t;
  },
  zeichne(c, w, h, b, jetzt, H) {
    const t = this.stufen(b, H) || {}, an = t.on || [], n = an.length || 32;
    const ticks = b.werte.wt || [];
    const letzt = ticks.length ? ticks[ticks.length - 1] : null;
    const schritt = letzt ? Number(letzt[1]) % n : -1;
    H.text(c, String(b.werte.info || ""), 12, 22, { gross: 12 });
    const zeilen = [["ON", (i) => (an[i] ? 1 : 0), H.F("an")], ["DEG", (i) => ((t.deg || [])[i] || 0) / 15, H.F("akzent")],
      ["VEL", (i) => ((t.vel || [])[i] || 0) / 127, H.F("kalt")], ["GATE", (i) => ((t.gate || [])[i] || 0) / 100, H.F("textDim")],
      ["PROB", (i) => ((t.prob || [])[i] || 0) / 100, H.F("heiss")]];
    zeilen.forEach(([name, f, farbe], k) => {
      const y = 36 + k * 54;
      H.text(c, name, 12, y + 28, { gross: 10, farbe: H.F("textDim") });
      H.reihe(c, 60, y, w - 72, 46, n, f, schritt, farbe);
    });
    // The latest walker ticks as a trail.
    const spur = ticks.slice(-64);
    spur.forEach((e, i) => {
      const x = 60 + ((Number(e[1]) % n) + 0.5) * ((w - 72) / n);
      c.globalAlpha = (i + 1) / spur.length;
      H.kasten(c, x - 3, 318 + (Number(e[0]) % 4) * 12, 6, 8, Number(e[3]) ? H.F("akzent") : H.F("haar"));
    });
    c.globalAlpha = 1;
    H.text(c, "WALKERS", 12, 330, { gross: 10, farbe: H.F("textDim") });
    H.status(c, w, h, b);
  },
});
