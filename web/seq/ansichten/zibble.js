// Zibble: the left, right and stab masks of the form, and the two hands' hits.
SeqAnsicht.melde("zibble", {
  zeichne(c, w, h, b, jetzt, H) {
    const s = b.state || {}, m = s.masks || {};
    H.text(c, [s.form, s.left, s.right, s.feel].filter(Boolean).join(" · "), 12, 22, { gross: 13 });
    const reihen = [["LEFT", m.L || [], H.F("kalt")], ["RIGHT", m.R || [], H.F("akzent")], ["STAB", m.S || [], H.F("heiss")]];
    reihen.forEach(([name, maske, farbe], k) => {
      const y = 40 + k * 50;
      H.text(c, name, 12, y + 24, { gross: 10, farbe: H.F("textDim") });
      const n = maske.length || 12;
      H.reihe(c, 70, y, w - 82, 36, n, (i) => (maske[i] || 0) / 2, b.phase % n, farbe);
    });
    H.rolle(c, 12, 200, w - 24, h - 230, b.noten, (e) => Number(e[3]), jetzt,
      (e) => (Number(e[2]) === 0 ? H.F("kalt") : H.F("akzent")));
    H.status(c, w, h, b);
  },
});
