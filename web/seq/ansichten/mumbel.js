// Mumbel: the harp to play by pointer ("harfe" down / drag / up), the Record button ("aufnehmen")
// and the four recorded tracks.
SeqAnsicht.melde("mumbel", {
  HARFE: { x: 12, y: 40, w: 1216, h: 260 },
  AUFN: { x: 12, y: 310, w: 120, h: 30 },
  zeichne(c, w, h, b, jetzt, H) {
    const r = b.werte.r || {}, skala = r.skala || [];
    H.text(c, "HARP · " + (skala[4] || "") + " " + (skala[0] || ""), 12, 26, { gross: 13 });
    const hf = this.HARFE, saiten = Math.max(5, Math.min(36, Number(skala[2]) || 15));
    H.kasten(c, hf.x, hf.y, hf.w, hf.h, H.F("haar"));
    for (let i = 0; i < saiten; i++) {
      const x = hf.x + ((i + 0.5) / saiten) * hf.w;
      H.kasten(c, x - 1, hf.y + 6, 2, hf.h - 12, i === this.saite ? H.F("akzent") : H.F("rand"));
    }
    const a = this.AUFN;
    H.kasten(c, a.x, a.y, a.w, a.h, H.F("feld"), H.F("heiss"));
    H.text(c, "● Record", a.x + a.w / 2, a.y + 20, { ausr: "center", farbe: H.F("heiss") });
    const spur = b.werte.spur || {};
    for (let k = 1; k <= 4; k++) {
      const t = String((spur[k] || [""])[0] || "");
      const y = 350 + (k - 1) * 18;
      H.text(c, "TRACK " + k + "  " + (t === "M10000" || t === "" ? "empty" : t.length + " bytes"), 150, y + 12, { gross: 11,
        farbe: H.F("textDim") });
    }
    H.status(c, w, h, b);
  },
  drin(p, k) { return p.x >= k.x && p.x < k.x + k.w && p.y >= k.y && p.y < k.y + k.h; },
  // Pointer input in view coordinates; sende(name, ...args) is the page's qiv_cmd.
  zeiger(art, p, b, sende) {
    const hf = this.HARFE;
    if (art === "down" && this.drin(p, this.AUFN)) { sende("aufnehmen"); return true; }
    if (art === "down" && !this.drin(p, hf)) return false;
    if (art !== "down" && !this.greift) return false;
    const x = Math.max(0, Math.min(1, (p.x - hf.x) / hf.w)), y = Math.max(0, Math.min(1, (p.y - hf.y) / hf.h));
    const r = b.werte.r || {}, saiten = Math.max(5, Math.min(36, Number((r.skala || [])[2]) || 15));
    this.saite = Math.floor(x * saiten);
    this.greift = art !== "up";
    sende("harfe", art, x.toFixed(4), (1 - y).toFixed(4), p.shift ? 1 : 0);
    return true;
  },
});
