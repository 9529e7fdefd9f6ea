// The Fidrin editor: the anchor waveform, the morph pad with its four stored
// corners, four two-parameter pads and the knob rows. Macros and the morph
// are applied here at once when the user moves them (the device does the
// same for automation and the orbit); the corners and the dice locks live in
// the device's UI state text.
const D = globalThis.QIV_DATEN;
const BREITE = 1280, HOEHE = 800;
const HALTEN_MS = 300;
let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend)
  ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const T = globalThis.T512;
const F = T.farben;
const seite = document.getElementById("seite");
const QS = globalThis.QivSeitenteile;
const { platziere } = QS.bausteine(seite);

// Macro targets: [id, normalised value at 0 %, at 100 %].
const MAKROS = {
  chaos: [["astep", 0.04, 0.95], ["dstep", 0.04, 0.85], ["abar", 0.25, 1], ["velchaos", 0, 0.6]],
  tone: [["cutoff", 0.2, 1], ["reso", 0.05, 0.55], ["sat", 0, 0.75], ["smooth", 0.85, 0.05]],
  motion: [["drift", 0, 0.85], ["drate", 0.05, 0.95], ["swalk", 0, 0.9], ["hub", 0, 0.7]],
  space: [["layers", 0, 1], ["spread", 0, 0.85], ["width", 0.15, 1], ["glide", 0, 0.35]],
};
const MAKRO_IDS = ["chaos", "tone", "motion", "space"];
// Corner weights A, B, C, D of the rows the morph sets directly.
const FEST = { lock: [1, 0.55, 0.75, 0.7], interp: [1, 0, 0.5, 0.25], dbar: [0.3, 0.8, 0.4, 0.6] };
const ECKEN_START = [[0.08, 0.72, 0.15, 0.25, 0.2], [0.95, 0.66, 0.4, 0.3, 0.9], [0.5, 0.5, 0.95, 0.15, 0.45],
  [0.6, 0.63, 0.5, 1.0, 0.6]];
const ECKEN_XY = [[0, 0], [100, 0], [0, 100], [100, 100]];
const SPERREN = ["Shape", "Walk", "Mod", "Filter", "Amp"];
const WUERFEL = [["snap", "rsfree"], ["dist"], ["hubrate", "hubshape", "atchaos", "whchaos"], ["keytrk"],
  ["attack", "decay", "sustain", "release"]];
const MORPH_IDS = () => ["xyx", "xyy", ...MAKRO_IDS, "points", "lock", "interp", "dbar",
  ...MAKRO_IDS.flatMap((m) => MAKROS[m].map((z) => z[0]))];

const Z = {
  V: [], zeilen: [], index: {}, halten: [], griffe: [], presets: [], preset: 0, bus: -1, groesse: 100,
  scope: null, noten: [], ecken: ECKEN_START.map((r) => r.slice()), sperren: [false, false, false, false, false],
  verlauf: [], speichern: false, letzterText: null, ersterTausch: true, dirty: true, ziehen: null, blase: null,
};

// ---- values

const zeile = (id) => Z.zeilen[Z.index[id]];
const wert = (id) => Z.V[Z.index[id]];
const klemme01 = (t) => Math.min(1, Math.max(0, +t || 0));
const skew = (z) => (z.exp > 0 ? z.exp : 1);
// The device's normalised mapping.
function norm(id, x) {
  const z = zeile(id);
  if (!z || z.max === z.min) return 0;
  return Math.pow(klemme01((x - z.min) / (z.max - z.min)), 1 / skew(z));
}
function ausNorm(id, n) {
  const z = zeile(id);
  const x = z.min + (z.max - z.min) * Math.pow(klemme01(n), skew(z));
  return Math.min(z.max, Math.max(z.min, x));
}

// Clamp, round integer and choice rows, send when it moved; held against
// polls for a while so an older poll answer does not undo it.
function setze(id, v) {
  const i = Z.index[id];
  if (i === undefined || !Number.isFinite(+v)) return false;
  const z = Z.zeilen[i];
  v = Math.min(z.max, Math.max(z.min, +v));
  if (z.art !== 0) v = Math.round(v);
  if (Math.abs(v - Z.V[i]) <= 0.0000001 * (z.max - z.min)) return false;
  Z.V[i] = v;
  Z.halten[i] = performance.now() + HALTEN_MS;
  rufe("qiv_set", i, v);
  Z.dirty = true;
  return true;
}
function griff(id, an) {
  const i = Z.index[id];
  if (i === undefined) return;
  const vorher = Z.griffe[i] || 0, jetzt = Math.max(0, vorher + (an ? 1 : -1));
  Z.griffe[i] = jetzt;
  if (vorher === 0 && jetzt === 1) rufe("qiv_griff", i, 1);
  if (vorher === 1 && jetzt === 0) rufe("qiv_griff", i, 0);
}
// One bracket around everything f writes to ids.
function geste(ids, f) {
  for (const id of ids) griff(id, true);
  try { f(); } finally { for (const id of ids) griff(id, false); }
}

// ---- macros, morph, corners, dice

const makroIds = (m) => [m, ...MAKROS[m].map((z) => z[0])];
function makroZiele(m) {
  const a = klemme01(wert(m) / 100);
  for (const [id, lo, hi] of MAKROS[m]) setze(id, ausNorm(id, lo + (hi - lo) * a));
}
function makro(m, v) {
  setze(m, v);
  makroZiele(m);
}
function gewichte() {
  const x = klemme01(wert("xyx") / 100), y = klemme01(wert("xyy") / 100);
  return [(1 - x) * (1 - y), x * (1 - y), (1 - x) * y, x * y];
}
function morph() {
  const w = gewichte();
  const mix = (j) => w.reduce((s, wk, k) => s + wk * Z.ecken[k][j], 0);
  MAKRO_IDS.forEach((m, j) => makro(m, 100 * mix(j)));
  setze("points", 3 + 21 * klemme01(mix(4)));
  for (const id of Object.keys(FEST)) setze(id, ausNorm(id, klemme01(w.reduce((s, wk, k) => s + wk * FEST[id][k], 0))));
}
function springeZu(x, y) {
  geste(MORPH_IDS(), () => {
    setze("xyx", x);
    setze("xyy", y);
    morph();
  });
}
function ecke(k) {
  if (Z.speichern) {
    Z.ecken[k] = [...MAKRO_IDS.map((m) => klemme01(wert(m) / 100)), klemme01((wert("points") - 3) / 21)];
    Z.speichern = false;
    sendeText();
  } else {
    springeZu(ECKEN_XY[k][0], ECKEN_XY[k][1]);
  }
  Z.dirty = true;
}
function wuerfle() {
  const ids = WUERFEL.filter((_, k) => !Z.sperren[k]).flat();
  if (!ids.length) return;
  const schnapp = {};
  for (const id of ids) schnapp[id] = wert(id);
  Z.verlauf.push(schnapp);
  while (Z.verlauf.length > 8) Z.verlauf.shift();
  const menge = klemme01(wert("damount") / 100);
  geste(ids, () => {
    for (const id of ids) {
      const t = norm(id, wert(id));
      setze(id, ausNorm(id, t + (Math.random() - t) * menge));
    }
  });
  Z.dirty = true;
}
function rueckgaengig() {
  const schnapp = Z.verlauf.pop();
  if (!schnapp) return;
  geste(Object.keys(schnapp), () => { for (const [id, v] of Object.entries(schnapp)) setze(id, v); });
  Z.dirty = true;
}

// ---- the UI state text

function eigenerText() {
  const r3 = (v) => Math.round(v * 1000) / 1000;
  const maske = Z.sperren.reduce((m, an, k) => m | (an ? 1 << k : 0), 0);
  return JSON.stringify({ v: 1, ecke: Z.ecken.map((r) => r.map(r3)), sperre: maske, reiter: 0 });
}
// Only version 1; every row of exactly five finite values is taken.
function liesText(text) {
  let o;
  try { o = JSON.parse(text); } catch (e) { return false; }
  if (!o || typeof o !== "object" || o.v !== 1) return false;
  if (Array.isArray(o.ecke))
    o.ecke.slice(0, 4).forEach((r, k) => {
      if (Array.isArray(r) && r.length === 5 && r.every((v) => typeof v === "number" && Number.isFinite(v)))
        Z.ecken[k] = r.map(klemme01);
    });
  if (Number.isInteger(o.sperre)) Z.sperren = Z.sperren.map((_, k) => (o.sperre & (1 << k)) !== 0);
  Z.dirty = true;
  return true;
}
function sendeText() {
  const t = eigenerText();
  Z.letzterText = t;
  rufe("qiv_extra", "uizustand", t);
}
let tauschLaeuft = false;
async function tausche() {
  if (tauschLaeuft) return;
  tauschLaeuft = true;
  try {
    let t = await rufe("qiv_zustand");
    t = typeof t === "string" ? t : t === null || t === undefined ? "" : JSON.stringify(t);
    if (Z.ersterTausch || (t !== "" && t !== Z.letzterText)) {
      if (t !== "") liesText(t);
      Z.letzterText = t !== "" ? t : eigenerText();
      if (t === "") rufe("qiv_extra", "uizustand", Z.letzterText);
    } else if (t === "") {
      sendeText();
    }
    Z.ersterTausch = false;
    if (eigenerText() !== Z.letzterText) sendeText();
  } finally {
    tauschLaeuft = false;
  }
}

// ---- texts

function textVon(id, v) {
  const z = zeile(id);
  if (!z) return "";
  if (z.enum) return z.enum[Math.round(v)] ?? String(v);
  if (z.einheit === "Hz") return v < 1000 ? (+v.toFixed(v < 10 ? 2 : 0)) + " Hz" : (v / 1000).toFixed(2) + " kHz";
  if (z.einheit === "ms") return v < 1000 ? Math.round(v) + " ms" : (v / 1000).toFixed(2) + " s";
  if (z.art !== 0) return String(Math.round(v));
  const t = Math.abs(v) >= 100 || (z.einheit === "%" && Math.abs(v) >= 10) ? v.toFixed(0)
    : Math.abs(v) >= 10 || z.einheit === "%" ? v.toFixed(1) : v.toFixed(2);
  return z.einheit ? t + (z.einheit === "%" ? "%" : " " + z.einheit) : t;
}

// ---- building blocks

const aktualisierer = [];
const erreichbar = new Set();

function titel(text, x, y) {
  return platziere(T.el("div", { class: "titel", text }), x, y);
}
// A choice group of a parameter (values min .. min + n - 1); a click is one gesture.
function gruppe(id, x, y, namen) {
  erreichbar.add(id);
  const z = zeile(id);
  const g = platziere(T.gruppe({ texte: namen, wahl: Math.round(wert(id) - z.min),
    bei: (k) => geste([id], () => setze(id, z.min + k)) }), x, y);
  g.dataset.id = id;
  aktualisierer.push(() => g.setze(Math.round(wert(id) - z.min)));
  return g;
}
function schalter(id, x, y, name, nachher) {
  erreichbar.add(id);
  const b = platziere(T.knopf({ text: name, an: wert(id) >= 0.5, bei: (an) => {
    geste([id], () => setze(id, an ? 1 : 0));
    if (nachher) nachher(an);
  } }), x, y);
  b.dataset.id = id;
  aktualisierer.push(() => b.setze(wert(id) >= 0.5));
  return b;
}
function auswahl(id, x, y, breite) {
  erreichbar.add(id);
  const s = platziere(T.auswahl({ texte: zeile(id).enum, breite, wahl: Math.round(wert(id)),
    bei: (k) => geste([id], () => setze(id, k)) }), x, y);
  s.dataset.id = id;
  aktualisierer.push(() => { if (document.activeElement !== s) s.setze(Math.round(wert(id))); });
  return s;
}
// A shared knob on the normalised mapping; a macro knob also moves its targets.
function regler(id, x, y, name) {
  erreichbar.add(id);
  const ids = MAKROS[id] ? makroIds(id) : [id];
  const r = platziere(T.regler({
    name, wert: norm(id, wert(id)), standard: norm(id, zeile(id).start), weg: 200,
    anzeige: (t) => textVon(id, zeile(id).art !== 0 ? Math.round(ausNorm(id, t)) : ausNorm(id, t)),
    bei: (t) => (MAKROS[id] ? makro(id, ausNorm(id, t)) : setze(id, ausNorm(id, t))),
    start: () => ids.forEach((k) => griff(k, true)), ende: () => ids.forEach((k) => griff(k, false)),
  }), x, y);
  r.dataset.id = id;
  aktualisierer.push(() => { if (!(Z.griffe[Z.index[id]] > 0)) r.setze(norm(id, wert(id))); });
  return r;
}

// ---- header

function waehlePreset(n) {
  const anzahl = Z.presets.length;
  if (!anzahl) return;
  n = ((n % anzahl) + anzahl) % anzahl;
  Z.preset = n;
  rufe("qiv_preset", n);
  Z.dirty = true;
}
let offeneListe = null;
function presetListe() {
  if (offeneListe && offeneListe.offen()) { offeneListe.schliesse(); return; }
  offeneListe = T.liste({
    anker: document.getElementById("kapsel"), breite: 300, hoehe: 480, platzhalter: "Search presets", wahl: Z.preset,
    eintraege: Z.presets.map((n, i) => ({ text: n, kategorie: (D.presets[i] && D.presets[i][0] === n && D.presets[i][1]) || "" })),
    bei: (i) => waehlePreset(i),
  });
  offeneListe.element.id = "liste";
}
function groesse(p) {
  Z.groesse = p;
  rufe("qiv_size", p, BREITE, HOEHE);
  Z.dirty = true;
}
function kopf() {
  const kapsel = platziere(T.el("div", { id: "kapsel" }), 28, 12);
  const name = T.el("span", { id: "presetname", onclick: presetListe });
  name.style.font = T.font("schreib", 13);
  kapsel.append(T.knopf({ text: "<", label: "Previous preset", klein: true, bei: () => waehlePreset(Z.preset - 1) }),
    name, T.knopf({ text: ">", label: "Next preset", klein: true, bei: () => waehlePreset(Z.preset + 1) }));
  titel("Voices", 344, 18);
  gruppe("voices", 392, 14, ["1", "2", "3", "4"]);
  titel("Octave", 520, 18);
  gruppe("octave", 570, 14, ["-2", "-1", "0", "+1", "+2"]);
  const folge = schalter("follow", 790, 14, "Follow", (an) => rufe("qiv_extra", "follow", an ? 1 : 0));
  folge.id = "follow";
  const busName = titel("Bus", 866, 18);
  busName.id = "buslabel";
  const busKnoepfe = ["A", "B", "C", "D"].map((b, k) => {
    const e = platziere(T.knopf({ text: b, quadrat: true, bei: () => { Z.bus = k; rufe("qiv_extra", "bus", k); Z.dirty = true; } }),
      896 + 28 * k, 14);
    e.classList.add("bus");
    return e;
  });
  const groessen = [75, 100, 125, 150].map((p, k) =>
    platziere(T.knopf({ text: p + "%", klein: true, bei: () => groesse(p) }), 1024 + 58 * k, 16));
  aktualisierer.push(() => {
    name.textContent = Z.presets[Z.preset] || "";
    const sichtbar = Z.bus >= 0 && Z.bus <= 3;
    busName.style.display = sichtbar ? "" : "none";
    busKnoepfe.forEach((e, k) => { e.style.display = sichtbar ? "" : "none"; e.setze(k === Z.bus); });
    groessen.forEach((e, k) => e.setze([75, 100, 125, 150][k] === Z.groesse));
  });
}

// ---- pads

const flaechen = [];
// A drawing pad. ziehe(px, py, ev, f) answers {id: value} for the pointer at
// pad pixels; a drag grips every parameter it touches once, until it ends.
function flaeche(name, titelText, x, y, w, h, zeichne, ziehe, doppel) {
  const c = platziere(T.el("canvas", { class: "flaeche", "aria-label": titelText }), x, y);
  c.width = w;
  c.height = h;
  c.style.width = w + "px";
  c.style.height = h + "px";
  c.dataset.name = name;
  titel(titelText, x + 8, y + 4);
  const f = { name, c, w, h, zeichne, ziehe };
  const lage = (ev) => {
    const r = c.getBoundingClientRect();
    return [(ev.clientX - r.left) / r.width * w, (ev.clientY - r.top) / r.height * h];
  };
  const bewege = (ev) => {
    const [px, py] = lage(ev);
    const werte = ziehe(px, py, ev, f);
    for (const id of Object.keys(werte)) {
      if (!Z.ziehen.ids.has(id)) { Z.ziehen.ids.add(id); griff(id, true); }
      setze(id, werte[id]);
    }
    Z.dirty = true;
  };
  c.addEventListener("pointerdown", (ev) => {
    if (ev.button !== undefined && ev.button !== 0) return;
    c.setPointerCapture?.(ev.pointerId);
    Z.ziehen = { f, ids: new Set(), start: true };
    bewege(ev);
    Z.ziehen.start = false;
  });
  c.addEventListener("pointermove", (ev) => { if (Z.ziehen && Z.ziehen.f === f) bewege(ev); });
  const ende = () => {
    if (!Z.ziehen || Z.ziehen.f !== f) return;
    const ids = Z.ziehen.ids;
    Z.ziehen = null;
    Z.blase = null;
    for (const id of ids) griff(id, false);
    Z.dirty = true;
  };
  c.addEventListener("pointerup", ende);
  c.addEventListener("pointercancel", ende);
  c.addEventListener("dblclick", (ev) => doppel(...lage(ev)));
  flaechen.push(f);
  return f;
}
const innen = (p, laenge, rand) => klemme01((p - rand) / (laenge - 2 * rand));

// -- anchor waveform

const ANKER_UNTEN = 44;
function ankerSpalten(w) {
  const n = Math.min(24, Math.max(3, Math.round(wert("points"))));
  const b = [];
  for (let k = 0; k < n; k++) b.push(Math.pow(2, wert("dbar") * 3 * (2 * wert("gd" + k) - 1)));
  const summe = b.reduce((s, v) => s + v, 0);
  const kanten = [0];
  for (let k = 0; k < n; k++) kanten.push(kanten[k] + b[k] / summe * w);
  return { n, kanten };
}
// The kernel's readout between two points: hold, linear, Catmull-Rom.
function ankerKurve(n, k, t, ip) {
  const a = (j) => wert("ga" + (((j % n) + n) % n));
  const a0 = a(k), a1 = a(k + 1), lin = a0 + (a1 - a0) * t;
  if (ip <= 1) return lin * ip + a0 * (1 - ip);
  const am1 = a(k - 1), a2 = a(k + 2);
  const b = 2 * am1 - 5 * a0 + 4 * a1 - a2, c = 3 * (a0 - a1) + a2 - am1;
  return (a0 + 0.5 * t * ((a1 - am1) + t * (b + t * c))) * (ip - 1) + lin * (2 - ip);
}
function letztePeriode() {
  const x = Z.scope;
  if (!x || x.length < 16) return null;
  const note = (Z.noten.length ? Z.noten[0][0] : 45) + 12 * Math.round(wert("octave"));
  const periode = 48000 / (440 * Math.pow(2, (note - 69) / 12));
  let start = -1;
  for (let i = 1; i < x.length; i++) if (x[i - 1] < 0 && x[i] >= 0) { start = i; break; }
  if (start < 0 || start + periode >= x.length) return null;
  const y = [];
  let spitze = 0;
  for (let j = 0; j <= 128; j++) {
    const p = start + j * periode / 128, i = Math.floor(p), t = p - i;
    const v = x[i] * (1 - t) + x[Math.min(x.length - 1, i + 1)] * t;
    spitze = Math.max(spitze, Math.abs(v));
    y.push(v);
  }
  return spitze > 1e-4 ? y.map((v) => v / spitze) : null;
}
function ankerZeichnen(g, w, h) {
  const oben = h - ANKER_UNTEN, yv = (v) => oben / 2 - v * (oben / 2 - 12);
  const { n, kanten } = ankerSpalten(w);
  g.strokeStyle = F.linie;
  g.lineWidth = 1;
  for (let k = 1; k < n; k++) { g.beginPath(); g.moveTo(kanten[k], 0); g.lineTo(kanten[k], h); g.stroke(); }
  g.beginPath(); g.moveTo(0, oben); g.lineTo(w, oben); g.stroke();
  g.setLineDash([5, 4]);
  g.strokeStyle = F.leise;
  for (const s of [1, -1]) { g.beginPath(); g.moveTo(0, yv(s * wert("abar"))); g.lineTo(w, yv(s * wert("abar"))); g.stroke(); }
  g.setLineDash([]);
  const p = letztePeriode();
  if (p) {
    g.strokeStyle = "rgba(248,234,206,0.25)";
    g.beginPath();
    p.forEach((v, j) => (j ? g.lineTo(j / 128 * w, yv(v)) : g.moveTo(0, yv(v))));
    g.stroke();
  }
  const ip = Math.min(2, Math.max(0, wert("interp") / 50));
  g.strokeStyle = F.pink;
  g.lineWidth = 2;
  g.beginPath();
  for (let k = 0; k < n; k++)
    for (let s = 0; s <= 16; s++) {
      const t = s / 16, xx = kanten[k] + (kanten[k + 1] - kanten[k]) * t, yy = yv(ankerKurve(n, k, t, ip));
      if (k === 0 && s === 0) g.moveTo(xx, yy); else g.lineTo(xx, yy);
    }
  g.stroke();
  for (let k = 0; k < n; k++) {
    g.fillStyle = F.creme;
    // The first and last anchors sit on the field's edges: their dots stay whole inside it.
    g.beginPath(); g.arc(Math.min(Math.max(kanten[k], 4), w - 4), yv(wert("ga" + k)), 4, 0, 2 * Math.PI); g.fill();
    g.fillStyle = F.lime;
    const lh = wert("gd" + k) * (ANKER_UNTEN - 8);
    g.fillRect(kanten[k] + 2, h - 4 - lh, Math.max(1, kanten[k + 1] - kanten[k] - 4), lh);
  }
}
function ankerSpalte(px, w) {
  const { n, kanten } = ankerSpalten(w);
  let k = 0;
  while (k < n - 1 && px >= kanten[k + 1]) k++;
  return k;
}
function ankerWert(px, py, f, werte) {
  const h = f.h, oben = h - ANKER_UNTEN;
  const k = ankerSpalte(Math.min(f.w - 0.001, Math.max(0, px)), f.w);
  if (Z.ziehen.unten) {
    const v = klemme01(1 - (py - oben - 4) / (ANKER_UNTEN - 8));
    werte["gd" + k] = v;
    Z.blase = { x: px, y: py, text: "Length " + (k + 1) + "  " + v.toFixed(2) };
  } else {
    const v = Math.min(1, Math.max(-1, (oben / 2 - py) / (oben / 2 - 12)));
    werte["ga" + k] = v;
    if (wert("pull") < 1 && !Z.ziehen.ids.has("pull")) werte.pull = 50;
    Z.blase = { x: px, y: py, text: "Level " + (k + 1) + "  " + v.toFixed(2) };
  }
}
function ankerZiehen(px, py, ev, f) {
  const werte = {};
  if (Z.ziehen.start) {
    Z.ziehen.unten = py >= f.h - ANKER_UNTEN;
    Z.ziehen.letzt = [px, py];
  }
  // every column the pointer passed, in 4 px steps
  const [lx, ly] = Z.ziehen.letzt;
  const schritte = Math.max(1, Math.ceil(Math.hypot(px - lx, py - ly) / 4));
  for (let s = 1; s <= schritte; s++) ankerWert(lx + (px - lx) * s / schritte, ly + (py - ly) * s / schritte, f, werte);
  Z.ziehen.letzt = [px, py];
  return werte;
}
function ankerZurueck() {
  const n = Math.min(24, Math.max(3, Math.round(wert("points"))));
  const ids = [];
  for (let k = 0; k < n; k++) ids.push("ga" + k, "gd" + k);
  geste(ids, () => ids.forEach((id) => setze(id, zeile(id).start)));
}

// -- morph pad

const RAND_MORPH = 22;
function morphZeichnen(g, w, h) {
  const px = (x) => RAND_MORPH + x / 100 * (w - 2 * RAND_MORPH), py = (y) => h - RAND_MORPH - y / 100 * (h - 2 * RAND_MORPH);
  g.strokeStyle = F.linie;
  g.strokeRect(RAND_MORPH, RAND_MORPH, w - 2 * RAND_MORPH, h - 2 * RAND_MORPH);
  g.font = T.font("titel", 14);
  ["A", "B", "C", "D"].forEach((n, k) => {
    g.fillStyle = F.leise;
    g.fillText(n, px(ECKEN_XY[k][0]) + (k % 2 ? -14 : 4), py(ECKEN_XY[k][1]) + (k < 2 ? -6 : 16));
  });
  if (wert("orbit") >= 0.5) {
    g.strokeStyle = "rgba(255,33,182,0.4)";
    g.beginPath();
    for (let s = 0; s <= 2000; s++) {
      const a = s / 2000 * 20 * Math.PI;
      const x = (0.5 + 0.33 * Math.cos(a)) * 100, y = (0.5 + 0.33 * Math.sin(1.3 * a)) * 100;
      if (s) g.lineTo(px(x), py(y)); else g.moveTo(px(x), py(y));
    }
    g.stroke();
  }
  g.fillStyle = F.pink;
  g.beginPath(); g.arc(px(wert("xyx")), py(wert("xyy")), 7, 0, 2 * Math.PI); g.fill();
}
function morphZiehen(px, py, ev, f) {
  if (Z.ziehen.start) for (const id of MORPH_IDS()) if (!Z.ziehen.ids.has(id)) { Z.ziehen.ids.add(id); griff(id, true); }
  setze("xyx", 100 * innen(px, f.w, RAND_MORPH));
  setze("xyy", 100 * (1 - innen(py, f.h, RAND_MORPH)));
  morph();
  return {};
}

// -- two-parameter pads

const RAND = 18;
function kurve(g, pkt, farbe, fuellung, h) {
  g.beginPath();
  pkt.forEach(([x, y], k) => (k ? g.lineTo(x, y) : g.moveTo(x, y)));
  if (fuellung) {
    g.lineTo(pkt[pkt.length - 1][0], h);
    g.lineTo(pkt[0][0], h);
    g.fillStyle = fuellung;
    g.fill();
    g.beginPath();
    pkt.forEach(([x, y], k) => (k ? g.lineTo(x, y) : g.moveTo(x, y)));
  }
  g.strokeStyle = farbe;
  g.lineWidth = 2;
  g.stroke();
}
function griffPunkt(g, x, y, text) {
  g.fillStyle = F.pink;
  g.beginPath(); g.arc(x, y, 6, 0, 2 * Math.PI); g.fill();
  if (text) { g.fillStyle = F.creme; g.font = T.font("grotesk", 10, 700); g.fillText(text, x - 3, y - 9); }
}
// Density of the step distribution at u in -1 .. 1.
function dichte(d, u) {
  const r = (x) => Math.min(0.999999, Math.max(0.000001, x));
  const e = 0.002;
  const inv = (p) => {
    p = r(p);
    if (d === 1) return 0.25 * Math.tan((p - 0.5) * Math.PI);
    if (d === 2) return 0.2 * Math.log(p / (1 - p));
    if (d === 3) return 0.3 * Math.log(Math.tan(p * Math.PI / 2));
    if (d === 4) return Math.sin((p - 0.5) * Math.PI);
    if (d === 5) return p < 0.5 ? 0.3 * Math.log(2 * p) : -0.3 * Math.log(2 * (1 - p));
    return 2 * p - 1;
  };
  // numeric: share of the uniform input that lands near u
  let zahl = 0;
  for (let i = 0; i < 400; i++) { const v = inv((i + 0.5) / 400); if (Math.abs(v - u) < 0.05) zahl++; }
  return zahl / 400 / 0.1 + e;
}
function filterDb(f) {
  const typ = Math.round(wert("ftype"));
  const fc = Math.min(21600, Math.max(20, wert("cutoff"))), daempf = 1.5 - 1.44 * wert("reso") / 100;
  // the trapezoidal filter is its analogue prototype 1 / (1 - w^2 + j d w) on
  // the prewarped frequency axis
  const w = Math.tan(Math.PI * Math.min(f, 23999) / 48000) / Math.tan(Math.PI * fc / 48000);
  const re = 1 - w * w, im = daempf * w, nenner = Math.sqrt(re * re + im * im);
  let betrag = 1;
  if (typ === 1) betrag = 1 / nenner;
  else if (typ === 2) betrag = daempf * w / nenner;
  else if (typ === 3) betrag = w * w / nenner;
  return 20 * Math.log10(Math.max(1e-9, betrag));
}
const HUELLE_IDS = ["attack", "decay", "sustain", "release"];
function huellePunkte(w, h) {
  const q = (w - 2 * RAND) / 3;
  const ax = RAND + q * norm("attack", wert("attack"));
  const dx = ax + q * norm("decay", wert("decay"));
  const sy = h - RAND - (h - 2 * RAND) * wert("sustain") / 100;
  const rx = RAND + 2 * q + q * norm("release", wert("release"));
  return { q, ax, dx, sy, rx };
}
function flaechenBauen() {
  flaeche("anker", "Anchor points: level and length", 28, 60, 840, 236, ankerZeichnen, ankerZiehen, ankerZurueck);
  ["points", "dbar", "interp", "abar"].forEach((id) => erreichbar.add(id));
  for (let k = 0; k < 24; k++) erreichbar.add("ga" + k).add("gd" + k);
  flaeche("morph", "Morph between corners A to D", 896, 60, 356, 236, morphZeichnen, morphZiehen,
    () => springeZu(zeile("xyx").start, zeile("xyy").start));
  erreichbar.add("xyx").add("xyy");

  const zwei = (name, text, x, idx, idy, zeichne, log) => {
    erreichbar.add(idx).add(idy);
    const nx = (v) => (log ? Math.log(v / 20) / Math.log(1000) : norm(idx, v));
    const xn = (t) => (log ? 20 * Math.pow(1000, t) : ausNorm(idx, t));
    flaeche(name, text, x, 360, 291, 164, (g, w, h) => {
      zeichne(g, w, h);
      griffPunkt(g, RAND + (w - 2 * RAND) * klemme01(nx(wert(idx))), h - RAND - (h - 2 * RAND) * norm(idy, wert(idy)));
    }, (px, py, ev, f) => ({ [idx]: xn(innen(px, f.w, RAND)), [idy]: ausNorm(idy, 1 - innen(py, f.h, RAND)) }),
    () => geste([idx, idy], () => { setze(idx, zeile(idx).start); setze(idy, zeile(idy).start); }));
  };
  zwei("schritt", "Amp step / Time step", 28, "astep", "dstep", (g, w, h) => {
    const d = Math.round(wert("dist")), pkt = [];
    let m = 0;
    const werte = [];
    for (let x = 0; x <= w; x += 3) { const v = dichte(d, (x / w) * 2 - 1); werte.push([x, v]); m = Math.max(m, v); }
    for (const [x, v] of werte) pkt.push([x, h - 4 - (h - 30) * v / m]);
    kurve(g, pkt, F.cyan, "rgba(0,223,253,0.15)", h);
  });
  zwei("hub", "Drift / Hub", 339, "drift", "hub", (g, w, h) => {
    const form = Math.round(wert("hubshape")), tiefe = wert("hub") / 100, pkt = [];
    for (let x = 0; x <= w; x += 2) {
      const q = x / w;
      const v = form === 0 ? Math.sin(2 * Math.PI * q) : form === 1 ? Math.abs(q - 0.5) * 4 - 1 : form === 2 ? 2 * q - 1 : q < 0.5 ? 1 : -1;
      pkt.push([x, h / 2 - v * tiefe * (h / 2 - 20)]);
    }
    kurve(g, pkt, F.lime, null, h);
  });
  zwei("filter", "Cutoff / Reso", 650, "cutoff", "reso", (g, w, h) => {
    const pkt = [];
    const aus = Math.round(wert("ftype")) === 0;
    for (let x = 0; x <= w; x += 2) {
      const db = aus ? 0 : filterDb(20 * Math.pow(1000, x / w));
      pkt.push([x, Math.min(h, Math.max(0, (28 - db) / 68 * h))]);
    }
    kurve(g, pkt, F.cyan, "rgba(0,223,253,0.15)", h);
  }, true);
  HUELLE_IDS.forEach((id) => erreichbar.add(id));
  flaeche("huelle", "Envelope: attack, decay, sustain, release", 961, 360, 291, 164, (g, w, h) => {
    const { q, ax, dx, sy, rx } = huellePunkte(w, h);
    const unten = h - RAND, oben = RAND, pkt = [[RAND, unten], [ax, oben]];
    for (let s = 1; s <= 24; s++) { const u = s / 24; pkt.push([ax + (dx - ax) * u, sy + (oben - sy) * Math.exp(-3 * u)]); }
    pkt.push([RAND + 2 * q, sy]);
    for (let s = 1; s <= 24; s++) { const u = s / 24; pkt.push([RAND + 2 * q + (rx - RAND - 2 * q) * u, unten + (sy - unten) * Math.exp(-3 * u)]); }
    kurve(g, pkt, F.pink, "rgba(255,33,182,0.15)", h);
    griffPunkt(g, ax, oben, "A");
    griffPunkt(g, dx, sy, "D");
    griffPunkt(g, rx, unten, "R");
  }, (px, py, ev, f) => {
    const { q, ax, dx, sy, rx } = huellePunkte(f.w, f.h);
    if (Z.ziehen.start) {
      const abst = [Math.hypot(px - ax, py - RAND), Math.hypot(px - dx, py - sy), Math.hypot(px - rx, py - (f.h - RAND))];
      Z.ziehen.punkt = abst.indexOf(Math.min(...abst));
    }
    if (Z.ziehen.punkt === 0) return { attack: ausNorm("attack", klemme01((px - RAND) / q)) };
    if (Z.ziehen.punkt === 1)
      return { decay: ausNorm("decay", klemme01((px - ax) / q)), sustain: 100 * (1 - innen(py, f.h, RAND)) };
    return { release: ausNorm("release", klemme01((px - RAND - 2 * q) / q)) };
  }, () => geste(HUELLE_IDS, () => HUELLE_IDS.forEach((id) => setze(id, zeile(id).start))));
}

function zeichneFlaechen() {
  for (const f of flaechen) {
    const g = f.c.getContext("2d");
    if (!g) continue;
    g.clearRect(0, 0, f.w, f.h);
    f.zeichne(g, f.w, f.h);
    if (Z.ziehen && Z.ziehen.f === f && Z.blase) {
      g.font = T.font("grotesk", 11, 500);
      const tw = g.measureText(Z.blase.text).width + 12;
      const x = Math.min(f.w - tw - 4, Math.max(4, Z.blase.x + 10)), y = Math.max(4, Z.blase.y - 28);
      g.fillStyle = F.tinte;
      g.fillRect(x, y, tw, 18);
      g.fillStyle = F.pink;
      g.fillText(Z.blase.text, x + 6, y + 13);
    }
  }
}

// ---- strip, selections, knobs

function leiste() {
  const y = 314;
  schalter("orbit", 28, y, "Orbit").id = "orbit";
  const speichern = platziere(T.knopf({ text: "Store", an: false, bei: (an) => { Z.speichern = an; Z.dirty = true; } }), 92, y);
  speichern.id = "store";
  const ecken = ["A", "B", "C", "D"].map((n, k) => {
    const b = platziere(T.knopf({ text: n, quadrat: true, label: "Corner " + n, bei: () => ecke(k) }), 160 + 30 * k, y);
    b.classList.add("ecke");
    return b;
  });
  platziere(T.knopf({ text: "Dice", bei: wuerfle }), 720, y).id = "dice";
  const undo = platziere(T.knopf({ text: "Undo", bei: rueckgaengig }), 776, y);
  undo.id = "undo";
  const sperren = SPERREN.map((n, k) => {
    const b = platziere(T.knopf({ text: n, an: Z.sperren[k], bei: (an) => { Z.sperren[k] = an; Z.dirty = true; } }), 860 + 78 * k, y);
    b.classList.add("sperre");
    b.dataset.sperre = n;
    return b;
  });
  aktualisierer.push(() => {
    speichern.setze(Z.speichern);
    ecken.forEach((b) => b.classList.toggle("speichern", Z.speichern));
    undo.disabled = Z.verlauf.length === 0;
    sperren.forEach((b, k) => b.setze(Z.sperren[k]));
  });
}
function auswahlLeiste() {
  const y = 546;
  auswahl("dist", 28, y, 120);
  schalter("snap", 156, y, "Snap");
  auswahl("hubrate", 339, y, 80);
  gruppe("hubshape", 426, y, ["Sine", "Tri", "Ramp", "Pulse"]);
  gruppe("ftype", 650, y, ["Off", "LP", "BP", "HP"]);
  auswahl("rsmode", 961, y, 90);
  gruppe("layers", 1060, y, ["1", "2", "3"]);
}
function knoepfe() {
  const reihen = [
    [["chaos", "Chaos"], ["tone", "Tone"], ["motion", "Motion"], ["space", "Space"], ["orate", "Orbit rate"],
      ["damount", "Dice amount"]],
    [["points", "Points"], ["abar", "Amp limit"], ["dbar", "Time spread"], ["swalk", "Walk"], ["interp", "Interp"],
      ["lock", "Lock"], ["pull", "Pull"], ["seed", "Seed"]],
    [["drate", "Drift rate"], ["rsfree", "Reseed free"], ["smooth", "Smooth"], ["sat", "Saturate"],
      ["spread", "Spread"], ["keytrk", "Key track"], ["width", "Width"], ["glide", "Glide"]],
    [["gain", "Gain"], ["velchaos", "Vel chaos"], ["atchaos", "AT chaos"], ["whchaos", "Wheel chaos"]],
  ];
  reihen.forEach((r, j) => r.forEach(([id, n], k) => regler(id, 28 + 150 * k, 596 + 48 * j, n)));
  titel("Tuning", 628, 756);
  gruppe("tuning", 680, 752, ["Bend", "MTS synth"]);
  titel("Quality", 860, 756);
  gruppe("quality", 916, 752, ["Eco", "High"]);
}

// ---- loops

let pollLaeuft = false, scopeLaeuft = false;
function poll() {
  if (pollLaeuft) return;
  pollLaeuft = true;
  Promise.resolve(rufe("qiv_poll")).then((a) => {
    pollLaeuft = false;
    if (!a || !Array.isArray(a.w)) return;
    const jetzt = performance.now();
    a.w.forEach((v, i) => {
      if (!Z.zeilen[i] || !Number.isFinite(v) || (Z.halten[i] || 0) > jetzt || (Z.griffe[i] || 0) > 0) return;
      if (Z.V[i] !== v) { Z.V[i] = v; Z.dirty = true; }
    });
    if (Number.isInteger(a.preset) && a.preset !== Z.preset) { Z.preset = a.preset; Z.dirty = true; }
    if (Number.isInteger(a.bus) && a.bus !== Z.bus) { Z.bus = a.bus; Z.dirty = true; }
  }, () => { pollLaeuft = false; });
}
function scope() {
  if (scopeLaeuft) return;
  scopeLaeuft = true;
  Promise.resolve(rufe("qiv_scope", 2048)).then((a) => {
    scopeLaeuft = false;
    if (!a || !Array.isArray(a.aus)) return;
    Z.scope = a.aus;
    Z.noten = Array.isArray(a.noten) ? a.noten : [];
  }, () => { scopeLaeuft = false; });
}
function scopeAktiv() {
  return !!Z.scope && Z.scope.some((v) => Math.abs(v) > 1e-4);
}
function bild() {
  if (Z.dirty || Z.ziehen || (scopeAktiv() && wert("orbit") < 0.5)) {
    Z.dirty = false;
    for (const a of aktualisierer) a();
    zeichneFlaechen();
  }
  requestAnimationFrame(bild);
}

async function start() {
  const i = await rufe("qiv_init");
  if (!i || !Array.isArray(i.params)) return;
  QS.nimmInit(Z, i, (p) => {
    const d = D.params[p.id];
    return d ? { id: p.id, min: p.min, max: p.max, start: p.start, exp: p.exp, name: d[0], einheit: d[1], art: d[2],
      enum: d[3] >= 0 ? D.enums[d[3]] : null } : null;
  });
  kopf();
  flaechenBauen();
  leiste();
  auswahlLeiste();
  knoepfe();
  QS.nimmGroesse(Z, i, rufe, BREITE, HOEHE);
  T.skaliere(seite, BREITE, HOEHE);
  T.schriftenBereit().then(() => { Z.dirty = true; });
  setInterval(poll, 33);
  setInterval(scope, 50);
  setInterval(tausche, 400);
  tausche();
  requestAnimationFrame(bild);
}

// Tests reach the page state through this.
globalThis.FidrinSeite = { zustand: Z, setze, morph, eigenerText, liesText, erreichbar, norm, ausNorm, rufe };
start();
