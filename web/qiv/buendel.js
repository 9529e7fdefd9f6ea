// The QIVS drawing code: the two tracks of eight stages (pitch, pulses, gate,
// probability), the modulation lane, the scale sequence, and the run-time
// items. It draws a model the adapter builds and answers which control a
// point hits, so the page can turn drags into parameter changes.
(function () {
  "use strict";
  const F = { text: "rgb(234,226,208)", dim: "rgb(152,146,132)", akzent: "rgb(224,184,114)", haar: "rgba(226,210,178,0.18)",
    rand: "rgba(226,210,178,0.4)", an: "rgb(120,196,170)", kalt: "rgb(110,150,220)", heiss: "rgb(232,120,96)" };
  const NOTEN = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];

  function text(c, t, x, y, o) {
    o = o || {};
    c.fillStyle = o.farbe || F.text;
    c.font = (o.gross || 12) + "px Helvetica Neue, Arial, sans-serif";
    c.textAlign = o.ausr || "left";
    c.fillText(String(t), x, y);
  }
  function kasten(c, x, y, w, h, f, r) {
    if (f) { c.fillStyle = f; c.fillRect(x, y, w, h); }
    if (r) { c.strokeStyle = r; c.lineWidth = 1; c.strokeRect(x + 0.5, y + 0.5, w - 1, h - 1); }
  }

  // Areas in canvas coordinates; the page's hit tests use the same rectangles.
  const SPUR = (k) => ({ x: 20, y: 20 + k * 250, w: 1200, h: 230 });
  const LANE = { x: 20, y: 520, w: 1200, h: 100 };
  const FOLGE = { x: 20, y: 640, w: 1200, h: 100 };

  function spur(c, m, k) {
    const r = SPUR(k), t = m.spuren[k], n = 8, b = (r.w - 120) / n;
    kasten(c, r.x, r.y, r.w, r.h, null, F.haar);
    text(c, "TRACK " + (k + 1) + (t.mute ? " · MUTE" : ""), r.x + 10, r.y + 20, { gross: 13, farbe: t.mute ? F.dim : F.akzent });
    text(c, "len " + t.len + " · div " + t.div + " · gate " + t.gate + "%", r.x + 10, r.y + 40, { gross: 11, farbe: F.dim });
    if (t.note !== null) text(c, "note " + t.note, r.x + 10, r.y + 60, { gross: 11 });
    const mitte = r.y + 30 + 90;
    for (let i = 0; i < n; i++) {
      const s = t.stufen[i], x = r.x + 120 + i * b, aktiv = i < t.len;
      const jetzt = i === t.sel;
      kasten(c, x + 3, r.y + 30, b - 6, 180, jetzt ? "rgba(224,184,114,0.14)" : null, jetzt ? F.akzent : F.haar);
      const hoehe = (s.pitch / 36) * 90;
      kasten(c, x + 12, hoehe >= 0 ? mitte - hoehe : mitte, b - 24, Math.max(2, Math.abs(hoehe)),
        !aktiv || s.skip ? F.haar : s.gate === 0 ? F.dim : F.an);
      text(c, (s.pitch > 0 ? "+" : "") + s.pitch, x + b / 2, r.y + 200, { ausr: "center", gross: 11, farbe: aktiv ? F.text : F.dim });
      for (let p = 0; p < s.pulse; p++) kasten(c, x + 10 + p * ((b - 20) / 8), r.y + 214, (b - 20) / 8 - 2, 8, aktiv ? F.kalt : F.haar);
      if (s.prob < 100) text(c, s.prob + "%", x + b - 8, r.y + 46, { ausr: "right", gross: 9, farbe: F.dim });
    }
  }

  function lane(c, m) {
    const r = LANE, l = m.lane, b = (r.w - 120) / 8;
    kasten(c, r.x, r.y, r.w, r.h, null, F.haar);
    text(c, "LANE → " + l.ziel, r.x + 10, r.y + 20, { gross: 12, farbe: F.akzent });
    const mitte = r.y + r.h / 2;
    for (let i = 0; i < 8; i++) {
      const v = l.stufen[i], x = r.x + 120 + i * b, hh = (v / 100) * (r.h / 2 - 8);
      kasten(c, x + 3, r.y + 6, b - 6, r.h - 12, i === l.sel ? "rgba(224,184,114,0.14)" : null, F.haar);
      kasten(c, x + 12, hh >= 0 ? mitte - hh : mitte, b - 24, Math.max(2, Math.abs(hh)), i < l.len ? F.kalt : F.haar);
    }
  }

  function folge(c, m) {
    const r = FOLGE, f = m.folge, b = (r.w - 120) / 8;
    kasten(c, r.x, r.y, r.w, r.h, null, F.haar);
    text(c, "SCALE SEQ" + (f.an ? "" : " · OFF"), r.x + 10, r.y + 20, { gross: 12, farbe: f.an ? F.akzent : F.dim });
    for (let i = 0; i < 8; i++) {
      const s = f.schritte[i], x = r.x + 120 + i * b, aktiv = i < f.len;
      kasten(c, x + 3, r.y + 6, b - 6, r.h - 12, i === f.sel ? "rgba(224,184,114,0.14)" : null, aktiv ? F.rand : F.haar);
      text(c, NOTEN[s.root % 12] + " · " + s.takte + " bars", x + 10, r.y + 26, { gross: 11, farbe: aktiv ? F.text : F.dim });
      text(c, s.name.length > 22 ? s.name.slice(0, 21) + "…" : s.name, x + 10, r.y + 46, { gross: 10, farbe: F.dim });
      // The 12-tone degrees of the step's scale.
      for (let d = 0; d < 12; d++)
        kasten(c, x + 10 + d * ((b - 20) / 12), r.y + 60, (b - 20) / 12 - 2, 20, (s.maske >> d) & 1 ? (aktiv ? F.an : F.dim) : F.haar);
    }
  }

  function zeichne(c, m) {
    c.clearRect(0, 0, c.canvas.width, c.canvas.height);
    spur(c, m, 0);
    spur(c, m, 1);
    lane(c, m);
    folge(c, m);
  }

  // Which parameter a point on a track's stage controls, with its range.
  function treffer(p) {
    for (let k = 0; k < 2; k++) {
      const r = SPUR(k), b = (r.w - 120) / 8;
      if (p.x >= r.x + 120 && p.x < r.x + r.w && p.y >= r.y + 30 && p.y < r.y + 210) {
        const i = Math.floor((p.x - r.x - 120) / b);
        return { id: "t" + (k + 1) + "s" + (i + 1) + "_pitch", wert: (y) => ((r.y + 120 - y) / 90) * 36 };
      }
    }
    const r = LANE, b = (r.w - 120) / 8;
    if (p.x >= r.x + 120 && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h) {
      const i = Math.floor((p.x - r.x - 120) / b);
      return { id: "m1s" + (i + 1), wert: (y) => ((r.y + r.h / 2 - y) / (r.h / 2 - 8)) * 100 };
    }
    return null;
  }

  window.QivBuendel = { zeichne, treffer, NOTEN };
})();
