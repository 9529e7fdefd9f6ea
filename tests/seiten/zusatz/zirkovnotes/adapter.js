// A classic editor that switches between a strip and a full view on a click,
// as the note follower's does.
M4L.register("zirkovnotes", {
  skripte: ["m4l_mgraphics.js"],
  fabrik() {
    const inst = {
      breite: 1000,
      hoehe: 169,
      live(ctx) {
        const mg = M4L_MGRAPHICS(ctx, inst.breite, inst.hoehe);
        mg.set_source_rgba(0.88, 0.72, 0.45, 1);
        mg.rectangle(4, 4, inst.breite - 8, inst.hoehe - 8);
        mg.set_line_width(2);
        mg.stroke();
      },
      maus(art) {
        if (art !== "down") return false;
        inst.hoehe = inst.hoehe === 169 ? 300 : 169;
        return true;
      },
      werte: () => ({}),
    };
    return inst;
  },
});
