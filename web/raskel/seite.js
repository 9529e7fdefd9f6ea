// The Raskel editor on a 1280 x 780 stage: the fretboard with the sounding
// strings and the grip, the 16-step pattern as three paintable lanes, the
// switches and knobs. Values the page wrote hold off polls for 250 ms, its
// steps hold off the polled pattern for 400 ms.
const T = globalThis.QivSeitenteile;
const BREITE = 1280, HOEHE = 780, HALTEN_MS = 250, MUSTER_HALTEN_MS = 400;
const FARBE = { grund: "#120c07", linie: "#362c24", text: "#f8eace", leise: "#b1a291", pink: "#ff21b6", gruen: "#a1f400" };
const ARTEN = ["Ring", "Down", "Up", "Soft down", "Ghost up", "Palm mute", "Chuck", "Stop",
  "String 1", "String 2", "String 3", "String 4", "String 5", "String 6", "Hammer"];
const ZEICHEN = ["·", "↓", "↑", "⇣", "⇡", "▾", "✕", "■", "1", "2", "3", "4", "5", "6", "⌒"];
const PINSEL = [1, 2, 3, 4, 5, 6, 7, 0, 8, 9, 10, 11, 12, 13, 14];
const GRUPPEN = ["Acoustic & Folk", "Funk & Clean", "Rock & Crunch", "Picking & Hybrid"];
const GANZ = new Set(["mode", "voicing", "rate", "steps", "body", "prog", "capo", "out", "mute"]);

let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend) ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_RASKEL_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const buehne = document.getElementById("buehne");

const zustand = { V: [], zeilen: [], index: {}, presets: [], preset: 0, bus: -1, follow: false, zoom: 100,
  halten: [], griffe: [], anz: null, aud: false, pinsel: 1, busGesendet: -1, musterRuhe: 0,
  muster: Array.from({ length: 16 }, (_, i) => [i === 0 ? 1 : 0, 100, 110]) };

const idx = (id) => zustand.index[id];
const wert = (id) => zustand.V[idx(id)];
const zeile = (id) => zustand.zeilen[idx(id)];
const ganz = (id) => Math.round(wert(id));

const { zeichner, neuZeichnen } = T.zeichnen();
const { griff, geste } = T.gesten({ idx, rufe, griffe: zustand.griffe });
let poller = null;

// Clamped and rounded to whole numbers; unchanged values are not sent.
function schreibe(id, v) {
  return T.schreibeZeile({ zustand, rufe, poller, neuZeichnen }, id, v, Math.round);
}
function sendeSchritt(i) {
  const s = zustand.muster[i];
  zustand.musterRuhe = performance.now() + MUSTER_HALTEN_MS;
  rufe("qiv_extra", "step", [i, s[0], s[1], s[2]].join(":"));
  neuZeichnen();
}

const { px, el, knopf, leinwand } = T.dom(buehne);
const schrift = T.schrift(FARBE.leise);
const lokal = T.lokal;

// ---- head row ----

const waehlePreset = (() => {
  const w = T.presetWahl({ zustand, rufe, neuZeichnen });
  // A chosen preset brings its own values: no hold-off keeps the old ones.
  return (i) => { zustand.halten.length = 0; zustand.musterRuhe = 0; w(i); };
})();
const oeffneListe = T.presetListe({
  buehne, zustand, waehle: (i) => waehlePreset(i),
  eintraege: () => zustand.presets.map((n, i) => ({ text: n, gruppe: GRUPPEN[Math.min(3, Math.floor(i / 6))], wert: i })),
  platzhalter: (n) => "Search " + n + " presets",
});
function kopf() {
  T.kopf({
    el, knopf, zustand, zeichner, rufe, neuZeichnen, groesse, waehle: waehlePreset, oeffne: oeffneListe,
    name: { x: 30, b: 240, weiter: 272 },
    // Bus buttons sit with the groups below.
    bus: { x: -2000, b: 0, x0: 0, schritt: 0, knopfB: 0 },
  });
  document.getElementById("presetname").setAttribute("aria-label", "Choose preset");
  document.getElementById("bus").remove();
}

// ---- fretboard ----

// The nut on the left, the twelfth fret at the right end, the bridge beyond it.
const GB = 760, GH = 190, SATTEL = 30, STEG = 730;
const bund = (n) => SATTEL + (STEG - SATTEL) * 2 * (1 - 2 ** (-n / 12));
const saiteY = (s) => GH - 20 - s * 30;

function griffbrett() {
  const box = el("div", "flaeche", { left: "28px", top: "52px", width: px(GB), height: px(GH) });
  box.id = "griffbrett";
  const { c, g } = leinwand(box, GB, GH);
  // Pick Pos: 0 at the bridge on the right, 100 towards the neck.
  const posX = () => STEG - (wert("pos") / 100) * (STEG - SATTEL);
  let zieht = false;
  const setze = (p) => schreibe("pos", ((STEG - p.x) / (STEG - SATTEL)) * 100);
  c.addEventListener("pointerdown", (e) => {
    const p = lokal(c, e, GB, GH);
    if (Math.abs(p.x - posX()) > 14) return;
    c.setPointerCapture && c.setPointerCapture(e.pointerId);
    zieht = true;
    griff(["pos"], true);
  });
  c.addEventListener("pointermove", (e) => { if (zieht) setze(lokal(c, e, GB, GH)); });
  const ende = () => { if (zieht) { zieht = false; griff(["pos"], false); } };
  c.addEventListener("pointerup", ende);
  c.addEventListener("pointercancel", ende);
  zeichner.push(() => {
    const A = zustand.anz || {}, amp = A.amp || [], frets = A.frets || [], t = performance.now() / 1000;
    g.clearRect(0, 0, GB, GH);
    g.strokeStyle = FARBE.linie;
    for (let n = 0; n <= 12; n++) { const x = bund(n); g.lineWidth = n === 0 ? 4 : 1.5; g.beginPath(); g.moveTo(x, 8); g.lineTo(x, GH - 8); g.stroke(); }
    g.lineWidth = 1;
    for (let s = 0; s < 6; s++) {
      const y = saiteY(s), a = +amp[s] || 0;
      g.strokeStyle = a > 0.08 ? FARBE.pink : FARBE.leise;
      g.beginPath();
      for (let x = SATTEL; x <= STEG; x += 6) {
        const yy = a > 0.03 ? y + Math.sin((x - SATTEL) / 18 + t * 30) * a * 5 : y;
        if (x === SATTEL) g.moveTo(x, yy); else g.lineTo(x, yy);
      }
      g.stroke();
      const f = frets[s];
      g.fillStyle = FARBE.gruen; g.strokeStyle = FARBE.gruen;
      if (f === -1) { schrift(g, "✕", 10, y + 4, FARBE.leise, 12); }
      else if (f === 0) { g.beginPath(); g.arc(16, y, 5, 0, 2 * Math.PI); g.stroke(); }
      else if (f >= 1) { const n = Math.min(12, f); g.beginPath(); g.arc((bund(n - 1) + bund(n)) / 2, y, 6, 0, 2 * Math.PI); g.fill(); }
    }
    const x = posX();
    g.fillStyle = FARBE.text;
    g.beginPath(); g.moveTo(x, 4); g.lineTo(x + 8, 14); g.lineTo(x, 24); g.lineTo(x - 8, 14); g.fill();
    g.strokeStyle = "rgba(248,234,206,0.3)";
    g.beginPath(); g.moveTo(x, 24); g.lineTo(x, GH - 8); g.stroke();
    if (A.chord) schrift(g, A.chord, GB - 80, 18, FARBE.text, 12);
  });
}

// ---- groups ----

function gruppe(eltern, x, y, b, id, texte, titel) {
  const box = el("div", "", { position: "absolute", left: px(x), top: px(y) }, eltern);
  box.id = "gruppe-" + id;
  if (titel) el("span", "beschrift", { left: "0", top: "-14px" }, box).textContent = titel;
  const knoepfe = texte.map((t, k) => knopf(box, k * (b + 2), 0, b, t, () => geste([id], () => schreibe(id, k))));
  zeichner.push(() => knoepfe.forEach((e, n) => e.classList.toggle("an", ganz(id) === n)));
  return box;
}
function rechts() {
  const k = el("div", "flaeche", { left: "800px", top: "52px", width: "452px", height: "190px" });
  k.id = "wahl";
  gruppe(k, 10, 24, 64, "mode", ["Auto", "MIDI", "Latch"], "Mode");
  gruppe(k, 10, 76, 64, "voicing", ["Open", "Barre", "Power", "Funk", "Drop"], "Voicing");
  const p = gruppe(k, 10, 128, 98, "prog", ["Quasten", "Anthem", "Funk 9", "Power"], "Progression");
  const q = el("div", "", { position: "absolute", left: "10px", top: "158px" }, k);
  ["Indie", "Minor", "Yendle", "Drone"].forEach((t, n) => {
    const e = knopf(q, n * 100, 0, 98, t, () => geste(["prog"], () => schreibe("prog", n + 4)));
    zeichner.push(() => e.classList.toggle("an", ganz("prog") === n + 4));
  });
  p.id = "gruppe-prog";
}

// ---- pattern ----

const MB = 1224, SP = MB / 16, LAHN = { art: [0, 60], vel: [64, 124], gate: [128, 188] }, MH = 188;

function muster() {
  const leiste = el("div", "", { position: "absolute", left: "28px", top: "256px", width: "1224px", height: "28px" });
  leiste.id = "pinsel";
  PINSEL.forEach((a, n) => {
    const e = knopf(leiste, n * 72, 0, 70, ZEICHEN[a] + " " + (a >= 8 && a <= 13 ? "S" + (a - 7) : ARTEN[a].split(" ")[0]), () => { zustand.pinsel = a; neuZeichnen(); }, ARTEN[a]);
    e.dataset.art = a;
    zeichner.push(() => e.classList.toggle("an", zustand.pinsel === a));
  });
  const weg = knopf(leiste, 15 * 72 + 10, 0, 80, "Clear", () => rufe("qiv_extra", "clear", "1"));
  weg.id = "leeren";
  const box = el("div", "flaeche", { left: "28px", top: "292px", width: px(MB), height: px(MH) });
  box.id = "muster";
  const { c, g } = leinwand(box, MB, MH);
  let zug = null;
  const spalte = (x) => Math.min(15, Math.max(0, Math.floor(x / SP)));
  const hoehe = (y, [a, b], lo, hi) => Math.round(lo + (hi - lo) * Math.min(1, Math.max(0, (b - y) / (b - a))));
  function setze(i, v) {
    const s = zustand.muster[i];
    let neu;
    if (zug.lahn === "art") neu = [zustand.pinsel, s[1], s[2]];
    else if (zug.lahn === "vel") neu = [s[0], v, s[2]];
    else neu = [s[0], s[1], v];
    if (neu.every((x, k) => x === s[k])) return;
    zustand.muster[i] = neu;
    sendeSchritt(i);
  }
  function an(p) {
    const i = spalte(p.x);
    const v = zug.lahn === "vel" ? hoehe(p.y, LAHN.vel, 12, 127) : zug.lahn === "gate" ? hoehe(p.y, LAHN.gate, 15, 180) : 0;
    // Across several columns the steps between take interpolated heights.
    if (zug.letzte !== null && zug.letzte !== i) {
      const d = i > zug.letzte ? 1 : -1;
      for (let k = zug.letzte + d; k !== i; k += d) setze(k, Math.round(zug.v + ((v - zug.v) * (k - zug.letzte)) / (i - zug.letzte)));
    }
    setze(i, v);
    zug.letzte = i;
    zug.v = v;
  }
  c.addEventListener("pointerdown", (e) => {
    const p = lokal(c, e, MB, MH);
    const lahn = p.y < LAHN.art[1] + 2 ? "art" : p.y < LAHN.vel[1] + 2 ? "vel" : "gate";
    c.setPointerCapture && c.setPointerCapture(e.pointerId);
    zug = { lahn, letzte: null, v: 0 };
    an(p);
  });
  c.addEventListener("pointermove", (e) => { if (zug) an(lokal(c, e, MB, MH)); });
  const ende = () => { if (zug) { zug = null; neuZeichnen(); } };
  c.addEventListener("pointerup", ende);
  c.addEventListener("pointercancel", ende);
  zeichner.push(() => {
    const stufen = ganz("steps"), jetzt = zustand.anz ? zustand.anz.step : -1;
    g.clearRect(0, 0, MB, MH);
    for (let i = 0; i < 16; i++) {
      const x = i * SP, [a, v, gt] = zustand.muster[i];
      g.globalAlpha = i >= stufen ? 0.28 : 1;
      if (i === jetzt) { g.fillStyle = "rgba(161,244,0,0.15)"; g.fillRect(x, 0, SP, MH); }
      g.fillStyle = a === 0 ? FARBE.linie : FARBE.pink;
      g.fillRect(x + 3, 4, SP - 6, 52);
      schrift(g, ZEICHEN[a] || "?", x + SP / 2 - 5, 36, a === 0 ? FARBE.leise : FARBE.grund, 18);
      g.fillStyle = FARBE.gruen;
      const hv = ((v - 12) / 115) * 56;
      g.fillRect(x + 6, LAHN.vel[1] - hv, SP - 12, hv);
      g.fillStyle = "#00dffd";
      const hg = ((gt - 15) / 165) * 56;
      g.fillRect(x + 6, LAHN.gate[1] - hg, SP - 12, hg);
      g.globalAlpha = 1;
    }
    schrift(g, "Velocity", 4, LAHN.vel[0] + 10);
    schrift(g, "Gate", 4, LAHN.gate[0] + 10);
  });
}

// ---- knobs and the bottom groups ----

function text(id, v) {
  const r = Math.round(v);
  if (id === "raskel") return r + " ms";
  if (id === "capo") return (r > 0 ? "+" : "") + r + " st";
  if (id === "steps") return String(r);
  return r + " %";
}
function regler(eltern, x, y, name, id) {
  const z = zeile(id), e = z.exp > 0 ? z.exp : 1, halter = el("div", "", { position: "absolute", left: px(x), top: px(y) }, eltern);
  const r = globalThis.T512.regler({
    name,
    standard: () => Math.pow((z.start - z.min) / (z.max - z.min), 1 / e),
    anzeige: (t) => text(id, z.min + (z.max - z.min) * Math.pow(t, e)),
    start: () => griff([id], true),
    ende: () => griff([id], false),
    bei: (t) => schreibe(id, z.min + (z.max - z.min) * Math.pow(t, e)),
  });
  r.dataset.id = id;
  halter.appendChild(r);
  zeichner.push(() => r.setze(Math.pow((wert(id) - z.min) / (z.max - z.min), 1 / e)));
}
function unten() {
  const k = el("div", "flaeche", { left: "28px", top: "492px", width: "1224px", height: "276px" });
  k.id = "unten";
  [["Steps", "steps"], ["Swing", "swing"], ["Raskel", "raskel"], ["Pick Pos", "pos"], ["Human", "human"],
    ["Tight", "tight"], ["Snap", "snap"], ["Drive", "drive"], ["Vel", "vel"], ["Capo", "capo"]]
    .forEach(([n, id], i) => regler(k, 10 + (i % 5) * 140, 12 + Math.floor(i / 5) * 70, n, id));
  gruppe(k, 10, 172, 56, "rate", ["1/4", "1/8", "1/16", "1/16T"], "Rate");
  gruppe(k, 270, 172, 60, "body", ["Pure", "Wood", "Clean", "Amp"], "Body");
  gruppe(k, 540, 172, 56, "out", ["Auto", "MPE", "CC"], "Out");
  const bus = el("div", "", { position: "absolute", left: "740px", top: "172px" }, k);
  bus.id = "bus";
  el("span", "beschrift", { left: "0", top: "-14px" }, bus).textContent = "Bus";
  const kanaele = ["A", "B", "C", "D"].map((t, c) => knopf(bus, c * 34, 0, 32, t, () => {
    zustand.bus = c;
    rufe("qiv_extra", "bus", c);
    sendeBus();
    neuZeichnen();
  }));
  zeichner.push(() => {
    bus.style.display = zustand.bus >= 0 && zustand.bus <= 3 ? "block" : "none";
    kanaele.forEach((e, c) => e.classList.toggle("an", zustand.bus === c));
  });
  const aud = knopf(k, 900, 172, 90, "Audition", () => {
    zustand.aud = !zustand.aud;
    rufe("qiv_extra", "audition", zustand.aud ? "1" : "0");
    neuZeichnen();
  });
  aud.id = "vorhoeren";
  zeichner.push(() => aud.classList.toggle("an", zustand.aud));
  const stumm = knopf(k, 1000, 172, 80, "Mute", () => geste(["mute"], () => schreibe("mute", ganz("mute") ? 0 : 1)));
  stumm.id = "stumm";
  zeichner.push(() => stumm.classList.toggle("an", ganz("mute") === 1));
}

// ---- bus and follow alignment, polls, start ----

function sendeBus() {
  if (zustand.bus < 0 || zustand.bus > 3) return;
  zustand.busGesendet = zustand.bus;
  rufe("qiv_extra", "raskel_bus", String(zustand.bus));
}
// The device always follows the bus; a report of anything else is put right.
function folgeAusrichten(f) {
  if (f !== 1 && f !== true) rufe("qiv_extra", "follow", 1);
}
function nimm(a, jetzt) {
  const A = a.anz;
  if (A && typeof A === "object") {
    zustand.anz = A;
    if (Array.isArray(A.pat) && A.pat.length === 16 && zustand.musterRuhe <= jetzt) zustand.muster = A.pat.map((s) => s.slice(0, 3));
    if (A.aud !== undefined) zustand.aud = !!A.aud;
  }
  if (a.follow !== undefined) folgeAusrichten(a.follow);
  if (Number.isInteger(a.bus) && a.bus >= 0 && a.bus <= 3 && a.bus !== zustand.busGesendet) sendeBus();
}

const groesse = T.zoomer({ zustand, buehne, rufe, breite: BREITE, hoehe: HOEHE, neuZeichnen });

async function start() {
  const i = await rufe("qiv_init");
  if (!i || !Array.isArray(i.params)) return;
  T.nimmInit(zustand, i, (p) => ({ id: p.id, min: p.min, max: p.max, start: p.start, exp: p.exp }));
  if (Array.isArray(i.pattern) && i.pattern.length === 16) zustand.muster = i.pattern.map((s) => s.slice(0, 3));
  kopf(); griffbrett(); rechts(); muster(); unten();
  zustand.zoom = [75, 100, 125, 150].includes(i.groesse) ? i.groesse : 100;
  buehne.style.transform = `scale(${zustand.zoom / 100})`;
  T.nimmGroesse(zustand, i, rufe, BREITE, HOEHE);
  folgeAusrichten(i.follow);
  sendeBus();
  poller = T.poll({ rufe, zustand, halteMs: HALTEN_MS, nimm, neuZeichnen });
  poller.einmal();
  neuZeichnen();
  // The strings move while they sound.
  setInterval(() => { if (zustand.anz && (zustand.anz.amp || []).some((x) => x > 0.03)) neuZeichnen(); }, 33);
}

// Tests reach the page state through this.
globalThis.RaskelSeite = { zustand, schreibe, zeichneAlles: () => zeichner.forEach((z) => z()), bund };
start();
