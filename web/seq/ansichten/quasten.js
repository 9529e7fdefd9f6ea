// Quasten: the sixteen cells of the pattern with their hits, and the stabs and riffs as they play.
SeqAnsicht.melde("quasten", {
  zeichne(c, w, h, b, jetzt, H) {
    const s = b.state || {}, zellen = s.cells || [];
    H.text(c, (s.pattern || "") + (s.category ? " · " + s.category : ""), 12, 22, { gross: 13 });
    if (s.description) H.text(c, s.description, 12, 40, { gross: 11, farbe: H.F("textDim") });
    const n = 16, breite = (w - 24) / n;
    const ARTEN = ["riff", "stab", "ghost", "approach", "run"];
    for (let i = 0; i < n; i++) {
      const v = zellen[i] || 0, x = 12 + i * breite;
      H.kasten(c, x + 2, 52, breite - 4, 110, i === b.phase ? H.F("rand") : H.F("haar"));
      // Each set bit of a cell is one layer of the hit.
      for (let k = 0; k < 5; k++)
        if (v & (1 << k)) H.kasten(c, x + 6, 56 + k * 21, breite - 12, 17, [H.F("an"), H.F("akzent"), H.F("textDim"), H.F("kalt"), H.F("heiss")][k]);
    }
    ARTEN.forEach((a, k) => H.text(c, a, 12 + k * 90, 180, { gross: 10, farbe: H.F("textDim") }));
    H.rolle(c, 12, 190, w - 24, h - 220, b.noten, (e) => Number(e[3]), jetzt,
      (e) => (e[2] === "stab" ? H.F("akzent") : e[2] === "ghost" ? H.F("textDim") : H.F("an")));
    H.status(c, w, h, b);
  },
});
