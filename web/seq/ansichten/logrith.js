// Logrith: the sixteen statements of the system, the mask of steps that play, and its notes.
SeqAnsicht.melde("logrith", {
  zeichne(c, w, h, b, jetzt, H) {
    const s = b.state || {}, regeln = s.rules || [], maske = s.mask || 0;
    H.text(c, (s.name || "") + (s.broken ? " · BROKEN" : "") + (s.blocked ? " · BLOCKED" : ""), 12, 22, { gross: 13 });
    const spalte = (w - 24) / 4;
    for (let i = 0; i < 16; i++) {
      const x = 12 + (i % 4) * spalte, y = 34 + Math.floor(i / 4) * 44;
      const spielt = (maske >> i) & 1, jetztHier = i === b.phase % 16;
      H.kasten(c, x + 2, y, spalte - 4, 38, spielt ? H.F("haar") : null, jetztHier ? H.F("akzent") : H.F("haar"));
      H.text(c, String(i + 1).padStart(2, "0"), x + 8, y + 24, { gross: 11, farbe: H.F("textDim") });
      H.text(c, regeln[i] || "", x + 34, y + 24, { gross: 12, farbe: spielt ? H.F("an") : H.F("text") });
    }
    H.reihe(c, 12, 214, w - 24, 16, 16, (i) => ((maske >> i) & 1), b.phase % 16, H.F("an"));
    H.rolle(c, 12, 240, w - 24, h - 270, b.noten, (e) => Number(e[1]), jetzt);
    H.status(c, w, h, b);
  },
});
