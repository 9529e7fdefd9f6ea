// The Pinnet editor on a 1280 x 800 stage: five lanes, one per level of the
// self-similar row, with the notes where they sound; dragging moves the
// focus, the right strip sets the spread, the left bars the level loudness,
// the lane labels switch levels, a double click cuts a pulse. Every write goes
// through schreibe() inside a gesture; the page's values hold off polls for
// 300 ms after a write or a gesture's start or end.
const D = window.QIV_PINNET_DATEN;
const T = globalThis.QivSeitenteile;
const BREITE = 1280, HOEHE = 800, HALTEN_MS = 300;
const FARBE = { grund: "#120c07", linie: "#362c24", text: "#f8eace", leise: "#b1a291", pink: "#ff21b6" };
const EBENENFARBE = ["#ff21b6", "#a1f400", "#00dffd", "#ffc936", "#b48cff"];
const EBENEN = ["x1", "x1/2", "x1/4", "x1/8", "x1/16"];
const GANZ = new Set(["rate", "series", "cell", "start", "cycle", "vary", "on0", "on1", "on2", "on3", "on4",
  "oct0", "oct1", "oct2", "oct3", "oct4", "range", "fold", "root", "seed", "vel", "tbars", "tshape", "out"]);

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

// Clamped to the row, rounded (whole numbers or two decimals); unchanged
// values are not sent.
function schreibe(id, v) {
  return T.schreibeZeile({ zustand, rufe, poller, neuZeichnen }, id, v, (v) => (GANZ.has(id) ? Math.round(v) : Math.round(v * 100) / 100));
}

const { px, el, knopf, leinwand } = T.dom(buehne);
const schrift = T.schrift(FARBE.leise);
const lokal = T.lokal;

// ---- head row ----

const waehlePreset = T.presetWahl({ zustand, rufe, neuZeichnen });
const oeffneListe = T.presetListe({
  buehne, zustand, waehle: (i) => waehlePreset(i),
  eintraege: () => T.gruppiert(zustand.presets, zustand.presets.map((_, i) => D.kat[i] || "")),
});
const schnitte = () => !!(zustand.anz && Array.isArray(zustand.anz.cut) && zustand.anz.cut.some((m) => m !== 0));

function kopf() {
  const k = T.kopf({
    el, knopf, zustand, zeichner, rufe, neuZeichnen, groesse, waehle: waehlePreset, oeffne: oeffneListe,
    name: { x: 30, b: 240, weiter: 272 },
    folgen: {
      x: 1224 - 4 * 58 - 90, b: 80, text: "Follow", an: () => zustand.follow,
      schalte: T.folgeSchalter({ zustand, rufe, neuZeichnen }),
    },
    bus: { x: 330, b: 170, x0: 28, schritt: 32, knopfB: 30 },
  });
  const f = document.getElementById("folgen");
  f.setAttribute("aria-label", "Follow maestrel");
  f.title = "Follow maestrel";
  const weg = knopf(k, 520, 0, 100, "Clear cuts", () => rufe("qiv_extra", "cut_clear", ""));
  weg.id = "schnitteWeg";
  zeichner.push(() => { weg.style.display = schnitte() ? "block" : "none"; });
}

// ---- surface ----

const FB = 1196, FH = 300, BAHN = 60, X0 = 150, X1 = 1138, PB = X1 - X0;
const fenster = (A) => ({ start: A.pos - 16 * A.bq, laenge: 64 * A.bq });

function flaeche() {
  const box = el("div", "flaeche", { left: "28px", top: "52px", width: "1224px", height: "330px" });
  box.id = "flaeche";
  const { c, g } = leinwand(box, FB, FH);
  c.style.left = "14px"; c.style.top = "15px";
  let zug = null;
  c.addEventListener("pointerdown", (e) => {
    const p = lokal(c, e, FB, FH), k = Math.min(4, Math.max(0, Math.floor(p.y / BAHN)));
    c.setPointerCapture && c.setPointerCapture(e.pointerId);
    if (p.x < 56) { geste(["on" + k], () => schreibe("on" + k, ganz("on" + k) ? 0 : 1)); return; }
    if (p.x <= 144) zug = { id: "lvl" + k, setze: (q) => schreibe("lvl" + k, Math.min(100, Math.max(0, ((q.x - 56) / 88) * 100))) };
    else if (p.x > X1) zug = { id: "spread", setze: (q) => schreibe("spread", Math.min(6, Math.max(1, 6 - (q.y / FH) * 5))) };
    // On the plot a drag moves the focus; a click alone (or a double click) does not.
    else zug = { id: "focus", warte: p, setze: (q) => schreibe("focus", Math.min(4, Math.max(0, q.y / BAHN - 0.5))) };
    if (!zug.warte) { griff([zug.id], true); zug.setze(p); }
  });
  c.addEventListener("pointermove", (e) => {
    if (!zug) return;
    const p = lokal(c, e, FB, FH);
    if (zug.warte) {
      if (Math.hypot(p.x - zug.warte.x, p.y - zug.warte.y) < 4) return;
      zug.warte = null;
      griff([zug.id], true);
    }
    zug.setze(p);
  });
  const ende = () => { if (zug) { if (!zug.warte) griff([zug.id], false); zug = null; neuZeichnen(); } };
  c.addEventListener("pointerup", ende);
  c.addEventListener("pointercancel", ende);
  c.addEventListener("dblclick", (e) => {
    const A = zustand.anz, p = lokal(c, e, FB, FH);
    if (!A || p.x < X0 || p.x > X1 || !Array.isArray(A.ko)) return;
    const k = Math.min(4, Math.max(0, Math.floor(p.y / BAHN))), L = A.bq * 2 ** k, W = fenster(A);
    const t = W.start + ((p.x - X0) / PB) * W.laenge, n = 64 >> k;
    let best = -1, abst = Infinity;
    // Silent pulses count too, so a second double click brings a cut pulse back;
    // pulses before the row's start are no pulses of the row.
    for (let i = 0; i < n; i++) {
      if (A.ko[k] + i < 0) continue;
      const d = Math.abs((A.ko[k] + i) * L - t);
      if (d < abst) { abst = d; best = i; }
    }
    if (best >= 0 && abst <= Math.max(0.8 * L, 0.2)) rufe("qiv_extra", "cut", k + "," + (A.ko[k] + best));
  });
  zeichner.push(() => zeichneFlaeche(g));
}

function zeichneFlaeche(g) {
  const A = zustand.anz;
  g.clearRect(0, 0, FB, FH);
  for (let k = 0; k < 5; k++) {
    const y0 = k * BAHN, w = A && Array.isArray(A.w) ? A.w[k] || 0 : 0, an = ganz("on" + k) >= 1;
    g.fillStyle = EBENENFARBE[k];
    g.globalAlpha = 0.05 + (0.32 * w) / 1000;
    g.fillRect(X0, y0, PB, BAHN);
    g.globalAlpha = 1;
    g.strokeStyle = FARBE.linie;
    g.beginPath(); g.moveTo(0, y0); g.lineTo(FB, y0); g.stroke();
    schrift(g, EBENEN[k], 8, y0 + 34, an ? EBENENFARBE[k] : FARBE.leise, 12);
    // Level bar: the setting as outline and fill, the effective weight stronger.
    const lvl = wert("lvl" + k) / 100;
    g.strokeStyle = EBENENFARBE[k];
    g.strokeRect(56.5, y0 + 22.5, 88 * lvl, 15);
    g.globalAlpha = 0.3;
    g.fillRect(56, y0 + 22, 88 * lvl, 16);
    g.globalAlpha = 1;
    if (an) { g.fillStyle = EBENENFARBE[k]; g.fillRect(56, y0 + 26, (88 * w) / 1000, 8); }
  }
  if (A && Array.isArray(A.s) && Array.isArray(A.v)) {
    const W = fenster(A), R = Math.max(3, A.R | 0), x = (t) => X0 + ((t - W.start) / W.laenge) * PB;
    for (let k = 0; k < 5; k++) {
      const L = A.bq * 2 ** k, s = A.s[k] || [], v = A.v[k] || [], y0 = k * BAHN, lpx = (L / W.laenge) * PB;
      const b = Math.min(120, Math.max(4, ((A.g ? A.g[k] : 1000) / 1000) * lpx - 1));
      const punkte = [];
      for (let i = 0; i < s.length; i++) {
        const t = (A.ko[k] + i) * L, xx = x(t);
        if (xx < X0 - 1 || xx > X1) continue;
        const y = y0 + BAHN - 6 - ((s[i] - A.root + Math.floor(R / 2)) / (R - 1)) * (BAHN - 12);
        g.fillStyle = EBENENFARBE[k];
        if (!v[i]) { g.globalAlpha = 0.35; g.fillRect(xx - 1, y - 1, 2, 2); g.globalAlpha = 1; continue; }
        const h = 4 + (v[i] / 127) * 8;
        g.fillRect(xx, y - h / 2, Math.min(b, X1 - xx), h);
        if (A.pos >= t && A.pos < t + ((A.g ? A.g[k] : 1000) / 1000) * L) { g.strokeStyle = FARBE.text; g.strokeRect(xx - 0.5, y - h / 2 - 0.5, b + 1, h + 1); }
        punkte.push([xx, y]);
      }
      g.strokeStyle = EBENENFARBE[k];
      g.globalAlpha = 0.4;
      g.beginPath();
      punkte.forEach(([a, b2], i) => (i ? g.lineTo(a, b2) : g.moveTo(a, b2)));
      g.stroke();
      g.globalAlpha = 1;
    }
    const xp = x(A.pos);
    g.strokeStyle = A.play ? FARBE.text : FARBE.linie;
    g.beginPath(); g.moveTo(xp, 0); g.lineTo(xp, FH); g.stroke();
  }
  // Focus marker and the spread strip with its weight window.
  const fe = A && Number.isFinite(A.fe) ? A.fe : wert("focus"), yf = (fe + 0.5) * BAHN;
  g.strokeStyle = FARBE.text;
  g.beginPath(); g.moveTo(X0, yf); g.lineTo(X1, yf); g.stroke();
  g.fillStyle = FARBE.text;
  g.beginPath(); g.moveTo(X0 - 6, yf - 5); g.lineTo(X0, yf); g.lineTo(X0 - 6, yf + 5); g.fill();
  const sp = wert("spread"), oben = (1 - (sp - 1) / 5) * FH;
  g.fillStyle = FARBE.linie;
  g.fillRect(X1 + 12, 0, FB - X1 - 16, FH);
  g.fillStyle = FARBE.pink;
  g.globalAlpha = 0.5;
  g.fillRect(X1 + 12, oben, FB - X1 - 16, FH - oben);
  g.globalAlpha = 1;
  g.strokeStyle = FARBE.text;
  g.beginPath();
  for (let y = 0; y <= FH; y += 4) {
    const w = Math.max(0, 1 - Math.abs(fe - (y / BAHN - 0.5)) / Math.max(1, sp)), xx = X1 + 14 + w * (FB - X1 - 20);
    if (y === 0) g.moveTo(xx, y); else g.lineTo(xx, y);
  }
  g.stroke();
}

// ---- cards ----

function gruppe(eltern, x, y, b, id, texte) {
  const box = el("div", "", { position: "absolute", left: px(x), top: px(y) }, eltern);
  box.id = "gruppe-" + id;
  const knoepfe = texte.map((t, k) => knopf(box, k * (b + 2), 0, b, t, () => geste([id], () => schreibe(id, k))));
  zeichner.push(() => knoepfe.forEach((e, n) => e.classList.toggle("an", ganz(id) === n)));
}
const vz = (v) => (v > 0 ? "+" : "") + v;
function text(id, v) {
  const r = Math.round(v);
  if (id === "cell" || id === "range") return r + " st";
  if (id === "root") return vz(r) + " st";
  if (id === "tilt") return vz(r) + " %";
  if (id === "travel") return v.toFixed(1);
  if (id.startsWith("oct")) return vz(r);
  if (id === "start" || id === "seed" || id === "vel") return String(r);
  return r + " %";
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
function karte(x, y, b, h, titel) {
  const k = el("div", "flaeche", { left: px(x), top: px(y), width: px(b), height: px(h) });
  k.id = "karte-" + titel.toLowerCase();
  el("span", "beschrift", { left: "10px", top: "6px" }, k).textContent = titel;
  return k;
}
function etikett(eltern, x, y, t) { el("span", "beschrift", { left: px(x), top: px(y) }, eltern).textContent = t; }

function karten() {
  let k = karte(28, 392, 400, 190, "Series");
  gruppe(k, 10, 24, 44, "series", ["Bin", "Ter", "Wide", "Quat"]);
  gruppe(k, 210, 24, 54, "vary", ["Off", "Flip", "Climb"]);
  etikett(k, 10, 58, "Cycle");
  gruppe(k, 10, 72, 48, "cycle", ["Inf", "16", "32", "64", "128", "256", "512"]);
  regler(k, 10, 114, "Cell", "cell");
  regler(k, 140, 114, "Start", "start");
  k = karte(440, 392, 400, 190, "Time");
  gruppe(k, 10, 24, 58, "rate", ["1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32"]);
  [["Gate", "gate"], ["Gate Tilt", "tilt"], ["Swing", "swing"], ["Rests", "rests"]]
    .forEach(([n, id], i) => regler(k, 10 + (i % 3) * 128, 64 + Math.floor(i / 3) * 62, n, id));
  k = karte(852, 392, 400, 190, "Travel");
  regler(k, 10, 24, "Travel", "travel");
  etikett(k, 10, 86, "Bars");
  gruppe(k, 10, 100, 44, "tbars", ["1", "2", "4", "8", "16", "32"]);
  etikett(k, 10, 136, "Shape");
  gruppe(k, 10, 150, 54, "tshape", ["Tri", "Up", "Down"]);
  k = karte(28, 592, 560, 196, "Register");
  EBENEN.forEach((e, i) => regler(k, 10 + (i % 4) * 136, 24 + Math.floor(i / 4) * 62, "Oct " + e, "oct" + i));
  regler(k, 146, 86, "Range", "range");
  regler(k, 282, 86, "Root", "root");
  etikett(k, 10, 150, "Fold");
  gruppe(k, 60, 150, 64, "fold", ["Mirror", "Wrap", "Clip"]);
  k = karte(600, 592, 400, 196, "Feel");
  [["Accent", "accent"], ["Velocity", "vel"], ["Jitter", "jitter"], ["Seed", "seed"]]
    .forEach(([n, id], i) => regler(k, 10 + (i % 2) * 180, 24 + Math.floor(i / 2) * 70, n, id));
  k = karte(1012, 592, 240, 196, "Out");
  gruppe(k, 10, 24, 70, "out", ["MPE", "Single"]);
}

// ---- size, polls and start ----

const groesse = T.zoomer({ zustand, buehne, rufe, breite: BREITE, hoehe: HOEHE, neuZeichnen });

// Redraws only when a poll changed something, or while the transport plays.
let zuletzt = "";
function nimm(a) {
  if (a.anz && typeof a.anz === "object") zustand.anz = a.anz;
  const jetzt = JSON.stringify([zustand.V, zustand.preset, zustand.bus, zustand.follow, zustand.anz && zustand.anz.pos,
    zustand.anz && zustand.anz.cut, zustand.anz && zustand.anz.w]);
  if (jetzt !== zuletzt || (zustand.anz && zustand.anz.play)) { zuletzt = jetzt; neuZeichnen(); }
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

// Tests reach the page state through this.
globalThis.PinnetSeite = { zustand, schreibe, zeichneAlles: () => zeichner.forEach((z) => z()) };
start();
