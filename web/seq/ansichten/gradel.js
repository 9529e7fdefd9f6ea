// Gradel: the staircase of the scale with its corners, the walkers on it, and the events of each frame.
SeqAnsicht.melde("gradel", {
  zeichne(c, w, h, b, jetzt, H) {
    const s = (b.state && b.state.s) || {}, stimmen = s.voices || [], laeufer = s.walkers || [];
    const fold = s.fold || 72;
    H.text(c, (s.scale || "") + " · FOLD " + fold + " · RISE " + (s.rise || 0) +
      (s.corners ? " · " + s.corners.join(" / ") : ""), 12, 22, { gross: 13 });
    // The staircase: fold steps rising left to right.
    const x0 = 12, y0 = 40, bw = w - 24, bh = 220, stufen = Math.max(4, Math.min(96, fold));
    c.strokeStyle = H.F("rand");
    c.lineWidth = 1;
    c.beginPath();
    for (let i = 0; i <= stufen; i++) {
      const x = x0 + (i / stufen) * bw, y = y0 + bh - (i / stufen) * bh;
      if (i === 0) c.moveTo(x, y); else { c.lineTo(x, y + bh / stufen); c.lineTo(x, y); }
    }
    c.stroke();
    const farben = [H.F("akzent"), H.F("an"), H.F("kalt"), H.F("heiss")];
    laeufer.forEach((l, k) => {
      const p = ((l.pos % stufen) + stufen) % stufen;
      const x = x0 + (p / stufen) * bw, y = y0 + bh - (p / stufen) * bh;
      c.fillStyle = farben[k % 4];
      c.beginPath();
      c.arc(x, y, 7, 0, Math.PI * 2);
      c.fill();
      const st = stimmen[k] || {};
      H.text(c, (st.name || "V" + (k + 1)) + (l.dir < 0 ? " ←" : " →"), 12 + k * 200, y0 + bh + 22, { farbe: farben[k % 4] });
    });
    const f = b.frame || {};
    H.text(c, "TICK " + (f.tick || 0) + " · FOLDS " + (f.folds || 0), w - 12, 22, { ausr: "right", farbe: H.F("textDim") });
    H.rolle(c, 12, 290, w - 24, h - 320, b.noten, (e) => Number(e[3]), jetzt, (e) => farben[Number(e[1]) % 4]);
    H.status(c, w, h, b);
  },
});
