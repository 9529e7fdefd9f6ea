// The Caromel editor: nine drawn lanes across the loop, the eight echo taps
// (step, level, tone), the routing and four cards of knobs, on a 1280 x 800
// stage. Lanes are sent while drawing and at the end; polled curves replace
// the drawn ones only when the device's curve revision moves and the user
// has left the lanes alone for a moment.
const D = window.QIV_CAROMEL_DATEN || { namen: [] };
const BREITE = 1280, HOEHE = 800;
const HALTEN_MS = 300, ZEICHNEN_RUHE_MS = 400, SENDEN_MS = 40;
const FARBE = { grund: "#120c07", linie: "#362c24", stark: "#6a5a4c", text: "#f8eace", leise: "#b1a291",
  pink: "#ff21b6", lime: "#b6ff21", cyan: "#00dffd", schatten: "rgba(255,33,182,0.08)" };
const GANZ = new Set(["route", "length", "grid", "hold", "time", "freeze", "taps", "step_mode", "reach"]);

let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend) ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const buehne = document.getElementById("buehne");
T512.skaliere(buehne, BREITE, HOEHE);

const zustand = {
  V: [], zeilen: [], index: {}, halten: [], griffe: [], presets: [], preset: 0, bus: -1, zoom: 100, folgen: true,
  kurven: [], kv: -1, pos: 0, gezeichnet: 0, zeichnet: false, spur: 0, schicht: 5, vorher: { slice_mix: 100, echo_mix: 50 },
};
const laenge = (c) => (c >= 5 && c <= 7 ? 8 : 64);
const VORGABE = [0, 0, 0.51, 1, 1, 0.5, null, 1, 0, 0, 0, 0].map((v, c) =>
  c === 6 ? [0.9, 0.75, 0.6, 0.48, 0.38, 0.3, 0.24, 0.19] : new Array(laenge(c)).fill(v));
zustand.kurven = VORGABE.map((k) => k.slice());

const { el, knopf, leinwand } = globalThis.QivSeitenteile.dom(buehne);
const { zeichner, neuZeichnen } = globalThis.QivSeitenteile.zeichnen();
const idx = (id) => zustand.index[id];
const wert = (id) => zustand.V[idx(id)];
const zeile = (id) => zustand.zeilen[idx(id)];
const gesten = globalThis.QivSeitenteile.gesten({
  idx, rufe, griffe: zustand.griffe, beiGriff: (i) => { zustand.halten[i] = performance.now() + HALTEN_MS; },
});
const geste = gesten.geste;

// Clamped; whole-numbered rows rounded, others to one decimal.
function schreibe(id, v) {
  const i = idx(id);
  if (i === undefined || !Number.isFinite(+v)) return;
  const z = zustand.zeilen[i];
  v = Math.min(z.max, Math.max(z.min, +v));
  v = GANZ.has(id) ? Math.round(v) : Math.round(v * 10) / 10;
  if (v === zustand.V[i]) return;
  zustand.V[i] = v;
  zustand.halten[i] = performance.now() + HALTEN_MS;
  rufe("qiv_set", i, v);
  neuZeichnen();
}

// ---- lanes ----

const REPEAT_BAENDER = [[0, "Live"], [0.17, "1/4"], [0.32, "1/8"], [0.47, "1/16"], [0.62, "1/32"], [0.77, "1/64"], [0.95, "Roll"]];
const prozent = (v) => Math.round(v * 100) + "%";
const SPUREN = [
  { c: 0, name: "Repeat", h: 50, schnapp: (v) => REPEAT_BAENDER.reduce((a, b) => (Math.abs(b[0] - v) < Math.abs(a[0] - v) ? b : a))[0],
    text: (v) => REPEAT_BAENDER.reduce((a, b) => (Math.abs(b[0] - v) < Math.abs(a[0] - v) ? b : a))[1] },
  { c: 1, name: "Reverse", h: 34, text: prozent },
  { c: 2, name: "Pitch", h: 50,
    schnapp: (v) => (v < 0.04 ? 0 : 0.02 + 0.98 * (Math.round(Math.min(1, Math.max(0, (v - 0.02) / 0.98)) * 14) / 14)),
    text: (v) => { if (v < 0.02) return "Tape stop"; const n = Math.round((v - 0.02) / 0.98 * 14) - 7; return (n > 0 ? "+" : "") + n; } },
  { c: 3, name: "Gate", h: 34, text: prozent },
  { c: 4, name: "Send", h: 34, text: prozent },
  { c: 8, name: "Bounce", h: 34, text: (v) => (v < 0.1 ? "Off" : prozent(v)) },
  { c: 9, name: "Chord", h: 34, text: (v) => (v < 0.1 ? "Off" : prozent(v)) },
  { c: 10, name: "Split", h: 34, text: (v) => (v < 0.1 ? "Off" : prozent(v)) },
  { c: 11, name: "Foreshadow", h: 34, text: (v) => (v < 0.1 ? "Off" : prozent(v)) },
];
const BALKEN_X = 28, BALKEN_Y = 52, BALKEN_B = 1224, KNOPF_B = 96;
let y0 = 0;
SPUREN.forEach((s) => { s.y = y0; y0 += s.h + 2; });
const balken = el("div", "flaeche", { left: BALKEN_X + "px", top: BALKEN_Y + "px", width: BALKEN_B + "px", height: y0 + "px" });
balken.dataset.name = "spuren";
const bl = leinwand(balken, BALKEN_B, y0);
const tipp = el("div", "beschrift", { display: "none", background: "#060606", padding: "2px 6px", color: FARBE.text, zIndex: 5 });
SPUREN.forEach((s, k) => {
  const b = knopf(balken, 0, s.y + Math.round((s.h - 24) / 2), KNOPF_B - 6, s.name, () => { zustand.spur = k; neuZeichnen(); });
  b.style.height = "24px";
  b.dataset.spur = String(s.c);
  zeichner.push(() => b.classList.toggle("an", zustand.spur === k));
});
const FELD_X = KNOPF_B, FELD_B = BALKEN_B - KNOPF_B;

let sendeUhr = null, offen = new Set();
function sende(c) {
  const w = zustand.kurven[c].map((v) => Math.round(v * 1000) / 1000);
  rufe("qiv_extra", "kurve", c + ":" + w.join(","));
}
function merke(c) {
  offen.add(c);
  zustand.gezeichnet = performance.now();
  if (!sendeUhr) sendeUhr = setInterval(() => { offen.forEach(sende); offen.clear(); }, SENDEN_MS);
}
function fertig() {
  offen.forEach(sende);
  offen.clear();
  clearInterval(sendeUhr);
  sendeUhr = null;
  zustand.zeichnet = false;
  zustand.gezeichnet = performance.now();
}
function lokal(l, e) {
  const r = l.c.getBoundingClientRect();
  return { x: (e.clientX - r.left) * l.b / r.width, y: (e.clientY - r.top) * l.h / r.height };
}
// Points skipped by a fast drag are filled in on the line between.
function male(kurve, von, bis, vVon, vBis, schnapp) {
  const a = Math.min(von, bis), b = Math.max(von, bis);
  for (let i = a; i <= b; ++i) {
    const t = bis === von ? 1 : (i - von) / (bis - von);
    const v = Math.min(1, Math.max(0, vVon + (vBis - vVon) * t));
    kurve[i] = schnapp ? schnapp(v) : v;
  }
}
let zug = null;
bl.c.addEventListener("pointerdown", (e) => {
  const p = lokal(bl, e);
  if (p.x < FELD_X) return;
  const k = SPUREN.findIndex((s) => p.y >= s.y && p.y < s.y + s.h + 2);
  if (k < 0) return;
  zustand.spur = k;
  zustand.zeichnet = true;
  bl.c.setPointerCapture && bl.c.setPointerCapture(e.pointerId);
  zug = { k, i: null, v: 0 };
  zieh(e);
});
function zieh(e) {
  if (!zug) return;
  const s = SPUREN[zug.k], p = lokal(bl, e);
  const i = Math.min(63, Math.max(0, Math.floor((p.x - FELD_X) / FELD_B * 64)));
  const v = Math.min(1, Math.max(0, 1 - (p.y - s.y) / s.h));
  male(zustand.kurven[s.c], zug.i === null ? i : zug.i, i, zug.i === null ? v : zug.v, v, s.schnapp);
  zug.i = i;
  zug.v = v;
  tipp.style.display = "block";
  tipp.style.left = (BALKEN_X + p.x + 12) + "px";
  tipp.style.top = (BALKEN_Y + s.y) + "px";
  tipp.textContent = s.name + " " + s.text(zustand.kurven[s.c][i]);
  merke(s.c);
  neuZeichnen();
}
bl.c.addEventListener("pointermove", zieh);
const los = () => { if (!zug) return; zug = null; tipp.style.display = "none"; fertig(); };
bl.c.addEventListener("pointerup", los);
bl.c.addEventListener("pointercancel", los);
bl.c.addEventListener("dblclick", () => {
  zustand.kurven = VORGABE.map((k) => k.slice());
  zustand.gezeichnet = performance.now();
  rufe("qiv_extra", "kurven_vorgabe", "");
  neuZeichnen();
});

zeichner.push(() => {
  const g = bl.g;
  g.clearRect(0, 0, BALKEN_B, y0);
  const takte = 1 << Math.round(wert("length") || 0);
  const beats = takte * 4;
  g.fillStyle = FARBE.schatten;
  g.fillRect(FELD_X, 0, FELD_B * zustand.pos, y0);
  for (let b = 0; b <= beats; ++b) {
    const x = FELD_X + FELD_B * b / beats;
    g.strokeStyle = b % 4 === 0 ? FARBE.stark : FARBE.linie;
    g.beginPath(); g.moveTo(x + 0.5, 0); g.lineTo(x + 0.5, y0); g.stroke();
  }
  SPUREN.forEach((s, k) => {
    const kurve = zustand.kurven[s.c];
    g.fillStyle = k === zustand.spur ? FARBE.pink : FARBE.leise;
    for (let i = 0; i < 64; ++i) {
      const h = Math.max(1, kurve[i] * (s.h - 2));
      g.fillRect(FELD_X + FELD_B * i / 64 + 1, s.y + s.h - h, FELD_B / 64 - 2, h);
    }
    g.strokeStyle = FARBE.linie;
    g.beginPath(); g.moveTo(0, s.y + s.h + 1.5); g.lineTo(BALKEN_B, s.y + s.h + 1.5); g.stroke();
  });
  const x = FELD_X + FELD_B * zustand.pos;
  g.strokeStyle = FARBE.lime;
  g.beginPath(); g.moveTo(x + 0.5, 0); g.lineTo(x + 0.5, y0); g.stroke();
});

// ---- echo taps ----

const ECHO_Y = BALKEN_Y + y0 + 14, ECHO_B = 636, ECHO_H = 162;
const echo = el("div", "flaeche", { left: "28px", top: ECHO_Y + "px", width: ECHO_B + "px", height: ECHO_H + "px" });
echo.dataset.name = "echo";
const el2 = leinwand(echo, ECHO_B, ECHO_H);
const SCHICHTEN = [[5, "Step"], [6, "Level"], [7, "Tone"]];
SCHICHTEN.forEach(([c, t], k) => {
  const b = knopf(echo, 6 + k * 64, 6, 60, t, () => { zustand.schicht = c; neuZeichnen(); });
  zeichner.push(() => b.classList.toggle("an", zustand.schicht === c));
});
const SPALTE_X = 8, SPALTE_B = (ECHO_B - 16) / 8, OBEN = 40, UNTEN = ECHO_H - 8;
const echoText = (c, v) => {
  if (c === 5) { const n = Math.round((v - 0.5) * 14); return (n > 0 ? "+" : "") + n; }
  if (c === 6) return prozent(v);
  return (v < 0.5 ? "Dark " : "Open ") + Math.round(Math.abs(v - 0.5) * 200) + "%";
};
let echoZug = null;
el2.c.addEventListener("pointerdown", (e) => {
  const p = lokal(el2, e);
  if (p.y < OBEN - 6) return;
  const taps = Math.round(wert("taps") || 4);
  const grenze = SPALTE_X + taps * SPALTE_B;
  el2.c.setPointerCapture && el2.c.setPointerCapture(e.pointerId);
  if (Math.abs(p.x - grenze) < 8 && p.y < OBEN + 20) {
    echoZug = { taps: true };
    gesten.griff(["taps"], true);
  } else {
    echoZug = { taps: false };
    zustand.zeichnet = true;
  }
  echoZieh(e);
});
function echoZieh(e) {
  if (!echoZug) return;
  const p = lokal(el2, e);
  if (echoZug.taps) {
    schreibe("taps", Math.min(8, Math.max(1, Math.round((p.x - SPALTE_X) / SPALTE_B))));
    return;
  }
  const c = zustand.schicht;
  const i = Math.min(7, Math.max(0, Math.floor((p.x - SPALTE_X) / SPALTE_B)));
  let v = Math.min(1, Math.max(0, 1 - (p.y - OBEN) / (UNTEN - OBEN)));
  if (c === 5) v = 0.5 + Math.round((v - 0.5) * 14) / 14;
  zustand.kurven[c][i] = Math.min(1, Math.max(0, v));
  tipp.style.display = "block";
  tipp.style.left = (28 + p.x + 12) + "px";
  tipp.style.top = (ECHO_Y + p.y) + "px";
  tipp.textContent = "Tap " + (i + 1) + " " + echoText(c, zustand.kurven[c][i]);
  merke(c);
  neuZeichnen();
}
el2.c.addEventListener("pointermove", echoZieh);
const echoLos = () => {
  if (!echoZug) return;
  if (echoZug.taps) gesten.griff(["taps"], false); else fertig();
  echoZug = null;
  tipp.style.display = "none";
};
el2.c.addEventListener("pointerup", echoLos);
el2.c.addEventListener("pointercancel", echoLos);
zeichner.push(() => {
  const g = el2.g, c = zustand.schicht, k = zustand.kurven[c];
  const taps = Math.round(wert("taps") || 4);
  g.clearRect(0, 0, ECHO_B, ECHO_H);
  for (let i = 0; i < 8; ++i) {
    const x = SPALTE_X + i * SPALTE_B;
    g.globalAlpha = i < taps ? 1 : 0.3;
    const y = OBEN + (1 - k[i]) * (UNTEN - OBEN);
    g.fillStyle = FARBE.pink;
    if (c === 6) g.fillRect(x + 6, y, SPALTE_B - 12, UNTEN - y);
    else if (c === 5) g.fillRect(x + 4, y - 2, SPALTE_B - 8, 4);
    else { g.beginPath(); g.arc(x + SPALTE_B / 2, y, 4, 0, 2 * Math.PI); g.fill(); }
    g.fillStyle = FARBE.leise;
    g.font = "10px 'Space Grotesk', sans-serif";
    g.fillText(echoText(c, k[i]), x + 6, UNTEN - 2);
  }
  g.globalAlpha = 1;
  const gx = SPALTE_X + taps * SPALTE_B;
  g.strokeStyle = FARBE.lime;
  g.beginPath(); g.moveTo(gx, OBEN - 4); g.lineTo(gx, UNTEN); g.stroke();
  g.fillStyle = "rgba(248,234,206,0.6)";
  g.fillRect(gx - 10, OBEN - 6, 20, 10);
  g.fillStyle = FARBE.text;
  g.fillText(taps + (taps === 1 ? " tap" : " taps"), Math.min(gx + 12, ECHO_B - 44), OBEN + 4);
});

// ---- routing ----

const routing = el("div", "karte", { left: (28 + ECHO_B + 12) + "px", top: ECHO_Y + "px", width: "576px", height: ECHO_H + "px" });
el("div", "titel", null, routing).textContent = "Routing";
[["Slice \u2192 Echo", "Route slice to echo"], ["Echo \u2192 Slice", "Route echo to slice"], ["Slice \u2016 Echo", "Route parallel"]]
  .forEach(([t, label], k) => {
    const b = knopf(routing, 16 + k * 184, 60, 176, t, () => geste(["route"], () => schreibe("route", k)), label);
    zeichner.push(() => b.classList.toggle("an", Math.round(wert("route")) === k));
  });

// ---- cards ----

const KARTEN_Y = ECHO_Y + ECHO_H + 14;
const karte = (x, b, titel) => {
  const k = el("div", "karte", { left: x + "px", top: KARTEN_Y + "px", width: b + "px", height: (HOEHE - KARTEN_Y - 16) + "px" });
  el("div", "titel", null, k).textContent = titel;
  return k;
};
const RASTER = ["1/8", "1/16", "1/32", "1/8T", "1/16T", "1/32T"];
const ZEITEN = ["1/32", "1/16T", "1/16", "1/8T", "1/16.", "1/8", "1/4T", "1/8.", "1/4", "1/2T", "1/4.", "1/2"];
const TAKTE = ["1 bar", "2 bars", "4 bars"];
const PROZENT = new Set(["mix", "swing", "chance", "slice_mix", "feedback", "spread", "drive", "wow", "rev", "duck",
  "echo_mix", "snap", "decay"]);
const vorz = (v, n) => (v > 0 ? "+" : v < 0 ? "-" : "") + Math.abs(v).toFixed(n);
const FORMAT = {
  output: (v) => vorz(v, 1) + " dB", smooth: (v) => Math.round(v) + " ms", grid: (v) => RASTER[Math.round(v)],
  time: (v) => ZEITEN[Math.round(v)], fall: (v) => (v < 0.5 ? "Off" : Math.round(v) + " st"),
  reach: (v) => TAKTE[Math.round(v)],
};
function regler(eltern, x, y, name, id) {
  const z = zeile(id);
  if (!z) return;
  const t = (v) => (v - z.min) / (z.max - z.min);
  const r = T512.regler({
    name, standard: t(z.start),
    anzeige: () => (FORMAT[id] ? FORMAT[id](wert(id)) : Math.round(wert(id)) + (PROZENT.has(id) ? "%" : "")),
    start: () => gesten.griff([id], true), ende: () => gesten.griff([id], false),
    bei: (p) => schreibe(id, z.min + p * (z.max - z.min)),
  });
  r.style.left = x + "px";
  r.style.top = y + "px";
  r.dataset.id = id;
  eltern.appendChild(r);
  zeichner.push(() => { if (!r.classList.contains("zieht")) r.setze(t(wert(id))); });
}
function schalter(eltern, x, y, b, text, id, label) {
  const k = knopf(eltern, x, y, b, text, () => geste([id], () => schreibe(id, wert(id) >= 0.5 ? 0 : 1)), label);
  zeichner.push(() => k.classList.toggle("an", wert(id) >= 0.5));
}
// A block that mutes its stage and brings the last level back.
function block(eltern, x, y, text, id) {
  const k = knopf(eltern, x, y, 70, text, () => geste([id], () => {
    if (wert(id) > 0) { zustand.vorher[id] = wert(id); schreibe(id, 0); } else schreibe(id, zustand.vorher[id] || 100);
  }));
  zeichner.push(() => k.classList.toggle("an", wert(id) > 0));
}

function baueKarten() {
  const groove = karte(28, 300, "Groove");
  TAKTE.forEach((t, k) => {
    const b = knopf(groove, 10 + k * 94, 24, 90, t, () => geste(["length"], () => schreibe("length", k)));
    zeichner.push(() => b.classList.toggle("an", Math.round(wert("length")) === k));
  });
  [["Mix", "mix"], ["Output", "output"], ["Smooth", "smooth"], ["Swing", "swing"]].forEach(([n, id], k) =>
    regler(groove, 10 + (k % 2) * 140, 64 + Math.floor(k / 2) * 56, n, id));
  const slice = karte(340, 250, "Slice");
  block(slice, 10, 24, "Slice", "slice_mix");
  schalter(slice, 86, 24, 60, "Hold", "hold");
  [["Grid", "grid"], ["Chance", "chance"], ["Mix", "slice_mix"]].forEach(([n, id], k) =>
    regler(slice, 10 + (k % 2) * 120, 64 + Math.floor(k / 2) * 56, n, id));
  const echoKarte = karte(602, 400, "Echo");
  block(echoKarte, 10, 24, "Echo", "echo_mix");
  schalter(echoKarte, 86, 24, 70, "Freeze", "freeze");
  schalter(echoKarte, 162, 24, 70, "Chord", "step_mode", "Step in chord tones (Chord) or scale steps (Scale)");
  [["Time", "time"], ["Feedback", "feedback"], ["Spread", "spread"], ["Drive", "drive"], ["Wow", "wow"], ["Rev", "rev"],
    ["Duck", "duck"], ["Mix", "echo_mix"]].forEach(([n, id], k) =>
    regler(echoKarte, 10 + (k % 4) * 98, 64 + Math.floor(k / 4) * 56, n, id));
  const spuren = karte(1014, 238, "Lanes");
  [["Snap", "snap"], ["Decay", "decay"], ["Fall", "fall"], ["Reach", "reach"]].forEach(([n, id], k) => regler(spuren, 10 + (k % 2) * 110, 64 + Math.floor(k / 2) * 56, n, id));
}

// ---- head row, start and poll ----

const waehle = globalThis.QivSeitenteile.presetWahl({ zustand, rufe, neuZeichnen });
const oeffne = globalThis.QivSeitenteile.presetListe({
  buehne, zustand, waehle, b: 300, h: 480, platzhalter: () => "Search presets",
  eintraege: () => zustand.presets.map((text, i) => ({ text, gruppe: "", wert: i, i })),
});
function groesse(g) {
  zustand.zoom = g;
  rufe("qiv_size", g, BREITE, HOEHE);
  neuZeichnen();
}

const init = await rufe("qiv_init");
globalThis.QivSeitenteile.nimmInit(zustand, init, (p) => ({ id: p.id, min: p.min, max: p.max, start: p.start, exp: p.exp }));
if (!zustand.presets.length) zustand.presets = D.namen.slice();
zustand.zoom = [75, 100, 125, 150].includes(init.groesse) ? init.groesse : 100;
const { folgeVon } = globalThis.QivSeitenteile;
zustand.folgen = folgeVon(init.follow) !== false;
globalThis.QivSeitenteile.kopf({
  el, knopf, zustand, zeichner, rufe, neuZeichnen, waehle, oeffne, groesse,
  name: { x: 32, b: 260, weiter: 296, leer: "" },
  folgen: { x: 340, b: 70, text: "Follow", an: () => zustand.folgen,
    schalte: () => {
      zustand.folgen = !zustand.folgen;
      zustand.folgeZeit = performance.now();
      rufe("qiv_extra", "follow", zustand.folgen ? 1 : 0);
      neuZeichnen();
    } },
  bus: { x: 430, b: 200, x0: 30, schritt: 40, knopfB: 36 },
});
document.getElementById("folgen")?.setAttribute("aria-label", "Follow maestrel");
baueKarten();
rufe("qiv_size", zustand.zoom, BREITE, HOEHE);

let fragt = false;
async function frage() {
  if (fragt) return;
  fragt = true;
  try {
    const ab = performance.now();
    const a = await rufe("qiv_poll");
    if (!a) return;
    const jetzt = performance.now();
    if (Array.isArray(a.w))
      a.w.forEach((v, i) => { if (zustand.zeilen[i] && !(zustand.halten[i] > jetzt) && !zustand.griffe[i]) zustand.V[i] = v; });
    if (Number.isInteger(a.preset) && !(ab <= zustand.presetGewaehlt)) zustand.preset = a.preset;
    if (Number.isInteger(a.bus)) zustand.bus = a.bus;
    // A poll already on its way when Follow was clicked still carries the old state.
    const folgt = folgeVon(a.follow);
    if (folgt !== null && jetzt - (zustand.folgeZeit || -1e9) >= 300) zustand.folgen = folgt;
    const anz = a.anz;
    if (anz) {
      zustand.pos = Number.isFinite(anz.pos) ? anz.pos : 0;
      if (anz.kv !== zustand.kv && !zustand.zeichnet && jetzt - zustand.gezeichnet > ZEICHNEN_RUHE_MS && Array.isArray(anz.k)) {
        zustand.kv = anz.kv;
        anz.k.forEach((k, c) => { if (Array.isArray(k) && k.length === laenge(c)) zustand.kurven[c] = k.slice(); });
      }
    }
    neuZeichnen();
  } finally {
    fragt = false;
  }
}
setInterval(frage, 33);
neuZeichnen();
window.CaromelSeite = { zustand };
