// The Zirkov Notes editor in the host page's frame: the compact view drawn by
// "ui_mini.js" and the 20 controls drawn here at fixed places. Values come
// from the host parameters every 0.2 s and go back through them; the note
// script's words arrive through the frame's device bridge. Classic script.
M4L.register("zirkovnotes", {
  skripte: ["m4l_mgraphics.js", "zirkovnotes/ui_mini.js", "zirkovnotes/daten.js"],
  fabrik({ get, set, extra, neu }) {
    const D = window.ZIRKOVNOTES_D, U = window.ZirkovNotesMini;
    const paramGet = get, paramSet = set;
    const P = D.params, nach = {};
    P.forEach((p) => { nach[p.id] = p; });
    const werte = {};
    const z = U.neuerZustand();
    let offen = -1; // index of the menu whose list is open
    let ueber = ""; // the control under the mouse, for its help text
    const lies = () => {
      for (const p of P) { const v = Number(paramGet(p.id)); werte[p.id] = Number.isFinite(v) ? v : p.std; }
    };
    lies();
    const klemme = (p, v) => Math.min(p.max, Math.max(p.min, Math.round(v)));
    const schreibe = (p, v) => {
      v = klemme(p, v);
      if (v === werte[p.id]) return false;
      werte[p.id] = v;
      paramSet(p.id, v);
      neu();
      return true;
    };
    const holeWorte = () => {
      const l = typeof extra.anzeige === "function" ? extra.anzeige() : [];
      const t = performance.now();
      if (Array.isArray(l)) for (const m of l) if (Array.isArray(m)) U.wort(z, m, t);
    };
    holeWorte(); // starts the bridge at once
    const uhr = setInterval(lies, 200);
    const maestrel = () => (typeof extra.maestrel === "function" ? extra.maestrel() : null);

    const NAMEN = U.NAMEN;
    function text(p) {
      const v = werte[p.id];
      if (p.art === "m") return p.menue[v - p.min] ?? String(v);
      if (p.art === "t") return v >= 0.5 ? "On" : "Off";
      if (p.art === "p") return v + "%";
      if (p.art === "ms") return v + " ms";
      if (p.art === "n") return NAMEN[((v % 12) + 12) % 12] + (Math.floor(v / 12) - 1);
      return String(v);
    }
    const drin = (o, x, y) => x >= o[0] && x < o[0] + o[2] && y >= o[1] && y < o[1] + o[3];
    // An open menu lists its entries in columns over the drawing.
    const ZEILE = 20, SPALTE = 150, ZEILEN = 7;
    const eintragOrt = (p, i) => {
      const sx = Math.max(0, Math.min(D.breite - SPALTE * Math.ceil(p.menue.length / ZEILEN), p.ort[0]));
      return [sx + Math.floor(i / ZEILEN) * SPALTE, 12 + (i % ZEILEN) * ZEILE, SPALTE - 4, ZEILE - 2];
    };

    const zeichnung = {
      breite: D.breite,
      hoehe: D.hoehe,
      hit(x, y, e) {
        if (offen >= 0) {
          const p = P[offen];
          for (let i = 0; i < p.menue.length; i++) if (drin(eintragOrt(p, i), x, y)) return { art: "eintrag", p, i };
          return { art: "zu" };
        }
        if (drin(D.neu, x, y)) return { art: "neu" };
        for (let i = 0; i < P.length; i++)
          if (drin(P[i].ort, x, y)) return { art: P[i].art, p: P[i], i, y, start: werte[P[i].id], shift: !!(e && e.shiftKey) };
        return null;
      },
      drag(h, x, y, e) {
        if (!h || !["i", "p", "ms", "n"].includes(h.art)) return false;
        const p = h.p, r = p.max - p.min, shift = !!(e && e.shiftKey);
        const proPixel = shift ? Math.max(r / 600, 0.02) : Math.max(r / 150, 0.125);
        return schreibe(p, h.start + (h.y - y) * proPixel);
      },
      release(h) {
        if (!h) return false;
        if (h.art === "zu") { offen = -1; neu(); return true; }
        if (h.art === "eintrag") { offen = -1; schreibe(h.p, h.p.min + h.i); neu(); return true; }
        if (h.art === "neu") return schreibe(nach.seed, 1 + Math.floor(Math.random() * 9999)) || true;
        if (h.art === "t") return schreibe(h.p, werte[h.p.id] >= 0.5 ? h.p.min : h.p.max);
        if (h.art === "m") { offen = h.i; neu(); return true; }
        return false;
      },
      step(h, s) {
        if (!h || !h.p || h.art === "t") return false;
        const r = h.p.max - h.p.min;
        return schreibe(h.p, werte[h.p.id] + s * (r > 200 ? r / 100 : 1));
      },
      reset(h) {
        if (!h || !["i", "p", "ms", "n"].includes(h.art)) return false;
        return schreibe(h.p, h.p.std);
      },
      live(ctx) {
        holeWorte();
        const jetzt = performance.now();
        const mg = M4L_MGRAPHICS(ctx, D.breite, D.mini);
        U.zeichne(mg, z, werte, D.skalen, maestrel(), jetzt);
        ctx.save();
        ctx.fillStyle = "#120c07";
        ctx.fillRect(0, D.mini, D.breite, D.hoehe - D.mini);
        ctx.font = "11px Arial";
        ctx.textBaseline = "middle";
        const kasten = (o, oben, unten, an) => {
          ctx.fillStyle = an ? "#3a5a10" : "#1c140e";
          ctx.fillRect(o[0], o[1], o[2], o[3]);
          ctx.strokeStyle = "#362c24";
          ctx.strokeRect(o[0] + 0.5, o[1] + 0.5, o[2] - 1, o[3] - 1);
          ctx.fillStyle = "#b1a291";
          ctx.fillText(oben, o[0] + 6, o[1] + 11);
          ctx.fillStyle = "#f8eace";
          ctx.font = "bold 13px Arial";
          ctx.fillText(unten, o[0] + 6, o[1] + 29);
          ctx.font = "11px Arial";
        };
        for (const p of P) kasten(p.ort, p.label, text(p), p.art === "t" && werte[p.id] >= 0.5);
        kasten(D.neu, "Melody", "NEW", false);
        if (ueber && offen < 0) {
          ctx.fillStyle = "#b1a291";
          ctx.textAlign = "right";
          ctx.fillText(D.hilfe[ueber] || "", D.breite - 12, D.mini - 7);
          ctx.textAlign = "left";
        }
        if (offen >= 0) {
          const p = P[offen];
          ctx.fillStyle = "rgba(18,12,7,0.94)";
          ctx.fillRect(0, 0, D.breite, D.mini);
          p.menue.forEach((t, i) => {
            const o = eintragOrt(p, i);
            ctx.fillStyle = i === werte[p.id] - p.min ? "#362c24" : "#1c140e";
            ctx.fillRect(o[0], o[1], o[2], o[3]);
            ctx.fillStyle = "#f8eace";
            ctx.fillText(t, o[0] + 6, o[1] + o[3] / 2);
          });
        }
        ctx.restore();
      },
      werte: () => ({}),
      lies,
      ende: () => clearInterval(uhr),
    };
    const inst = M4L.ausZeichnung(zeichnung);
    const maus = inst.maus;
    inst.maus = (art, x, y, e) => {
      if (art === "move" || art === "leave") {
        const h = art === "move" && offen < 0 ? zeichnung.hit(x, y, e) : null;
        ueber = h ? (h.art === "neu" ? "neu" : h.p.id) : "";
        return false;
      }
      return maus(art, x, y, e);
    };
    // For tests: the values, the words' state and the texts on screen.
    window.ZirkovNotesEditor = {
      werte, zustand: z, text: (id) => text(nach[id]), ort: (id) => (id === "neu" ? D.neu : nach[id].ort),
      status: () => U.statusZeile(werte, D.skalen, z), ring: () => U.ring(werte, D.skalen, maestrel(), z),
      offen: () => offen, hilfe: () => (ueber ? D.hilfe[ueber] : ""), eintragOrt: (id, i) => eintragOrt(nach[id], i),
    };
    return inst;
  },
});
