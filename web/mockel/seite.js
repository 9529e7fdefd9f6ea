// The Mockel editor on a 1280 x 800 stage: the memory as a band of notes with
// their suffix links below, the recent jumps as arcs above, the playing
// position, and the jump strip at the right edge; then the memory, jump,
// time, register, feel and out cards. Every write goes through schreibe();
// polled values hold off for 300 ms after the page touched them.
const D = window.QIV_MOCKEL_DATEN;
const T = globalThis.QivSeitenteile;
const BREITE = 1280, HOEHE = 800, HALTEN_MS = 300;
const FARBE = { grund: "#120c07", linie: "#362c24", text: "#f8eace", leise: "#b1a291", creme: "#f8eace",
  pink: "#ff21b6", lime: "#a1f400", cyan: "#00dffd", gelb: "#ffc936", tinte: "#060606" };
// Rows kept to two decimals; all others are whole numbers.
const DEZIMAL = new Set(["jump", "bias", "gate", "dyn", "rests", "human"]);
const klemme = (v, a, b) => Math.min(b, Math.max(a, v));

let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend) ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const buehne = document.getElementById("buehne");

const zustand = { V: [], zeilen: [], index: {}, presets: [], preset: 0, bus: -1, follow: false, zoom: 100,
  halten: [], griffe: [], anz: null };

const idx = (id) => zustand.index[id];
const wert = (id) => zustand.V[idx(id)];
const zeile = (id) => zustand.zeilen[idx(id)];
const ganz = (id) => Math.round(wert(id));

const { zeichner, neuZeichnen } = T.zeichnen();
let poller = null;
const { griff, geste } = T.gesten({ idx, rufe, griffe: zustand.griffe, beiGriff: (i) => poller && poller.halte(i) });

// Clamped, whole numbers or two decimals; unchanged values are not sent.
function schreibe(id, v) {
  return T.schreibeZeile({ zustand, rufe, poller, neuZeichnen }, id, v, (v) => (DEZIMAL.has(id) ? Math.round(v * 100) / 100 : Math.round(v)));
}
const einmal = (id, v) => geste([id], () => schreibe(id, v));
const loesche = () => rufe("qiv_extra", "clear", "");

const { px, el, knopf, leinwand } = T.dom(buehne);
const lokal = T.lokal;

// ---- head row ----

const waehlePreset = T.presetWahl({ zustand, rufe, neuZeichnen });
const oeffneListe = T.presetListe({
  buehne, zustand, waehle: (i) => waehlePreset(i),
  eintraege: () => T.gruppiert(zustand.presets, zustand.presets.map((_, i) => D.kat[i] || "")),
});

function kopf() {
  const k = T.kopf({
    el, knopf, zustand, zeichner, rufe, neuZeichnen, groesse, waehle: waehlePreset, oeffne: oeffneListe,
    name: { x: 30, b: 240, weiter: 272 },
    folgen: {
      x: 1224 - 80, b: 80, text: "Follow", an: () => zustand.follow,
      schalte: T.folgeSchalter({ zustand, rufe, neuZeichnen }),
    },
    bus: { x: 330, b: 170, x0: 28, schritt: 32, knopfB: 30 },
    zoom: { x: 1224 - 90 - 4 * 58, schritt: 58, b: 56 },
  });
  k.style.top = "14px";
  const f = document.getElementById("folgen");
  f.setAttribute("aria-label", "Follow maestrel");
  f.title = "Follow maestrel";
  const weg = knopf(k, 520, 0, 70, "Clear", loesche, "Clear memory");
  weg.id = "loeschen";
}

// ---- the surface ----

const FB = 1196, FH = 300, BX0 = 14, BX1 = 1150, BO = 118, BU = 214, STREIFEN = 1156;
const zahlen = (a) => (Array.isArray(a) ? a : []);

// Slots, heights and places of the memory as the display shows it.
function geometrie() {
  const A = zustand.anz || {}, n = Math.max(0, A.n | 0);
  const s = zahlen(A.s).slice(0, n), cap = Math.max(A.mem | 0, n, 1), w = (BX1 - BX0) / cap;
  let lo = Infinity, hi = -Infinity;
  for (const v of s) { if (v < lo) lo = v; if (v > hi) hi = v; }
  const spanne = Math.max(3, hi - lo);
  return {
    n, cap, w, lo, spanne,
    x: (i) => BX0 + (i - 1) * w + w / 2,
    y: (v) => 208 - ((v - lo) / spanne) * 84,
  };
}

function flaeche() {
  const box = el("div", "flaeche", { left: "28px", top: "56px", width: "1224px", height: "328px" });
  box.id = "flaeche";
  const { c, g } = leinwand(box, FB, FH);
  c.style.left = "14px"; c.style.top = "14px";
  let zieht = false;
  const jumpVon = (p) => (1 - p.y / FH) * 100;
  c.addEventListener("pointerdown", (e) => {
    if (e.button !== undefined && e.button !== 0) return;
    const p = lokal(c, e, FB, FH);
    if (p.x < STREIFEN) return;
    zieht = true;
    c.setPointerCapture && c.setPointerCapture(e.pointerId);
    griff(["jump"], true);
    schreibe("jump", jumpVon(p));
  });
  c.addEventListener("pointermove", (e) => { if (zieht) schreibe("jump", jumpVon(lokal(c, e, FB, FH))); });
  const ende = () => { if (zieht) { zieht = false; griff(["jump"], false); neuZeichnen(); } };
  c.addEventListener("pointerup", ende);
  c.addEventListener("pointercancel", ende);
  c.addEventListener("dblclick", (e) => {
    const p = lokal(c, e, FB, FH);
    if (p.x >= BX0 && p.x <= BX1 && p.y >= BO && p.y <= BU) loesche();
  });
  zeichner.push(() => zeichneFlaeche(g));
}

function zeichneFlaeche(g) {
  const A = zustand.anz || {}, G = geometrie();
  g.clearRect(0, 0, FB, FH);
  g.strokeStyle = FARBE.linie;
  g.lineWidth = 1;
  g.beginPath(); g.moveTo(BX0, BO + 0.5); g.lineTo(BX1, BO + 0.5); g.moveTo(BX0, BU - 0.5); g.lineTo(BX1, BU - 0.5); g.stroke();
  if (G.n > 0) {
    const s = zahlen(A.s), d = zahlen(A.d), e = zahlen(A.e), v = zahlen(A.v), l = zahlen(A.l), c = zahlen(A.c);
    const ctx = A.ctx | 0, ptr = A.ptr | 0;
    // Suffix links below the band, where the shared context is long enough.
    g.strokeStyle = "rgba(0,223,253,0.16)";
    g.beginPath();
    for (let i = 1; i <= G.n; i++) {
      const z = l[i - 1] | 0;
      if (z <= 0 || (c[i - 1] | 0) < ctx) continue;
      const a = G.x(i), b = G.x(z), tief = Math.min(80, Math.abs(a - b) / 2);
      g.moveTo(a, BU); g.quadraticCurveTo((a + b) / 2, BU + 2 * tief, b, BU);
    }
    g.stroke();
    // Notes: thickness from velocity, length relative to the onset gap.
    for (let i = 1; i <= G.n; i++) {
      const dicke = 3 + ((v[i - 1] | 0) / 127) * 6, lang = Math.min(G.w, (G.w * (e[i - 1] | 0)) / Math.max(1, d[i - 1] | 0));
      const an = i === ptr;
      g.globalAlpha = an ? 1 : 0.8;
      g.fillStyle = an ? FARBE.creme : FARBE.lime;
      g.fillRect(G.x(i) - G.w / 2, G.y(s[i - 1] | 0) - dicke / 2, Math.max(1, lang), dicke);
    }
    g.globalAlpha = 1;
    // Jumps above the band; the list comes newest first, the newest is drawn last, on top.
    const j = zahlen(A.j);
    for (let k = j.length - 1; k >= 0; k--) {
      const paar = j[k];
      if (!Array.isArray(paar)) continue;
      const a = G.x(paar[0]), b = G.x(paar[1]), hoch = Math.min(BO - 4, 14 + Math.abs(b - a) / 2.2);
      const neu = k === 0;
      g.globalAlpha = neu ? 1 : 1 - (0.75 * k) / Math.max(1, j.length - 1);
      g.strokeStyle = g.fillStyle = neu ? FARBE.creme : FARBE.pink;
      g.lineWidth = neu ? 3 : 2;
      g.beginPath(); g.moveTo(a, BO); g.quadraticCurveTo((a + b) / 2, BO - 2 * hoch, b, BO); g.stroke();
      const r = b >= a ? 1 : -1;
      g.beginPath(); g.moveTo(b, BO); g.lineTo(b - 6 * r, BO - 7); g.lineTo(b + 2 * r, BO - 8); g.closePath(); g.fill();
    }
    g.globalAlpha = 1;
    g.lineWidth = 1;
    // The play position and the memory limit.
    if (ptr >= 1) {
      g.globalAlpha = A.play === 1 ? 0.9 : 0.5;
      g.strokeStyle = FARBE.creme;
      g.lineWidth = 2;
      g.beginPath(); g.moveTo(G.x(ptr), 20); g.lineTo(G.x(ptr), FH - 6); g.stroke();
      g.globalAlpha = 1;
      g.lineWidth = 1;
    }
    g.strokeStyle = FARBE.leise;
    const xg = BX0 + G.n * G.w;
    g.beginPath(); g.moveTo(xg, BO - 10); g.lineTo(xg, BU + 10); g.stroke();
  }
  // The jump strip: filled from the chance down, a cream marker at it.
  const yj = (1 - klemme(wert("jump"), 0, 100) / 100) * FH;
  g.fillStyle = "rgba(255,33,182,0.55)";
  g.fillRect(STREIFEN, yj, FB - STREIFEN, FH - yj);
  g.strokeStyle = FARBE.linie;
  g.strokeRect(STREIFEN + 0.5, 0.5, FB - STREIFEN - 1, FH - 1);
  g.fillStyle = FARBE.creme;
  g.fillRect(STREIFEN, Math.min(FH - 2, yj), FB - STREIFEN, 2);
}

// ---- cards ----

const vz = (v) => (v > 0 ? "+" : "") + v;
function text(id, v) {
  const r = Math.round(v);
  switch (id) {
    case "jump": case "gate": case "human": case "rests": case "dyn": return r + " %";
    case "bias": return vz(r) + " %";
    case "oct": return vz(r);
    case "range": return r + " st";
    case "root": return vz(r) + " st";
    default: return String(r);
  }
}
function regler(eltern, x, y, name, id) {
  const z = zeile(id), halter = el("div", "", { position: "absolute", left: px(x), top: px(y) }, eltern);
  const r = globalThis.T512.regler({
    name,
    standard: () => (z.start - z.min) / (z.max - z.min),
    anzeige: (t) => text(id, z.min + (z.max - z.min) * t),
    start: () => griff([id], true),
    ende: () => griff([id], false),
    bei: (t) => schreibe(id, z.min + (z.max - z.min) * t),
  });
  r.dataset.id = id;
  halter.appendChild(r);
  zeichner.push(() => r.setze((wert(id) - z.min) / (z.max - z.min)));
}
function wahl(eltern, x, y, b, id, texte) {
  const box = el("div", "", { position: "absolute", left: px(x), top: px(y) }, eltern);
  box.id = "wahl-" + id;
  const knoepfe = texte.map((t, k) => knopf(box, k * (b + 2), 0, b, t, () => einmal(id, k)));
  zeichner.push(() => knoepfe.forEach((e, n) => e.classList.toggle("an", ganz(id) === n)));
}
function menue(eltern, x, y, b, id, texte, name) {
  const s = el("select", "knopf", { left: px(x), top: px(y), width: px(b) }, eltern);
  s.id = "menue-" + id;
  s.setAttribute("aria-label", name);
  texte.forEach((t, n) => { const o = el("option", "", null, s); o.value = n; o.textContent = t; });
  s.addEventListener("change", () => einmal(id, +s.value));
  zeichner.push(() => { s.value = String(klemme(ganz(id), 0, texte.length - 1)); });
}
function etikett(eltern, x, y, t) { el("span", "beschrift", { left: px(x), top: px(y) }, eltern).textContent = t; }
function karte(x, y, b, h, titel, farbe) {
  const k = el("div", "flaeche", { left: px(x), top: px(y), width: px(b), height: px(h) });
  k.id = "karte-" + titel.toLowerCase();
  const t = el("span", "titel", { left: "12px", top: "-9px", background: farbe }, k);
  t.textContent = titel;
  return k;
}

function karten() {
  let k = karte(28, 404, 300, 180, "Memory", FARBE.lime);
  etikett(k, 14, 26, "Memory");
  menue(k, 14, 42, 80, "memory", ["16", "32", "64", "128", "256", "512"], "Memory");
  etikett(k, 110, 26, "Phrase");
  menue(k, 110, 42, 170, "phrase", D.phrasen, "Phrase");
  etikett(k, 14, 90, "Learn");
  wahl(k, 14, 106, 84, "learn", ["Off", "On", "Freeze"]);

  k = karte(344, 404, 300, 180, "Jump", FARBE.pink);
  [["Jump", "jump"], ["Run", "run"], ["Context", "ctx"], ["Bias", "bias"]]
    .forEach(([n, id], i) => regler(k, 14 + (i % 2) * 140, 28 + Math.floor(i / 2) * 72, n, id));

  k = karte(660, 404, 592, 180, "Time", FARBE.cyan);
  etikett(k, 14, 26, "Speed");
  menue(k, 14, 42, 90, "speed", ["x1/2", "x2/3", "x1", "x3/2", "x2"], "Speed");
  etikett(k, 120, 26, "Grid");
  menue(k, 120, 42, 90, "grid", ["Free", "1/32", "1/16", "1/8T", "1/8"], "Grid");
  [["Gate", "gate"], ["Human", "human"], ["Rests", "rests"]].forEach(([n, id], i) => regler(k, 14 + i * 140, 100, n, id));

  k = karte(28, 604, 560, 180, "Register", FARBE.gelb);
  [["Octave", "oct"], ["Range", "range"], ["Root", "root"], ["Start", "start"]]
    .forEach(([n, id], i) => regler(k, 14 + i * 134, 28, n, id));
  etikett(k, 14, 106, "Fold");
  wahl(k, 14, 122, 80, "fold", ["Mirror", "Wrap", "Clip"]);

  k = karte(604, 604, 440, 180, "Feel", FARBE.lime);
  [["Velocity", "vel"], ["Dynamics", "dyn"], ["Seed", "seed"]].forEach(([n, id], i) => regler(k, 14 + i * 140, 28, n, id));
  etikett(k, 14, 106, "Thru");
  wahl(k, 14, 122, 70, "thru", ["Off", "Thru"]);

  k = karte(1060, 604, 192, 180, "Out", FARBE.pink);
  etikett(k, 14, 26, "Output");
  wahl(k, 14, 42, 76, "out", ["MPE", "Single"]);
}

// ---- size, polls and start ----

const groesse = T.zoomer({ zustand, buehne, rufe, breite: BREITE, hoehe: HOEHE, neuZeichnen });

// Redraws only when a poll changed something the page shows.
let zuletzt = "";
function nimm(a) {
  if (!Number.isInteger(a.bus)) zustand.bus = -1;
  if (a.anz && typeof a.anz === "object") zustand.anz = a.anz;
  const jetzt = JSON.stringify([zustand.V, zustand.preset, zustand.bus, zustand.follow, zustand.anz]);
  if (jetzt !== zuletzt) { zuletzt = jetzt; neuZeichnen(); }
}

async function start() {
  const i = await rufe("qiv_init");
  if (!i || !Array.isArray(i.params)) return;
  T.nimmInit(zustand, i, (p) => ({ id: p.id, min: p.min, max: p.max, start: p.start }));
  if (!zustand.presets.length) zustand.presets = D.namen.slice();
  const f = T.folgeVon(i.follow);
  zustand.follow = f === null ? false : f;
  poller = T.poll({ rufe, zustand, halteMs: HALTEN_MS, nimm });
  kopf(); flaeche(); karten();
  zustand.zoom = [75, 100, 125, 150].includes(i.groesse) ? i.groesse : 100;
  buehne.style.transform = `scale(${zustand.zoom / 100})`;
  T.nimmGroesse(zustand, i, rufe, BREITE, HOEHE);
  neuZeichnen();
}

// Tests reach the page state and the surface's geometry through this.
globalThis.MockelSeite = { zustand, schreibe, geometrie, zeichneAlles: () => zeichner.forEach((z) => z()) };
start();
