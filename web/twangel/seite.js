// The Twangel editor on a 1280 x 800 stage: the vibrating string as the
// device reports it (its ring of cells with fading trails, the pickups with
// their degrees, handles for the twang point and the first pickup; a tap
// twangs it by hand there), the decay envelope with its floor line, three
// rows of knobs and the switches. Polled values hold off for 300 ms after the
// page wrote them. Both canvases redraw every animation frame.
const D = window.QIV_TWANGEL_DATEN;
const T = globalThis.QivSeitenteile;
const BREITE = 1280, HOEHE = 800, HALTEN_MS = 300, SPUR_MS = 70, VERLAUF = 600, RING_MS = 500;
const FARBE = { linie: "#362c24", text: "#f8eace", leise: "#b1a291", creme: "#f8eace", braun: "#4a3d33",
  pink: "#ff21b6", lime: "#a1f400", cyan: "#00dffd", tinte: "#060606" };
const ABNEHMERFARBE = ["#00dffd", "#ffc936", "#b48cff", "#ff7a45"];
const FORMEN = ["Triangle", "Pulse", "Ramp", "Hammer", "Random", "Dipole"];
const RATEN = ["1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32"];

let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend) ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const buehne = document.getElementById("buehne");

const zustand = { V: [], zeilen: [], index: {}, presets: [], preset: 0, bus: -1, follow: false, zoom: 100,
  halten: [], griffe: [], anz: null, spuren: [], spurZeit: -Infinity, verlauf: [], ringe: [], zug: null };

const idx = (id) => zustand.index[id];
const wert = (id) => zustand.V[idx(id)];
const zeile = (id) => zustand.zeilen[idx(id)];
const ganz = (id) => Math.round(wert(id));
const klemme = (v, a, b) => Math.min(b, Math.max(a, v));
const GANZ = new Set(D.params.filter((p) => p.ganz).map((p) => p.id));

const { zeichner, neuZeichnen } = T.zeichnen();
let poller = null;
const { griff, geste } = T.gesten({ idx, rufe, griffe: zustand.griffe, beiGriff: (i) => poller && poller.halte(i) });

// Clamped to the row, whole numbers or one decimal; unchanged values are not
// sent unless immer is set (a double click sends the default in any case).
function schreibe(id, v, immer) {
  return T.schreibeZeile({ zustand, rufe, poller, neuZeichnen }, id, v, (v) => (GANZ.has(id) ? Math.round(v) : Math.round(v * 10) / 10), immer);
}

// A hand twang at pos percent with the current Strength.
function zupfe(pos) {
  const p = Math.round(klemme(pos, 0, 100) * 10) / 10;
  rufe("qiv_extra", "twangel", p + "," + Math.round(wert("str")));
  zustand.ringe.push({ p: p / 100, t: performance.now() });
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

// ---- the string ----

const SB = 1220, SH = 296, LINKS = 30, SPANNE = SB - 2 * LINKS, MITTE = 128, SKALA = 88, GRIFF_Y = 262, GRIFF_R = 24;
const xVon = (p) => LINKS + p * SPANNE;
const pVon = (x) => klemme((x - LINKS) / SPANNE, 0, 1);
const yVon = (u) => MITTE - klemme(u, -1.15, 1.15) * SKALA;

// What the drawing and the pointer share: cells, pickups and handles.
function saite() {
  const A = zustand.anz;
  const u = A && Array.isArray(A.u) && A.u.length >= 4 ? A.u.map((x) => (Number.isFinite(x) ? x : 0)) : new Array(ganz("cells")).fill(0);
  const N = u.length, e = A && Number.isFinite(A.e) ? klemme(A.e, 0, 1) : 0;
  // The displacement between cells, as a pickup reads it.
  const bei = (p) => { const x = p * N, i = Math.floor(x) % N, f = x - Math.floor(x); return (1 - f) * u[i] + f * u[(i + 1) % N]; };
  const abnehmer = [];
  for (let v = 0; v < klemme(ganz("voices"), 1, 4); v++) {
    let p = wert("pick") / 100 + (v * wert("spread")) / 400;
    p -= Math.floor(p);
    const d = A && Array.isArray(A.d) && Number.isFinite(A.d[v]) ? A.d[v] : null;
    abnehmer.push({ x: xVon(p), y: yVon(bei(p)), grad: d === null ? "" : (Math.round(d) > 0 ? "+" : "") + Math.round(d) });
  }
  return { u, N, e, abnehmer, zupfX: xVon(wert("pos") / 100), pickX: xVon(wert("pick") / 100) };
}

function saitenKarte() {
  const box = el("div", "flaeche", { left: "28px", top: "50px", width: "1224px", height: "324px" });
  box.id = "saite";
  el("span", "titel", { left: "14px", top: "6px" }, box).textContent = "Twangel";
  const { c, g } = leinwand(box, SB, SH);
  c.style.left = "2px"; c.style.top = "26px";
  c.addEventListener("pointerdown", (e) => {
    if (e.button !== undefined && e.button !== 0) return;
    const p = lokal(c, e, SB, SH), S = saite();
    const dz = Math.hypot(p.x - S.zupfX, p.y - GRIFF_Y), dp = Math.hypot(p.x - S.pickX, p.y - GRIFF_Y);
    if (Math.min(dz, dp) <= GRIFF_R) {
      const id = dz <= dp ? "pos" : "pick";
      zustand.zug = { id };
      griff([id], true);
      c.setPointerCapture && c.setPointerCapture(e.pointerId);
    } else {
      zupfe(pVon(p.x) * 100);
    }
    neuZeichnen();
  });
  c.addEventListener("pointermove", (e) => {
    if (!zustand.zug) return;
    schreibe(zustand.zug.id, pVon(lokal(c, e, SB, SH).x) * 100);
  });
  const ende = () => {
    if (!zustand.zug) return;
    griff([zustand.zug.id], false);
    zustand.zug = null;
  };
  c.addEventListener("pointerup", ende);
  c.addEventListener("pointercancel", ende);
  return g;
}

function zeichneSaite(g) {
  const S = saite(), jetzt = performance.now();
  g.clearRect(0, 0, SB, SH);
  g.strokeStyle = FARBE.linie;
  g.lineWidth = 1;
  g.beginPath();
  for (let i = 0; i <= S.N; i++) { const x = Math.round(xVon(i / S.N)) + 0.5; g.moveTo(x, 14); g.lineTo(x, 242); }
  g.stroke();
  g.strokeStyle = FARBE.braun;
  g.beginPath(); g.moveTo(LINKS, MITTE + 0.5); g.lineTo(LINKS + SPANNE, MITTE + 0.5); g.stroke();
  // Older snapshots first, fainter the older they are.
  const alt = zustand.spuren.slice(0, -1);
  alt.forEach((s, k) => {
    g.globalAlpha = 0.08 + (0.22 * (k + 1)) / Math.max(1, alt.length);
    g.strokeStyle = FARBE.pink;
    g.lineWidth = 1;
    ring(g, s);
    g.stroke();
  });
  g.globalAlpha = 0.12 + 0.25 * S.e;
  g.fillStyle = FARBE.pink;
  ring(g, S.u);
  g.lineTo(LINKS + SPANNE, MITTE); g.lineTo(LINKS, MITTE); g.closePath(); g.fill();
  g.globalAlpha = 0.55 + 0.45 * S.e;
  g.strokeStyle = FARBE.pink;
  g.lineWidth = 1.5 + 2.5 * S.e;
  ring(g, S.u);
  g.stroke();
  g.globalAlpha = 1;
  g.fillStyle = FARBE.creme;
  for (let i = 0; i < S.N; i++) { g.beginPath(); g.arc(xVon(i / S.N), yVon(S.u[i]), 2.5, 0, 2 * Math.PI); g.fill(); }
  // Pickups: dashed line, ball on the string, the degree above it.
  g.lineWidth = 1;
  S.abnehmer.forEach((a, v) => {
    g.strokeStyle = ABNEHMERFARBE[v];
    g.setLineDash([4, 4]);
    g.beginPath(); g.moveTo(a.x, 14); g.lineTo(a.x, 242); g.stroke();
    g.setLineDash([]);
    g.fillStyle = ABNEHMERFARBE[v];
    g.beginPath(); g.arc(a.x, a.y, 6, 0, 2 * Math.PI); g.fill();
    if (a.grad) schrift(g, a.grad, a.x, klemme(a.y - 12, 10, 240), ABNEHMERFARBE[v], 11, "center");
  });
  // Hand twangs: a lime ring widening and fading.
  zustand.ringe = zustand.ringe.filter((r) => jetzt - r.t < RING_MS);
  zustand.ringe.forEach((r) => {
    const t = (jetzt - r.t) / RING_MS, x = xVon(r.p);
    g.globalAlpha = 1 - t;
    g.strokeStyle = FARBE.lime;
    g.lineWidth = 2;
    g.beginPath(); g.arc(x, MITTE, 6 + 30 * t, 0, 2 * Math.PI); g.stroke();
  });
  g.globalAlpha = 1;
  // Handles under the string.
  g.fillStyle = FARBE.lime;
  g.beginPath();
  g.moveTo(S.zupfX, GRIFF_Y - 9); g.lineTo(S.zupfX + 9, GRIFF_Y); g.lineTo(S.zupfX, GRIFF_Y + 9); g.lineTo(S.zupfX - 9, GRIFF_Y);
  g.closePath(); g.fill();
  schrift(g, "TWANGEL", S.zupfX, GRIFF_Y + 24, FARBE.lime, 9, "center");
  g.fillStyle = ABNEHMERFARBE[0];
  g.beginPath(); g.arc(S.pickX, GRIFF_Y, 8, 0, 2 * Math.PI); g.fill();
  schrift(g, "PICKUP", S.pickX, GRIFF_Y + 24, ABNEHMERFARBE[0], 9, "center");
}
// The ring from cell 0 to cell N (cell 0 again).
function ring(g, u) {
  const N = u.length;
  g.beginPath();
  for (let i = 0; i <= N; i++) {
    const x = xVon(i / N), y = yVon(u[i % N]);
    if (i === 0) g.moveTo(x, y); else g.lineTo(x, y);
  }
}

// ---- the envelope ----

const HB = 1220, HH = 86, H_OBEN = 6, H_UNTEN = 80;
const yAmp = (a) => H_UNTEN - klemme(a, 0, 1) * (H_UNTEN - H_OBEN);
const ampVon = (y) => (H_UNTEN - y) / (H_UNTEN - H_OBEN);

function huellKarte() {
  const box = el("div", "flaeche", { left: "28px", top: "382px", width: "1224px", height: "114px" });
  box.id = "huelle";
  el("span", "titel", { left: "14px", top: "6px" }, box).textContent = "Envelope";
  const { c, g } = leinwand(box, HB, HH);
  c.style.left = "2px"; c.style.top = "26px";
  const setze = (e) => schreibe("floor", ampVon(lokal(c, e, HB, HH).y) * 100);
  c.addEventListener("pointerdown", (e) => {
    if (e.button !== undefined && e.button !== 0) return;
    zustand.zugBoden = true;
    griff(["floor"], true);
    c.setPointerCapture && c.setPointerCapture(e.pointerId);
    setze(e);
  });
  c.addEventListener("pointermove", (e) => { if (zustand.zugBoden) setze(e); });
  const ende = () => {
    if (!zustand.zugBoden) return;
    zustand.zugBoden = false;
    griff(["floor"], false);
  };
  c.addEventListener("pointerup", ende);
  c.addEventListener("pointercancel", ende);
  return g;
}

function zeichneHuelle(g) {
  const v = zustand.verlauf, schritt = HB / VERLAUF, boden = yAmp(wert("floor") / 100);
  g.clearRect(0, 0, HB, HH);
  g.fillStyle = FARBE.braun;
  g.globalAlpha = 0.35;
  g.fillRect(0, boden, HB, H_UNTEN - boden);
  g.globalAlpha = 1;
  if (v.length > 1) {
    const x0 = HB - (v.length - 1) * schritt;
    g.beginPath();
    g.moveTo(x0, H_UNTEN);
    v.forEach((a, i) => g.lineTo(x0 + i * schritt, yAmp(a)));
    g.lineTo(HB, H_UNTEN);
    g.closePath();
    g.fillStyle = FARBE.pink;
    g.globalAlpha = 0.35;
    g.fill();
    g.globalAlpha = 1;
    g.strokeStyle = FARBE.pink;
    g.lineWidth = 1.5;
    g.beginPath();
    v.forEach((a, i) => (i ? g.lineTo(x0 + i * schritt, yAmp(a)) : g.moveTo(x0, yAmp(a))));
    g.stroke();
  }
  g.strokeStyle = FARBE.cyan;
  g.lineWidth = 1.5;
  g.beginPath(); g.moveTo(0, boden); g.lineTo(HB - 12, boden); g.stroke();
  g.fillStyle = FARBE.cyan;
  g.beginPath(); g.arc(HB - 8, boden, 6, 0, 2 * Math.PI); g.fill();
  schrift(g, "Floor " + +wert("floor").toFixed(1) + " %", HB - 20, klemme(boden - 5, 10, HH), FARBE.cyan, 10, "right");
}

// ---- knobs and switches ----

const vz = (v) => (v > 0 ? "+" : "") + v;
const eins = (v) => String(Math.round(v * 10) / 10);
function text(id, v) {
  const r = Math.round(v);
  if (id === "every") return r === 0 ? "off" : r + (r === 1 ? " bar" : " bars");
  if (id === "range") return r + " deg";
  if (id === "rest") return vz(r) + " deg";
  if (id === "reg" || id === "vreg") return vz(r) + " oct";
  if (id === "cells" || id === "seed" || id === "vel") return String(r);
  return eins(v) + " %";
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
  // The default is sent even when the value already is the default.
  halter.addEventListener("dblclick", (e) => {
    e.stopPropagation();
    geste([id], () => schreibe(id, z.start, true));
  }, true);
  halter.appendChild(r);
  zeichner.push(() => r.setze((wert(id) - z.min) / (z.max - z.min)));
}
function gruppe(eltern, x, y, b, id, texte, name) {
  const box = el("div", "", { position: "absolute", left: px(x), top: px(y) }, eltern);
  box.id = "gruppe-" + id;
  box.setAttribute("role", "group");
  box.setAttribute("aria-label", name);
  const knoepfe = texte.map((t, k) => knopf(box, k * (b + 2), 0, b, t, () => geste([id], () => schreibe(id, k + zeile(id).min))));
  zeichner.push(() => knoepfe.forEach((e, n) => e.classList.toggle("an", ganz(id) === n + zeile(id).min)));
}
function karte(x, y, b, h, titel, kennung) {
  const k = el("div", "flaeche", { left: px(x), top: px(y), width: px(b), height: px(h) });
  k.id = "karte-" + kennung;
  if (titel) el("span", "titel", { left: "14px", top: "6px" }, k).textContent = titel;
  return k;
}
function etikett(eltern, x, y, t) {
  el("span", "beschrift", { left: px(x), top: px(y) }, eltern).textContent = t;
}

function karten() {
  const REIHEN = [
    [["Every", "every"], ["Twangel Pos", "pos"], ["Strength", "str"], ["Width", "width"], ["Tension", "tension"],
      ["Damping", "damp"], ["Smoothing", "smooth"], ["Pickup", "pick"]],
    [["Range", "range"], ["Rest", "rest"], ["Register", "reg"], ["Voice Oct", "vreg"], ["Snap", "snap"],
      ["Spread", "spread"], ["Cells", "cells"]],
    [["Thin", "thin"], ["Floor", "floor"], ["Gate", "gate"], ["Velocity", "vel"], ["Accent", "acc"], ["Vary", "vary"],
      ["Seed", "seed"]],
  ];
  REIHEN.forEach((reihe, n) => {
    const k = karte(28, 504 + n * 62, 1224, 56, "", "reihe" + (n + 1));
    reihe.forEach(([name, id], i) => regler(k, 14 + i * 150, 5, name, id));
  });

  const k = karte(28, 694, 1224, 92, "", "schalter");
  etikett(k, 14, 10, "Shape");
  knopf(k, 14, 28, 28, "<", () => geste(["shape"], () => schreibe("shape", (ganz("shape") + 5) % 6)), "Previous shape");
  const form = el("span", "beschrift", { left: "46px", top: "34px", width: "84px", textAlign: "center", fontSize: "12px", color: FARBE.text }, k);
  form.id = "form";
  knopf(k, 134, 28, 28, ">", () => geste(["shape"], () => schreibe("shape", (ganz("shape") + 1) % 6)), "Next shape");
  zeichner.push(() => { form.textContent = FORMEN[klemme(ganz("shape"), 0, 5)]; });
  etikett(k, 186, 10, "Voices");
  gruppe(k, 186, 28, 30, "voices", ["1", "2", "3", "4"], "Voices");
  etikett(k, 330, 10, "Rate");
  gruppe(k, 330, 28, 50, "rate", RATEN, "Rate");
  etikett(k, 656, 10, "Repeat");
  gruppe(k, 656, 28, 50, "repeat", ["Hit", "Skip", "Tie"], "Repeat");
  etikett(k, 830, 10, "Note Twangel");
  gruppe(k, 830, 28, 44, "in", ["Off", "On"], "Note Twangel");
  etikett(k, 950, 10, "Twangel");
  const hit = knopf(k, 950, 28, 70, "Hit", () => zupfe(wert("pos")), "Twangel now");
  hit.id = "jetzt";
}

// ---- size, polls and start ----

const groesse = T.zoomer({ zustand, buehne, rufe, breite: BREITE, hoehe: HOEHE, neuZeichnen });

// Every poll adds its amplitude to the envelope and, at most every 70 ms, a
// snapshot of the string to the trails.
function nimm(a, jetzt) {
  if (!Number.isInteger(a.bus)) zustand.bus = -1;
  const A = a.anz;
  if (!A || typeof A !== "object") return;
  zustand.anz = A;
  zustand.verlauf.push(Number.isFinite(A.e) ? klemme(A.e, 0, 1) : 0);
  if (zustand.verlauf.length > VERLAUF) zustand.verlauf.splice(0, zustand.verlauf.length - VERLAUF);
  if (Array.isArray(A.u) && jetzt - zustand.spurZeit >= SPUR_MS) {
    zustand.spurZeit = jetzt;
    zustand.spuren.push(A.u.map((x) => (Number.isFinite(x) ? x : 0)));
    if (zustand.spuren.length > 5) zustand.spuren.shift();
  }
}

let gSaite = null, gHuelle = null;
const zeichneFlaechen = () => { zeichneSaite(gSaite); zeichneHuelle(gHuelle); };
function jedesBild() {
  zeichneFlaechen();
  requestAnimationFrame(jedesBild);
}

async function start() {
  const i = await rufe("qiv_init");
  if (!i || !Array.isArray(i.params)) return;
  T.nimmInit(zustand, i, (p) => ({ id: p.id, min: p.min, max: p.max, start: p.start }));
  if (!zustand.presets.length) zustand.presets = D.namen.slice();
  const f = T.folgeVon(i.follow);
  zustand.follow = f === null ? false : f;
  poller = T.poll({ rufe, zustand, halteMs: HALTEN_MS, nimm, neuZeichnen });
  kopf(); gSaite = saitenKarte(); gHuelle = huellKarte(); karten();
  zustand.zoom = [75, 100, 125, 150].includes(i.groesse) ? i.groesse : 100;
  buehne.style.transform = `scale(${zustand.zoom / 100})`;
  T.nimmGroesse(zustand, i, rufe, BREITE, HOEHE);
  neuZeichnen();
  requestAnimationFrame(jedesBild);
}

// Tests reach the page state and the string's geometry through this.
globalThis.TwangelSeite = {
  zustand, schreibe, saite, geometrie: { SB, SH, LINKS, SPANNE, GRIFF_Y, HB, HH, H_OBEN, H_UNTEN },
  zeichneAlles: () => { zeichner.forEach((z) => z()); zeichneFlaechen(); },
};
start();
