// The Slabbe editor on a 1280 x 800 stage: the decay-over-frequency map with
// the plate's mode stems, the plate itself with its pickup and shape handles,
// and a bottom row of knobs, the eco switch and the volume fader over the
// output meter. Every change goes through one write function; polled values
// never overwrite what the page is dragging or has just dragged.
const D = window.QIV_DATEN;
const BREITE = 1280, HOEHE = 800;
const HALTEN_MS = 220, PRESET_RUHE_MS = 80;
const FARBE = { grund: "#120c07", linie: "#362c24", text: "#f8eace", leise: "#b1a291", pink: "#ff21b6",
  gruen: "#a1f400", blau: "#00dffd", gelb: "#ffc936", rot: "#ff001d" };

let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend) ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const buehne = document.getElementById("buehne");

const zustand = {
  V: [], zeilen: [], index: {}, presets: [], preset: 0, bus: -1, zoom: 100, pegel: 0,
  griffe: [], letzteGeste: -1e9, presetRuhe: 0,
  moden: [], glut: 0, glutZiel: 0, phase: 0,
};

// ---- values ----

const idx = (id) => zustand.index[id];
const wert = (id) => zustand.V[idx(id)];
const zeile = (id) => zustand.zeilen[idx(id)];
const datenZeile = (id) => D.params.find((r) => r[0] === id);
const einheit = (id) => (datenZeile(id) || [])[6] || "";
const skew = (id) => { const z = zeile(id); return z && z.exp > 0 ? z.exp : 1; };
const klemme = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

// Knob position t (0..1) of a value and back: value = min + t^skew x range.
function pos(id, v) {
  const z = zeile(id);
  return Math.pow(klemme((v - z.min) / (z.max - z.min), 0, 1), 1 / skew(id));
}
function ausPos(id, t) {
  const z = zeile(id);
  return z.min + Math.pow(klemme(t, 0, 1), skew(id)) * (z.max - z.min);
}

// The one write: clamped, "eco" as 0 or 1, changes below 1/10000 of the range
// (or of a knob's travel) dropped.
function schreibe(id, v, knopfPos) {
  const i = idx(id);
  if (i === undefined || !Number.isFinite(+v)) return false;
  const z = zustand.zeilen[i];
  v = klemme(+v, z.min, z.max);
  if (id === "eco") v = v >= 0.5 ? 1 : 0;
  if (Math.abs(v - zustand.V[i]) < (z.max - z.min) / 10000) return false;
  if (knopfPos !== undefined && Math.abs(knopfPos - pos(id, zustand.V[i])) < 0.0015) return false;
  zustand.V[i] = v;
  zustand.letzteGeste = performance.now();
  rufe("qiv_set", i, v);
  neuZeichnen();
  return true;
}

const { griff, geste } = globalThis.QivSeitenteile.gesten({
  idx, rufe, griffe: zustand.griffe, beiGriff: () => { zustand.letzteGeste = performance.now(); },
});

// ---- texts ----

function text(id, v) {
  const e = einheit(id);
  if (id === "eco") return v >= 0.5 ? "on" : "off";
  if (e === "%") return Math.round(100 * v) + " %";
  if (e === "Hz") return Math.round(v) + " Hz";
  if (e === "ms") return v < 1000 ? Math.round(v) + " ms" : (v / 1000).toFixed(1) + " s";
  if (e === "dB") return (v > 0.05 ? "+" : "") + v.toFixed(1) + " dB";
  return v.toFixed(2);
}
const name = (id) => (datenZeile(id) || [id, id])[1];

// ---- the plate's physics as drawn ----

const seitenverhaeltnis = () => 1 + 0.43 * wert("shape");
// The 49 modes m, n = 1..7 with their frequencies and weights; only those
// within 38..12500 Hz are shown.
function modenListe() {
  const a = seitenverhaeltnis(), tune = wert("tune"), bloom = wert("bloom");
  const aus = [];
  for (let m = 1; m <= 7; m++)
    for (let n = 1; n <= 7; n++) {
      const f = tune * (m * m / a + n * n * a) / 2;
      aus.push({ m, n, f, sichtbar: f >= 38 && f <= 12500, gewicht: Math.exp(-(m * m + n * n) / (6 + 50 * bloom)) });
    }
  return aus;
}
const K_TON = 0.0000695;
const t60 = (f) => 1000 / (1000 / wert("decay") + K_TON * Math.pow(1 - wert("tone"), 2) * f);

// ---- redraw, batched ----

const { zeichner, neuZeichnen } = globalThis.QivSeitenteile.zeichnen();

// ---- DOM helpers ----

const { px, el, knopf, leinwand } = globalThis.QivSeitenteile.dom(buehne);
function schrift(g, t, x, y, farbe, groesse) {
  g.font = (groesse || 10) + "px 'Space Grotesk', 'Helvetica Neue', sans-serif";
  g.fillStyle = farbe || FARBE.leise;
  g.fillText(t, x, y);
}
function etikett(g, t, x, y, b) {
  g.font = "11px 'Space Grotesk', 'Helvetica Neue', sans-serif";
  const w = g.measureText(t).width + 12;
  const lx = klemme(x + 12, 2, b - w - 2), ly = Math.max(2, y - 26);
  g.fillStyle = "rgba(6,6,6,0.85)";
  g.fillRect(lx, ly, w, 18);
  g.strokeStyle = FARBE.pink;
  g.strokeRect(lx, ly, w, 18);
  g.fillStyle = FARBE.text;
  g.fillText(t, lx + 6, ly + 13);
}
function lokalVon(c, b, h) {
  return (e) => {
    const r = c.getBoundingClientRect();
    return { x: (e.clientX - r.left) * b / r.width, y: (e.clientY - r.top) * h / r.height };
  };
}
// Pointer capture with move and end handlers; `beginn` returns the drag or null.
function ziehbar(c, lokal, beginn, schwebe) {
  let zug = null;
  c.addEventListener("pointerdown", (e) => {
    zug = beginn(lokal(e), e);
    if (!zug) return;
    c.setPointerCapture && c.setPointerCapture(e.pointerId);
    griff(zug.ids, true);
    zug.zieh(lokal(e), true);
    neuZeichnen();
  });
  c.addEventListener("pointermove", (e) => {
    if (zug) zug.zieh(lokal(e), false);
    else if (schwebe) schwebe(lokal(e));
  });
  const ende = () => {
    if (!zug) return;
    const ids = zug.ids;
    zug = null;
    griff(ids, false);
    neuZeichnen();
  };
  c.addEventListener("pointerup", ende);
  c.addEventListener("pointercancel", ende);
  c.addEventListener("pointerleave", () => { if (!zug && schwebe) schwebe(null); });
}

// ---- head row ----

function kopf() {
  globalThis.QivSeitenteile.kopf({
    el, knopf, zustand, zeichner, rufe, neuZeichnen, groesse, waehle: waehlePreset, oeffne: oeffneListe,
    name: { x: 30, b: 240, weiter: 272 },
    bus: {
      x: 330, b: 170, x0: 28, schritt: 32, knopfB: 30,
      etikett: (box) => el("span", "", { position: "absolute", left: "0", top: "7px", fontSize: "10px", color: FARBE.leise }, box),
    },
  });
}

const waehlePreset = globalThis.QivSeitenteile.presetWahl({ zustand, rufe, neuZeichnen, ruheMs: PRESET_RUHE_MS });
const oeffneListe = globalThis.QivSeitenteile.presetListe({
  buehne, zustand, waehle: (i) => waehlePreset(i), b: 300, h: 480,
  eintraege: () => globalThis.QivSeitenteile.gruppiert(D.presets.map((p, i) => zustand.presets[i] || p[0]), D.presets.map((p) => p[1])),
  platzhalter: (n) => "Search " + n + " presets",
});

// ---- decay over frequency ----

const KARTE = { x: 28, y: 58, b: 712, h: 620, x0: 24, x1: 688, oben: 28, unten: 580 };
const fVonX = (x) => 40 * Math.pow(300, (x - KARTE.x0) / (KARTE.x1 - KARTE.x0));
const xVonF = (f) => KARTE.x0 + (KARTE.x1 - KARTE.x0) * Math.log(f / 40) / Math.log(300);
const yVonDecay = (ms) => KARTE.unten - pos("decay", ms) * (KARTE.unten - KARTE.oben);
const decayVonY = (y) => ausPos("decay", (KARTE.unten - y) / (KARTE.unten - KARTE.oben));
const tonX = () => KARTE.x0 + wert("tone") * (KARTE.x1 - KARTE.x0);
const grundFaktor = () => { const a = seitenverhaeltnis(); return (1 / a + a) / 2; };

// tone from x, decay so that T60 at the pointer's frequency is the pointer's time.
function knieSetzen(p) {
  const tone = klemme((p.x - KARTE.x0) / (KARTE.x1 - KARTE.x0), 0, 1);
  const f = fVonX(KARTE.x0 + tone * (KARTE.x1 - KARTE.x0));
  const t = decayVonY(klemme(p.y, KARTE.oben, KARTE.unten));
  const rate = 1000 / t - K_TON * Math.pow(1 - tone, 2) * f; // per second
  const decay = rate <= 1 / 60 ? 60000 : 1000 / rate;
  schreibe("tone", tone);
  schreibe("decay", decay);
}

function karte() {
  const box = el("div", "flaeche", { left: px(KARTE.x), top: px(KARTE.y), width: px(KARTE.b), height: px(KARTE.h) });
  box.id = "karte";
  const { c, g } = leinwand(box, KARTE.b, KARTE.h);
  const lokal = lokalVon(c, KARTE.b, KARTE.h);
  let schwebt = null;
  const tunePunkt = () => ({ x: xVonF(wert("tune") * grundFaktor()), y: KARTE.unten });
  const kniePunkt = () => ({ x: tonX(), y: yVonDecay(t60(fVonX(tonX()))) });
  const nahe = (p, q, r) => p && Math.hypot(p.x - q.x, p.y - q.y) <= r;
  ziehbar(c, lokal, (p) => {
    if (nahe(p, tunePunkt(), 12)) {
      return { ids: ["tune"], zieh: (q) => schreibe("tune", fVonX(q.x) / grundFaktor()) };
    }
    return { ids: ["tone", "decay"], zieh: (q) => knieSetzen(q) };
  }, (p) => {
    const neu = nahe(p, tunePunkt(), 12) ? "tune" : nahe(p, kniePunkt(), 12) ? "knie" : null;
    if (neu !== schwebt) { schwebt = neu; neuZeichnen(); }
  });
  zeichner.push(() => {
    g.clearRect(0, 0, KARTE.b, KARTE.h);
    const glut = zustand.glut;
    if (glut > 0.01) {
      const v = g.createRadialGradient(KARTE.b / 2, KARTE.unten, 10, KARTE.b / 2, KARTE.unten, KARTE.b * 0.7);
      v.addColorStop(0, `rgba(255,33,182,${0.22 * glut})`);
      v.addColorStop(1, "rgba(255,33,182,0)");
      g.fillStyle = v;
      g.fillRect(0, 0, KARTE.b, KARTE.h);
    }
    g.setLineDash([2, 4]);
    g.strokeStyle = FARBE.linie;
    g.lineWidth = 1;
    for (const f of [100, 1000, 10000]) {
      g.beginPath(); g.moveTo(xVonF(f), KARTE.oben); g.lineTo(xVonF(f), KARTE.unten); g.stroke();
      schrift(g, f >= 1000 ? f / 1000 + " kHz" : f + " Hz", xVonF(f) + 4, KARTE.unten + 16);
    }
    // Round decay times on the skewed axis; a step that would crowd the one
    // below it is left out, and the top label sits under its line, clear of the title.
    let vorher = Infinity;
    for (const ms of [300, 500, 1000, 2000, 5000, 10000, 20000, 60000]) {
      const y = yVonDecay(ms);
      if (vorher - y < 18) continue;
      vorher = y;
      g.beginPath(); g.moveTo(KARTE.x0, y); g.lineTo(KARTE.x1, y); g.stroke();
      schrift(g, text("decay", ms), KARTE.x0 + 4, y - 4 < 30 ? y + 12 : y - 4);
    }
    g.setLineDash([]);
    // mode stems, their tops on the curve
    zustand.moden.forEach((md) => {
      if (!md.sichtbar) return;
      const x = xVonF(md.f), y = yVonDecay(t60(md.f));
      const l = md.pegel || 0;
      g.strokeStyle = `rgba(0,223,253,${0.15 + 0.85 * md.gewicht})`;
      g.lineWidth = 0.5 + 3.5 * md.gewicht;
      g.beginPath(); g.moveTo(x, KARTE.unten); g.lineTo(x, y); g.stroke();
      if (l > 0.01) {
        g.fillStyle = `rgba(161,244,0,${0.8 * l})`;
        g.beginPath(); g.arc(x, y, 2 + 5 * l, 0, 2 * Math.PI); g.fill();
      }
    });
    // the curve
    g.beginPath();
    for (let x = KARTE.x0; x <= KARTE.x1; x += 2) {
      const y = yVonDecay(t60(fVonX(x)));
      x === KARTE.x0 ? g.moveTo(x, y) : g.lineTo(x, y);
    }
    g.strokeStyle = FARBE.pink;
    g.lineWidth = 2;
    g.stroke();
    const kn = kniePunkt(), tp = tunePunkt();
    g.beginPath(); g.arc(kn.x, kn.y, schwebt === "knie" ? 8 : 6, 0, 2 * Math.PI);
    g.fillStyle = FARBE.pink; g.fill(); g.strokeStyle = "#060606"; g.stroke();
    const s = schwebt === "tune" ? 9 : 7;
    g.fillStyle = FARBE.gelb;
    g.fillRect(tp.x - s, tp.y - s, 2 * s, 2 * s);
    schrift(g, "Decay over frequency", 10, 16, FARBE.text, 11);
    if (schwebt === "knie") etikett(g, "Decay " + text("decay", wert("decay")) + " · Tone " + text("tone", wert("tone")), kn.x, kn.y, KARTE.b);
    if (schwebt === "tune") etikett(g, "Tune " + text("tune", wert("tune")), tp.x, tp.y, KARTE.b);
  });
}

// ---- the plate ----

const PLATTE = { x: 756, y: 58, b: 496, h: 620, cx: 238, cy: 306 };
const plattenMass = () => { const r = Math.sqrt(seitenverhaeltnis()); return { w: 350 * r, h: 350 / r }; };

function platte() {
  const box = el("div", "flaeche", { left: px(PLATTE.x), top: px(PLATTE.y), width: px(PLATTE.b), height: px(PLATTE.h) });
  box.id = "platte";
  box.setAttribute("role", "img");
  box.setAttribute("aria-label", "Slabbe");
  const { c, g } = leinwand(box, PLATTE.b, PLATTE.h);
  const lokal = lokalVon(c, PLATTE.b, PLATTE.h);
  let schwebt = null;
  const griffe = () => {
    const { w, h } = plattenMass(), cx = PLATTE.cx, cy = PLATTE.cy;
    const ws = (0.08 + 0.34 * wert("width")) * w, yw = cy - h / 2 + 0.72 * h;
    return {
      spot: { x: cx + wert("spot") * w / 2, y: cy - wert("spot") * h / 2 },
      breiteL: { x: cx - ws, y: yw }, breiteR: { x: cx + ws, y: yw },
      profil: { x: cx, y: cy },
      form: { x: cx + 175 * Math.sqrt(seitenverhaeltnis()) + 32, y: cy },
    };
  };
  const treffer = (p) => {
    if (!p) return null;
    let best = null, abst = 14;
    for (const [k, q] of Object.entries(griffe())) {
      const d = Math.hypot(q.x - p.x, q.y - p.y);
      if (d < abst) { abst = d; best = k; }
    }
    return best;
  };
  ziehbar(c, lokal, (p) => {
    const k = treffer(p);
    if (k === "spot") return { ids: ["spot"], zieh: (q) => {
      const { w, h } = plattenMass(), dx = w / 2, dy = -h / 2;
      schreibe("spot", ((q.x - PLATTE.cx) * dx + (q.y - PLATTE.cy) * dy) / (dx * dx + dy * dy));
    } };
    if (k === "breiteL" || k === "breiteR") return { ids: ["width"], zieh: (q) =>
      schreibe("width", (Math.abs(q.x - PLATTE.cx) / plattenMass().w - 0.08) / 0.34) };
    if (k === "profil") {
      const y0 = p.y, t0 = pos("profile", wert("profile"));
      return { ids: ["profile"], zieh: (q) => { const t = t0 + (y0 - q.y) / 170; schreibe("profile", ausPos("profile", t), t); } };
    }
    if (k === "form") return { ids: ["shape"], zieh: (q) => {
      const r = 2 * (q.x - 32 - PLATTE.cx) / 350;
      schreibe("shape", (r * r - 1) / 0.43);
    } };
    return null;
  }, (p) => { const k = treffer(p); if (k !== schwebt) { schwebt = k; neuZeichnen(); } });
  zeichner.push(() => {
    g.clearRect(0, 0, PLATTE.b, PLATTE.h);
    const { w, h } = plattenMass(), x0 = PLATTE.cx - w / 2, y0 = PLATTE.cy - h / 2;
    g.fillStyle = `rgba(36,30,26,${0.6 + 0.4 * zustand.glut})`;
    g.fillRect(x0, y0, w, h);
    g.strokeStyle = FARBE.leise;
    g.lineWidth = 1;
    g.strokeRect(x0, y0, w, h);
    if (wert("profile") > 0.005) {
      g.strokeStyle = `rgba(255,201,54,${0.15 + 0.5 * wert("profile")})`;
      for (let k = 1; k <= 4; k++) {
        g.beginPath();
        g.ellipse(PLATTE.cx, PLATTE.cy, (w / 2) * k / 4.5, (h / 2) * k / 4.5, 0, 0, 2 * Math.PI);
        g.stroke();
      }
    }
    // the dot field: the modes' shapes, weighted by their measured levels
    const ph = zustand.phase;
    for (let i = 0; i < 36; i++)
      for (let j = 0; j < 36; j++) {
        const u = (i + 0.5) / 36, v = (j + 0.5) / 36;
        let s = 0;
        for (const md of zustand.moden) {
          if (!md.sichtbar) continue;
          const l = (md.pegel || 0) * md.gewicht;
          if (l > 0.002) s += l * Math.sin(md.m * Math.PI * u) * Math.sin(md.n * Math.PI * v) * Math.cos(ph * (md.m + md.n));
        }
        const a = klemme(0.15 + Math.abs(s), 0, 1);
        g.fillStyle = s >= 0 ? `rgba(0,223,253,${a})` : `rgba(255,33,182,${a})`;
        g.beginPath(); g.arc(x0 + u * w, y0 + v * h, 1 + 2 * Math.min(1, Math.abs(s)), 0, 2 * Math.PI); g.fill();
      }
    const gr = griffe();
    const punkt = (q, farbe, k) => {
      g.beginPath(); g.arc(q.x, q.y, schwebt === k ? 8 : 6, 0, 2 * Math.PI);
      g.fillStyle = farbe; g.fill(); g.strokeStyle = "#060606"; g.lineWidth = 2; g.stroke();
    };
    punkt(gr.spot, FARBE.pink, "spot");
    punkt(gr.breiteL, FARBE.blau, "breiteL");
    punkt(gr.breiteR, FARBE.blau, "breiteR");
    punkt(gr.profil, FARBE.gelb, "profil");
    punkt(gr.form, FARBE.gruen, "form");
    schrift(g, "Slabbe", 10, 16, FARBE.text, 11);
    const tag = { spot: "spot", breiteL: "width", breiteR: "width", profil: "profile", form: "shape" }[schwebt];
    if (tag) etikett(g, name(tag) + " " + text(tag, wert(tag)), gr[schwebt].x, gr[schwebt].y, PLATTE.b);
  });
}

// ---- bottom row ----

function regler(eltern, x, id) {
  const box = el("div", "regler", { left: px(x), top: "0" }, eltern);
  box.dataset.id = id;
  const { g } = leinwand(box, 110, 52);
  let zug = null;
  box.addEventListener("pointerdown", (e) => {
    box.setPointerCapture && box.setPointerCapture(e.pointerId);
    zug = { y: e.clientY, t: pos(id, wert(id)) };
    griff([id], true);
  });
  box.addEventListener("pointermove", (e) => {
    if (!zug) return;
    const t = klemme(zug.t + (zug.y - e.clientY) / (150 * zustand.zoom / 100), 0, 1);
    schreibe(id, ausPos(id, t), t);
  });
  const ende = () => { if (zug) { zug = null; griff([id], false); neuZeichnen(); } };
  box.addEventListener("pointerup", ende);
  box.addEventListener("pointercancel", ende);
  box.addEventListener("dblclick", () => geste([id], () => schreibe(id, zeile(id).start)));
  zeichner.push(() => {
    g.clearRect(0, 0, 110, 52);
    const a0 = 0.75 * Math.PI, a1 = a0 + 1.5 * Math.PI * pos(id, wert(id));
    g.lineWidth = 3;
    g.strokeStyle = FARBE.linie;
    g.beginPath(); g.arc(18, 24, 14, a0, a0 + 1.5 * Math.PI); g.stroke();
    g.strokeStyle = FARBE.pink;
    g.beginPath(); g.arc(18, 24, 14, a0, a1); g.stroke();
    schrift(g, name(id), 38, 20, FARBE.leise, 11);
    schrift(g, text(id, wert(id)), 38, 36, FARBE.gruen, 11);
  });
}

const SEGMENTE = 44;
function fader() {
  const B = 612, H = 52;
  const box = el("div", "fader", { left: "640px", top: "694px", width: px(B), height: px(H) });
  box.id = "volume";
  box.dataset.id = "vol";
  const { c, g } = leinwand(box, B, H);
  const lokal = lokalVon(c, B, H);
  const x0 = 90, x1 = B - 70;
  ziehbar(c, lokal, () => ({ ids: ["vol"], zieh: (q) => {
    const t = klemme((q.x - x0) / (x1 - x0), 0, 1);
    schreibe("vol", ausPos("vol", t), t);
  } }));
  zeichner.push(() => {
    g.clearRect(0, 0, B, H);
    const db = zustand.pegel > 0 ? 20 * Math.log10(zustand.pegel) : -Infinity;
    const an = klemme(Math.round(SEGMENTE * (db + 60) / 60), 0, SEGMENTE);
    const sb = (x1 - x0) / SEGMENTE;
    for (let k = 0; k < SEGMENTE; k++) {
      const rot = k >= SEGMENTE * 0.9;
      g.fillStyle = k < an ? (rot ? FARBE.rot : FARBE.gruen) : FARBE.linie;
      g.fillRect(x0 + k * sb + 1, 18, sb - 2, 16);
    }
    const xr = x0 + pos("vol", wert("vol")) * (x1 - x0);
    g.fillStyle = FARBE.text;
    g.fillRect(xr - 3, 10, 6, 32);
    schrift(g, "Volume", 8, 30, FARBE.leise, 11);
    schrift(g, text("vol", wert("vol")), x1 + 8, 30, FARBE.gruen, 11);
  });
  box.dataset.segmente = "0";
  zeichner.push(() => {
    const db = zustand.pegel > 0 ? 20 * Math.log10(zustand.pegel) : -Infinity;
    box.dataset.segmente = String(klemme(Math.round(SEGMENTE * (db + 60) / 60), 0, SEGMENTE));
  });
}

function untereReihe() {
  const r = el("div", "", { position: "absolute", left: "28px", top: "706px", width: "600px", height: "52px" });
  r.id = "steuerung";
  regler(r, 0, "bloom");
  regler(r, 120, "drive");
  regler(r, 240, "mix");
  const eco = knopf(r, 380, 10, 110, "Eco mode", () => geste(["eco"], () => schreibe("eco", wert("eco") >= 0.5 ? 0 : 1)));
  eco.id = "eco";
  zeichner.push(() => eco.classList.toggle("an", wert("eco") >= 0.5));
}

// ---- measured mode levels and energy ----

// Hann-windowed Goertzel amplitude of x at f (a sine of amplitude A gives A).
function goertzel(x, f, rate, fenster, summe) {
  const w = 2 * Math.PI * f / rate, k = 2 * Math.cos(w);
  let s1 = 0, s2 = 0;
  for (let i = 0; i < x.length; i++) {
    const s0 = fenster[i] * x[i] + k * s1 - s2;
    s2 = s1; s1 = s0;
  }
  return 2 * Math.sqrt(Math.max(0, s1 * s1 + s2 * s2 - k * s1 * s2)) / summe;
}
let hann = null;
function messe(a) {
  const x = a && Array.isArray(a.aus) ? a.aus : null;
  if (!x || x.length < 16) return;
  const rate = Number.isFinite(a.rate) && a.rate > 0 ? a.rate : 48000;
  if (!hann || hann.w.length !== x.length) {
    const w = new Float64Array(x.length);
    let s = 0;
    for (let i = 0; i < x.length; i++) { w[i] = 0.5 - 0.5 * Math.cos(2 * Math.PI * i / (x.length - 1)); s += w[i]; }
    hann = { w, s };
  }
  let bewegt = false;
  for (const md of zustand.moden) {
    let ziel = 0;
    if (md.sichtbar && md.f <= 0.45 * rate) {
      const amp = goertzel(x, md.f, rate, hann.w, hann.s);
      ziel = amp > 0 ? klemme((20 * Math.log10(amp) + 74) / 74, 0, 1) : 0;
    }
    const alt = md.pegel || 0;
    md.pegel = alt + (ziel - alt) * (ziel > alt ? 0.5 : 0.12);
    if (Math.abs(md.pegel - alt) > 0.002 || md.pegel > 0.01) bewegt = true;
  }
  let q = 0;
  for (const v of x) q += v * v;
  const rms = Math.sqrt(q / x.length);
  zustand.glutZiel = rms > 0 ? klemme((20 * Math.log10(rms) + 62) / 54, 0, 1) : 0;
  const alt = zustand.glut;
  zustand.glut = alt + (zustand.glutZiel - alt) * (zustand.glutZiel > alt ? 0.3 : 0.08);
  if (Math.abs(zustand.glut - alt) > 0.002) bewegt = true;
  if (bewegt) { zustand.phase += 0.35; neuZeichnen(); }
}

// The modes follow "tune", "shape" and "bloom"; measured levels stay with their mode.
function modenAuffrischen() {
  const alt = zustand.moden;
  zustand.moden = modenListe().map((md, k) => ({ ...md, pegel: alt[k] ? alt[k].pegel : 0 }));
}

// ---- size, polling and the scope ----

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
    if (jetzt < zustand.presetRuhe) return;
    const frei = jetzt - zustand.letzteGeste > HALTEN_MS;
    let anders = false;
    a.w.forEach((v, i) => {
      if (i >= zustand.V.length || typeof v !== "number" || !Number.isFinite(v)) return;
      if (!frei || (zustand.griffe[i] || 0) > 0) return;
      if (zustand.V[i] !== v) { zustand.V[i] = v; anders = true; }
    });
    if (Number.isInteger(a.preset) && a.preset !== zustand.preset) { zustand.preset = a.preset; anders = true; }
    if (Number.isInteger(a.bus) && a.bus !== zustand.bus) { zustand.bus = a.bus; anders = true; }
    if (typeof a.pegel === "number" && Math.abs(a.pegel - zustand.pegel) > 0.0005) { zustand.pegel = a.pegel; anders = true; }
    if (anders) neuZeichnen();
  }).catch(() => {}).finally(() => { pollLaeuft = false; });
}

let scopeLaeuft = false;
function scope() {
  if (scopeLaeuft) return;
  scopeLaeuft = true;
  rufe("qiv_scope", 2048).then(messe).catch(() => {}).finally(() => { scopeLaeuft = false; });
}

async function start() {
  const i = await rufe("qiv_init");
  if (!i || !Array.isArray(i.params)) return;
  zustand.zeilen = i.params;
  i.params.forEach((p, k) => { zustand.index[p.id] = k; zustand.V[k] = p.wert; });
  zustand.presets = Array.isArray(i.presets) ? i.presets : D.presets.map((p) => p[0]);
  zustand.preset = Number.isInteger(i.preset) ? i.preset : 0;
  zustand.bus = Number.isInteger(i.bus) ? i.bus : -1;
  modenAuffrischen();
  zeichner.unshift(modenAuffrischen);
  kopf(); karte(); platte(); untereReihe(); fader();
  groesse(Number.isFinite(i.groesse) ? i.groesse : 100);
  neuZeichnen();
  setInterval(poll, 33);
  setInterval(scope, 40);
}

// Tests reach the page state through this.
globalThis.SlabbeSeite = { zustand, schreibe, waehlePreset, t60, KARTE, PLATTE, xVonF, yVonDecay, fVonX };
start();
