// Hallorn's classic 1360 x 160 strip for the shared host page: four voice
// columns (body glyph, step, octave, accumulator step, level, on), the
// decay/damp pad, the remaining continuous values as faders and the three
// accumulator choices as cycling cells. It reads the parameter rows of
// QIV_HALLORN_DATEN and hands the frame a drawing object; the frame writes
// whatever values changed.
(function () {
  "use strict";

  const B = 1360, H = 160;
  const F = { grund: "#120c07", linie: "#362c24", text: "#f8eace", leise: "#b1a291" };
  const STIMMFARBE = ["#ff21b6", "#a1f400", "#00dffd", "#ffc936"];
  const STIMMEN = ["va", "vb", "vc", "vd"];
  const FADER = ["tone", "point", "pull", "body", "spread", "beef", "xmod", "acc_range", "acc_sens", "acc_glide",
    "gong_bend", "gong_shim", "mix", "gain"];
  const WAHL = [["acc_mode", ["Up", "Down", "Bounce"]], ["acc_trig", ["Off", "Hit", "Grid"]],
    ["acc_rate", ["1/1", "1/2", "1/4", "1/8", "1/16"]]];
  const PAD = { x: 860, y: 14, b: 150, h: 132 };

  // Rows [id, label, min, max, default, skew, unit, kind]; kind 1 is continuous.
  function zeilen() {
    const d = window.QIV_HALLORN_DATEN;
    const z = {};
    for (const r of (d && d.params) || []) z[r[0]] = { id: r[0], name: r[1], min: r[2], max: r[3], start: r[4], ganz: r[7] !== 1 };
    return z;
  }

  // The hit areas, in drawing order.
  function flaechen(Z) {
    const f = [];
    STIMMEN.forEach((s, v) => {
      const x0 = 132 + v * 180;
      f.push({ id: s + "_type", art: "zyklus", x: x0, y: 30, b: 44, h: 44, v });
      f.push({ id: s + "_on", art: "schalter", x: x0, y: 86, b: 44, h: 20, v });
      [["step", 0], ["oct", 1], ["acc", 2], ["level", 3]].forEach(([t, k]) =>
        f.push({ id: s + "_" + t, art: "senk", x: x0 + 52 + k * 30, y: 30, b: 26, h: 116, v }));
    });
    f.push({ id: "decay", id2: "damp", art: "pad", x: PAD.x, y: PAD.y, b: PAD.b, h: PAD.h });
    FADER.forEach((id, k) => f.push({ id, art: "senk", x: 1024 + k * 19, y: 30, b: 16, h: 116 }));
    WAHL.forEach(([id, texte], k) => f.push({ id, art: "zyklus", texte, x: 1024 + 14 * 19 + 2, y: 30 + k * 40, b: 66, h: 34 }));
    return f.filter((e) => Z[e.id] && (!e.id2 || Z[e.id2]));
  }

  const klemme = (z, v) => {
    v = Math.min(z.max, Math.max(z.min, v));
    return z.ganz ? Math.round(v) : v;
  };
  const anteil = (z, v) => (z.max > z.min ? (v - z.min) / (z.max - z.min) : 0);
  // The pad's x axis spreads the short decays: x = sqrt(decay / 4000).
  const padDecay = (z, u) => klemme(z, Math.round(4000 * u * u * 10) / 10);
  const padDamp = (z, u) => klemme(z, Math.round(u * 50) / 50);

  function baue(schnitt) {
    const Z = zeilen();
    const E = flaechen(Z);
    const W = {};
    const lies = () => {
      for (const id of Object.keys(Z)) {
        const v = Number(schnitt.get(id));
        W[id] = Number.isFinite(v) ? klemme(Z[id], v) : Z[id].start;
      }
    };
    lies();
    let zug = null;
    const setze = (id, v) => { const n = klemme(Z[id], v); if (n === W[id]) return false; W[id] = n; return true; };
    const imPad = (e, x, y) => {
      const u = Math.min(1, Math.max(0, (x - e.x) / e.b)), t = Math.min(1, Math.max(0, (e.y + e.h - y) / e.h));
      const a = setze(e.id, padDecay(Z[e.id], u));
      const b = setze(e.id2, padDamp(Z[e.id2], t));
      return a || b;
    };

    function hit(x, y) {
      const k = E.findIndex((e) => x >= e.x && x < e.x + e.b && y >= e.y && y < e.y + e.h);
      if (k < 0) return null;
      const e = E[k];
      zug = { k, y, start: W[e.id] };
      if (e.art === "zyklus") setze(e.id, W[e.id] + 1 > Z[e.id].max ? Z[e.id].min : W[e.id] + 1);
      else if (e.art === "schalter") setze(e.id, W[e.id] >= 0.5 ? 0 : 1);
      else if (e.art === "pad") imPad(e, x, y);
      return k;
    }
    function drag(k, x, y) {
      const e = E[k];
      if (!zug || zug.k !== k) return false;
      if (e.art === "pad") return imPad(e, x, y);
      if (e.art !== "senk") return false;
      const z = Z[e.id];
      return setze(e.id, zug.start + ((zug.y - y) / e.h) * (z.max - z.min));
    }
    function step(k, r) {
      const e = E[k], z = Z[e.id];
      if (e.art === "pad") return setze(e.id, W[e.id] + r * 10);
      if (e.art === "zyklus") { const n = W[e.id] + r; return setze(e.id, n > z.max ? z.min : n < z.min ? z.max : n); }
      return setze(e.id, W[e.id] + r * (z.ganz ? 1 : (z.max - z.min) / 100));
    }
    function reset(k) {
      const e = E[k];
      const a = setze(e.id, Z[e.id].start);
      const b = e.id2 ? setze(e.id2, Z[e.id2].start) : false;
      return a || b;
    }
    const release = () => { zug = null; return false; };

    function text(id) {
      const z = Z[id], v = W[id];
      if (id.endsWith("_oct")) return (v > 0 ? "+" : "") + v;
      if (id.endsWith("_acc")) return (v > 0 ? "+" : "") + v;
      return z.ganz ? String(v) : v.toFixed(2);
    }

    function statisch(c) {
      c.fillStyle = F.grund;
      c.fillRect(0, 0, B, H);
      c.strokeStyle = F.linie;
      c.strokeRect(0.5, 0.5, B - 1, H - 1);
      c.font = "bold 16px sans-serif";
      c.fillStyle = F.text;
      c.fillText("HALLORN", 14, 28);
      c.font = "10px sans-serif";
      c.fillStyle = F.leise;
      const typen = (window.QIV_HALLORN_DATEN && window.QIV_HALLORN_DATEN.typen) || [];
      for (const e of E) {
        const farbe = e.v !== undefined ? STIMMFARBE[e.v] : F.text;
        const an = e.v === undefined || W[STIMMEN[e.v] + "_on"] >= 0.5;
        c.globalAlpha = an ? 1 : 0.4;
        c.strokeStyle = F.linie;
        c.strokeRect(e.x + 0.5, e.y + 0.5, e.b - 1, e.h - 1);
        if (e.art === "zyklus" && e.texte) {
          c.fillStyle = F.text;
          c.fillText(e.texte[W[e.id]] || "", e.x + 6, e.y + 22);
          c.fillStyle = F.leise;
          c.fillText(Z[e.id].name.replace("Acc ", ""), e.x + 6, e.y + 10);
        } else if (e.art === "zyklus") {
          if (window.QIV_HALLORN_ZEICHEN) window.QIV_HALLORN_ZEICHEN.zeichne(c, W[e.id], e.x + e.b / 2, e.y + e.h / 2, 14, farbe);
          c.fillStyle = F.leise;
          c.fillText(typen[W[e.id]] || "", e.x, e.y - 4);
        } else if (e.art === "schalter") {
          c.fillStyle = W[e.id] >= 0.5 ? farbe : F.linie;
          c.fillRect(e.x + 2, e.y + 2, e.b - 4, e.h - 4);
          c.fillStyle = F.grund;
          c.fillText(["A", "B", "C", "D"][e.v], e.x + e.b / 2 - 3, e.y + 14);
        } else if (e.art === "senk") {
          const z = Z[e.id], a = anteil(z, W[e.id]);
          c.fillStyle = farbe;
          c.fillRect(e.x + 2, e.y + e.h - 2 - (e.h - 4) * a, e.b - 4, (e.h - 4) * a);
          c.fillStyle = F.leise;
          const kurz = e.v !== undefined ? e.id.slice(3, 6) : z.name.slice(0, 3);
          c.fillText(kurz, e.x, e.y - 4);
          if (e.v !== undefined) { c.fillStyle = F.text; c.fillText(text(e.id), e.x + 3, e.y + 12); }
        } else if (e.art === "pad") {
          const u = Math.sqrt(W.decay / 4000), t = W.damp;
          // One partial curve per damping level, as the page draws them.
          c.strokeStyle = F.leise;
          for (let p = 0; p < 4; p++) {
            const d = W.decay / (1 + p * (0.3 + 2 * t));
            c.beginPath();
            c.moveTo(e.x, e.y + e.h * 0.15);
            c.lineTo(e.x + e.b * Math.min(1, Math.sqrt(d / 4000)), e.y + e.h);
            c.stroke();
          }
          c.fillStyle = F.text;
          c.beginPath();
          c.arc(e.x + u * e.b, e.y + e.h - t * e.h, 5, 0, Math.PI * 2);
          c.fill();
          c.fillText(Math.round(W.decay) + " ms  damp " + W.damp.toFixed(2), e.x + 4, e.y + 12);
        }
      }
      c.globalAlpha = 1;
    }

    // The level meter is the only live part.
    function live(c, lage) {
      const p = Math.max(0, Math.min(1, (lage && lage.pegel) || 0));
      c.fillStyle = F.linie;
      c.fillRect(14, 40, 8, 106);
      c.fillStyle = STIMMFARBE[1];
      c.fillRect(14, 40 + 106 * (1 - p), 8, 106 * p);
    }

    return { breite: B, hoehe: H, hit, drag, step, reset, release, statisch, live, werte: () => Object.assign({}, W), lies };
  }

  window.QIV_HALLORN_BUENDEL = { baue, breite: B, hoehe: H, padDecay, padDamp };
})();
