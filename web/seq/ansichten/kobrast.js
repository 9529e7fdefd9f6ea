// Kobrast: the contrast curve it steers by, the surprisal of each candidate pitch and the notes held now.
SeqAnsicht.melde("kobrast", {
  zeichne(c, w, h, b, jetzt, H) {
    const kurve = String((b.werte.kurve || [""])[0] || "").split(" ").filter((x) => x !== "").map(Number);
    H.text(c, "CURVE · " + ((b.werte.hist || [0])[0]) + " remembered", 12, 22, { gross: 12, farbe: H.F("textDim") });
    H.kasten(c, 12, 32, w - 24, 150, null, H.F("haar"));
    H.linie(c, 16, 36, w - 32, 142, kurve, 0, Math.max(1, ...kurve, 1), H.F("akzent"));
    // Surprisal: pairs of pitch and score after the chosen pitch.
    const erw = b.werte.erw || [];
    const paare = [];
    for (let i = 1; i + 1 < erw.length; i += 2) if (erw[i] >= 0) paare.push([erw[i], erw[i + 1]]);
    const hoechst = Math.max(1, ...paare.map((p) => p[1]));
    const sw = (w - 24) / Math.max(1, paare.length);
    paare.forEach(([p, s], i) => {
      const hh = (s / hoechst) * 150;
      H.kasten(c, 12 + i * sw + 2, 350 - hh, sw - 4, hh, p === erw[0] ? H.F("heiss") : H.F("kalt"));
      H.text(c, p, 12 + i * sw + sw / 2, 366, { gross: 9, ausr: "center", farbe: H.F("textDim") });
    });
    H.text(c, "SURPRISAL", 12, 196, { gross: 10, farbe: H.F("textDim") });
    const an = b.werte.an || [];
    const gehalten = [];
    for (let i = 0; i + 1 < an.length; i += 2) gehalten.push(an[i]);
    H.text(c, "HELD " + (gehalten.length ? gehalten.join(" ") : "—"), 12, 392, { gross: 12 });
    H.status(c, w, h, b);
  },
});
