// The Sibbo editor on a 1280 x 800 stage: the motif line (tones or five drum
// lanes) with its rest lane and blocks, the variation rail, the variant the
// device plays, and the cards. Every write goes through schreibe() inside a
// gesture; the page's own values hold off polls for 300 ms, its line for
// 500 ms and while drawing.
const D = window.QIV_SIBBO_DATEN;
const T = globalThis.QivSeitenteile;
const BREITE = 1280, HOEHE = 800, HALTEN_MS = 300, LINIE_HALTEN_MS = 500, RUHE = 99;
const FARBE = { grund: "#120c07", linie: "#362c24", text: "#f8eace", leise: "#b1a291", pink: "#ff21b6" };
const BLOCKFARBE = ["#ff21b6", "#a1f400", "#00dffd", "#ffc936", "#b57bff", "#ff7a2f", "#3cf0a0", "#f8eace"];
const TROMMELN = ["Kick", "Snare", "Hat", "Open", "Tom"];
const GANZ = new Set(D.params.filter((p) => p.ganz).map((p) => p.id));
const LABEL = "Motif line on top: draw steps, tap the lower row for rests. Variation row below: drag sideways to change the amount of variation";

let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend) ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const buehne = document.getElementById("buehne");

const zustand = { V: [], zeilen: [], index: {}, presets: [], preset: 0, bus: -1, follow: false, zoom: 100,
  halten: [], griffe: [], anz: null, linie: D.presets[0].l.slice(), vorher: new Array(16).fill(0), lv: -1,
  linieRuhe: 0, zeichnet: false };

// ---- values ----

const idx = (id) => zustand.index[id];
const wert = (id) => zustand.V[idx(id)];
const zeile = (id) => zustand.zeilen[idx(id)];
const ganz = (id) => Math.round(wert(id));
const trommeln = () => wert("kind") > 0.5;

const { zeichner, neuZeichnen } = T.zeichnen(() => laeuft());
const { griff, geste } = T.gesten({ idx, rufe, griffe: zustand.griffe });
const poller = T.poll({ rufe, zustand, halteMs: HALTEN_MS, neuZeichnen, nimm: nimmAnzeige });

// The one write: clamped, whole-number rows rounded, the others to 0.1;
// unchanged values are not sent.
function schreibe(id, v) {
  return T.schreibeZeile({ zustand, rufe, poller, neuZeichnen }, id, v, (v) => (GANZ.has(id) ? Math.round(v) : Math.round(v * 10) / 10));
}

function sendeLinie() {
  zustand.linieRuhe = performance.now() + LINIE_HALTEN_MS;
  rufe("qiv_extra", "line", zustand.linie.join(","));
  neuZeichnen();
}

// ---- drawing helpers ----

const { px, el, knopf, leinwand } = T.dom(buehne);
const schrift = T.schrift(FARBE.leise);
const lokal = T.lokal;
const laeuft = () => !!zustand.anz && zustand.anz.pos >= 0;

// ---- head row ----

const waehlePreset = T.presetWahl({ zustand, rufe, neuZeichnen });
const oeffneListe = T.presetListe({
  buehne, zustand, waehle: (i) => waehlePreset(i),
  eintraege: () => T.gruppiert(zustand.presets, zustand.presets.map((n) => (n.includes(" \u00b7 ") ? n.split(" \u00b7 ")[0] : ""))),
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
}

// ---- main card: motif, rests, variation rail, variant ----

const KB = 1220, KH = 436, X0 = 20, SB = (KB - 2 * X0) / 16;
const M0 = 40, M1 = 196, R0 = 202, R1 = 226, RAIL = 262, V0 = 320, V1 = 424, RX0 = 40, RX1 = 1180;
const yWert = (v) => (M0 + M1) / 2 - (Math.max(-12, Math.min(12, v)) / 12) * ((M1 - M0) / 2 - 4);
const wertY = (y) => Math.max(-12, Math.min(12, Math.round((((M0 + M1) / 2 - y) / ((M1 - M0) / 2 - 4)) * 12)));
const BAHN = (M1 - M0) / 5;
const bahnY = (v) => M1 - (v + 1) * BAHN;
const bahnVon = (y) => Math.max(0, Math.min(4, Math.floor((M1 - y) / BAHN)));
const xDist = (v) => RX0 + (Math.max(0, Math.min(100, v)) / 100) * (RX1 - RX0);
const distX = (x) => ((x - RX0) / (RX1 - RX0)) * 100;
const blockVon = (i) => Math.floor(i / Math.max(1, ganz("block")));

function hauptkarte() {
  const box = el("div", "flaeche", { left: "28px", top: "56px", width: "1224px", height: "440px" });
  box.id = "motiv";
  const { c, g } = leinwand(box, KB, KH);
  c.style.left = "2px"; c.style.top = "2px";
  c.setAttribute("role", "img");
  c.setAttribute("aria-label", LABEL);
  const unterRail = (p) => p.y >= RAIL - 14;
  const zug = T.linienZug({
    c, zustand, punkt: (e) => lokal(c, e, KB, KH), spalte: (x) => Math.min(15, Math.max(0, Math.floor((x - X0) / SB))),
    nimmt: (p) => !unterRail(p), inRuhe: (p) => p.y >= R0 - 3, wertVon: (p) => (trommeln() ? bahnVon(p.y) : wertY(p.y)),
    sende: sendeLinie, haltMs: LINIE_HALTEN_MS, neuZeichnen,
  });
  // The rail's handle, or anywhere below it: Variation from the horizontal place.
  let schiebt = false;
  c.addEventListener("pointerdown", (e) => {
    const p = lokal(c, e, KB, KH);
    if (!unterRail(p)) return;
    c.setPointerCapture && c.setPointerCapture(e.pointerId);
    schiebt = true;
    griff(["dist"], true);
    schreibe("dist", distX(p.x));
  });
  c.addEventListener("pointermove", (e) => { if (schiebt) schreibe("dist", distX(lokal(c, e, KB, KH).x)); });
  const los = () => { if (schiebt) { schiebt = false; griff(["dist"], false); neuZeichnen(); } };
  c.addEventListener("pointerup", los);
  c.addEventListener("pointercancel", los);
  zeichner.push(() => zeichneKarte(g, zug()));
}

// The variant row's title and cell count; without a display, the theme and no cells.
function variante() {
  const A = zustand.anz, hat = !!A && Array.isArray(A.var);
  return { hat, titel: hat && A.thema === false ? "VARIANT " + A.cyc : "THEME", n: hat ? Math.min(16, A.var.length) : 0 };
}

function zeichneKarte(g, zug) {
  const stufen = Math.min(16, Math.max(2, ganz("steps"))), drums = trommeln(), L = zustand.linie;
  g.clearRect(0, 0, KB, KH);
  schrift(g, "MOTIF", X0, 16, FARBE.text, 11);
  // Lanes or the zero line.
  g.strokeStyle = FARBE.linie;
  g.lineWidth = 1;
  if (drums) {
    for (let v = 0; v < 5; v++) {
      g.beginPath(); g.moveTo(X0, bahnY(v)); g.lineTo(KB - X0, bahnY(v)); g.stroke();
      schrift(g, TROMMELN[v], KB - X0 + 2 - 20, bahnY(v) + BAHN / 2 + 3);
    }
  } else {
    g.setLineDash([3, 3]);
    g.beginPath(); g.moveTo(X0, yWert(0)); g.lineTo(KB - X0, yWert(0)); g.stroke();
    g.setLineDash([]);
  }
  for (let i = 0; i < 16; i++) {
    const x = X0 + i * SB, v = L[i], ruhe = v === RUHE, farbe = BLOCKFARBE[blockVon(i) % 8];
    g.globalAlpha = i >= stufen ? 0.25 : 1;
    // The block bar: one colour per block, broken between blocks.
    g.fillStyle = farbe;
    g.fillRect(x + (i % Math.max(1, ganz("block")) === 0 ? 3 : 0), 24, SB - 0, 4);
    if (!ruhe) {
      g.fillStyle = farbe;
      if (drums) { if (v >= 0 && v <= 4) g.fillRect(x + 6, bahnY(v) + 3, SB - 12, BAHN - 6); }
      else {
        const y = yWert(v), y0 = yWert(0);
        g.fillRect(x + 6, Math.min(y, y0), SB - 12, Math.max(2, Math.abs(y - y0)));
      }
    }
    g.fillStyle = ruhe ? FARBE.pink : FARBE.linie;
    g.fillRect(x + 6, R0, SB - 12, R1 - R0);
    if (ruhe) { g.fillStyle = FARBE.grund; g.fillRect(x + SB / 2 - 6, (R0 + R1) / 2 - 1, 12, 2); }
    g.globalAlpha = 1;
    if (i > 0) { g.strokeStyle = FARBE.linie; g.beginPath(); g.moveTo(x, M0); g.lineTo(x, R1); g.stroke(); }
  }
  if (zug && zug.ruhe === null) schrift(g, drums ? TROMMELN[bahnVon(zug.p.y)] : String(wertY(zug.p.y)), X0 + 60, 16, FARBE.text, 11);
  // The variation rail with its handle.
  const dist = wert("dist"), xd = xDist(dist);
  schrift(g, "VARIATION " + (Math.round(dist * 10) / 10) + " %", X0, RAIL - 16, FARBE.text, 11);
  g.strokeStyle = FARBE.linie;
  g.lineWidth = 3;
  g.beginPath(); g.moveTo(RX0, RAIL); g.lineTo(RX1, RAIL); g.stroke();
  g.strokeStyle = FARBE.pink;
  g.beginPath(); g.moveTo(RX0, RAIL); g.lineTo(xd, RAIL); g.stroke();
  g.lineWidth = 1;
  g.fillStyle = FARBE.text;
  g.beginPath(); g.arc(xd, RAIL, 8, 0, 2 * Math.PI); g.fill();
  // The variant the device plays: each cell the motif step it takes, in its block's colour.
  const A = zustand.anz, { hat, titel, n } = variante();
  schrift(g, titel, X0, V0 - 8, FARBE.text, 11);
  for (let i = 0; i < 16; i++) {
    const x = X0 + i * SB;
    g.globalAlpha = i < n ? 1 : 0.25;
    g.fillStyle = FARBE.linie;
    g.fillRect(x + 4, V0, SB - 8, V1 - V0);
    if (i < n) {
      const k = A.var[i], v = L[k], farbe = BLOCKFARBE[(((A.col && A.col[i]) || 0) % 8 + 8) % 8];
      g.fillStyle = farbe;
      if (v !== RUHE && Number.isFinite(v)) {
        const y = drums ? V1 - ((Math.max(0, Math.min(4, v)) + 0.5) / 5) * (V1 - V0)
          : (V0 + V1) / 2 - (Math.max(-12, Math.min(12, v)) / 12) * ((V1 - V0) / 2 - 6);
        g.fillRect(x + 10, y - 4, SB - 20, 8);
      }
      schrift(g, String(k + 1), x + 8, V1 - 6, farbe);
    }
    g.globalAlpha = 1;
  }
  if (hat && A.pos >= 0 && n > 0) {
    const p = Math.min(n - 1, Math.floor(A.pos * n)), x = X0 + p * SB;
    g.strokeStyle = FARBE.text;
    g.lineWidth = 2;
    g.strokeRect(x + 2, V0 - 2, SB - 4, V1 - V0 + 4);
    g.lineWidth = 1;
    const xp = X0 + A.pos * n * SB;
    g.beginPath(); g.moveTo(xp, V0 - 6); g.lineTo(xp, V1 + 6); g.stroke();
  }
}

// ---- poll answers: display and line ----

function nimmAnzeige(a, jetzt) {
  const A = a.anz;
  if (!A || typeof A !== "object") return;
  zustand.anz = A;
  T.nimmLinie(zustand, A, jetzt);
}

// ---- cards ----

const vz = (v) => (v > 0 ? "+" : "") + v;
function text(id, v) {
  const r = Math.round(v);
  switch (id) {
    case "rate": return ["1/4", "1/8", "1/16", "1/32"][Math.min(3, Math.max(0, r))];
    case "ret": return "1:" + r;
    case "reg": return vz(r) + " oct";
    case "dist": case "reorder": case "repeat": case "split": case "dens": case "gate": case "acc": return r + " %";
    default: return String(r);
  }
}

function regler(eltern, x, y, id) {
  const z = zeile(id), halter = el("div", "", { position: "absolute", left: px(x), top: px(y) }, eltern);
  const r = globalThis.T512.regler({
    name: D.params.find((p) => p.id === id).name,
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
function etikett(eltern, x, y, t) { el("span", "beschrift", { left: px(x), top: px(y) }, eltern).textContent = t; }

function karten() {
  [["Timing", ["steps", "block", "rate", "ret"]], ["Variation", ["dist", "reorder", "repeat", "split", "seed"]],
    ["Playing", ["dens", "gate", "vel", "acc", "reg"]]].forEach(([titel, ids], n) => {
    const k = el("div", "flaeche", { left: px(28 + n * 412), top: "512px", width: "400px", height: "164px" });
    k.id = "karte-" + n;
    etikett(k, 10, 6, titel);
    ids.forEach((id, i) => regler(k, 10 + (i % 3) * 128, 24 + Math.floor(i / 3) * 68, id));
  });
  const s = el("div", "flaeche", { left: "28px", top: "692px", width: "1224px", height: "84px" });
  s.id = "schalter";
  etikett(s, 12, 12, "Kind");
  gruppe(s, 12, 30, 64, "kind", ["Tones", "Drums"]);
  etikett(s, 180, 12, "Source");
  gruppe(s, 180, 30, 56, "src", ["Line", "Host"]);
  const wuerfel = knopf(s, 1224 - 12 - 2 * 150 - 10, 22, 150, "Dice", () => rufe("qiv_extra", "dice", ""), "Dice: roll a new variation seed");
  wuerfel.id = "wuerfel";
  const zurueck = knopf(s, 1224 - 12 - 150, 22, 150, "Undo", () => rufe("qiv_extra", "undo", ""), "Undo last dice");
  zurueck.id = "zurueck";
  for (const b of [wuerfel, zurueck]) Object.assign(b.style, { height: "40px", fontSize: "15px" });
  zeichner.push(() => zurueck.classList.toggle("gedimmt", !(zustand.anz && zustand.anz.undo > 0)));
}

// ---- size and start ----

const groesse = T.zoomer({ zustand, buehne, rufe, breite: BREITE, hoehe: HOEHE, neuZeichnen });

async function start() {
  const i = await rufe("qiv_init");
  if (!i || !Array.isArray(i.params)) return;
  T.nimmInit(zustand, i, (p) => {
    const d = D.params.find((r) => r.id === p.id) || {};
    return { id: p.id, min: Number.isFinite(p.min) ? p.min : d.min, max: Number.isFinite(p.max) ? p.max : d.max,
      start: Number.isFinite(p.start) ? p.start : d.start };
  });
  if (!zustand.presets.length) zustand.presets = D.namen.slice();
  const f = T.folgeVon(i.follow);
  zustand.follow = f === null ? false : f;
  kopf(); hauptkarte(); karten();
  buehne.style.transform = `scale(${(zustand.zoom = [75, 100, 125, 150].includes(i.groesse) ? i.groesse : 100) / 100})`;
  T.nimmGroesse(zustand, i, rufe, BREITE, HOEHE);
  zustand.zoom = zustand.groesse;
  neuZeichnen();
}

// Tests reach the page state and its drawing through this.
globalThis.SibboSeite = { zustand, schreibe, variante, zeichneAlles: () => zeichner.forEach((z) => z()) };
start();
