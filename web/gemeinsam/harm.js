// Pitch-class colours: a root has the same colour everywhere, and neighbours
// on the circle of fifths have neighbouring hues. Only for small areas
// (glyphs, badges, pitch displays), never for fills or controls.
(function () {
  "use strict";

  function hsl(h, s, l) {
    const c = (1 - Math.abs(2 * l - 1)) * s, x = c * (1 - Math.abs(((h / 60) % 2) - 1)), m = l - c / 2;
    const [r, g, b] = h < 60 ? [c, x, 0] : h < 120 ? [x, c, 0] : h < 180 ? [0, c, x] : h < 240 ? [0, x, c] : h < 300 ? [x, 0, c] : [c, 0, x];
    const hex = (v) => Math.round((v + m) * 255).toString(16).padStart(2, "0").toUpperCase();
    return "#" + hex(r) + hex(g) + hex(b);
  }

  const FARBEN = [];
  for (let pc = 0; pc < 12; pc++) FARBEN.push(hsl((190 + ((pc * 7) % 12) * 30) % 360, 0.62, 0.64));

  const GRAU = "#5a5a5a", MATT = "#ACACAC";
  window.HARM = {
    FARBEN,
    GRAU,
    MATT,
    // The colour of a pitch class or MIDI note; greyed when not in use.
    farbe(ton, aus) {
      if (aus) return GRAU;
      const n = Math.round(Number(ton));
      return isFinite(n) ? FARBEN[((n % 12) + 12) % 12] : MATT;
    },
  };
})();
