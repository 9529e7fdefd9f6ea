// What every device view shares: reading the "bild" lines the device script
// sends into one picture state, and small drawing helpers over a 2D canvas.
// Each view registers itself under its device id with SeqAnsicht.melde.
(function () {
  "use strict";
  const ansichten = {};
  const NOTEN_HALT = 4000; // ms a played note stays on the roll

  function parse(t) {
    if (typeof t !== "string") return t;
    try { return JSON.parse(t); } catch (e) { return null; }
  }

  // The picture a view draws from: the latest value of each key, the parsed
  // state, and the recent notes with the time they arrived.
  function neuesBild() {
    return { werte: {}, state: null, frame: null, phase: -1, noten: [], roh: [], zahl: 0 };
  }

  function nimm(bild, zeile, jetzt) {
    if (!Array.isArray(zeile) || zeile[0] !== "bild") return false;
    bild.zahl++;
    if (zeile.length > 2) { // word lines: ["bild", object, word, values..]
      bild.roh.push(zeile.slice(1));
      if (bild.roh.length > 200) bild.roh.shift();
      bild.werte[zeile[1] + "." + zeile[2]] = zeile.slice(3);
      return true;
    }
    const o = parse(zeile[1]);
    if (!o || typeof o !== "object") return false;
    for (const k of Object.keys(o)) {
      const v = o[k];
      if (k === "state") bild.state = parse(v) || bild.state;
      else if (k === "frame") {
        bild.frame = parse(v) || bild.frame;
        if (bild.frame && Array.isArray(bild.frame.events))
          for (const e of bild.frame.events) bild.noten.push({ e, t: jetzt });
      } else if (k === "phase") bild.phase = Array.isArray(v) ? Number(v[0]) : Number(v);
      else if (k === "notes") for (const e of v) bild.noten.push({ e, t: jetzt });
      else if (k === "wt" || k === "sp") {
        const alt = bild.werte[k] || [];
        bild.werte[k] = alt.concat(v).slice(-256);
      } else bild.werte[k] = v;
    }
    while (bild.noten.length > 600 || (bild.noten.length && jetzt - bild.noten[0].t > NOTEN_HALT)) bild.noten.shift();
    return true;
  }

  const F = (k) => window.SeqFarben.farbe(k);

  const hilfe = {
    F,
    parse,
    text(c, t, x, y, opt) {
      const o = opt || {};
      c.fillStyle = o.farbe || F("text");
      c.font = (o.gross || 12) + "px " + (o.schrift || "Helvetica Neue, Arial, sans-serif");
      c.textAlign = o.ausr || "left";
      c.textBaseline = o.basis || "alphabetic";
      c.fillText(String(t), x, y);
    },
    kasten(c, x, y, w, h, fuell, rand) {
      if (fuell) { c.fillStyle = fuell; c.fillRect(x, y, w, h); }
      if (rand) { c.strokeStyle = rand; c.lineWidth = 1; c.strokeRect(x + 0.5, y + 0.5, w - 1, h - 1); }
    },
    // n cells in a row; wert(i) in 0..1 fills them, the cell at phase is marked.
    reihe(c, x, y, w, h, n, wert, phase, farbe) {
      const b = w / Math.max(1, n);
      for (let i = 0; i < n; i++) {
        const v = Math.max(0, Math.min(1, wert(i) || 0));
        hilfe.kasten(c, x + i * b + 1, y, b - 2, h, F("haar"));
        if (v > 0) hilfe.kasten(c, x + i * b + 1, y + h * (1 - v), b - 2, h * v, farbe || F("akzent"));
        if (i === phase) hilfe.kasten(c, x + i * b + 1, y, b - 2, h, null, F("text"));
      }
    },
    // The recent notes as a roll over pitch, newest on the right.
    rolle(c, x, y, w, h, noten, tonhoehe, jetzt, farbe) {
      hilfe.kasten(c, x, y, w, h, null, F("haar"));
      let lo = 127, hi = 0;
      for (const n of noten) { const p = tonhoehe(n.e); if (p >= 0) { lo = Math.min(lo, p); hi = Math.max(hi, p); } }
      if (lo > hi) { lo = 48; hi = 72; }
      lo = Math.max(0, lo - 2); hi = Math.min(127, hi + 2);
      const zeile = h / (hi - lo + 1);
      for (const n of noten) {
        const p = tonhoehe(n.e);
        if (p < 0) continue;
        const alter = Math.min(1, (jetzt - n.t) / NOTEN_HALT);
        const nx = x + w * (1 - alter) - 6;
        c.globalAlpha = 1 - alter * 0.8;
        hilfe.kasten(c, nx, y + h - (p - lo + 1) * zeile, 6, Math.max(2, zeile - 1), farbe ? farbe(n.e) : F("an"));
      }
      c.globalAlpha = 1;
      hilfe.text(c, lo, x + 4, y + h - 4, { gross: 9, farbe: F("textDim") });
      hilfe.text(c, hi, x + 4, y + 12, { gross: 9, farbe: F("textDim") });
    },
    // A polyline over values in [lo, hi]; negative entries break the line.
    linie(c, x, y, w, h, werte, lo, hi, farbe) {
      c.strokeStyle = farbe || F("akzent");
      c.lineWidth = 2;
      c.beginPath();
      let auf = false;
      const n = werte.length;
      for (let i = 0; i < n; i++) {
        const v = werte[i];
        if (!(v >= lo)) { auf = false; continue; }
        const px = x + (n > 1 ? (i / (n - 1)) * w : w / 2);
        const py = y + h - ((v - lo) / Math.max(1e-9, hi - lo)) * h;
        if (auf) c.lineTo(px, py); else c.moveTo(px, py);
        auf = true;
      }
      c.stroke();
    },
    status(c, w, h, bild) {
      const s = (bild.state && bild.state.status) || bild.werte.status || bild.werte.info || "";
      if (s) hilfe.text(c, s, 12, h - 10, { gross: 11, farbe: F("textDim") });
    },
  };

  window.SeqAnsicht = {
    melde(id, ansicht) { ansichten[id] = ansicht; },
    fuer(id) { return ansichten[id] || null; },
    ids() { return Object.keys(ansichten); },
    neuesBild,
    nimm,
    hilfe,
  };
})();
