// The Terrin editor on a 1280 x 800 stage: the figure of three phrases with
// its arrival on a bar line and draggable handles, the 16-step line, and the
// switches and knobs. Every write goes through schreibe() inside a gesture;
// the page's own values hold off polls for 300 ms, its line for 500 ms and
// while drawing.
const D = window.QIV_TERRIN_DATEN;
const T = globalThis.QivSeitenteile;
const BREITE = 1280, HOEHE = 800, HALTEN_MS = 300, LINIE_HALTEN_MS = 500, RUHE = 99;
const FARBE = { grund: "#120c07", linie: "#362c24", text: "#f8eace", leise: "#b1a291", pink: "#ff21b6" };
const BLOCKFARBE = ["#ff21b6", "#a1f400", "#00dffd"];
const GANZ = new Set(D.params.filter((p) => p.ganz).map((p) => p.id));
// The figure shown before the first poll: the engine's default figure.
const ANFANG = { D: 16, p: 4, g: 2, vpt: 4, ph: -1 };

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

// ---- figure geometry (the engine's formulas) ----

// Length D and bar length from the display; phrase and gap from the page's
// own values, so a handle follows the pointer before the next poll.
function figur() {
  const A = zustand.anz || ANFANG;
  const vpt = A.vpt >= 1 ? A.vpt : 4, Dl = A.D > 0 ? A.D : 0;
  const k = Math.min(7, Math.max(0, ganz("phrase")));
  let p, g;
  if (!(Dl > 0)) { p = 0; g = 0; }
  else if (k !== 0) { p = D.phrasen[k]; if (3 * p > Dl) p = Dl / 3; g = (Dl - 3 * p) / 2; }
  else { const r = wert("gap") / 100; p = Dl / (3 + 2 * r); g = r * p; }
  return { D: Dl, p, g, vpt, ph: Number.isFinite(A.ph) ? A.ph : -1 };
}

// ---- drawing helpers ----

const { px, el, knopf, leinwand } = T.dom(buehne);
const schrift = T.schrift(FARBE.leise);
const lokal = T.lokal;
const laeuft = () => { const A = zustand.anz; return !!A && A.ph >= 0 && A.ph <= 1.02; };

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

// ---- figure surface ----

const FB = 1220, FH = 376, X0 = 36, X1 = 1184, OBEN = 150, UNTEN = 270, FANG = 24;
const xVon = (b, F) => X0 + (b / (8 * F.vpt)) * (X1 - X0);
const schlagVon = (x, F) => ((x - X0) / (X1 - X0)) * 8 * F.vpt;
const bogenY = (i) => OBEN - (30 + 14 * (1 + ((i + 1) * wert("build")) / 100 * 1.5));
const punktY = (v) => UNTEN - 10 - ((Math.max(-12, Math.min(12, v)) + 12) / 24) * (UNTEN - OBEN - 20);
const TERRIN_Y = 300, GAP_Y = (OBEN + UNTEN) / 2;

// Every handle with its place; the arcs only over a block with a length.
function griffe(F) {
  const h = [{ art: "terrin", id: "terrin", x: xVon(F.D, F), y: TERRIN_Y }];
  if (F.p > 0) h.push({ art: "phrase", id: "phrase", x: xVon(F.p, F), y: UNTEN });
  h.push({ art: "gap", id: "gap", x: xVon(F.p + F.g, F), y: GAP_Y });
  if (F.p > 0) for (let i = 0; i < 3; i++) h.push({ art: "bogen", id: "build", i, x: xVon(i * (F.p + F.g) + F.p / 2, F), y: bogenY(i) });
  return h;
}

function flaeche() {
  const box = el("div", "flaeche", { left: "28px", top: "56px", width: "1224px", height: "380px" });
  box.id = "figur";
  const { c, g } = leinwand(box, FB, FH);
  c.style.left = "2px"; c.style.top = "2px";
  let zieht = null;
  c.addEventListener("pointerdown", (e) => {
    const p = lokal(c, e, FB, FH), F = figur();
    let best = null, d = FANG;
    for (const h of griffe(F)) {
      const a = Math.hypot(p.x - h.x, p.y - h.y);
      if (a <= d) { d = a; best = h; }
    }
    if (!best) return;
    zieht = best;
    // The gap handle first switches the phrase to automatic: both in one gesture.
    zieht.ids = best.art === "gap" ? ["phrase", "gap"] : [best.id];
    c.setPointerCapture && c.setPointerCapture(e.pointerId);
    griff(zieht.ids, true);
    ziehe(p);
  });
  function ziehe(p) {
    const F = figur(), b = schlagVon(p.x, F);
    if (zieht.art === "terrin") {
      const takte = b / F.vpt;
      let best = 1;
      for (const t of [2, 4, 8]) if (Math.abs(t - takte) < Math.abs(best - takte)) best = t;
      schreibe("terrin", best);
    } else if (zieht.art === "phrase") {
      let best = 1;
      for (let k = 2; k <= 7; k++) if (Math.abs(D.phrasen[k] - b) < Math.abs(D.phrasen[best] - b)) best = k;
      schreibe("phrase", best);
    } else if (zieht.art === "gap") {
      const gg = Math.max(0, b - F.p), rest = F.D - 2 * gg;
      if (ganz("phrase") !== 0) schreibe("phrase", 0);
      schreibe("gap", Math.min(200, Math.max(0, rest > 0.01 ? (100 * 3 * gg) / rest : 200)));
    } else {
      const hoehe = OBEN - p.y;
      schreibe("build", Math.min(100, Math.max(0, (((hoehe - 30) / 14 - 1) / ((zieht.i + 1) * 1.5)) * 100)));
    }
  }
  c.addEventListener("pointermove", (e) => { if (zieht) ziehe(lokal(c, e, FB, FH)); });
  const ende = () => { if (zieht) { griff(zieht.ids, false); zieht = null; neuZeichnen(); } };
  c.addEventListener("pointerup", ende);
  c.addEventListener("pointercancel", ende);
  zeichner.push(() => zeichneFigur(g));
}

function zeichneFigur(g) {
  const F = figur(), xa = xVon(F.D, F), stufen = Math.min(16, Math.max(2, ganz("steps")));
  g.clearRect(0, 0, FB, FH);
  g.fillStyle = "rgba(0,0,0,0.4)";
  g.fillRect(xa, 0, FB - xa, FH);
  // Bars and their numbers.
  g.lineWidth = 1;
  for (let t = 0; t <= 8; t++) {
    const x = xVon(t * F.vpt, F);
    g.strokeStyle = FARBE.linie;
    g.beginPath(); g.moveTo(x, 20); g.lineTo(x, FH - 20); g.stroke();
    if (t < 8) schrift(g, String(t + 1), x + 4, 32);
  }
  // The three phrases with the line's notes, gaps dashed between them.
  for (let i = 0; i < 3; i++) {
    const a = xVon(i * (F.p + F.g), F), b = xVon(i * (F.p + F.g) + F.p, F);
    g.globalAlpha = 0.22;
    g.fillStyle = BLOCKFARBE[i];
    g.fillRect(a, OBEN, Math.max(1, b - a), UNTEN - OBEN);
    g.globalAlpha = 1;
    g.strokeStyle = BLOCKFARBE[i];
    g.strokeRect(a, OBEN, Math.max(1, b - a), UNTEN - OBEN);
    g.fillStyle = BLOCKFARBE[i];
    for (let k = 0; k < stufen; k++) {
      const v = zustand.linie[k];
      if (v === RUHE) continue;
      const gross = i === 2 && k === stufen - 1;
      g.beginPath(); g.arc(a + ((k + 0.5) / stufen) * (b - a), punktY(v), gross ? 7 : 3.5, 0, 2 * Math.PI); g.fill();
    }
    // The arc over the block; its height grows with Build.
    const y = bogenY(i);
    g.strokeStyle = BLOCKFARBE[i];
    g.beginPath(); g.moveTo(a, OBEN); g.quadraticCurveTo((a + b) / 2, 2 * y - OBEN, b, OBEN); g.stroke();
    if (i < 2) {
      g.setLineDash([4, 4]);
      g.strokeStyle = FARBE.leise;
      g.beginPath(); g.moveTo(b, GAP_Y); g.lineTo(xVon((i + 1) * (F.p + F.g), F), GAP_Y); g.stroke();
      g.setLineDash([]);
    }
  }
  // The arrival point, and the play position while the figure runs.
  g.strokeStyle = FARBE.text;
  g.lineWidth = 2;
  g.beginPath(); g.moveTo(xa, 20); g.lineTo(xa, FH - 20); g.stroke();
  g.lineWidth = 1;
  if (F.ph >= 0 && F.ph <= 1.02) {
    const x = xVon(F.ph * F.D, F);
    g.strokeStyle = "#ffc936";
    g.beginPath(); g.moveTo(x, 20); g.lineTo(x, FH - 20); g.stroke();
  }
  const A = zustand.anz;
  if (A && A.man === 1) schrift(g, "ARRIVING", xa - 60, 48, FARBE.text);
  if (A && A.ph >= 0 && A.left > 0) schrift(g, A.left.toFixed(1) + " beats to go", xa + 8, 48, FARBE.leise);
  // Handles.
  for (const h of griffe(F)) {
    g.fillStyle = h.art === "bogen" ? BLOCKFARBE[h.i] : FARBE.text;
    g.strokeStyle = FARBE.grund;
    g.beginPath();
    if (h.art === "terrin") g.arc(h.x, h.y, 9, 0, 2 * Math.PI);
    else if (h.art === "phrase") g.rect(h.x - 7, h.y - 7, 14, 14);
    else if (h.art === "gap") { g.moveTo(h.x, h.y - 8); g.lineTo(h.x + 8, h.y); g.lineTo(h.x, h.y + 8); g.lineTo(h.x - 8, h.y); g.closePath(); }
    else g.arc(h.x, h.y, 5, 0, 2 * Math.PI);
    g.fill(); g.stroke();
    if (h.art === "terrin") schrift(g, "TERRIN", h.x - 18, h.y + 24, FARBE.text);
    else if (h.art === "phrase") schrift(g, "PHRASE", h.x + 10, h.y + 18, FARBE.text);
    else if (h.art === "gap") schrift(g, "GAP", h.x + 10, h.y - 8, FARBE.text);
  }
}

// ---- line editor ----

const LB = 1220, LH = 96, LO = 72, SB = LB / 16;
const yWert = (v) => LO / 2 - (Math.max(-12, Math.min(12, v)) / 12) * (LO / 2 - 4);
const wertY = (y) => Math.max(-12, Math.min(12, Math.round(((LO / 2 - y) / (LO / 2 - 4)) * 12)));

function linienEditor() {
  const box = el("div", "flaeche", { left: "28px", top: "456px", width: "1224px", height: "100px" });
  box.id = "linie";
  const { c, g } = leinwand(box, LB, LH);
  c.style.left = "2px"; c.style.top = "2px";
  const zug = T.linienZug({
    c, zustand, punkt: (e) => lokal(c, e, LB, LH), spalte: (x) => Math.min(15, Math.max(0, Math.floor(x / SB))),
    inRuhe: (p) => p.y >= LO, wertVon: (p) => wertY(p.y), sende: sendeLinie, haltMs: LINIE_HALTEN_MS, neuZeichnen,
  });
  zeichner.push(() => {
    const stufen = Math.max(2, ganz("steps"));
    g.clearRect(0, 0, LB, LH);
    g.strokeStyle = FARBE.linie;
    g.beginPath(); g.moveTo(0, LO); g.lineTo(LB, LO); g.stroke();
    g.setLineDash([3, 3]);
    g.beginPath(); g.moveTo(0, yWert(0)); g.lineTo(LB, yWert(0)); g.stroke();
    g.setLineDash([]);
    for (let i = 0; i < 16; i++) {
      const x = i * SB, v = zustand.linie[i], ruhe = v === RUHE;
      g.globalAlpha = i >= stufen ? 0.3 : 1;
      if (!ruhe) {
        g.fillStyle = BLOCKFARBE[1];
        const y = yWert(v), y0 = yWert(0);
        g.fillRect(x + 6, Math.min(y, y0), SB - 12, Math.max(2, Math.abs(y - y0)));
      }
      g.fillStyle = ruhe ? FARBE.pink : FARBE.linie;
      g.fillRect(x + 6, LO + 6, SB - 12, LH - LO - 12);
      if (ruhe) { g.fillStyle = FARBE.grund; g.fillRect(x + SB / 2 - 6, (LO + LH) / 2 - 1, 12, 2); }
      g.globalAlpha = 1;
      g.strokeStyle = FARBE.linie;
      if (i > 0) { g.beginPath(); g.moveTo(x, 0); g.lineTo(x, LH); g.stroke(); }
    }
    const z = zug();
    if (z && z.ruhe === null) schrift(g, String(wertY(z.p.y)), 6, 12, FARBE.text, 11);
  });
}

// ---- poll answers: display and line ----

function nimmAnzeige(a, jetzt) {
  const A = a.anz;
  if (!A || typeof A !== "object") return;
  zustand.anz = A;
  T.nimmLinie(zustand, A, jetzt);
}

// ---- switches ----

function gruppe(eltern, x, y, b, id, texte, wertVon) {
  const box = el("div", "", { position: "absolute", left: px(x), top: px(y) }, eltern);
  box.id = "gruppe-" + id;
  const knoepfe = texte.map((t, k) => knopf(box, k * (b + 2), 0, b, t, () => geste([id], () => schreibe(id, wertVon ? wertVon(k) : k))));
  zeichner.push(() => knoepfe.forEach((e, n) => e.classList.toggle("an", ganz(id) === (wertVon ? wertVon(n) : n))));
  return box;
}
function etikett(eltern, x, y, t) { el("span", "beschrift", { left: px(x), top: px(y) }, eltern).textContent = t; }

const PHRASEN = ["Auto", "1/2", "3/4", "1", "1.5", "2", "3", "4"];

function schalter() {
  const k = el("div", "flaeche", { left: "28px", top: "576px", width: "1224px", height: "80px" });
  k.id = "schalter";
  etikett(k, 12, 12, "Terrin in (bars)");
  gruppe(k, 12, 30, 36, "terrin", ["1", "2", "4", "8"], (n) => [1, 2, 4, 8][n]);
  etikett(k, 190, 12, "Every (bars)");
  gruppe(k, 190, 30, 40, "every", ["Off", "4", "8", "16"], (n) => [0, 4, 8, 16][n]);
  etikett(k, 384, 12, "Phrase");
  const wahl = el("select", "knopf", { left: "384px", top: "30px", width: "96px" }, k);
  wahl.id = "phrase";
  wahl.setAttribute("aria-label", "Phrase");
  PHRASEN.forEach((t, n) => { const o = el("option", "", null, wahl); o.value = n; o.textContent = t; });
  wahl.addEventListener("change", () => geste(["phrase"], () => schreibe("phrase", +wahl.value)));
  zeichner.push(() => { wahl.value = String(Math.min(7, Math.max(0, ganz("phrase")))); });
  etikett(k, 510, 12, "Rate");
  gruppe(k, 510, 30, 44, "rate", ["1/4", "1/8", "1/16", "1/32"]);
  etikett(k, 708, 12, "Source");
  gruppe(k, 708, 30, 56, "src", ["Line", "Host"]);
  const los = knopf(k, 1224 - 12 - 180, 16, 180, "Terrin", () => rufe("qiv_extra", "terrin", 1), "Terrin now");
  los.id = "terrinKnopf";
  Object.assign(los.style, { height: "46px", fontSize: "18px", letterSpacing: "0.08em" });
}

// ---- knobs ----

const vz = (v) => (v > 0 ? "+" : "") + v;
function text(id, v) {
  const r = Math.round(v);
  switch (id) {
    case "gap": case "dens": case "build": case "gate": case "acc": case "ground": return r + " %";
    case "rise": return vz(r) + " st";
    case "reg": return vz(r) + " oct";
    case "hold": return r + " bt";
    case "chord": return ["Off", "+1", "+2", "+Oct"][Math.min(3, Math.max(0, r))];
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

function knopfKarten() {
  [[28, 424, 3, ["gap", "dens", "build", "rise", "steps"]],
    [472, 254, 2, ["reg", "hold", "chord"]],
    [746, 506, 3, ["gate", "vel", "acc", "ground", "seed"]]].forEach(([x, b, spalten, ids], n) => {
    const k = el("div", "flaeche", { left: px(x), top: "676px", width: px(b), height: "100px" });
    k.id = "karte-" + n;
    const schritt = Math.floor((b - 12) / spalten);
    ids.forEach((id, i) => regler(k, 10 + (i % spalten) * schritt, 4 + Math.floor(i / spalten) * 48, id));
  });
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
  kopf(); flaeche(); linienEditor(); schalter(); knopfKarten();
  buehne.style.transform = `scale(${(zustand.zoom = [75, 100, 125, 150].includes(i.groesse) ? i.groesse : 100) / 100})`;
  T.nimmGroesse(zustand, i, rufe, BREITE, HOEHE);
  zustand.zoom = zustand.groesse;
  neuZeichnen();
}

// Tests reach the page state and its geometry through this.
globalThis.TerrinSeite = { zustand, schreibe, figur, griffe, xVon, zeichneAlles: () => zeichner.forEach((z) => z()) };
start();
