// The Ruckvel editor: the reverb tail, the output filters, the modulation
// ring, the two nonlinear stages and a row of controls, drawn on a 1280 x 800
// stage. Every change goes through one write function; values the page wrote
// or is dragging are held against polled values.
const D = window.QIV_DATEN;
const K = window.QivKit;
const F = K.FARBE;
const BREITE = 1280, HOEHE = 800;
const HALTEN_MS = 300, PRESET_RUHE_MS = 500;

let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend) ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const buehne = document.getElementById("buehne");

const zustand = {
  V: [], zeilen: [], index: {}, presets: [], preset: 0, bus: -1, zoom: 100, pegel: 0,
  halten: [], griffe: [], gemerkt: [], presetRuhe: 0,
};

// ---- values ----

const idx = (id) => zustand.index[id];
const wert = (id) => zustand.V[idx(id)];
const zeile = (id) => zustand.zeilen[idx(id)];
const hatWahl = (id) => Array.isArray(D.enums[id]);

// The one write: clamped, choices rounded, changes within 1/1000 of the range
// dropped; a written value is held for a moment against the poll.
function schreibe(id, v) {
  const i = idx(id);
  if (i === undefined || !Number.isFinite(+v)) return false;
  const z = zustand.zeilen[i];
  v = Math.min(z.max, Math.max(z.min, +v));
  if (hatWahl(id)) v = Math.round(v);
  if (Math.abs(v - zustand.V[i]) <= (z.max - z.min) / 1000) return false;
  zustand.V[i] = v;
  zustand.halten[i] = performance.now() + HALTEN_MS;
  rufe("qiv_set", i, v);
  neuZeichnen();
  return true;
}

const { griff, geste } = globalThis.QivSeitenteile.gesten({ idx, rufe, griffe: zustand.griffe, beiLos: (i) => nimmGemerkte(i) });

// A value that arrived while held is taken once its hold is over.
function nimmGemerkte(i) {
  if (zustand.gemerkt[i] === undefined) return;
  if ((zustand.griffe[i] || 0) > 0 || (zustand.halten[i] || 0) > performance.now()) return;
  const v = zustand.gemerkt[i];
  zustand.gemerkt[i] = undefined;
  if (zustand.V[i] !== v) { zustand.V[i] = v; neuZeichnen(); }
}

// ---- texts ----

function text(id, v) {
  const z = zeile(id);
  if (hatWahl(id)) return D.enums[id][Math.round(v)] ?? String(v);
  const e = z ? D.params[idx(id)][6] : "";
  if (id === "gain") return (v > 0 ? "+" : v < 0 ? "-" : "") + Math.abs(v).toFixed(1) + " dB";
  if (e === "ms") return v < 1000 ? Math.round(v) + " ms" : (v / 1000).toFixed(2) + " s";
  if (e === "Hz") return v < 1000 ? Math.round(v) + " Hz" : (v / 1000).toFixed(v < 10000 ? 2 : 1) + " kHz";
  if (e === "st") return (v > 0 ? "+" : "") + v.toFixed(1) + " st";
  if (e === "%") return Math.round(v) + " %";
  return String(Math.round(v * 100) / 100);
}

// ---- redraw, batched: one per change ----

const { zeichner, neuZeichnen } = globalThis.QivSeitenteile.zeichnen();

// ---- DOM helpers ----

const { px, el, knopf } = globalThis.QivSeitenteile.dom(buehne);

// A button group over a choice row; each press is one gesture.
function wahlGruppe(eltern, x, y, b, id, texte) {
  const knoepfe = texte.map((t, k) => knopf(eltern, x + k * (b + 2), y, b, t, () => geste([id], () => schreibe(id, k))));
  knoepfe.forEach((k) => k.classList.add("wahl-" + id));
  zeichner.push(() => knoepfe.forEach((k, n) => k.classList.toggle("an", Math.round(wert(id)) === n)));
  return knoepfe;
}
function schalter(eltern, x, y, b, beschriftung, id) {
  const k = knopf(eltern, x, y, b, beschriftung, () => geste([id], () => schreibe(id, wert(id) >= 0.5 ? 0 : 1)));
  zeichner.push(() => k.classList.toggle("an", wert(id) >= 0.5));
  return k;
}

// ---- surfaces: handles and strips under the pointer ----

// opt: { x, y, b, h, zeichne(g, s), griffe: [...], streifen: [...] }
// A handle: { name, ids, pos() -> {x, y} | null (inactive), setze(x, y) }.
// A strip: { name, id, x, y, b, h }: the x position across it sets the value.
function flaeche(opt) {
  const box = el("div", "flaeche", { left: px(opt.x), top: px(opt.y), width: px(opt.b), height: px(opt.h) });
  if (opt.name) box.dataset.name = opt.name;
  const l = K.leinwand(box, opt.b, opt.h);
  const s = { box, l, schwebt: null, zieht: null, opt };
  const lokal = (e) => {
    const r = l.c.getBoundingClientRect();
    return { x: (e.clientX - r.left) * opt.b / r.width, y: (e.clientY - r.top) * opt.h / r.height };
  };
  const streifenBei = (p) => (opt.streifen || []).find((st) => p.x >= st.x - 70 && p.x <= st.x + st.b && p.y >= st.y && p.y <= st.y + st.h);
  const griffBei = (p) => {
    let best = null, abst = 1e9;
    for (const gr of opt.griffe || []) {
      const q = gr.pos();
      if (!q) continue;
      const d = Math.hypot(q.x - p.x, q.y - p.y);
      if (d < abst) { abst = d; best = gr; }
    }
    return best;
  };
  const idsVon = (gr) => (typeof gr.ids === "function" ? gr.ids() : gr.ids);
  const streifenSetzen = (st, p) => {
    const z = zeile(st.id);
    schreibe(st.id, z.min + (z.max - z.min) * Math.min(1, Math.max(0, (p.x - st.x) / st.b)));
  };
  l.c.addEventListener("pointerdown", (e) => {
    const p = lokal(e);
    const st = streifenBei(p);
    const ziel = st ? { ids: [st.id], zug: (q) => streifenSetzen(st, q), name: st.name } : (() => {
      const gr = griffBei(p);
      return gr ? { ids: idsVon(gr), zug: (q) => gr.setze(q.x, q.y), name: gr.name, griff: gr } : null;
    })();
    if (!ziel) return;
    l.c.setPointerCapture && l.c.setPointerCapture(e.pointerId);
    s.zieht = ziel;
    griff(ziel.ids, true);
    ziel.zug(p);
    neuZeichnen();
  });
  l.c.addEventListener("pointermove", (e) => {
    const p = lokal(e);
    if (s.zieht) { s.zieht.zug(p); return; }
    const vorher = s.schwebt;
    s.schwebt = streifenBei(p) ? null : griffBei(p);
    if (vorher !== s.schwebt) neuZeichnen();
  });
  const ende = () => {
    if (!s.zieht) return;
    const ids = s.zieht.ids;
    s.zieht = null;
    griff(ids, false);
    neuZeichnen();
  };
  l.c.addEventListener("pointerup", ende);
  l.c.addEventListener("pointercancel", ende);
  l.c.addEventListener("pointerleave", () => { if (!s.zieht && s.schwebt) { s.schwebt = null; neuZeichnen(); } });
  l.c.addEventListener("dblclick", (e) => {
    const p = lokal(e);
    const st = streifenBei(p);
    const gr = st ? null : griffBei(p);
    const ids = st ? [st.id] : gr ? idsVon(gr) : [];
    geste(ids, () => ids.forEach((id) => schreibe(id, zeile(id).start)));
  });
  zeichner.push(() => {
    const g = l.g;
    g.clearRect(0, 0, opt.b, opt.h);
    opt.zeichne(g, s);
    for (const st of opt.streifen || []) {
      const z = zeile(st.id), t = (wert(st.id) - z.min) / (z.max - z.min);
      g.fillStyle = F.linie;
      g.fillRect(st.x, st.y, st.b, st.h);
      g.fillStyle = F.blau;
      g.fillRect(st.x, st.y, st.b * t, st.h);
      K.beschrifte(g, st.name, st.x - 66, st.y + st.h - 2);
      K.beschrifte(g, text(st.id, wert(st.id)), st.x + st.b - 40, st.y - 3, F.text);
    }
    for (const gr of opt.griffe || []) {
      const q = gr.pos();
      const aktiv = !!q && !(gr.aktiv && !gr.aktiv());
      const p = q || (gr.ruhe ? gr.ruhe() : null);
      if (!p) continue;
      const hervor = s.schwebt === gr || (s.zieht && s.zieht.griff === gr);
      K.griffPunkt(g, p.x, p.y, gr.farbe || F.pink, aktiv, hervor);
      if (hervor && aktiv) K.beschrifte(g, idsVon(gr).map((id) => text(id, wert(id))).join(" / "), p.x + 10, p.y - 10, F.text);
    }
  });
  return s;
}

// ---- header ----

function kopf() {
  globalThis.QivSeitenteile.kopf({
    el, knopf, zustand, zeichner, rufe, neuZeichnen, groesse, waehle: waehlePreset, oeffne: oeffneListe,
    name: { x: 30, b: 260, weiter: 292 },
    folgen: {
      x: 340, b: 70, an: () => wert("follow") > 0,
      schalte: () => {
        const an = wert("follow") > 0 ? 0 : 1;
        geste(["follow"], () => schreibe("follow", an));
        rufe("qiv_extra", "follow", an);
      },
    },
    bus: { x: 430, b: 200, x0: 28, schritt: 32, knopfB: 30 },
  });
}

const waehlePreset = globalThis.QivSeitenteile.presetWahl({ zustand, rufe, neuZeichnen, ruheMs: PRESET_RUHE_MS });
const oeffneListe = globalThis.QivSeitenteile.presetListe({
  buehne, zustand, waehle: (i) => waehlePreset(i), b: 320, h: 520,
  eintraege: () => D.presets.map((p, i) => ({ text: p[0], gruppe: p[1], wert: i })),
});

// ---- tail surface ----

function schwanz() {
  const B = 760, H = 300, oben = 24, unten = H - 70;
  const yWet = (w) => unten - (w / 100) * (unten - oben);
  const xPre = () => 24 + (wert("predelay") / 500) * 150;
  const frozen = () => wert("freeze") >= 0.5;
  const duckT = () => Math.cbrt(Math.max(0, (wert("duck_rel") - 20) / 1980));
  const s = flaeche({
    name: "tail", x: 28, y: 52, b: B, h: H,
    streifen: [
      { name: "Size", id: "size", x: 100, y: H - 50, b: 600, h: 12 },
      { name: "Diffusion", id: "diffusion", x: 100, y: H - 26, b: 600, h: 12 },
    ],
    griffe: [
      { name: "Pre-delay / Wet", ids: ["predelay", "wet"], farbe: F.pink,
        pos: () => ({ x: xPre(), y: yWet(wert("wet")) }),
        setze: (x, y) => {
          schreibe("predelay", ((x - 24) / 150) * 500);
          schreibe("wet", ((unten - y) / (unten - oben)) * 100);
        } },
      { name: "Decay", ids: ["decay"], farbe: F.gruen,
        pos: () => (frozen() ? null : { x: 224 + (wert("decay") / 100) * 502, y: oben + (unten - oben) * 0.55 }),
        setze: (x) => schreibe("decay", ((x - 224) / 502) * 100) },
      { name: "Duck", ids: ["duck_rel", "duck"], farbe: F.gelb,
        pos: () => {
          const y0 = yWet(wert("wet"));
          return { x: xPre() + 20 + duckT() * 180, y: y0 + (wert("duck") / 100) * (unten - y0) };
        },
        setze: (x, y) => {
          const t = Math.min(1, Math.max(0, (x - xPre() - 20) / 180));
          schreibe("duck_rel", 20 + t * t * t * 1980);
          const y0 = yWet(wert("wet"));
          schreibe("duck", unten > y0 ? ((y - y0) / (unten - y0)) * 100 : 0);
        } },
    ],
    zeichne: (g) => {
      // glow from the output level
      const glut = Math.min(1, zustand.pegel * 2);
      if (glut > 0.01) {
        const v = g.createRadialGradient(B / 2, unten, 10, B / 2, unten, B * 0.6);
        v.addColorStop(0, `rgba(255,33,182,${0.25 * glut})`);
        v.addColorStop(1, "rgba(255,33,182,0)");
        g.fillStyle = v;
        g.fillRect(0, 0, B, H);
      }
      // ridges: spacing grows with size, thickness with diffusion
      const abst = 8 + wert("size") * 0.4, dicke = 0.5 + wert("diffusion") / 25;
      g.strokeStyle = "rgba(177,162,145,0.18)";
      g.lineWidth = dicke;
      for (let x = xPre(); x < B; x += abst) { g.beginPath(); g.moveTo(x, oben); g.lineTo(x, unten); g.stroke(); }
      // envelope from the pre-delay point, with the ducking dip
      const x0 = xPre(), y0 = yWet(wert("wet"));
      const rt = 0.3 * Math.pow(40, wert("decay") / 100);
      const huelle = (x) => (frozen() ? 1 : Math.pow(10, -3 * ((x - x0) / 150) / rt));
      const dip = (x) => {
        const d = wert("duck") / 100, rel = 0.02 + duckT() * 0.8;
        const t = (x - x0) / 180;
        return 1 - d * Math.exp(-Math.max(0, t) / rel);
      };
      const kurve = (mitDuck) => {
        g.beginPath();
        g.moveTo(x0, unten);
        for (let x = x0; x <= B; x += 3) {
          const a = huelle(x) * (mitDuck ? dip(x) : 1);
          g.lineTo(x, unten - a * (unten - y0));
        }
      };
      if (wert("duck") > 2) {
        g.setLineDash([4, 4]);
        g.strokeStyle = F.leise;
        g.lineWidth = 1;
        kurve(false);
        g.stroke();
        g.setLineDash([]);
      }
      kurve(true);
      g.lineTo(B, unten);
      g.closePath();
      g.fillStyle = "rgba(255,33,182,0.12)";
      g.fill();
      g.strokeStyle = F.pink;
      g.lineWidth = 2;
      g.stroke();
      K.beschrifte(g, "Tail", 8, 14);
    },
  });
  const fr = schalter(s.box, B - 80, 8, 70, "Freeze", "freeze");
  fr.id = "freeze";
}

// ---- filter surface ----

function filter() {
  const B = 440, H = 300, x0 = 14, breite = B - 28, oben = 30, unten = H - 30;
  const fx = (f) => K.logX(f, 20, 20000, x0, breite);
  const xf = (x) => K.logF(x, 20, 20000, x0, breite);
  const daempfHz = () => 400 * Math.pow(40, wert("tone") / 100);
  flaeche({
    name: "filter", x: 812, y: 52, b: B, h: H,
    griffe: [
      { name: "Low cut", ids: ["lowcut"], farbe: F.blau, pos: () => ({ x: fx(wert("lowcut")), y: unten - 40 }),
        setze: (x) => schreibe("lowcut", xf(x)) },
      { name: "High cut", ids: ["highcut"], farbe: F.blau, pos: () => ({ x: fx(wert("highcut")), y: unten - 40 }),
        setze: (x) => schreibe("highcut", xf(x)) },
      { name: "Tone", ids: ["tone"], farbe: F.gruen,
        pos: () => ({ x: fx(daempfHz()), y: unten - (wert("tone") / 100) * (unten - oben) }),
        setze: (x, y) => schreibe("tone", ((unten - y) / (unten - oben)) * 100) },
    ],
    zeichne: (g) => {
      g.strokeStyle = F.linie;
      g.lineWidth = 1;
      for (const f of [100, 1000, 10000]) {
        g.beginPath(); g.moveTo(fx(f), oben); g.lineTo(fx(f), unten); g.stroke();
        K.beschrifte(g, f >= 1000 ? f / 1000 + "k" : String(f), fx(f) + 3, unten + 14);
      }
      // response: two-pole low and high cut, the damping as a gentle tilt
      const lo = wert("lowcut"), hi = wert("highcut"), fd = daempfHz();
      g.beginPath();
      for (let x = x0; x <= x0 + breite; x += 2) {
        const f = xf(x);
        let a = 1;
        if (lo > 20.5) a *= Math.pow(f * f / (f * f + lo * lo), 1);
        if (hi < 19999) a *= Math.pow(hi * hi / (f * f + hi * hi), 1);
        a *= Math.pow(fd * fd / (f * f + fd * fd), 0.25);
        const db = Math.max(-48, 20 * Math.log10(a + 1e-9));
        const y = oben + (-db / 48) * (unten - oben);
        x === x0 ? g.moveTo(x, y) : g.lineTo(x, y);
      }
      g.strokeStyle = F.blau;
      g.lineWidth = 2;
      g.stroke();
      K.beschrifte(g, "Filter", 8, 14);
    },
  });
}

// ---- modulation ring ----

function modulation() {
  const B = 360, H = 290, cx = 180, cy = 130;
  let phase = 0, zuletzt = performance.now();
  const s = flaeche({
    name: "modulation", x: 28, y: 376, b: B, h: H,
    griffe: [
      { name: "LFO rate / depth", ids: ["lfo_rate", "lfo_depth"], farbe: F.gelb,
        pos: () => ({ x: 20 + (wert("lfo_rate") / 100) * (B - 40), y: H - 20 - (wert("lfo_depth") / 100) * (H - 60) }),
        setze: (x, y) => {
          schreibe("lfo_rate", ((x - 20) / (B - 40)) * 100);
          schreibe("lfo_depth", ((H - 20 - y) / (H - 60)) * 100);
        } },
    ],
    zeichne: (g) => {
      const n = [4, 8, 16][Math.min(2, Math.max(0, Math.round(wert("lines"))))];
      const householder = wert("matrix") >= 0.5;
      const r0 = 40 + wert("size") * 0.6;
      const wackel = (wert("lfo_depth") + wert("moddepth")) / 200 * 12;
      const pkt = [];
      for (let k = 0; k < n; k++) {
        const a = (2 * Math.PI * k) / n;
        const r = r0 + wackel * Math.sin(phase * 2 * Math.PI + k * 1.7);
        pkt.push([cx + r * Math.cos(a), cy + r * Math.sin(a)]);
      }
      g.lineWidth = 1;
      for (let k = 0; k < n; k++)
        for (let j = k + 1; j < n; j++) {
          const positiv = householder || K.hadamardPositiv(k, j);
          g.setLineDash(positiv ? [] : [3, 3]);
          g.strokeStyle = positiv ? "rgba(0,223,253,0.35)" : "rgba(255,33,182,0.35)";
          g.beginPath(); g.moveTo(pkt[k][0], pkt[k][1]); g.lineTo(pkt[j][0], pkt[j][1]); g.stroke();
        }
      g.setLineDash([]);
      for (const p of pkt) { g.beginPath(); g.arc(p[0], p[1], 3, 0, 2 * Math.PI); g.fillStyle = F.text; g.fill(); }
      K.beschrifte(g, "Modulation", 8, 14);
    },
  });
  s.box.id = "modulation";
  // The ring's wobble runs on its own clock; the rest of the page redraws on change.
  const takt = () => {
    const jetzt = performance.now();
    const rate = 0.05 * Math.pow(100, (wert("lfo_rate") || 0) / 100);
    phase = (phase + rate * (jetzt - zuletzt) / 1000) % 1;
    zuletzt = jetzt;
    if (wert("lfo_depth") + wert("moddepth") > 0) neuZeichnen();
    setTimeout(takt, 50);
  };
  takt();
}

// ---- nonlinear stages ----

function stufe(titel, x, modeId, amountId, ringId) {
  const B = 408, H = 290, oben = 50, unten = H - 20;
  const modus = () => Math.round(wert(modeId));
  const zweitesX = () => {
    const m = modus();
    if (m === 2) return Math.log(wert(ringId) / 20) / Math.log(100);
    if (m === 3) return wert("shape") / 100;
    if (m === 4) return (wert("shift") + 12) / 24;
    return 0.5;
  };
  const s = flaeche({
    name: "stage " + titel, x, y: 376, b: B, h: H,
    griffe: [
      { name: titel, farbe: F.pink,
        // what the drag moves: the amount and the mode's second value
        ids: () => [amountId].concat({ 2: [ringId], 3: ["shape"], 4: ["shift"] }[modus()] || []),
        pos: () => (modus() === 0 ? null : { x: 20 + zweitesX() * (B - 40), y: unten - (wert(amountId) / 100) * (unten - oben) }),
        ruhe: () => ({ x: 20 + zweitesX() * (B - 40), y: unten - (wert(amountId) / 100) * (unten - oben) }),
        setze: (px_, py) => {
          const m = modus();
          const t = Math.min(1, Math.max(0, (px_ - 20) / (B - 40)));
          schreibe(amountId, ((unten - py) / (unten - oben)) * 100);
          if (m === 2) schreibe(ringId, 20 * Math.pow(100, t));
          else if (m === 3) schreibe("shape", t * 100);
          else if (m === 4) schreibe("shift", Math.round((t * 24 - 12) * 2) / 2);
        } },
    ],
    zeichne: (g) => {
      // sketch of the transfer curve at the current amount
      const m = modus(), a = wert(amountId) / 100, sg = wert("shape") / 100;
      const cx = B / 2, cy = (oben + unten) / 2, sk = (unten - oben) / 2.4;
      g.strokeStyle = F.linie;
      g.beginPath(); g.moveTo(20, cy); g.lineTo(B - 20, cy); g.moveTo(cx, oben); g.lineTo(cx, unten); g.stroke();
      g.beginPath();
      for (let k = 0; k <= 100; k++) {
        const u = -1 + k / 50;
        let v = u;
        if (m === 1) { const kk = 1 + 7 * a; v = Math.tanh(kk * u) / kk * (1 + a); }
        else if (m === 2) v = (1 - a) * u + a * Math.SQRT2 * u * Math.sin(4 * Math.PI * u);
        else if (m === 3) v = (1 - a) * u + a * Math.sqrt(2 - 2 * Math.abs(sg - 0.5)) * (sg * Math.abs(u) + (1 - sg) * u);
        else if (m === 4) v = (1 - a) * u + a * Math.sin(Math.PI * u * Math.pow(2, wert("shift") / 12));
        const X = cx + u * (B / 2 - 30), Y = cy - v * sk;
        k === 0 ? g.moveTo(X, Y) : g.lineTo(X, Y);
      }
      g.strokeStyle = m === 0 ? F.leise : F.pink;
      g.lineWidth = 2;
      g.stroke();
      K.beschrifte(g, titel, 8, 14);
    },
  });
  s.box.id = "stufe" + titel;
  wahlGruppe(s.box, 40, 8, 70, modeId, D.enums[modeId]);
}

// ---- control row ----

// A dial: position u (0..1) means min + u^skew x (max - min); vertical drag.
function regler(eltern, x, name, id) {
  const box = el("div", "regler", { left: px(x), top: "0" }, eltern);
  box.dataset.id = id;
  const l = K.leinwand(box, 94, 44);
  const z = () => zeile(id);
  const skew = () => { const r = D.params[idx(id)]; return r[5] > 0 ? r[5] : 1; };
  const u = () => Math.pow(Math.min(1, Math.max(0, (wert(id) - z().min) / (z().max - z().min))), 1 / skew());
  const ausU = (t) => z().min + Math.pow(Math.min(1, Math.max(0, t)), skew()) * (z().max - z().min);
  let zug = null;
  box.addEventListener("pointerdown", (e) => {
    box.setPointerCapture && box.setPointerCapture(e.pointerId);
    zug = { y: e.clientY, u: u() };
    griff([id], true);
  });
  box.addEventListener("pointermove", (e) => {
    if (!zug) return;
    schreibe(id, ausU(zug.u + (zug.y - e.clientY) / (150 * zustand.zoom / 100)));
  });
  const ende = () => { if (zug) { zug = null; griff([id], false); neuZeichnen(); } };
  box.addEventListener("pointerup", ende);
  box.addEventListener("pointercancel", ende);
  box.addEventListener("dblclick", () => geste([id], () => schreibe(id, z().start)));
  zeichner.push(() => {
    const g = l.g;
    g.clearRect(0, 0, 94, 44);
    const a0 = 0.75 * Math.PI, a1 = a0 + 1.5 * Math.PI * u();
    g.lineWidth = 3;
    g.strokeStyle = F.linie;
    g.beginPath(); g.arc(16, 20, 12, a0, a0 + 1.5 * Math.PI); g.stroke();
    g.strokeStyle = F.pink;
    g.beginPath(); g.arc(16, 20, 12, a0, a1); g.stroke();
    K.beschrifte(g, name, 32, 16);
    K.beschrifte(g, text(id, wert(id)), 32, 30, F.gruen);
  });
}

function steuerReihe() {
  const r = el("div", "", { position: "absolute", left: "28px", top: "700px", width: "1224px", height: "44px" });
  r.id = "steuerung";
  // Each knob is wide enough for its longest label.
  regler(r, 0, "Gain", "gain");
  regler(r, 96, "Width", "width");
  regler(r, 192, "Mod depth", "moddepth");
  regler(r, 288, "Shimmer", "shimmer");
  schalter(r, 388, 8, 70, "Limiter", "limit").id = "limiter";
  el("span", "beschrift", { left: "472px", top: "0" }, r).textContent = "Shimmer interval";
  wahlGruppe(r, 472, 14, 38, "shim_st", D.enums.shim_st);
  el("span", "beschrift", { left: "648px", top: "0" }, r).textContent = "Delay lines";
  wahlGruppe(r, 648, 14, 36, "lines", D.enums.lines);
  el("span", "beschrift", { left: "772px", top: "0" }, r).textContent = "Matrix";
  wahlGruppe(r, 772, 14, 96, "matrix", D.enums.matrix);
  el("span", "beschrift", { left: "978px", top: "0" }, r).textContent = "LFO target";
  wahlGruppe(r, 978, 14, 60, "lfo_target", D.enums.lfo_target);
}

// ---- size and polling ----

function groesse(z) {
  zustand.zoom = z;
  buehne.style.transform = `scale(${z / 100})`;
  rufe("qiv_size", z, BREITE, HOEHE).then((e) => {
    if (typeof e === "number" && e !== z) { zustand.zoom = e; buehne.style.transform = `scale(${e / 100})`; }
    neuZeichnen();
  });
  neuZeichnen();
}

let pollLaeuft = false;
function poll() {
  if (pollLaeuft) return;
  pollLaeuft = true;
  rufe("qiv_poll").then((a) => {
    if (!a || !Array.isArray(a.w)) return;
    const jetzt = performance.now();
    let anders = false;
    a.w.forEach((v, i) => {
      if (i >= zustand.V.length || typeof v !== "number") return;
      if ((zustand.griffe[i] || 0) > 0 || (zustand.halten[i] || 0) > jetzt) {
        if (v !== zustand.V[i]) zustand.gemerkt[i] = v;
        return;
      }
      zustand.gemerkt[i] = undefined;
      if (zustand.V[i] !== v) { zustand.V[i] = v; anders = true; }
    });
    if (jetzt > zustand.presetRuhe) {
      if (Number.isInteger(a.preset) && a.preset !== zustand.preset) { zustand.preset = a.preset; anders = true; }
      if (Number.isInteger(a.bus) && a.bus !== zustand.bus) { zustand.bus = a.bus; anders = true; }
    }
    if (typeof a.pegel === "number" && Math.abs(a.pegel - zustand.pegel) > 0.005) { zustand.pegel = a.pegel; anders = true; }
    if (anders) neuZeichnen();
  }).catch(() => {}).finally(() => { pollLaeuft = false; });
}

async function start() {
  const i = await rufe("qiv_init");
  if (!i || !Array.isArray(i.params)) return;
  zustand.zeilen = i.params;
  i.params.forEach((p, k) => { zustand.index[p.id] = k; zustand.V[k] = p.wert; });
  zustand.presets = Array.isArray(i.presets) ? i.presets : D.presets.map((p) => p[0]);
  zustand.preset = Number.isInteger(i.preset) ? i.preset : 0;
  zustand.bus = Number.isInteger(i.bus) ? i.bus : -1;
  kopf(); schwanz(); filter(); modulation();
  stufe("A", 412, "mode", "amount", "ring_hz");
  stufe("B", 844, "mode2", "amount2", "ring_hz2");
  steuerReihe();
  groesse(Number.isFinite(i.groesse) ? i.groesse : 100);
  const q = new URLSearchParams(location.search).get("preset");
  if (q !== null && /^\d+$/.test(q) && +q < zustand.presets.length) waehlePreset(+q);
  neuZeichnen();
  setInterval(poll, 33);
}

// Tests reach the page state through this.
globalThis.RuckvelSeite = { zustand, schreibe, waehlePreset };
start();
