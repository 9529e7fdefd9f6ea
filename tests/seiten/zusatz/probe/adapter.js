// A small classic editor for the test device: one vertical fader for
// "level", drawn through the Max-style drawing emulation.
M4L.register("probe", {
  skripte: ["m4l_mgraphics.js"],
  fabrik(schnitt) {
    const W = 240, H = 320, X = 90, Y = 40, FB = 60, FH = 240;
    let wert = Number(schnitt.get("level")) || 0;
    let ziehY = 0, ziehWert = 0;
    window.__probe = { wert: () => wert, mausAufrufe: 0 };
    const male = (ctx, pegel) => {
      const mg = M4L_MGRAPHICS(ctx, W, H);
      mg.set_source_rgba(0.05, 0.05, 0.06, 1);
      mg.rectangle(X, Y, FB, FH);
      mg.fill_preserve(); // keeps the outline path for the stroke below
      mg.set_source_rgba(0.88, 0.72, 0.45, 0.6);
      mg.set_line_width(1);
      mg.stroke();
      mg.set_source_rgba(0.88, 0.72, 0.45, 1);
      mg.rectangle(X + 4, Y + FH * (1 - wert), FB - 8, FH * wert);
      mg.fill();
      mg.set_source_rgba(0.6, 0.57, 0.52, 1);
      mg.rectangle(X + FB + 12, Y + FH * (1 - pegel), 6, FH * pegel);
      mg.fill();
      mg.select_font_face("Helvetica Neue");
      mg.set_font_size(10);
      mg.move_to(X, Y + FH + 20);
      mg.show_text("LEVEL " + wert.toFixed(2));
    };
    return {
      breite: W,
      hoehe: H,
      live: (ctx, lage) => male(ctx, lage.pegel),
      maus(art, x, y) {
        window.__probe.mausAufrufe++;
        if (art === "down") {
          if (x < X || x > X + FB || y < Y || y > Y + FH) return false;
          ziehY = y;
          ziehWert = wert;
          return true;
        }
        if (art === "drag") {
          wert = Math.max(0, Math.min(1, ziehWert + (ziehY - y) / FH));
          return true;
        }
        return false;
      },
      werte: () => ({ level: wert }),
      lies() { wert = Number(schnitt.get("level")) || 0; },
    };
  },
});
