// Shared control drawings of the older canvas look: knob, fader, LED,
// button, pill, labels, scale arc, hairlines and the header line.
(function () {
  "use strict";
  window.qivRegler = function (F) {
    const T = window.QIV_THEMA || { schrift: "Helvetica Neue, sans-serif", gross: 11, normal: 10, klein: 9 };
    const schrift = (g, fett) => `${fett ? "bold " : ""}${g}px ${T.schrift}`;
    const A0 = Math.PI * 0.75, SPANNE = Math.PI * 1.5;
    return {
      schrift,
      text(ctx, s, x, y, o = {}) {
        ctx.font = schrift(o.groesse || T.normal, o.fett);
        ctx.fillStyle = o.farbe || F.text;
        ctx.textAlign = o.ausrichtung || "left";
        ctx.textBaseline = o.linie || "middle";
        ctx.fillText(s, x, y);
      },
      haar(ctx, x1, y1, x2, y2) {
        ctx.strokeStyle = F.haar; ctx.lineWidth = 1;
        ctx.beginPath(); ctx.moveTo(x1 + 0.5, y1 + 0.5); ctx.lineTo(x2 + 0.5, y2 + 0.5); ctx.stroke();
      },
      // t: normalised 0..1; bipolar knobs draw the arc from the centre.
      knopf(ctx, x, y, r, t, o = {}) {
        ctx.fillStyle = F.korper; ctx.strokeStyle = F.rand; ctx.lineWidth = 1;
        ctx.beginPath(); ctx.arc(x, y, r, 0, Math.PI * 2); ctx.fill(); ctx.stroke();
        const a = A0 + SPANNE * Math.min(1, Math.max(0, t));
        ctx.strokeStyle = F.rillen; ctx.lineWidth = 2;
        ctx.beginPath(); ctx.arc(x, y, r + 3, A0, A0 + SPANNE); ctx.stroke();
        const von = o.bipolar ? A0 + SPANNE / 2 : A0;
        ctx.strokeStyle = t < 0.5 && o.bipolar ? F.akzent2 : F.akzent;
        ctx.beginPath(); ctx.arc(x, y, r + 3, Math.min(von, a), Math.max(von, a)); ctx.stroke();
        ctx.strokeStyle = F.akzent; ctx.lineWidth = 2;
        ctx.beginPath(); ctx.moveTo(x + Math.cos(a) * r * 0.3, y + Math.sin(a) * r * 0.3);
        ctx.lineTo(x + Math.cos(a) * r * 0.9, y + Math.sin(a) * r * 0.9); ctx.stroke();
      },
      fader(ctx, x, y, b, h, t) {
        ctx.fillStyle = F.feld; ctx.fillRect(x, y, b, h);
        ctx.fillStyle = F.akzent; ctx.fillRect(x, y, b * Math.min(1, Math.max(0, t)), h);
        ctx.strokeStyle = F.rand; ctx.lineWidth = 1; ctx.strokeRect(x + 0.5, y + 0.5, b - 1, h - 1);
      },
      led(ctx, x, y, an) {
        ctx.fillStyle = an ? F.akzent : F.korper; ctx.strokeStyle = F.rand;
        ctx.beginPath(); ctx.arc(x, y, 4, 0, Math.PI * 2); ctx.fill(); ctx.stroke();
      },
      knopfFlaeche(ctx, x, y, b, h, s, an) {
        ctx.fillStyle = an ? F.akzent : F.korper; ctx.strokeStyle = F.rand; ctx.lineWidth = 1;
        ctx.beginPath(); ctx.roundRect ? ctx.roundRect(x, y, b, h, 3) : ctx.rect(x, y, b, h); ctx.fill(); ctx.stroke();
        this.text(ctx, s, x + b / 2, y + h / 2, { ausrichtung: "center", farbe: an ? F.bg : F.text });
      },
      pille(ctx, x, y, b, h, s, an) {
        ctx.fillStyle = an ? F.akzent : F.korper; ctx.strokeStyle = F.rand; ctx.lineWidth = 1;
        ctx.beginPath(); ctx.roundRect ? ctx.roundRect(x, y, b, h, h / 2) : ctx.rect(x, y, b, h); ctx.fill(); ctx.stroke();
        this.text(ctx, s, x + b / 2, y + h / 2, { ausrichtung: "center", farbe: an ? F.bg : F.text, groesse: T.klein });
      },
      kopfLinie(ctx, breite, y) { this.haar(ctx, 0, y, breite, y); },
    };
  };
})();
