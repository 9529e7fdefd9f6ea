// Vrell: the hit sequence of the number, the phrase it is in, and the notes by role.
SeqAnsicht.melde("vrell", {
  zeichne(c, w, h, b, jetzt, H) {
    const s = b.state || {}, hits = s.hits || [];
    H.text(c, "NUMBER " + (s.number !== undefined ? s.number : "") + " · PHRASE " + ((s.phrase || 0) + 1) + "/" +
      (s.phrases || 1) + " · " + (s.scale || ""), 12, 22, { gross: 13 });
    const n = hits.length || 16;
    H.reihe(c, 12, 36, w - 24, 90, n, (i) => (hits[i] ? 1 : 0), b.phase % n, H.F("akzent"));
    // The phrase's length and peak as a bar.
    const lang = s.length || 0, gipfel = s.peak || 0;
    H.kasten(c, 12, 140, w - 24, 10, H.F("haar"));
    if (lang > 0) H.kasten(c, 12, 140, (w - 24) * Math.min(1, gipfel / lang), 10, H.F("kalt"));
    H.text(c, "LENGTH " + lang + (s.pending ? " · NEXT PENDING" : ""), 12, 168, { gross: 10, farbe: H.F("textDim") });
    H.rolle(c, 12, 178, w - 24, h - 208, b.noten, (e) => Number(e[1]), jetzt,
      (e) => (Number(e[3]) ? H.F("kalt") : H.F("akzent")));
    H.status(c, w, h, b);
  },
});
