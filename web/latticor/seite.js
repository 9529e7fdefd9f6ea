// The Latticor editor on a 1280 x 800 stage: the lattice of 96 pulses around
// the play position (scaffold, mid and fast tones as bars of three heights,
// silent pulses as dots), the zoom ladder beside it and the layer switches,
// then the Zoom, Time, Figure, Layers, Feel and Scaffold cards. Polled values
// hold off for 300 ms after the page wrote them; the polled line for 400 ms
// after the page sent a slot and while a line drag runs.
const D = window.QIV_LATTICOR_DATEN;
const T = globalThis.QivSeitenteile;
const BREITE = 1280, HOEHE = 800, HALTEN_MS = 300, LINIE_HALTEN_MS = 400;
const FARBE = { linie: "#362c24", text: "#f8eace", leise: "#b1a291", creme: "#f8eace", braun: "#4a3d33",
  grau: "#6d6257", pink: "#ff21b6", lime: "#a1f400", cyan: "#00dffd", tinte: "#060606" };
const EBENE = [{ name: "Scaffold", farbe: FARBE.pink, h: 14 }, { name: "Mid", farbe: FARBE.cyan, h: 9 },
  { name: "Fast", farbe: FARBE.lime, h: 5 }];
const RATEN = ["1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32"];

let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend) ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const buehne = document.getElementById("buehne");

const zustand = { V: [], zeilen: [], index: {}, presets: [], preset: 0, bus: -1, follow: false, zoom: 100,
  halten: [], griffe: [], anz: null, linie: new Array(16).fill(0), linieRuhe: 0, zug: null };

const idx = (id) => zustand.index[id];
const wert = (id) => zustand.V[idx(id)];
const zeile = (id) => zustand.zeilen[idx(id)];
const ganz = (id) => Math.round(wert(id));
const klemme = (v, a, b) => Math.min(b, Math.max(a, v));
const GANZ = new Set(D.params.filter((p) => p[5]).map((p) => p[0]));
const EINHEIT = Object.fromEntries(D.params.map((p) => [p[0], p[6]]));

const { zeichner, neuZeichnen } = T.zeichnen();
let poller = null;
const { griff, geste } = T.gesten({ idx, rufe, griffe: zustand.griffe, beiGriff: (i) => poller && poller.halte(i) });

// Clamped to the row, whole numbers or two decimals; unchanged values are not sent.
function schreibe(id, v) {
  return T.schreibeZeile({ zustand, rufe, poller, neuZeichnen }, id, v, (v) => (GANZ.has(id) ? Math.round(v) : Math.round(v * 100) / 100));
}

const { px, el, knopf, leinwand } = T.dom(buehne);
const lokal = T.lokal;
function schrift(g, t, x, y, farbe, groesse, ausrichtung) {
  g.font = (groesse || 10) + "px 'Space Grotesk', 'Helvetica Neue', sans-serif";
  g.fillStyle = farbe || FARBE.leise;
  g.textAlign = ausrichtung || "left";
  g.fillText(t, x, y);
  g.textAlign = "left";
}

// ---- head row ----

const presetWahl = T.presetWahl({ zustand, rufe, neuZeichnen });
const oeffneListe = T.presetListe({
  buehne, zustand, waehle: (i) => presetWahl(i),
  eintraege: () => {
    const teile = zustand.presets.map((n) => { const k = String(n).indexOf(" \u00b7 "); return k < 0 ? ["", n] : [n.slice(0, k), n.slice(k + 3)]; });
    return T.gruppiert(teile.map((t) => t[1]), teile.map((t) => t[0]));
  },
});

function kopf() {
  T.kopf({
    el, knopf, zustand, zeichner, rufe, neuZeichnen, groesse, waehle: presetWahl, oeffne: oeffneListe,
    name: { x: 30, b: 240, weiter: 272 },
    folgen: {
      x: 1224 - 80, b: 80, text: "Follow", an: () => zustand.follow,
      schalte: T.folgeSchalter({ zustand, rufe, neuZeichnen }),
    },
    bus: { x: 330, b: 170, x0: 28, schritt: 32, knopfB: 30 },
    zoom: { x: 1224 - 88 - 4 * 58, schritt: 58, b: 56 },
  });
  document.getElementById("folgen").setAttribute("aria-label", "Follow maestrel");
}

// ---- the surface ----

const FB = 1196, FH = 300, X0 = 84, X1 = 1104, OBEN = 14, UNTEN = 286, LEITER_X = 1130, LEITER_OBEN = 40, LEITER_UNTEN = 260;
const SPALTE = (X1 - X0) / 96;
const leiterY = (z) => LEITER_OBEN + (klemme(z, 0, 4) / 4) * (LEITER_UNTEN - LEITER_OBEN);

// Everything the drawing and the tests share: the pulses, the degree range and the play line.
function flaeche() {
  const A = zustand.anz, g0 = A && Number.isFinite(A.g0) ? A.g0 : -24;
  const ev = A && Array.isArray(A.ev) ? A.ev.filter((e) => Array.isArray(e) && e.length >= 6 && e.every(Number.isFinite)) : [];
  let lo = Infinity, hi = -Infinity;
  ev.forEach((e) => { lo = Math.min(lo, e[2]); hi = Math.max(hi, e[2]); });
  if (!ev.length) { lo = 0; hi = 7; }
  if (hi - lo < 8) { const m = (hi + lo) / 2; lo = Math.floor(m - 4); hi = lo + 8; }
  const xVon = (t) => X0 + (t - g0) * SPALTE;
  const yVon = (s) => UNTEN - 8 - ((s - lo) / (hi - lo)) * (UNTEN - OBEN - 16);
  const pq = A && A.pq > 0 ? A.pq : 0.5;
  const spiel = A && Number.isFinite(A.pos) ? Math.max(0, A.pos) / pq : g0 + 24;
  return { A, g0, ev, lo, hi, xVon, yVon, spiel, cur: Math.floor(spiel) };
}

function flaechenKarte() {
  const box = el("div", "flaeche", { left: "28px", top: "48px", width: "1224px", height: "338px" });
  box.id = "gitter";
  el("span", "titel", { left: "14px", top: "6px" }, box).textContent = "Latticor";
  const { c, g } = leinwand(box, FB, FH);
  c.style.left = "14px"; c.style.top = "30px";
  // The layer switches at the left of the surface.
  EBENE.forEach((e, k) => {
    const id = "on" + k;
    const b = knopf(box, 20, 60 + k * 40, 66, e.name, () => geste([id], () => schreibe(id, ganz(id) === 1 ? 0 : 1)));
    b.id = "schicht-" + k;
    b.style.setProperty("--farbe", e.farbe);
    zeichner.push(() => {
      const an = ganz(id) === 1;
      b.classList.toggle("an", an);
      b.style.background = an ? e.farbe : "";
      b.style.borderColor = e.farbe;
      b.setAttribute("aria-pressed", an ? "true" : "false");
    });
  });
  const setze = (e) => schreibe("zoom", ((lokal(c, e, FB, FH).y - LEITER_OBEN) / (LEITER_UNTEN - LEITER_OBEN)) * 4);
  c.addEventListener("pointerdown", (e) => {
    if (e.button !== undefined && e.button !== 0) return;
    if (lokal(c, e, FB, FH).x < LEITER_X - 20) return;
    zustand.zug = "leiter";
    griff(["zoom"], true);
    c.setPointerCapture && c.setPointerCapture(e.pointerId);
    setze(e);
  });
  c.addEventListener("pointermove", (e) => { if (zustand.zug === "leiter") setze(e); });
  const ende = () => {
    if (zustand.zug !== "leiter") return;
    zustand.zug = null;
    griff(["zoom"], false);
  };
  c.addEventListener("pointerup", ende);
  c.addEventListener("pointercancel", ende);
  return g;
}

function zeichneFlaeche(g) {
  const F = flaeche(), A = F.A, spielt = !!(A && A.play);
  g.clearRect(0, 0, FB, FH);
  // Group starts every 16 pulses.
  g.strokeStyle = FARBE.linie;
  g.lineWidth = 1;
  g.beginPath();
  for (let t = Math.ceil(F.g0 / 16) * 16; t <= F.g0 + 96; t += 16) { const x = Math.round(F.xVon(t)) + 0.5; g.moveTo(x, OBEN); g.lineTo(x, UNTEN); }
  g.stroke();
  // The dashed line through consecutive scaffold tones.
  const geruest = F.ev.filter((e) => e[1] === 0 && e[3] > 0);
  g.strokeStyle = FARBE.pink;
  g.globalAlpha = 0.5;
  g.setLineDash([4, 4]);
  g.beginPath();
  geruest.forEach((e, k) => (k ? g.lineTo(F.xVon(e[0]), F.yVon(e[2])) : g.moveTo(F.xVon(e[0]), F.yVon(e[2]))));
  g.stroke();
  g.setLineDash([]);
  g.globalAlpha = 1;
  for (const e of F.ev) {
    const [t, ebene, stufe, vel, dauer, gate] = e, x = F.xVon(t), y = F.yVon(stufe);
    if (vel <= 0 || ebene < 0 || ebene > 2) {
      g.fillStyle = FARBE.grau;
      g.beginPath(); g.arc(x + 1, y, 1.5, 0, 2 * Math.PI); g.fill();
      continue;
    }
    const L = EBENE[ebene], b = Math.max(2, ((dauer * gate) / 1000) * SPALTE - 1);
    g.globalAlpha = 0.3 + 0.7 * klemme(vel / 127, 0, 1);
    g.fillStyle = L.farbe;
    g.fillRect(x, y - L.h / 2, b, L.h);
    g.globalAlpha = 1;
    if (t <= F.cur && F.cur < t + dauer) {
      g.strokeStyle = FARBE.creme;
      g.lineWidth = 1.5;
      g.strokeRect(x - 1, y - L.h / 2 - 1, b + 2, L.h + 2);
      g.lineWidth = 1;
    }
  }
  const xs = F.xVon(F.spiel);
  g.strokeStyle = spielt ? FARBE.creme : FARBE.grau;
  g.lineWidth = spielt ? 2 : 1;
  g.beginPath(); g.moveTo(xs, OBEN); g.lineTo(xs, UNTEN); g.stroke();
  g.lineWidth = 1;
  // The zoom ladder: rungs x1..x16, an arrow at the zoom in force, a frame at To.
  for (let k = 0; k <= 4; k++) {
    const y = leiterY(k);
    g.strokeStyle = FARBE.braun;
    g.beginPath(); g.moveTo(LEITER_X, y + 0.5); g.lineTo(LEITER_X + 30, y + 0.5); g.stroke();
    schrift(g, "x" + 2 ** k, LEITER_X + 36, y + 4, FARBE.text, 11);
  }
  const z = A && Number.isFinite(A.z) ? A.z : wert("zoom"), yz = leiterY(z);
  g.fillStyle = FARBE.lime;
  g.beginPath(); g.moveTo(LEITER_X - 4, yz); g.lineTo(LEITER_X - 16, yz - 7); g.lineTo(LEITER_X - 16, yz + 7); g.closePath(); g.fill();
  const yt = leiterY(wert("to"));
  g.strokeStyle = FARBE.cyan;
  g.strokeRect(LEITER_X - 2, yt - 9, 64, 18);
}

// ---- knobs, choices, menus ----

const vz = (v) => (v > 0 ? "+" : "") + v;
function text(id, v) {
  const e = EINHEIT[id];
  if (!GANZ.has(id)) return v.toFixed(2) + (e ? " " + e : "");
  const r = Math.round(v);
  if (id === "len") return r + " tones";
  if (id === "root") return vz(r) + " st";
  if (id.startsWith("oct")) return vz(r) + " oct";
  return r + (e ? " " + e : "");
}
function regler(eltern, x, y, name, id, farbe) {
  const z = zeile(id), halter = el("div", "", { position: "absolute", left: px(x), top: px(y) }, eltern);
  if (farbe) halter.style.setProperty("--t512-akzent", farbe);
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
function gruppe(eltern, x, y, b, id, texte) {
  const box = el("div", "", { position: "absolute", left: px(x), top: px(y) }, eltern);
  box.id = "gruppe-" + id;
  const knoepfe = texte.map((t, k) => knopf(box, k * (b + 2), 0, b, t, () => geste([id], () => schreibe(id, k))));
  zeichner.push(() => knoepfe.forEach((e, n) => e.classList.toggle("an", ganz(id) === n)));
}
function menue(eltern, x, y, b, id, texte, name) {
  const s = el("select", "knopf", { left: px(x), top: px(y), width: px(b) }, eltern);
  s.id = "wahl-" + id;
  s.setAttribute("aria-label", name);
  texte.forEach((t, n) => { const o = el("option", "", null, s); o.value = n; o.textContent = t; });
  s.addEventListener("change", () => geste([id], () => schreibe(id, +s.value)));
  zeichner.push(() => { s.value = String(ganz(id)); });
}
function karte(x, y, b, h, titel, farbe) {
  const k = el("div", "flaeche", { left: px(x), top: px(y), width: px(b), height: px(h) });
  k.id = "karte-" + titel.toLowerCase();
  const band = el("span", "titel", { left: "10px", top: "6px", padding: "1px 8px", borderRadius: "3px", background: farbe, color: FARBE.tinte }, k);
  band.textContent = titel;
  return k;
}

// ---- the scaffold line editor ----

const LB = 272, LH = 100, LS = LB / 16;
const wertBei = (y) => klemme(Math.round(12 - (y / LH) * 24), -12, 12);
const yWert = (v) => LH / 2 - (klemme(v, -12, 12) / 12) * (LH / 2 - 2);

function linienEditor(k) {
  const { c, g } = leinwand(k, LB, LH);
  c.id = "linie";
  c.style.left = "14px"; c.style.top = "36px";
  const setze = (e) => {
    const p = lokal(c, e, LB, LH), i = klemme(Math.floor(p.x / LS), 0, 15), v = wertBei(p.y);
    zustand.linieRuhe = performance.now() + LINIE_HALTEN_MS;
    if (zustand.linie[i] === v) return;
    zustand.linie[i] = v;
    rufe("qiv_extra", "scaf", i + "," + v);
    neuZeichnen();
  };
  c.addEventListener("pointerdown", (e) => {
    if (e.button !== undefined && e.button !== 0) return;
    zustand.zug = "linie";
    c.setPointerCapture && c.setPointerCapture(e.pointerId);
    setze(e);
  });
  c.addEventListener("pointermove", (e) => { if (zustand.zug === "linie") setze(e); });
  const ende = () => {
    if (zustand.zug !== "linie") return;
    zustand.zug = null;
    zustand.linieRuhe = performance.now() + LINIE_HALTEN_MS;
  };
  c.addEventListener("pointerup", ende);
  c.addEventListener("pointercancel", ende);
  zeichner.push(() => zeichneLinie(g));
  const roll = knopf(k, 300, 40, 60, "Roll", () => rufe("qiv_extra", "roll", String(Math.floor(Math.random() * 1000))));
  roll.id = "roll";
  const weg = knopf(k, 300, 76, 60, "Clear", () => {
    zustand.linie.fill(0);
    zustand.linieRuhe = performance.now() + LINIE_HALTEN_MS;
    rufe("qiv_extra", "scaf_clear", "");
    neuZeichnen();
  });
  weg.id = "leeren";
}

function zeichneLinie(g) {
  const A = zustand.anz, L = klemme(A && Number.isInteger(A.L) ? A.L : ganz("len"), 2, 16);
  const ti = A && Number.isInteger(A.ti) ? A.ti : -1;
  g.clearRect(0, 0, LB, LH);
  g.strokeStyle = FARBE.linie;
  g.beginPath(); g.moveTo(0, LH / 2 + 0.5); g.lineTo(LB, LH / 2 + 0.5); g.stroke();
  zustand.linie.forEach((v, i) => {
    const y = yWert(v), y0 = LH / 2;
    g.globalAlpha = i < L ? 1 : 0.3;
    g.fillStyle = i === ti ? FARBE.lime : FARBE.pink;
    g.fillRect(i * LS + 2, Math.min(y, y0) - (v === 0 ? 1.5 : 0), LS - 4, Math.max(3, Math.abs(y - y0)));
  });
  g.globalAlpha = 1;
}

function karten() {
  let k = karte(28, 394, 292, 192, "Zoom", FARBE.lime);
  regler(k, 14, 40, "Zoom", "zoom");
  regler(k, 150, 40, "To", "to");
  gruppe(k, 14, 106, 80, "zmode", ["Steps", "Smooth"]);
  gruppe(k, 14, 146, 60, "midsplit", ["1/4", "1/2", "Off"]);

  k = karte(332, 394, 460, 192, "Time", FARBE.cyan);
  menue(k, 14, 44, 100, "rate", RATEN, "Pulse");
  regler(k, 140, 36, "Length", "len");
  regler(k, 290, 36, "Root", "root");
  menue(k, 14, 116, 130, "move", ["Off", "Triangle", "Saw", "Rise"], "Move");
  menue(k, 160, 116, 130, "mbars", ["1 bar", "2 bars", "4 bars", "8 bars", "16 bars", "32 bars"], "Move Bars");

  k = karte(804, 394, 448, 192, "Figure", FARBE.pink);
  menue(k, 14, 44, 140, "fig", ["Walk", "Arc", "Pendulum", "Zigzag", "Arp", "Spiral", "Scatter"], "Figure");
  regler(k, 14, 110, "Reach", "reach");
  regler(k, 160, 110, "Aim", "aim");
  regler(k, 300, 110, "Rests", "rests");

  k = karte(28, 598, 512, 192, "Layers", FARBE.pink);
  EBENE.forEach((e, n) => {
    const kurz = ["Scaf", "Mid", "Fast"][n];
    regler(k, 14 + n * 166, 36, "Lvl " + kurz, "lvl" + n, e.farbe);
    regler(k, 14 + n * 166, 86, "Oct " + kurz, "oct" + n, e.farbe);
    regler(k, 14 + n * 166, 136, "Gate " + kurz, "gate" + n, e.farbe);
  });

  k = karte(552, 598, 318, 192, "Feel", FARBE.lime);
  regler(k, 14, 36, "Accent", "accent");
  regler(k, 164, 36, "Velocity", "vel");
  regler(k, 14, 86, "Jitter", "jitter");
  regler(k, 164, 86, "Seed", "seed");
  menue(k, 14, 146, 120, "out", ["MPE", "Single", "Layers"], "Out");

  k = karte(882, 598, 370, 192, "Scaffold", FARBE.cyan);
  linienEditor(k);
}

// ---- size, polls and start ----

const groesse = T.zoomer({ zustand, buehne, rufe, breite: BREITE, hoehe: HOEHE, neuZeichnen });

// Redraws only when a poll changed something the page shows or the transport plays.
let zuletzt = "";
function nimm(a, jetzt) {
  if (!Number.isInteger(a.bus)) zustand.bus = -1;
  const A = a.anz;
  if (A && typeof A === "object") {
    zustand.anz = A;
    if (!zustand.zug && zustand.linieRuhe <= jetzt && Array.isArray(A.line))
      for (let i = 0; i < 16; i++) zustand.linie[i] = Number.isInteger(A.line[i]) ? A.line[i] : 0;
  }
  const B = zustand.anz || {};
  const jetztText = JSON.stringify([zustand.V, zustand.preset, zustand.bus, zustand.follow, zustand.linie,
    B.pos, B.g0, B.z, B.ti, B.L, B.on, B.play]);
  if (jetztText !== zuletzt || B.play) { zuletzt = jetztText; neuZeichnen(); }
}

async function start() {
  const i = await rufe("qiv_init");
  if (!i || !Array.isArray(i.params)) return;
  T.nimmInit(zustand, i, (p) => ({ id: p.id, min: p.min, max: p.max, start: p.start }));
  if (!zustand.presets.length) zustand.presets = D.namen.map((n, k) => D.kat[k] + " \u00b7 " + n);
  const f = T.folgeVon(i.follow);
  zustand.follow = f === null ? false : f;
  poller = T.poll({ rufe, zustand, halteMs: HALTEN_MS, nimm });
  kopf();
  const g = flaechenKarte();
  zeichner.push(() => zeichneFlaeche(g));
  karten();
  zustand.zoom = [75, 100, 125, 150].includes(i.groesse) ? i.groesse : 100;
  buehne.style.transform = `scale(${zustand.zoom / 100})`;
  T.nimmGroesse(zustand, i, rufe, BREITE, HOEHE);
  neuZeichnen();
}

// Tests reach the page state and the surface's geometry through this.
globalThis.LatticorSeite = {
  zustand, schreibe, flaeche, geometrie: { FB, FH, LEITER_X, LEITER_OBEN, LEITER_UNTEN, LB, LH, LS },
  zeichneAlles: () => zeichner.forEach((z) => z()),
};
start();
