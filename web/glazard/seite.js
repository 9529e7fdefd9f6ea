// The Glazard editor on a 1280 x 800 stage: the spectrum with the drawable
// curves above, four slot cards that can be reordered by their handles, and
// the global card. Every parameter change goes through one write function;
// values the page wrote or is dragging are held against polled values.
const D = QIV_GLAZARD_DATEN;
const BREITE = 1280, HOEHE = 800;
const HALTEN_MS = 300, PRESET_RUHE_MS = 500, KURVE_RUHE_MS = 400, KURVE_SENDEN_MS = 40;
const FARBE = { linie: "#362c24", text: "#f8eace", leise: "#b1a291", gruen: "#a1f400" };
const SLOTFARBE = globalThis.T512 ? globalThis.T512.spuren : ["#ff21b6", "#a1f400", "#00dffd", "#ff001d"];
const KIPPEN = [-1.2, 0.8, -0.5, 1.4];
const TYPEN = [
  ["Empty", "–", "–", "–"], ["Smear", "Amount", "Shape", "Blur"], ["Bin Delay", "Time", "Feedback", "Scatter"],
  ["Shift", "Shift", "Stretch", "Mirror"], ["Scramble", "Width", "Rate", "Amount"], ["Snap", "Strength", "Glide", "Focus"],
  ["Trace", "Peaks", "Threshold", "Invert"], ["Phase", "Robot", "Whisper", "Hold"], ["Decay", "Time", "Diffuse", "Duck"],
  ["Crush", "Steps", "Thin", "Hold"], ["Chord", "Shape", "Voices", "Spread"], ["Spread", "Width", "Pattern", "Motion"],
  ["Formant", "Shift", "Smooth", "Emphasis"], ["Dynamics", "Amount", "Thresh", "Speed"], ["Vocoder", "Shape", "Bands", "Range"],
  ["Reverse", "Length", "Feedback", "Blend"], ["Filter", "Depth", "Move", "Drift"],
];
const KURVEN = ["Time", "Feedback", "Decay", "Threshold", "Filter"];
// Which block types read each curve.
const LESER = [[2], [2], [8], [6, 13], [16]];
const RATEN = ["1/16", "1/8", "1/4", "1/2", "1", "2", "4", "8", "16"];
const FL_B = 1220, FL_H = 392;
const SLOT_IDS = (s) => ["typ", "a", "b", "c", "mix", "lfo_rate", "lfo_tiefe"].map((t) => "s" + (s + 1) + "_" + t);

let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend) ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const buehne = document.getElementById("buehne");

const zustand = {
  V: [], zeilen: [], index: {}, presets: [], preset: -1, bus: -1, zoom: 100, folgen: false,
  halten: [], griffe: [], gemerkt: [], presetRuhe: 0,
  anz: null, kurven: [0, 1, 2, 3, 4].map((c) => new Array(64).fill(c === 0 ? 0.35 : 0.5)), kv: -1,
  aktiv: 0, malt: false, kurveOffen: false, kurveRuhe: 0, zieht: 0,
};

// ---- values ----

const idx = (id) => zustand.index[id];
const wert = (id) => zustand.V[idx(id)];
const zeile = (id) => zustand.zeilen[idx(id)];
const ganz = (id) => /_typ$|^groesse$|_lfo_rate$/.test(id);

function runde(id, v) {
  const z = zeile(id);
  v = Math.min(z.max, Math.max(z.min, +v));
  return ganz(id) ? Math.round(v) : Math.round(v * 10) / 10;
}

function schreibe(id, v) {
  const i = idx(id);
  if (i === undefined || !Number.isFinite(+v)) return false;
  v = runde(id, v);
  if (v === zustand.V[i]) return false;
  zustand.V[i] = v;
  zustand.halten[i] = performance.now() + HALTEN_MS;
  rufe("qiv_set", i, v);
  neuZeichnen();
  return true;
}

const { griff, geste } = globalThis.QivSeitenteile.gesten({ idx, rufe, griffe: zustand.griffe, beiLos: nimmGemerkte });

function nimmGemerkte(i) {
  if (zustand.gemerkt[i] === undefined) return;
  if ((zustand.griffe[i] || 0) > 0 || (zustand.halten[i] || 0) > performance.now()) return;
  const v = zustand.gemerkt[i];
  zustand.gemerkt[i] = undefined;
  if (zustand.V[i] !== v) { zustand.V[i] = v; neuZeichnen(); }
}

// ---- texts ----

const vorzeichen = (v, t) => (v > 0.0001 ? "+" : "") + t;
function text(id, v) {
  const m = /^s(\d)_(a|b|c|mix|lfo_rate|lfo_tiefe)$/.exec(id);
  if (m) {
    const typ = Math.round(wert("s" + m[1] + "_typ") || 0), art = m[2];
    if (art === "lfo_rate") { const r = RATEN[Math.round(v)] || "1"; return r + (r === "1" ? " bar" : " bars"); }
    if (art === "lfo_tiefe") return vorzeichen(v, Math.round(v) + " %");
    if (art === "a" && typ === 1 && v >= 99.5) return "Freeze";
    if (art === "a" && typ === 3) { const hz = Math.round((v - 50) * 40); return (hz > 0 ? "+" : "") + hz + " Hz"; }
    if (art === "c" && typ === 4 && v >= 90) return "Sort";
    if (art === "c" && typ === 6) return v >= 50 ? "Rest only" : "Peaks only";
    return Math.round(v) + " %";
  }
  if (id === "tilt") return vorzeichen(v, v.toFixed(1) + " dB/oct");
  if (id === "drive" || id === "ausgang") return vorzeichen(v, v.toFixed(1) + " dB");
  if (id === "mix") return Math.round(v) + " %";
  return String(v);
}

// ---- curve owners ----

// The first slot whose block reads curve c, or -1.
function besitzer(c) {
  for (let s = 0; s < 4; s++) if (LESER[c].includes(Math.round(wert("s" + (s + 1) + "_typ") || 0))) return s;
  return -1;
}
function pruefeAktiv() {
  if (besitzer(zustand.aktiv) >= 0) return;
  for (let c = 0; c < 5; c++) if (besitzer(c) >= 0) { zustand.aktiv = c; return; }
}

// ---- redraw ----

const { zeichner, neuZeichnen } = globalThis.QivSeitenteile.zeichnen(() => zustand.zieht > 0 || zustand.malt);
const { px, el, knopf, leinwand } = globalThis.QivSeitenteile.dom(buehne);
function beschrifte(g, t, x, y, farbe, groesse) {
  g.font = (groesse || 10) + "px 'Space Grotesk', 'Helvetica Neue', sans-serif";
  g.fillStyle = farbe || FARBE.leise;
  g.fillText(t, x, y);
}
const logX = (f) => FL_B * Math.log(f / 20) / Math.log(1000);

// ---- spectrum and curves ----

function spektrumFlaeche() {
  const box = el("div", "flaeche", { left: "28px", top: "56px", width: "1224px", height: "396px" });
  box.id = "spektrum";
  const { c, g } = leinwand(box, FL_B, FL_H);
  const hinweis = el("div", "anzeigewert", {}, box);
  const lokal = (e) => {
    const r = c.getBoundingClientRect();
    return { x: (e.clientX - r.left) * FL_B / r.width, y: (e.clientY - r.top) * FL_H / r.height };
  };
  let letzte = -1, gesendet = 0, zeitgeber = null;
  const sende = () => {
    zustand.kurveOffen = false;
    gesendet = performance.now();
    const k = zustand.aktiv;
    rufe("qiv_extra", "kurve", k + ":" + zustand.kurven[k].map((v) => Math.round(v * 1000) / 1000).join(","));
  };
  const male = (p) => {
    const zelle = Math.min(63, Math.max(0, Math.floor(p.x / (FL_B / 64))));
    const v = Math.min(1, Math.max(0, (FL_H - 6 - p.y) / (FL_H - 14)));
    const k = zustand.kurven[zustand.aktiv];
    if (letzte >= 0 && Math.abs(zelle - letzte) > 1) {
      const a = k[letzte], schritt = zelle > letzte ? 1 : -1;
      for (let j = letzte + schritt; j !== zelle; j += schritt) k[j] = a + (v - a) * (j - letzte) / (zelle - letzte);
    }
    k[zelle] = v;
    letzte = zelle;
    zustand.kurveOffen = true;
    zustand.kurveRuhe = performance.now() + KURVE_RUHE_MS;
    hinweis.style.display = "block";
    hinweis.style.left = px(Math.min(FL_B - 70, p.x + 12));
    hinweis.style.top = px(Math.max(0, p.y - 22));
    hinweis.textContent = zustand.aktiv === 4 ? ((v - 0.5) * 72).toFixed(1) + " dB" : Math.round(v * 100) + " %";
    if (performance.now() - gesendet >= KURVE_SENDEN_MS) sende();
    neuZeichnen();
  };
  c.addEventListener("pointerdown", (e) => {
    if (e.button !== 0 || besitzer(zustand.aktiv) < 0) return;
    c.setPointerCapture && c.setPointerCapture(e.pointerId);
    zustand.malt = true;
    letzte = -1;
    male(lokal(e));
    zeitgeber = setInterval(() => { if (zustand.kurveOffen) sende(); }, KURVE_SENDEN_MS);
  });
  c.addEventListener("pointermove", (e) => { if (zustand.malt) male(lokal(e)); });
  const ende = () => {
    if (!zustand.malt) return;
    zustand.malt = false;
    clearInterval(zeitgeber);
    hinweis.style.display = "none";
    sende();
    zustand.kurveRuhe = performance.now() + KURVE_RUHE_MS;
    neuZeichnen();
  };
  c.addEventListener("pointerup", ende);
  c.addEventListener("pointercancel", ende);
  c.addEventListener("dblclick", () => {
    zustand.kurveRuhe = 0;
    rufe("qiv_extra", "kurven_vorgabe", "");
  });
  zeichner.push(() => {
    g.clearRect(0, 0, FL_B, FL_H);
    g.fillStyle = "rgba(248,234,206,0.07)";
    for (const f of [100, 1000, 10000]) g.fillRect(Math.round(logX(f)), 0, 1, FL_H);
    for (let q = 1; q < 5; q++) g.fillRect(0, Math.round(q * FL_H / 5), FL_B, 1);
    const sp = zustand.anz && Array.isArray(zustand.anz.sp) ? zustand.anz.sp : [];
    const bb = FL_B / 96;
    for (let i = 0; i < 96; i++) {
      const db = typeof sp[i] === "number" ? sp[i] : -120;
      const h = Math.min(1, Math.max(0.01, (db + 80) / 80)) * 0.88 * FL_H;
      g.fillStyle = "rgba(0,223,253,0.25)";
      g.fillRect(i * bb + 1, FL_H - h, bb - 2, h);
      g.fillStyle = "rgba(0,223,253,0.8)";
      g.fillRect(i * bb + 1, FL_H - h, bb - 2, 2);
    }
    const s = besitzer(zustand.aktiv);
    if (s < 0) return;
    const k = zustand.kurven[zustand.aktiv], zb = FL_B / 64;
    const y = (v) => FL_H - 6 - v * (FL_H - 14);
    if (zustand.aktiv === 4) {
      g.setLineDash([6, 6]);
      g.strokeStyle = FARBE.leise;
      g.beginPath(); g.moveTo(0, y(0.5)); g.lineTo(FL_B, y(0.5)); g.stroke();
      g.setLineDash([]);
    }
    g.beginPath();
    g.moveTo(0, FL_H);
    for (let j = 0; j < 64; j++) { g.lineTo(j * zb, y(k[j])); g.lineTo((j + 1) * zb, y(k[j])); }
    g.lineTo(FL_B, FL_H);
    g.closePath();
    g.globalAlpha = 0.22;
    g.fillStyle = SLOTFARBE[s];
    g.fill();
    g.globalAlpha = 1;
    g.beginPath();
    for (let j = 0; j < 64; j++) { g[j ? "lineTo" : "moveTo"](j * zb, y(k[j])); g.lineTo((j + 1) * zb, y(k[j])); }
    g.strokeStyle = "#060606"; g.lineWidth = 4; g.stroke();
    g.strokeStyle = SLOTFARBE[s]; g.lineWidth = 2; g.stroke();
  });
}

// ---- controls ----

// A knob: vertical drag across the range, double click to the default.
function regler(eltern, x, y, name, id) {
  const box = el("div", "regler", { left: px(x), top: px(y), width: "72px", height: "52px" }, eltern);
  box.dataset.id = typeof id === "function" ? "" : id;
  const ident = () => (typeof id === "function" ? id() : id);
  const { g } = leinwand(box, 72, 52);
  const u = () => { const z = zeile(ident()); return (wert(ident()) - z.min) / (z.max - z.min); };
  let zug = null;
  box.addEventListener("pointerdown", (e) => {
    box.setPointerCapture && box.setPointerCapture(e.pointerId);
    zug = { y: e.clientY, u: u() };
    zustand.zieht++;
    griff([ident()], true);
  });
  box.addEventListener("pointermove", (e) => {
    if (!zug) return;
    const z = zeile(ident());
    const t = Math.min(1, Math.max(0, zug.u + (zug.y - e.clientY) / (150 * zustand.zoom / 100)));
    schreibe(ident(), z.min + t * (z.max - z.min));
  });
  const ende = () => { if (zug) { zug = null; zustand.zieht--; griff([ident()], false); neuZeichnen(); } };
  box.addEventListener("pointerup", ende);
  box.addEventListener("pointercancel", ende);
  box.addEventListener("dblclick", () => geste([ident()], () => schreibe(ident(), zeile(ident()).start)));
  zeichner.push(() => {
    g.clearRect(0, 0, 72, 52);
    const a0 = 0.75 * Math.PI, farbe = box.dataset.farbe || FARBE.gruen;
    g.lineWidth = 3;
    g.strokeStyle = FARBE.linie;
    g.beginPath(); g.arc(36, 18, 13, a0, a0 + 1.5 * Math.PI); g.stroke();
    g.strokeStyle = farbe;
    g.beginPath(); g.arc(36, 18, 13, a0, a0 + 1.5 * Math.PI * Math.min(1, Math.max(0, u()))); g.stroke();
    g.textAlign = "center";
    beschrifte(g, typeof name === "function" ? name() : name, 36, 42);
    if (zug) beschrifte(g, text(ident(), wert(ident())), 36, 22, FARBE.text);
    g.textAlign = "start";
  });
  return box;
}

// ---- slot cards ----

let wahl = null;
function schliesseWahl() { if (wahl) { wahl.remove(); wahl = null; } }
document.addEventListener("pointerdown", (e) => { if (wahl && !wahl.contains(e.target)) schliesseWahl(); }, true);

function oeffneWahl(s, x, y) {
  schliesseWahl();
  wahl = el("div", "wahl", { left: px(Math.min(x, BREITE - 350)), top: px(Math.max(60, y - 240)) });
  wahl.id = "blockwahl";
  const id = "s" + (s + 1) + "_typ";
  const setze = (t) => { geste([id], () => schreibe(id, t)); schliesseWahl(); pruefeAktiv(); neuZeichnen(); };
  for (let t = 1; t <= 16; t++) {
    const k = knopf(wahl, 8 + ((t - 1) % 3) * 106, 8 + Math.floor((t - 1) / 3) * 32, 102, TYPEN[t][0], () => setze(t));
    k.classList.toggle("an", Math.round(wert(id)) === t);
  }
  const leer = knopf(wahl, 8, 8 + 6 * 32, 318, "Empty", () => setze(0));
  leer.classList.toggle("an", Math.round(wert(id)) === 0);
  wahl.style.height = px(8 + 7 * 32 + 4);
}

const karten = [];
function slotKarte(s) {
  const links = 28 + s * 252;
  const k = el("div", "karte", { left: px(links), top: "484px", width: "232px", height: "272px",
    transform: `rotate(${KIPPEN[s]}deg)`, borderTopColor: SLOTFARBE[s], borderTopWidth: "4px" });
  k.dataset.slot = String(s);
  karten.push(k);
  const ids = () => SLOT_IDS(s);
  const typ = () => Math.round(wert(ids()[0]) || 0);
  const griffel = el("div", "griff", {}, k);
  griffel.textContent = "\u2630";
  griffel.className = "griff";
  const block = knopf(k, 36, 6, 188, "", () => oeffneWahl(s, links, 484));
  block.classList.add("block");
  block.style.color = SLOTFARBE[s];
  ["a", "b", "c"].forEach((art, j) => {
    const r = regler(k, 8 + j * 74, 44, () => TYPEN[typ()][j + 1], () => ids()[j + 1]);
    r.dataset.farbe = SLOTFARBE[s];
  });
  regler(k, 8, 110, "Rate", () => ids()[5]).dataset.farbe = SLOTFARBE[s];
  regler(k, 82, 110, "Depth", () => ids()[6]).dataset.farbe = SLOTFARBE[s];
  // The Mix bar: horizontal drag, double click to the default.
  const bar = el("div", "balken", { left: "8px", top: "236px", width: "214px" }, k);
  const { g } = leinwand(bar, 214, 18);
  let zieht = false;
  const setzeBar = (e) => {
    const r = bar.getBoundingClientRect();
    schreibe(ids()[4], 100 * Math.min(1, Math.max(0, (e.clientX - r.left) / r.width)));
  };
  bar.addEventListener("pointerdown", (e) => {
    bar.setPointerCapture && bar.setPointerCapture(e.pointerId);
    zieht = true; zustand.zieht++;
    griff([ids()[4]], true);
    setzeBar(e);
  });
  bar.addEventListener("pointermove", (e) => { if (zieht) setzeBar(e); });
  const los = () => { if (zieht) { zieht = false; zustand.zieht--; griff([ids()[4]], false); } };
  bar.addEventListener("pointerup", los);
  bar.addEventListener("pointercancel", los);
  bar.addEventListener("dblclick", () => geste([ids()[4]], () => schreibe(ids()[4], zeile(ids()[4]).start)));
  zeichner.push(() => {
    block.textContent = TYPEN[typ()][0];
    k.classList.toggle("leer", typ() === 0);
    g.clearRect(0, 0, 214, 18);
    g.fillStyle = SLOTFARBE[s];
    g.globalAlpha = 0.6;
    g.fillRect(0, 0, 214 * (wert(ids()[4]) || 0) / 100, 18);
    g.globalAlpha = 1;
    beschrifte(g, "Mix " + text(ids()[4], wert(ids()[4]) || 0), 6, 13, FARBE.text);
  });
  // Reordering by the handle: the card follows the pointer; on release the contents move.
  let zug = null;
  griffel.addEventListener("pointerdown", (e) => {
    griffel.setPointerCapture && griffel.setPointerCapture(e.pointerId);
    zug = { x: e.clientX, dx: 0 };
    zustand.zieht++;
  });
  const ziel = () => Math.min(3, Math.max(0, Math.floor((links + zug.dx + 98) / 252)));
  griffel.addEventListener("pointermove", (e) => {
    if (!zug) return;
    zug.dx = (e.clientX - zug.x) / (zustand.zoom / 100);
    k.style.left = px(links + zug.dx);
    k.style.zIndex = "10";
    karten.forEach((c, i) => c.classList.toggle("ziel", i === ziel() && i !== s));
  });
  const ablegen = () => {
    if (!zug) return;
    const t = ziel();
    zug = null;
    zustand.zieht--;
    k.style.left = px(links);
    k.style.zIndex = "";
    karten.forEach((c) => c.classList.remove("ziel"));
    verschiebe(s, t);
  };
  griffel.addEventListener("pointerup", ablegen);
  griffel.addEventListener("pointercancel", ablegen);
}

// Slot `von` goes to place `nach`; the slots between shift by one place.
function verschiebe(von, nach) {
  if (von === nach) return;
  const inhalt = [0, 1, 2, 3].map((s) => SLOT_IDS(s).map((id) => wert(id)));
  const reihe = [0, 1, 2, 3];
  reihe.splice(nach, 0, reihe.splice(von, 1)[0]);
  reihe.forEach((alt, s) => SLOT_IDS(s).forEach((id, j) => {
    if (inhalt[alt][j] !== wert(id)) geste([id], () => schreibe(id, inhalt[alt][j]));
  }));
  pruefeAktiv();
  neuZeichnen();
}

// ---- global card ----

function globalKarte() {
  const k = el("div", "karte", { left: "1040px", top: "484px", width: "212px", height: "272px" });
  k.id = "global";
  el("span", "beschrift", { left: "10px", top: "10px" }, k).textContent = "Size";
  [1024, 2048, 4096].forEach((n, v) => {
    const b = knopf(k, 10 + v * 64, 28, 60, String(n), () => geste(["groesse"], () => schreibe("groesse", v)));
    b.classList.add("groesse");
    zeichner.push(() => b.classList.toggle("an", Math.round(wert("groesse")) === v));
  });
  regler(k, 10, 80, "Tilt", "tilt");
  regler(k, 110, 80, "Drive", "drive");
  regler(k, 10, 160, "Mix", "mix");
  regler(k, 110, 160, "Output", "ausgang");
}

// ---- header ----

const waehlePreset = globalThis.QivSeitenteile.presetWahl({ zustand, rufe, neuZeichnen, ruheMs: PRESET_RUHE_MS });
const oeffneListe = globalThis.QivSeitenteile.presetListe({
  buehne, zustand, waehle: (i) => waehlePreset(i), b: 300, h: 480,
  eintraege: () => zustand.presets.map((text, i) => ({ text, gruppe: "", wert: i })),
});

function kopf() {
  const k = globalThis.QivSeitenteile.kopf({
    el, knopf, zustand, zeichner, rufe, neuZeichnen, groesse, waehle: waehlePreset, oeffne: oeffneListe,
    name: { x: 28, b: 244, weiter: 272, mitte: true, leer: "\u2014" },
    folgen: {
      x: 1150, b: 74, an: () => zustand.folgen,
      schalte: () => {
        zustand.folgen = !zustand.folgen;
        rufe("qiv_extra", "follow", zustand.folgen ? 1 : 0);
        neuZeichnen();
      },
    },
    bus: { x: 312, b: 168, x0: 30, schritt: 34, knopfB: 32 },
    zoom: { x: 484, schritt: 52, b: 50 },
  });
  KURVEN.forEach((name, c) => {
    const b = knopf(k, 700 + c * 88, 0, 84, "\u25a0 " + name, () => { zustand.aktiv = c; neuZeichnen(); });
    b.classList.add("kurvenknopf");
    Object.assign(b.style, { whiteSpace: "nowrap", fontSize: "11px", padding: "0 4px" });
    b.dataset.kurve = String(c);
    zeichner.push(() => {
      const s = besitzer(c);
      b.disabled = s < 0;
      b.style.color = s < 0 ? "" : SLOTFARBE[s];
      b.classList.toggle("an", c === zustand.aktiv && s >= 0);
      b.dataset.farbe = s < 0 ? "" : SLOTFARBE[s];
    });
  });
}

// ---- size and polling ----

function groesse(z) {
  zustand.zoom = z;
  buehne.style.transform = `scale(${z / 100})`;
  rufe("qiv_size", z, BREITE, HOEHE).catch(() => {});
  neuZeichnen();
}

function nimmKurven(a) {
  if (!a || !Array.isArray(a.k) || a.kv === zustand.kv) return false;
  if (zustand.malt || zustand.kurveOffen || performance.now() < zustand.kurveRuhe) return false;
  if (!a.k.every((k) => Array.isArray(k) && k.length === 64)) return false;
  zustand.kv = a.kv;
  zustand.kurven = a.k.slice(0, 5).map((k) => k.map((v) => +v || 0));
  return true;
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
    if (jetzt > zustand.presetRuhe && Number.isInteger(a.preset) && a.preset !== zustand.preset) {
      zustand.preset = a.preset;
      anders = true;
    }
    const bus = Number.isInteger(a.bus) ? a.bus : -1;
    if (bus !== zustand.bus) { zustand.bus = bus; anders = true; }
    const folgen = !!a.follow;
    if (folgen !== zustand.folgen) { zustand.folgen = folgen; anders = true; }
    const vorher = JSON.stringify(zustand.anz && zustand.anz.sp);
    zustand.anz = a.anz && typeof a.anz === "object" ? a.anz : null;
    if (nimmKurven(zustand.anz)) anders = true;
    if (anders) pruefeAktiv();
    if (anders || vorher !== JSON.stringify(zustand.anz && zustand.anz.sp)) neuZeichnen();
  }).catch(() => {}).finally(() => { pollLaeuft = false; });
}

async function start() {
  const i = await rufe("qiv_init");
  if (!i || !Array.isArray(i.params)) return;
  zustand.zeilen = i.params;
  i.params.forEach((p, k) => { zustand.index[p.id] = k; zustand.V[k] = p.wert; });
  zustand.presets = Array.isArray(i.presets) ? i.presets : D.namen.slice();
  zustand.preset = Number.isInteger(i.preset) ? i.preset : -1;
  zustand.bus = Number.isInteger(i.bus) ? i.bus : -1;
  zustand.folgen = !!i.follow;
  kopf(); spektrumFlaeche();
  for (let s = 0; s < 4; s++) slotKarte(s);
  globalKarte();
  pruefeAktiv();
  groesse(Number.isFinite(i.groesse) ? i.groesse : 100);
  neuZeichnen();
  setInterval(poll, 33);
}

// Tests reach the page state through this.
globalThis.GlazardSeite = { zustand, schreibe, runde, text, besitzer, verschiebe };
start();
