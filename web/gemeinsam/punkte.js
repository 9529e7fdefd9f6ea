// Dot rules of the older look: operable dots are large with a glow, display
// dots small and dark. K holds their colours and sizes.
(function () {
  "use strict";
  const F = () => window.QIV_FARBEN || {};
  const K = {
    bedienbarR: 5, anzeigeR: 2.5, glanz: 6,
    get an() { return F().akzent || "rgb(224, 184, 114)"; },
    get aus() { return F().korper || "rgb(31, 32, 35)"; },
    get rand() { return F().rand || "rgba(226, 210, 178, 0.4)"; },
  };
  function bedienbar(ctx, x, y, o = {}) {
    const r = o.r || K.bedienbarR;
    ctx.save();
    if (o.an !== false) { ctx.shadowColor = o.farbe || K.an; ctx.shadowBlur = K.glanz; }
    ctx.fillStyle = o.an === false ? K.aus : o.farbe || K.an;
    ctx.strokeStyle = K.rand; ctx.lineWidth = 1;
    ctx.beginPath(); ctx.arc(x, y, r, 0, Math.PI * 2); ctx.fill(); ctx.stroke();
    ctx.restore();
  }
  function anzeige(ctx, x, y, o = {}) {
    ctx.fillStyle = o.farbe || K.aus;
    ctx.beginPath(); ctx.arc(x, y, o.r || K.anzeigeR, 0, Math.PI * 2); ctx.fill();
  }
  window.QivPunkte = { bedienbar, anzeige, K };
})();
