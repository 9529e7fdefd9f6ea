// The Marrel editor on a 1280 x 800 stage: the pulse relief (one tooth per
// pulse of the cycle, as high as its weight, under a water line for the
// level) and the meter, voice, feel and rise cards. Dragging the water sets
// the level, a voice marker that voice's trim, a tooth sculpts that pulse.
// Polled values hold off for 300 ms after the page wrote them; the polled
// sculpture for 400 ms after the page sent one and while a relief drag runs.
const D = window.QIV_MARREL_DATEN;
const T = globalThis.QivSeitenteile;
const BREITE = 1280, HOEHE = 800, HALTEN_MS = 300, SKULPTUR_HALTEN_MS = 400;
const FARBE = { linie: "#362c24", text: "#f8eace", leise: "#b1a291", creme: "#f8eace", braun: "#4a3d33",
  pink: "#ff21b6", lime: "#a1f400", cyan: "#00dffd", tinte: "#060606" };
const STRATA = ["2x2x2", "2x2x2x2", "3x2x2", "2x3x2", "2x2x3", "3x2", "2x3", "3x3", "5x2", "2x5", "7", "7x2", "2x7",
  "5", "3x2x2x2", "2x2x2x3", "5x3", "3x5", "11", "13", "5x2x2", "2x2x5", "2x2x2x2x2", "3x3x2"];
const ROLLEN = ["Off", "Root", "Third", "Fifth", "Chord", "Scale"];
const GANZ = new Set(["meter", "meter_b", "rate", "shift", "seed", "low_role", "mid_role", "top_role",
  "low_oct", "mid_oct", "top_oct", "vel", "rise_mode", "rise_bars"]);
const STIMMEN = [{ id: "low", name: "Low", farbe: FARBE.pink }, { id: "mid", name: "Mid", farbe: FARBE.lime },
  { id: "top", name: "Top", farbe: FARBE.cyan }];

let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend) ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const buehne = document.getElementById("buehne");

const zustand = { V: [], zeilen: [], index: {}, presets: [], preset: 0, bus: -1, follow: false, zoom: 100,
  halten: [], griffe: [], anz: null, skulptur: new Array(32).fill(0), skulpturRuhe: 0, zug: null, eigeneT: null };

const idx = (id) => zustand.index[id];
const wert = (id) => zustand.V[idx(id)];
const zeile = (id) => zustand.zeilen[idx(id)];
const ganz = (id) => Math.round(wert(id));
const klemme = (v, a, b) => Math.min(b, Math.max(a, v));

const { zeichner, neuZeichnen } = T.zeichnen();
let poller = null;
const { griff, geste } = T.gesten({ idx, rufe, griffe: zustand.griffe, beiGriff: (i) => poller && poller.halte(i) });

// Clamped to the row, whole numbers or one decimal; unchanged values are not sent.
function schreibe(id, v) {
  return T.schreibeZeile({ zustand, rufe, poller, neuZeichnen }, id, v, (v) => (GANZ.has(id) ? Math.round(v) : Math.round(v * 10) / 10));
}

function sendeSkulptur() {
  zustand.skulpturRuhe = performance.now() + SKULPTUR_HALTEN_MS;
  rufe("qiv_extra", "sculpt", zustand.skulptur.join(","));
  neuZeichnen();
}
// The page's sculpture flat at once; the kernel flattens its own.
function flach() {
  zustand.skulptur.fill(0);
  zustand.eigeneT = null;
  zustand.skulpturRuhe = performance.now() + SKULPTUR_HALTEN_MS;
  neuZeichnen();
}

const { px, el, knopf, leinwand } = T.dom(buehne);
const lokal = T.lokal;

// ---- head row ----

const presetWahl = T.presetWahl({ zustand, rufe, neuZeichnen });
const waehlePreset = (i) => { flach(); presetWahl(i); };
const oeffneListe = T.presetListe({
  buehne, zustand, waehle: (i) => waehlePreset(i),
  eintraege: () => T.gruppiert(zustand.presets, zustand.presets.map((_, i) => D.kategorien[i] || "")),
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
    zoom: { x: 1224 - 88 - 4 * 58, schritt: 58, b: 56 },
  });
  k.style.top = "14px";
}

// ---- the relief ----

const RB = 1180, RH = 266, OBEN = 8, UNTEN = 252, H = UNTEN - OBEN, ETIKETT = 56;
const hoeheVon = (t) => 12 + (t / 1000) * (H - 12);
const yVon = (t) => UNTEN - hoeheVon(t);
const tVon = (y) => ((UNTEN - y - 12) / (H - 12)) * 1000;
// The count of sounding pulses at a level, as the engine counts it.
const anzahlBei = (level, n) => Math.floor((klemme(level, 0, 100) / 100) * (n - 1) + 0.5) + 1;
// Halfway between the k-th heaviest tooth and the next (or -1000 below the last).
function wasserBei(t, n, k) {
  const s = t.slice(0, n).sort((a, b) => b - a), kk = klemme(k, 1, n);
  return (s[kk - 1] + (kk < n ? s[kk] : -1000)) / 2;
}

// Everything the drawing and the pointer share: teeth, water and markers.
function geometrie() {
  const A = zustand.anz, n = A && A.n >= 1 ? Math.min(32, A.n | 0) : 12;
  const roh = zustand.eigeneT || (A && Array.isArray(A.t) ? A.t : []);
  const t = Array.from({ length: n }, (_, i) => (Number.isFinite(roh[i]) ? roh[i] : 0));
  const spalte = RB / n, level = wert("level");
  const zahn = (i) => { const hh = hoeheVon(klemme(t[i], 0, 1000)); return { x: i * spalte + 0.12 * spalte, b: 0.76 * spalte, y: UNTEN - hh, h: hh }; };
  const yBei = (k) => klemme(yVon(wasserBei(t, n, k)), OBEN, UNTEN);
  const wasserY = A ? yBei(anzahlBei(level, n)) : klemme(UNTEN - (level / 100) * H, OBEN, UNTEN);
  const stimmen = STIMMEN.map((s, v) => {
    const k = A && Array.isArray(A.k) && Number.isInteger(A.k[v]) ? A.k[v] : anzahlBei(level + wert(s.id + "_trim"), n);
    return { an: ganz(s.id + "_role") !== 0, y: A ? yBei(k) : wasserY, x: 12 + 22 * v };
  });
  return { n, t, spalte, zahn, wasserY, stimmen };
}

// The level whose water lies at the pointer: the count of teeth at least as high.
function levelBei(G, y) {
  const schwelle = tVon(y), k = G.t.filter((x) => x >= schwelle).length;
  return klemme(((Math.max(1, k) - 1) / Math.max(1, G.n - 1)) * 100, 0, 100);
}

function relief() {
  const box = el("div", "flaeche", { left: "28px", top: "56px", width: "1224px", height: "330px" });
  box.id = "relief";
  el("span", "titel", { left: "22px", top: "18px" }, box).textContent = "Marrel";
  const weg = knopf(box, 1224 - 22 - 70, 14, 70, "Flat", () => {
    flach();
    rufe("qiv_extra", "sculpt_reset", 1);
  });
  weg.id = "flach";
  zeichner.push(() => { weg.style.display = zustand.skulptur.some((v) => v !== 0) ? "block" : "none"; });
  const { c, g } = leinwand(box, RB, RH);
  c.style.left = "22px"; c.style.top = "52px";

  c.addEventListener("pointerdown", (e) => {
    if (e.button !== undefined && e.button !== 0) return;
    const p = lokal(c, e, RB, RH);
    if (p.y < OBEN - 4 || p.y > UNTEN + 4) return;
    const G = geometrie();
    let v = -1, nah = 13;
    G.stimmen.forEach((s, k) => {
      const d = Math.hypot(p.x - s.x, p.y - s.y);
      if (s.an && d <= nah) { nah = d; v = k; }
    });
    // A marker sits on the water when its trim is 0: it goes first, or it could never be taken.
    if (v >= 0) zustand.zug = { art: "trim", id: STIMMEN[v].id + "_trim", warte: p };
    else if (Math.abs(p.y - G.wasserY) <= (p.x >= RB - ETIKETT ? 20 : 16)) zustand.zug = { art: "level", id: "level", warte: p };
    else {
      const i = klemme(Math.floor(p.x / G.spalte), 0, G.n - 1);
      zustand.zug = { art: "zahn", i, w0: zustand.skulptur[i], z0: tVon(p.y), t: G.t.slice(), t0: G.t[i] };
    }
    c.setPointerCapture && c.setPointerCapture(e.pointerId);
    neuZeichnen();
  });
  c.addEventListener("pointermove", (e) => {
    const z = zustand.zug;
    if (!z) return;
    const p = lokal(c, e, RB, RH);
    if (z.art === "zahn") {
      const w = klemme(Math.round(z.w0 + (tVon(p.y) - z.z0) / 10), -100, 100);
      if (w === zustand.skulptur[z.i]) return;
      zustand.skulptur[z.i] = w;
      z.t[z.i] = klemme(z.t0 + (w - z.w0) * 10, 0, 1000);
      zustand.eigeneT = z.t;
      sendeSkulptur();
      return;
    }
    // A press alone changes nothing; the gesture starts once the pointer moves.
    if (z.warte) {
      if (Math.hypot(p.x - z.warte.x, p.y - z.warte.y) < 3) return;
      z.warte = null;
      griff([z.id], true);
    }
    const level = levelBei(geometrie(), p.y);
    if (z.art === "level") schreibe("level", level);
    else schreibe(z.id, klemme(Math.round(level - wert("level")), -50, 50));
  });
  const ende = () => {
    const z = zustand.zug;
    if (!z) return;
    if (z.art !== "zahn" && !z.warte) griff([z.id], false);
    if (z.art === "zahn") zustand.skulpturRuhe = Math.max(zustand.skulpturRuhe, performance.now() + SKULPTUR_HALTEN_MS);
    zustand.zug = null;
    neuZeichnen();
  };
  c.addEventListener("pointerup", ende);
  c.addEventListener("pointercancel", ende);
  c.addEventListener("dblclick", (e) => {
    const p = lokal(c, e, RB, RH), G = geometrie();
    if (p.y < OBEN - 4 || p.y > UNTEN + 4 || Math.abs(p.y - G.wasserY) <= 16) return;
    const i = klemme(Math.floor(p.x / G.spalte), 0, G.n - 1);
    if (zustand.skulptur[i] === 0) return;
    zustand.skulptur[i] = 0;
    zustand.eigeneT = null;
    sendeSkulptur();
  });
  zeichner.push(() => zeichneRelief(g));
}

function zeichneRelief(g) {
  const A = zustand.anz, G = geometrie();
  const masken = STIMMEN.map((_, v) => (A && Array.isArray(A.m) ? A.m[v] >>> 0 : 0));
  const klingt = (v, i) => ((masken[v] >>> i) & 1) === 1;
  const cur = A && Number.isInteger(A.cur) ? A.cur : -1;
  g.clearRect(0, 0, RB, RH);
  g.strokeStyle = FARBE.linie;
  g.lineWidth = 1;
  g.beginPath(); g.moveTo(0, UNTEN + 0.5); g.lineTo(RB, UNTEN + 0.5); g.stroke();
  if (cur >= 0 && cur < G.n) {
    g.fillStyle = FARBE.lime;
    g.globalAlpha = 0.08;
    g.fillRect(cur * G.spalte, OBEN, G.spalte, UNTEN - OBEN);
    g.globalAlpha = 1;
  }
  for (let i = 0; i < G.n; i++) {
    const z = G.zahn(i), r = Math.min(6, z.b / 2);
    g.fillStyle = klingt(0, i) || klingt(1, i) || klingt(2, i) ? FARBE.creme : FARBE.braun;
    g.beginPath(); g.roundRect(z.x, z.y, z.b, z.h, [r, r, 0, 0]); g.fill();
    if (zustand.skulptur[i] !== 0) {
      g.fillStyle = FARBE.pink;
      g.beginPath(); g.roundRect(z.x, z.y, z.b, Math.min(6, z.h), [r, r, 0, 0]); g.fill();
    }
    if (i === cur) { g.strokeStyle = FARBE.lime; g.lineWidth = 2; g.strokeRect(z.x - 1, z.y - 1, z.b + 2, z.h + 1); g.lineWidth = 1; }
    // The voices that sound here, one third of the tooth each, under the scale.
    STIMMEN.forEach((s, v) => {
      if (!klingt(v, i)) return;
      g.fillStyle = s.farbe;
      g.fillRect(z.x + (v * z.b) / 3, UNTEN + 3, z.b / 3, 9);
    });
  }
  // The water from its line down, then each voice's own line and marker.
  g.fillStyle = FARBE.cyan;
  g.globalAlpha = 0.16;
  g.fillRect(0, G.wasserY, RB, UNTEN - G.wasserY);
  g.globalAlpha = 1;
  G.stimmen.forEach((s, v) => {
    if (!s.an) return;
    g.strokeStyle = STIMMEN[v].farbe;
    g.setLineDash([5, 4]);
    g.beginPath(); g.moveTo(0, s.y); g.lineTo(RB - ETIKETT, s.y); g.stroke();
    g.setLineDash([]);
  });
  g.fillStyle = FARBE.cyan;
  g.fillRect(0, G.wasserY - 1.5, RB, 3);
  G.stimmen.forEach((s, v) => {
    if (!s.an) return;
    g.fillStyle = STIMMEN[v].farbe;
    g.strokeStyle = FARBE.tinte;
    g.beginPath(); g.arc(s.x, s.y, 6, 0, 2 * Math.PI); g.fill(); g.stroke();
  });
  const ty = klemme(G.wasserY - 9, 0, RH - 18);
  g.fillStyle = FARBE.cyan;
  g.beginPath(); g.roundRect(RB - ETIKETT + 4, ty, ETIKETT - 6, 18, 4); g.fill();
  g.fillStyle = FARBE.tinte;
  g.font = "11px 'Space Grotesk', 'Helvetica Neue', sans-serif";
  g.textAlign = "center";
  g.fillText(Math.round(wert("level")) + " %", RB - ETIKETT / 2 + 1, ty + 13);
  g.textAlign = "left";
}

// ---- cards ----

const vz = (v) => (v > 0 ? "+" : "") + v;
function text(id, v) {
  const r = Math.round(v);
  if (id.endsWith("_trim")) return vz(r) + " %";
  if (id.endsWith("_oct")) return vz(r) + " oct";
  if (id === "shift" || id === "seed" || id === "vel" || id === "rise_bars") return String(r);
  return r + " %";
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
function karte(x, y, b, h, titel) {
  const k = el("div", "flaeche", { left: px(x), top: px(y), width: px(b), height: px(h) });
  k.id = "karte-" + titel.toLowerCase();
  el("span", "titel", { left: "14px", top: "8px" }, k).textContent = titel;
  return k;
}
function etikett(eltern, x, y, t, farbe) {
  const e = el("span", "beschrift", { left: px(x), top: px(y) }, eltern);
  e.textContent = t;
  if (farbe) e.style.color = farbe;
}

function karten() {
  let k = karte(28, 406, 700, 190, "Meter");
  etikett(k, 14, 42, "A");
  menue(k, 28, 34, 110, "meter", STRATA, "Meter A");
  etikett(k, 156, 42, "B");
  menue(k, 170, 34, 110, "meter_b", STRATA, "Meter B");
  gruppe(k, 310, 34, 58, "rate", ["1/4", "1/8", "1/16", "1/32", "1/8T", "1/16T"]);
  [["Level", "level"], ["Morph", "morph"], ["Shift", "shift"], ["Against", "against"], ["Edge", "edge"], ["Seed", "seed"]]
    .forEach(([n, id], i) => regler(k, 14 + i * 112, 108, n, id));

  k = karte(748, 406, 504, 190, "Voices");
  STIMMEN.forEach((s, v) => {
    const f = el("div", "fach", { left: px(12 + v * 162), top: "32px", width: "156px", height: "148px", borderColor: s.farbe }, k);
    f.id = "stimme-" + s.id;
    etikett(f, 8, 6, s.name, s.farbe);
    menue(f, 8, 22, 138, s.id + "_role", ROLLEN, s.name + " role");
    regler(f, 8, 54, "Trim", s.id + "_trim", s.farbe);
    regler(f, 8, 100, "Octave", s.id + "_oct", s.farbe);
    // An "Off" voice is drawn dashed and dimmed but stays usable.
    zeichner.push(() => f.classList.toggle("aus", ganz(s.id + "_role") === 0));
  });

  k = karte(28, 616, 760, 164, "Feel");
  [["Passing", "pass"], ["Swing", "swing"], ["Gate", "gate"], ["Length Rank", "len_rank"], ["Velocity", "vel"],
    ["Velocity Rank", "vel_rank"]].forEach(([n, id], i) => regler(k, 14 + i * 124, 60, n, id));

  k = karte(808, 616, 444, 164, "Rise");
  gruppe(k, 14, 34, 60, "rise_mode", ["Off", "Up", "Down", "Tri"]);
  regler(k, 14, 92, "Bars", "rise_bars");
  regler(k, 160, 92, "Depth", "rise_depth");
}

// ---- size, polls and start ----

const groesse = T.zoomer({ zustand, buehne, rufe, breite: BREITE, hoehe: HOEHE, neuZeichnen });

// Redraws only when a poll changed something the page shows.
let zuletzt = "";
function nimm(a, jetzt) {
  if (!Number.isInteger(a.bus)) zustand.bus = -1;
  const A = a.anz;
  if (A && typeof A === "object") {
    zustand.anz = A;
    if (!zustand.zug && zustand.skulpturRuhe <= jetzt && Array.isArray(A.sc))
      for (let i = 0; i < 32; i++) zustand.skulptur[i] = Number.isInteger(A.sc[i]) ? A.sc[i] : 0;
  }
  // The page's own tooth heights give way to the engine's once the sculpture has settled.
  if (zustand.eigeneT && !zustand.zug && zustand.skulpturRuhe <= jetzt) { zustand.eigeneT = null; zuletzt = ""; }
  const B = zustand.anz || {};
  const jetztText = JSON.stringify([zustand.V, zustand.preset, zustand.bus, zustand.follow, zustand.skulptur,
    B.n, B.cur, B.cyc, B.m, B.t, B.k]);
  if (jetztText !== zuletzt) { zuletzt = jetztText; neuZeichnen(); }
}

async function start() {
  const i = await rufe("qiv_init");
  if (!i || !Array.isArray(i.params)) return;
  T.nimmInit(zustand, i, (p) => ({ id: p.id, min: p.min, max: p.max, start: p.start }));
  if (!zustand.presets.length) zustand.presets = D.namen.slice();
  const f = T.folgeVon(i.follow);
  zustand.follow = f === null ? false : f;
  poller = T.poll({ rufe, zustand, halteMs: HALTEN_MS, nimm });
  kopf(); relief(); karten();
  zustand.zoom = [75, 100, 125, 150].includes(i.groesse) ? i.groesse : 100;
  buehne.style.transform = `scale(${zustand.zoom / 100})`;
  T.nimmGroesse(zustand, i, rufe, BREITE, HOEHE);
  neuZeichnen();
}

// Tests reach the page state and the relief's geometry through this.
globalThis.MarrelSeite = { zustand, schreibe, geometrie, zeichneAlles: () => zeichner.forEach((z) => z()) };
start();
