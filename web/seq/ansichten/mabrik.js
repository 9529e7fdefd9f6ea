// Mabrik: the tone row with the playing cell, the meter's accents and the notes it played.
SeqAnsicht.melde("mabrik", {
  zeichne(c, w, h, b, jetzt, H) {
    const s = b.state || {}, row = s.row || [], n = row.length || 16;
    H.text(c, "ROW · " + (s.scale || ""), 12, 22, { gross: 12, farbe: H.F("textDim") });
    const breite = (w - 24) / n;
    for (let i = 0; i < n; i++) {
      const v = row[i], x = 12 + i * breite;
      const an = i === b.phase;
      H.kasten(c, x + 2, 34, breite - 4, 120, an ? H.F("akzent") : H.F("haar"));
      H.text(c, v < 0 ? "·" : v, x + breite / 2, 100, { gross: 22, ausr: "center", farbe: an ? H.F("bg") : H.F("text") });
    }
    // Meter: every fourth cell carries the accent of the chosen meter.
    const meter = (s.settings && s.settings.meter) || 0;
    const takt = [4, 3, 5, 7][meter % 4] || 4;
    H.reihe(c, 12, 166, w - 24, 16, n, (i) => (i % takt === 0 ? 1 : 0.35), b.phase, H.F("kalt"));
    H.text(c, "METER " + takt + (b.werte.slip ? "  SLIP " + b.werte.slip : ""), 12, 202, { gross: 11, farbe: H.F("textDim") });
    H.rolle(c, 12, 214, w - 24, h - 244, b.noten, (e) => Number(e[3]), jetzt,
      (e) => (e[4] ? H.F("heiss") : e[2] === 1 ? H.F("kalt") : H.F("an")));
    H.status(c, w, h, b);
  },
});
