// Glyphs of Hallorn's twelve body types for the classic strip: one small
// line drawing per type, in the order of the type parameter (Skin ... Frame).
// Each draws centred on (x, y) within a radius r on a 2D canvas context.
(function () {
  "use strict";

  const kreis = (c, x, y, r) => { c.beginPath(); c.arc(x, y, r, 0, Math.PI * 2); c.stroke(); };
  const linie = (c, pkte) => {
    c.beginPath();
    pkte.forEach(([px, py], i) => (i ? c.lineTo(px, py) : c.moveTo(px, py)));
    c.stroke();
  };
  const stab = (c, x, y, b, h) => c.strokeRect(x - b / 2, y - h / 2, b, h);

  const ZEICHEN = [
    // Skin: a drum head seen from the side, with its rim.
    (c, x, y, r) => { c.beginPath(); c.ellipse(x, y - r * 0.35, r, r * 0.35, 0, 0, Math.PI * 2); c.stroke(); linie(c, [[x - r, y - r * 0.35], [x - r, y + r * 0.5], [x + r, y + r * 0.5], [x + r, y - r * 0.35]]); },
    // Plate: a square sheet hung from one corner.
    (c, x, y, r) => { linie(c, [[x, y - r], [x + r * 0.8, y], [x, y + r], [x - r * 0.8, y], [x, y - r]]); },
    // Bar: one long bar with its two nodes.
    (c, x, y, r) => { stab(c, x, y, r * 2, r * 0.5); kreis(c, x - r * 0.55, y, 1.5); kreis(c, x + r * 0.55, y, 1.5); },
    // String: a line between two pegs, drawn plucked.
    (c, x, y, r) => { linie(c, [[x - r, y], [x - r * 0.2, y - r * 0.45], [x + r, y]]); kreis(c, x - r, y, 2); kreis(c, x + r, y, 2); },
    // Oak: a block with grain lines.
    (c, x, y, r) => { stab(c, x, y, r * 1.8, r * 1.2); for (const d of [-0.3, 0, 0.3]) linie(c, [[x - r * 0.8, y + r * d], [x, y + r * d + 2], [x + r * 0.8, y + r * d]]); },
    // Ceramic: a bowl.
    (c, x, y, r) => { c.beginPath(); c.arc(x, y - r * 0.3, r, 0, Math.PI); c.stroke(); linie(c, [[x - r, y - r * 0.3], [x + r, y - r * 0.3]]); },
    // Bronze: a bell.
    (c, x, y, r) => { linie(c, [[x - r, y + r * 0.7], [x - r * 0.6, y + r * 0.4], [x - r * 0.5, y - r * 0.5], [x, y - r], [x + r * 0.5, y - r * 0.5], [x + r * 0.6, y + r * 0.4], [x + r, y + r * 0.7], [x - r, y + r * 0.7]]); kreis(c, x, y + r * 0.85, 2); },
    // Glass: a wine glass.
    (c, x, y, r) => { c.beginPath(); c.arc(x, y - r * 0.5, r * 0.6, 0, Math.PI); c.stroke(); linie(c, [[x - r * 0.6, y - r * 0.5], [x - r * 0.6, y - r]]); linie(c, [[x + r * 0.6, y - r * 0.5], [x + r * 0.6, y - r]]); linie(c, [[x, y + r * 0.1], [x, y + r * 0.8]]); linie(c, [[x - r * 0.5, y + r * 0.8], [x + r * 0.5, y + r * 0.8]]); },
    // Marimba: bars shortening to the right.
    (c, x, y, r) => { for (let k = 0; k < 4; k++) stab(c, x - r * 0.75 + k * r * 0.5, y, r * 0.35, r * (1.8 - k * 0.3)); },
    // Vibraphone: bars over their round resonators.
    (c, x, y, r) => { for (let k = 0; k < 3; k++) { stab(c, x - r * 0.65 + k * r * 0.65, y - r * 0.3, r * 0.45, r * 0.9); kreis(c, x - r * 0.65 + k * r * 0.65, y + r * 0.6, r * 0.2); } },
    // Tube: an upright tube with its open end.
    (c, x, y, r) => { stab(c, x, y, r * 0.6, r * 2); c.beginPath(); c.ellipse(x, y - r, r * 0.3, r * 0.12, 0, 0, Math.PI * 2); c.stroke(); },
    // Frame: a hollow square frame.
    (c, x, y, r) => { stab(c, x, y, r * 1.8, r * 1.8); stab(c, x, y, r * 1.1, r * 1.1); },
  ];

  window.QIV_HALLORN_ZEICHEN = {
    anzahl: ZEICHEN.length,
    // An unknown type draws nothing rather than failing the strip.
    zeichne(c, typ, x, y, r, farbe) {
      const f = ZEICHEN[Math.round(typ)];
      if (!f) return false;
      c.save();
      c.strokeStyle = farbe || "#f8eace";
      c.fillStyle = farbe || "#f8eace";
      c.lineWidth = 1.2;
      f(c, x, y, r);
      c.restore();
      return true;
    },
  };
})();
