// Lorrim: the melodic line over its 48 steps, the gates below it and the voices it plays.
SeqAnsicht.melde("lorrim", {
  zeichne(c, w, h, b, jetzt, H) {
    const s = b.state || {}, linie = s.line || [], gates = s.gates || 0;
    H.text(c, "LINE · " + (s.scale || ""), 12, 22, { gross: 12, farbe: H.F("textDim") });
    H.kasten(c, 12, 32, w - 24, 200, null, H.F("haar"));
    H.linie(c, 16, 36, w - 32, 192, linie, 0, 100, H.F("akzent"));
    const n = linie.length || 48;
    if (b.phase >= 0) {
      const x = 16 + ((b.phase % n) / Math.max(1, n - 1)) * (w - 32);
      H.kasten(c, x - 1, 32, 2, 200, H.F("text"));
    }
    H.reihe(c, 12, 242, w - 24, 18, 16, (i) => ((gates >> i) & 1 ? 1 : 0), b.phase % 16, H.F("an"));
    H.text(c, "GATES", 12, 276, { gross: 10, farbe: H.F("textDim") });
    H.rolle(c, 12, 284, w - 24, h - 314, b.noten, (e) => Number(e[2]), jetzt,
      (e) => [H.F("akzent"), H.F("an"), H.F("kalt"), H.F("heiss")][Number(e[1]) % 4]);
    H.status(c, w, h, b);
  },
});
