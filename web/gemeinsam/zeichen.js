// Vector glyph of each device by id, drawn into a square of size s.
(function () {
  "use strict";
  const FORMEN = {
    // a swarm of five dots over a drone line
    ombrel(ctx, s) {
      ctx.beginPath(); ctx.moveTo(0, s * 0.75); ctx.lineTo(s, s * 0.75); ctx.stroke();
      [0.15, 0.35, 0.5, 0.68, 0.86].forEach((x, k) => {
        ctx.beginPath(); ctx.arc(x * s, s * (0.3 + 0.08 * (k % 2)), s * 0.07, 0, Math.PI * 2); ctx.fill();
      });
    },
  };
  window.qivZeichen = function (ctx, id, x, y, s, farbe) {
    const f = FORMEN[id] || ((c, g) => { c.strokeRect(0, 0, g, g); });
    ctx.save(); ctx.translate(x, y);
    ctx.strokeStyle = ctx.fillStyle = farbe || (window.QIV_FARBEN && window.QIV_FARBEN.akzent) || "#e0b872";
    ctx.lineWidth = Math.max(1, s / 16);
    f(ctx, s); ctx.restore();
  };
})();
