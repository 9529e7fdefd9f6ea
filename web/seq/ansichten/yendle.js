// Yendle: the recorded take and the chord solution laid over it, with the style and the playing step.
SeqAnsicht.melde("yendle", {
  liste(b, k) {
    const v = b.werte[k];
    const roh = Array.isArray(v) ? v[0] : v;
    const cache = "_" + k;
    if (b[cache + "r"] === roh) return b[cache];
    b[cache + "r"] = roh;
    let l = [];
    try { l = JSON.parse(String(roh || "[]")); } catch (e) { l = []; }
    b[cache] = Array.isArray(l) ? l : [];
    return b[cache];
  },
  zeichne(c, w, h, b, jetzt, H) {
    const stil = b.werte.stil || [], take = this.liste(b, "roh"), sol = this.liste(b, "sol");
    const roh = b.werte.roh || [], laenge = Number(roh[1]) || 768;
    H.text(c, stil.join(" · "), 12, 22, { gross: 13 });
    const x0 = 12, bw = w - 24;
    const zeichneNoten = (noten, y, hh, farbe) => {
      H.kasten(c, x0, y, bw, hh, null, H.F("haar"));
      let lo = 127, hi = 0;
      for (const n of noten) { lo = Math.min(lo, n[2]); hi = Math.max(hi, n[2]); }
      if (lo > hi) { lo = 48; hi = 72; }
      const z = hh / (hi - lo + 1);
      for (const n of noten)
        H.kasten(c, x0 + (n[0] / laenge) * bw, y + hh - (n[2] - lo + 1) * z, Math.max(2, (n[1] / laenge) * bw), Math.max(2, z - 1),
          n[4] ? H.F("heiss") : farbe);
    };
    H.text(c, "TAKE", 12, 44, { gross: 10, farbe: H.F("textDim") });
    zeichneNoten(take, 50, 150, H.F("kalt"));
    H.text(c, "CHORDS", 12, 220, { gross: 10, farbe: H.F("textDim") });
    zeichneNoten(sol, 226, 170, H.F("akzent"));
    const etiketten = this.liste(b, "sol_l");
    const sp = b.werte.sp || [];
    if (sp.length) {
      const x = x0 + ((Number(sp[sp.length - 1][0]) % laenge) / laenge) * bw;
      H.kasten(c, x - 1, 50, 2, 346, H.F("text"));
    }
    void etiketten;
    H.text(c, String((b.werte.folg || [])[0] || ""), w - 12, 22, { ausr: "right", gross: 11, farbe: H.F("textDim") });
    H.status(c, w, h, b);
  },
});
