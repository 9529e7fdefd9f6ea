// The Gemmel editor on a 1280 x 800 stage: the two drawable outlines A and B,
// the sounding shape with its morph slider, the stack of steps and the cards
// of knobs. Values the page set are held against polls for a moment; the
// outlines travel as "kurve" commands and come back with their revision.
const D = globalThis.QIV_GEMMEL_DATEN || { namen: [] };
const BREITE = 1280, HOEHE = 800;
const SPERRE_MS = 300, PRESET_RUHE_MS = 300, KURVE_TAKT_MS = 40, KURVE_RUHE_MS = 400;
const RING = 138, MITTE_X = 190, MITTE_Y = 184;
const LOG = new Set(["cutoff", "edec", "atk", "dec", "rel"]);
const GANZ = new Set(["voices", "step1", "step2", "step3", "step4"]);
const ZEITEN = new Set(["edec", "atk", "dec", "rel"]);
const NAMEN = { eamt: "Edge Env", edec: "Edge Dec" };

let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend) ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);
const rufe = (name, ...a) => Promise.resolve(bruecke.rufe(name, ...a));
const seite = document.getElementById("seite");
const QS = globalThis.QivSeitenteile;
const T = globalThis.T512;
const FARBE = T.farben;
const { el, knopf, leinwand } = QS.dom(seite);

const Z = {
  V: [], zeilen: [], index: {}, sperre: [], griffe: [], presets: [], preset: 0, bus: -1, zoom: 100, folgen: false,
  presetRuhe: 0, anz: null, kurven: [new Array(16).fill(0.5), new Array(16).fill(0.5)], kv: null,
  kurveGesendet: -1e9, zieht: null, vorgabeHolen: false, strahl: 0, spur: [],
};

// ---- values

const idx = (id) => Z.index[id];
const wert = (id) => Z.V[idx(id)];
const zeile = (id) => Z.zeilen[idx(id)];
const klemme = (x, a, b) => Math.min(b, Math.max(a, x));

function runde(id, v) {
  const z = zeile(id);
  v = klemme(+v, z.min, z.max);
  return GANZ.has(id) ? Math.round(v) : Math.round(v * 10) / 10;
}
function position(id, v) {
  const z = zeile(id);
  if (LOG.has(id)) return Math.log(v / z.min) / Math.log(z.max / z.min);
  return (v - z.min) / (z.max - z.min || 1);
}
function ausPosition(id, t) {
  const z = zeile(id);
  t = klemme(t, 0, 1);
  if (LOG.has(id)) return z.min * Math.pow(z.max / z.min, t);
  return z.min + (z.max - z.min) * t;
}
// The one write: an unchanged value is not sent; a sent one is held for
// 300 ms against the poll.
function setze(id, v) {
  const i = idx(id);
  if (i === undefined || !Number.isFinite(+v)) return false;
  v = runde(id, v);
  if (v === Z.V[i]) return false;
  Z.V[i] = v;
  Z.sperre[i] = performance.now() + SPERRE_MS;
  rufe("qiv_set", i, v).catch(() => {});
  neuZeichnen();
  return true;
}
const { griff, geste } = QS.gesten({ idx, rufe: (...a) => rufe(...a).catch(() => {}), griffe: Z.griffe });
const einmal = (id, v) => geste([id], () => setze(id, v));

// ---- texts

function zeit(v) { return v < 1000 ? Math.round(v) + " ms" : (v / 1000).toFixed(2) + " s"; }
function textVon(id, v) {
  if (ZEITEN.has(id)) return zeit(v);
  if (id === "cutoff") return v < 1000 ? Math.round(v) + " Hz" : (v / 1000).toFixed(1) + " kHz";
  if (id === "gemmels") return v.toFixed(1);
  if (id === "twist" || id === "eamt") return (v > 0 ? "+" : "") + Math.round(v) + " %";
  if (id === "spin") return (v > 0 ? "+" : "") + v.toFixed(1) + " Hz";
  if (id === "level") return (v > 0 ? "+" : "") + v.toFixed(1) + " dB";
  if (GANZ.has(id)) return String(Math.round(v));
  return Math.round(v) + " %";
}

// ---- drawing: changed things on the next frame, the sounding shape always

const zeichner = [];
let dirty = true;
function neuZeichnen() { dirty = true; }
let letzteZeit = performance.now();
function bild(jetzt) {
  const dt = Math.min(0.1, Math.max(0, (jetzt - letzteZeit) / 1000));
  letzteZeit = jetzt;
  if (dirty) {
    dirty = false;
    for (const z of zeichner) z();
  }
  zeichneKlang(dt);
  requestAnimationFrame(bild);
}

// ---- header

function groesse(g) {
  Z.zoom = g;
  rufe("qiv_size", g, BREITE, HOEHE).catch(() => {});
  neuZeichnen();
}
const waehlePreset = QS.presetWahl({ zustand: Z, rufe: (...a) => rufe(...a).catch(() => {}), neuZeichnen, ruheMs: PRESET_RUHE_MS });
const oeffneListe = QS.presetListe({
  buehne: seite, zustand: Z, waehle: (i) => waehlePreset(i), b: 300, h: 480,
  eintraege: () => Z.presets.map((text, wert) => ({ text, gruppe: "", wert })),
});
function kopf() {
  QS.kopf({
    el, knopf, zustand: Z, zeichner, rufe: (...a) => rufe(...a).catch(() => {}), neuZeichnen, groesse,
    waehle: waehlePreset, oeffne: oeffneListe,
    name: { x: 28, b: 244, weiter: 272, mitte: true, leer: "\u2014" },
    folgen: {
      x: 1134, b: 90, text: "Follow", an: () => Z.folgen,
      schalte: () => {
        Z.folgen = !Z.folgen;
        rufe("qiv_extra", "follow", Z.folgen ? 1 : 0).catch(() => {});
        neuZeichnen();
      },
    },
    bus: { x: 330, b: 170, x0: 28, schritt: 34, knopfB: 32 },
    zoom: { x: 880, schritt: 58, b: 56 },
  });
  const f = document.getElementById("folgen");
  if (f) { f.setAttribute("aria-label", "Follow maestrel"); f.title = "Follow maestrel"; }
}

// ---- outline panels

function tipp(eltern) {
  const t = el("div", "tipp", {}, eltern);
  return {
    zeige: (x, y, text) => { t.style.left = x + 12 + "px"; t.style.top = y - 8 + "px"; t.textContent = text; t.style.display = "block"; },
    weg: () => { t.style.display = "none"; },
  };
}
const punktWinkel = (i) => -Math.PI / 2 + 2 * Math.PI * i / 16;
function naechsteSpeiche(x, y) {
  const a = Math.atan2(y - MITTE_Y, x - MITTE_X) + Math.PI / 2;
  return ((Math.round(a / (2 * Math.PI) * 16) % 16) + 16) % 16;
}
function kurveText(o) { return o + ":" + Z.kurven[o].map((r) => String(Math.round(r * 1000) / 1000)).join(","); }
function sendeKurve(o) {
  Z.kurveGesendet = performance.now();
  rufe("qiv_extra", "kurve", kurveText(o)).catch(() => {});
}

function umrissTafel(o, x, y) {
  const farbe = o ? FARBE.cyan : FARBE.pink;
  const box = el("div", "tafel", { left: x + "px", top: y + "px", width: "380px", height: "340px" });
  box.style.setProperty("--farbe", farbe);
  box.id = o ? "umriss_b" : "umriss_a";
  const { c, g } = leinwand(box, 380, 340);
  c.style.left = "-2px"; c.style.top = "-2px";
  el("div", "titel", { left: "10px", top: "6px" }, box).textContent = o ? "Outline B" : "Outline A";
  const t = tipp(box);
  const lage = (e) => {
    const r = c.getBoundingClientRect();
    return [(e.clientX - r.left) / r.width * 380, (e.clientY - r.top) / r.height * 340];
  };
  const ziehe = (px, py) => {
    const i = Z.zieht.i;
    const r = Math.round(klemme(Math.hypot(px - MITTE_X, py - MITTE_Y) / RING, 0, 1) * 1000) / 1000;
    if (Z.kurven[o][i] !== r) { Z.kurven[o][i] = r; neuZeichnen(); }
    t.zeige(px, py, Math.round(r * 100) + " %");
  };
  c.addEventListener("pointerdown", (e) => {
    if (e.button !== undefined && e.button !== 0) return;
    c.setPointerCapture && c.setPointerCapture(e.pointerId);
    const [px, py] = lage(e);
    Z.zieht = { o, i: naechsteSpeiche(px, py), takt: setInterval(() => sendeKurve(o), KURVE_TAKT_MS) };
    ziehe(px, py);
  });
  c.addEventListener("pointermove", (e) => {
    const [px, py] = lage(e);
    if (Z.zieht && Z.zieht.o === o) { ziehe(px, py); return; }
    const i = naechsteSpeiche(px, py);
    t.zeige(px, py, Math.round(Z.kurven[o][i] * 100) + " %");
  });
  const ende = () => {
    if (!Z.zieht || Z.zieht.o !== o) return;
    clearInterval(Z.zieht.takt);
    Z.zieht = null;
    sendeKurve(o);
    neuZeichnen();
  };
  c.addEventListener("pointerup", ende);
  c.addEventListener("pointercancel", ende);
  c.addEventListener("pointerleave", () => { if (!Z.zieht) t.weg(); });
  c.addEventListener("dblclick", () => {
    Z.vorgabeHolen = true;
    rufe("qiv_extra", "kurven_vorgabe", "").catch(() => {});
  });
  zeichner.push(() => {
    g.clearRect(0, 0, 380, 340);
    g.strokeStyle = FARBE.linie;
    g.lineWidth = 1;
    for (const q of [0.25, 0.5, 0.75, 1]) { g.beginPath(); g.arc(MITTE_X, MITTE_Y, RING * q, 0, 2 * Math.PI); g.stroke(); }
    for (let i = 0; i < 16; i++) {
      g.beginPath(); g.moveTo(MITTE_X, MITTE_Y);
      g.lineTo(MITTE_X + RING * Math.cos(punktWinkel(i)), MITTE_Y + RING * Math.sin(punktWinkel(i))); g.stroke();
    }
    const m = (wert("morph") ?? 0) / 100, lehnt = o ? m : 1 - m;
    g.beginPath();
    Z.kurven[o].forEach((r, i) => {
      const px = MITTE_X + RING * r * Math.cos(punktWinkel(i)), py = MITTE_Y + RING * r * Math.sin(punktWinkel(i));
      if (i) g.lineTo(px, py); else g.moveTo(px, py);
    });
    g.closePath();
    g.globalAlpha = 0.08 + 0.42 * lehnt;
    g.fillStyle = farbe;
    g.fill();
    g.globalAlpha = 1;
    g.strokeStyle = farbe;
    g.lineWidth = 2;
    g.stroke();
    g.fillStyle = farbe;
    Z.kurven[o].forEach((r, i) => {
      g.beginPath();
      g.arc(MITTE_X + RING * r * Math.cos(punktWinkel(i)), MITTE_Y + RING * r * Math.sin(punktWinkel(i)), 4, 0, 2 * Math.PI);
      g.fill();
    });
  });
}

// ---- sounding shape with the morph slider

let klang = null;
const KX = 212, KY = 156, KR = 128;
function klangTafel() {
  const box = el("div", "tafel", { left: "428px", top: "56px", width: "424px", height: "340px" });
  box.style.setProperty("--farbe", FARBE.lime);
  box.id = "klang";
  const l = leinwand(box, 424, 340);
  l.c.style.left = "-2px"; l.c.style.top = "-2px";
  el("div", "titel", { left: "10px", top: "6px" }, box).textContent = "Sounding shape";
  const t = tipp(box);
  const zuMorph = (e) => {
    const r = l.c.getBoundingClientRect();
    const x = (e.clientX - r.left) / r.width * 424;
    setze("morph", klemme((x - 58) / (366 - 58), 0, 1) * 100);
    t.zeige(58 + (366 - 58) * wert("morph") / 100, 300, "Morph " + Math.round(wert("morph")) + "%");
  };
  let schiebt = false;
  l.c.addEventListener("pointerdown", (e) => {
    const r = l.c.getBoundingClientRect();
    const y = (e.clientY - r.top) / r.height * 340;
    if (y < 300) return;
    l.c.setPointerCapture && l.c.setPointerCapture(e.pointerId);
    schiebt = true;
    griff(["morph"], true);
    zuMorph(e);
  });
  l.c.addEventListener("pointermove", (e) => { if (schiebt) zuMorph(e); });
  const los = () => { if (!schiebt) return; schiebt = false; griff(["morph"], false); t.weg(); };
  l.c.addEventListener("pointerup", los);
  l.c.addEventListener("pointercancel", los);
  for (const [b, x, v] of [["A", 8, 0], ["B", 384, 100]]) {
    const k = knopf(box, x, 304, 30, b, () => einmal("morph", v), "Morph fully to outline " + b);
    k.classList.add("morphziel");
  }
  klang = l;
}
function zeichneKlang(dt) {
  if (!klang) return;
  const g = klang.g;
  g.clearRect(0, 0, 424, 340);
  g.setLineDash([4, 4]);
  g.lineWidth = 1;
  Z.kurven.forEach((k, o) => {
    g.strokeStyle = o ? FARBE.cyan : FARBE.pink;
    g.beginPath();
    k.forEach((r, i) => {
      const px = KX + KR * r * Math.cos(punktWinkel(i)), py = KY + KR * r * Math.sin(punktWinkel(i));
      if (i) g.lineTo(px, py); else g.moveTo(px, py);
    });
    g.closePath();
    g.stroke();
  });
  g.setLineDash([]);
  const form = Z.anz && Array.isArray(Z.anz.form) ? Z.anz.form : [];
  if (form.length) {
    g.beginPath();
    form.forEach((v, j) => {
      const a = -Math.PI / 2 + 2 * Math.PI * j / form.length, r = KR * klemme(0.5 + 0.5 * (+v || 0), 0.02, 1);
      if (j) g.lineTo(KX + r * Math.cos(a), KY + r * Math.sin(a)); else g.moveTo(KX + r * Math.cos(a), KY + r * Math.sin(a));
    });
    g.closePath();
    g.fillStyle = "rgba(161,244,0,0.25)";
    g.fill();
    g.strokeStyle = FARBE.lime;
    g.lineWidth = 2;
    g.stroke();
  }
  // the reading ray, bent by the twist, with a fading trail
  const klingt = Z.anz && Z.anz.v > 0;
  Z.strahl = (Z.strahl + dt * (klingt ? 0.5 : 0.12)) % 1;
  const phi = 2 * Math.PI * Z.strahl, tw = (wert("twist") ?? 0) / 100;
  const theta = phi + 0.8 * tw * Math.sin(phi) - Math.PI / 2;
  Z.spur.unshift(theta);
  Z.spur.length = Math.min(Z.spur.length, 12);
  Z.spur.forEach((a, k) => {
    g.globalAlpha = (1 - k / 12) * (k ? 0.35 : 1);
    g.strokeStyle = FARBE.creme;
    g.beginPath(); g.moveTo(KX, KY); g.lineTo(KX + KR * Math.cos(a), KY + KR * Math.sin(a)); g.stroke();
  });
  g.globalAlpha = 1;
  // the morph slider
  const m = (wert("morph") ?? 0) / 100;
  g.strokeStyle = FARBE.linie; g.lineWidth = 4;
  g.beginPath(); g.moveTo(58, 318); g.lineTo(366, 318); g.stroke();
  g.strokeStyle = FARBE.lime;
  g.beginPath(); g.moveTo(58, 318); g.lineTo(58 + 308 * m, 318); g.stroke();
  g.fillStyle = FARBE.creme;
  g.beginPath(); g.arc(58 + 308 * m, 318, 7, 0, 2 * Math.PI); g.fill();
}

// ---- steps

const SX = 28, SY = 420, SB = 600, SH = 176, SPALTE = SB / 4, OBEN = 18, UNTEN = SH - 10;
const stufeY = (v) => OBEN + (12 - v) / 24 * (UNTEN - OBEN);
const ausStufeY = (y) => Math.round(klemme(12 - (y - OBEN) / (UNTEN - OBEN) * 24, -12, 12));
function stufenTafel() {
  const box = el("div", "tafel", { left: SX + "px", top: SY + "px", width: SB + "px", height: SH + "px" });
  box.style.setProperty("--farbe", FARBE.pink);
  box.id = "stufen";
  const { c, g } = leinwand(box, SB, SH);
  c.style.left = "-2px"; c.style.top = "-2px";
  const t = tipp(box);
  const lage = (e) => {
    const r = c.getBoundingClientRect();
    return [(e.clientX - r.left) / r.width * SB, (e.clientY - r.top) / r.height * SH];
  };
  let zug = null;
  const ziehe = (px, py) => {
    if (zug.art === "voices") {
      setze("voices", klemme(Math.round(px / SPALTE), 1, 4));
      t.zeige(px, py, Math.round(wert("voices")) + " voices");
      return;
    }
    setze(zug.id, ausStufeY(py));
    const v = Math.round(wert(zug.id));
    t.zeige(px, py, (v > 0 ? "+" : "") + v + " steps");
  };
  c.addEventListener("pointerdown", (e) => {
    if (e.button !== undefined && e.button !== 0) return;
    c.setPointerCapture && c.setPointerCapture(e.pointerId);
    const [px, py] = lage(e);
    const rand = Math.round(wert("voices")) * SPALTE;
    if (py < 30 && Math.abs(px - rand) < 14) zug = { art: "voices", ids: ["voices"] };
    else {
      const j = klemme(Math.floor(px / SPALTE), 0, 3);
      zug = { art: "stufe", id: "step" + (j + 1), ids: ["step" + (j + 1)] };
    }
    griff(zug.ids, true);
    ziehe(px, py);
  });
  c.addEventListener("pointermove", (e) => { if (zug) ziehe(...lage(e)); });
  const los = () => { if (!zug) return; griff(zug.ids, false); zug = null; t.weg(); neuZeichnen(); };
  c.addEventListener("pointerup", los);
  c.addEventListener("pointercancel", los);
  zeichner.push(() => {
    g.clearRect(0, 0, SB, SH);
    const n = Math.round(wert("voices"));
    for (let v = -12; v <= 12; v += 2) {
      g.strokeStyle = FARBE.linie;
      g.setLineDash(v === 0 ? [5, 4] : []);
      g.lineWidth = v === 0 ? 1.5 : 1;
      g.beginPath(); g.moveTo(0, stufeY(v)); g.lineTo(SB, stufeY(v)); g.stroke();
    }
    g.setLineDash([]);
    for (let j = 0; j < 4; j++) {
      const v = Math.round(wert("step" + (j + 1))), x = j * SPALTE;
      const aus = j >= n;
      if (aus) { g.fillStyle = "rgba(6,6,6,0.45)"; g.fillRect(x, 0, SPALTE, SH); }
      g.globalAlpha = aus ? 0.3 : 1;
      g.fillStyle = FARBE.pink;
      const y0 = stufeY(0), y1 = stufeY(v);
      g.fillRect(x + 30, Math.min(y0, y1), SPALTE - 60, Math.max(2, Math.abs(y1 - y0)));
      g.fillStyle = FARBE.creme;
      g.font = T.font("schreib", 12);
      g.fillText("Step " + (j + 1) + "  " + (v > 0 ? "+" : "") + v, x + 8, 14);
      g.globalAlpha = 1;
    }
    // the taped handle for the number of voices
    g.fillStyle = FARBE.tape;
    g.fillRect(n * SPALTE - 9, 2, 18, 26);
  });
}

// ---- cards of knobs

function karte(titel, x, y, b, h, ids, spalten) {
  const box = el("div", "karte", { left: x + "px", top: y + "px", width: b + "px", height: h + "px" });
  box.id = "karte_" + titel.toLowerCase();
  el("div", "titel", { left: "10px", top: "6px" }, box).textContent = titel;
  const schritt = (b - 20) / spalten;
  ids.forEach((id, k) => {
    const z = zeile(id);
    if (!z) return;
    const r = T.regler({
      name: NAMEN[id] || z.name || ((D.params || []).find((q) => q.id === id) || {}).name || id, wert: position(id, wert(id)), standard: position(id, z.start), weg: 200,
      anzeige: (t) => textVon(id, runde(id, ausPosition(id, t))),
      bei: (t) => setze(id, ausPosition(id, t)),
      start: () => griff([id], true), ende: () => griff([id], false),
    });
    r.dataset.id = id;
    r.style.left = 10 + (k % spalten) * schritt + "px";
    r.style.top = 30 + Math.floor(k / spalten) * 56 + "px";
    box.appendChild(r);
    zeichner.push(() => { if (!((Z.griffe[idx(id)] || 0) > 0)) r.setze(position(id, wert(id))); });
  });
}

// ---- polling

let pollLaeuft = false;
function poll() {
  if (pollLaeuft) return;
  pollLaeuft = true;
  rufe("qiv_poll").then((a) => {
    if (!a || !Array.isArray(a.w)) return;
    const jetzt = performance.now();
    let anders = false;
    a.w.forEach((v, i) => {
      if (!Z.zeilen[i] || typeof v !== "number") return;
      if ((Z.sperre[i] || 0) > jetzt || (Z.griffe[i] || 0) > 0) return;
      if (Z.V[i] !== v) { Z.V[i] = v; anders = true; }
    });
    if (jetzt > Z.presetRuhe && Number.isInteger(a.preset) && a.preset !== Z.preset) { Z.preset = a.preset; anders = true; }
    const bus = Number.isInteger(a.bus) ? a.bus : -1;
    if (bus !== Z.bus) { Z.bus = bus; anders = true; }
    const folgen = !!a.follow;
    if (folgen !== Z.folgen) { Z.folgen = folgen; anders = true; }
    const anz = a.anz && typeof a.anz === "object" ? a.anz : null;
    Z.anz = anz;
    if (anz && Array.isArray(anz.k) && anz.k.length === 2) {
      const frei = !Z.zieht && jetzt - Z.kurveGesendet > KURVE_RUHE_MS;
      if ((Z.vorgabeHolen || (anz.kv !== Z.kv && frei)) && !Z.zieht) {
        Z.kurven = anz.k.map((k) => k.map(Number));
        Z.kv = anz.kv;
        Z.vorgabeHolen = false;
        anders = true;
      }
    }
    if (anders) neuZeichnen();
  }).catch(() => {}).finally(() => { pollLaeuft = false; });
}

async function start() {
  const i = await rufe("qiv_init");
  if (!i || !Array.isArray(i.params)) return;
  QS.nimmInit(Z, i, (p) => p);
  if (!Z.presets.length) Z.presets = D.namen.slice();
  Z.folgen = !!i.follow;
  kopf();
  umrissTafel(0, 28, 56);
  umrissTafel(1, 872, 56);
  klangTafel();
  stufenTafel();
  karte("Shape", 660, 420, 592, 176, ["gemmels", "pull", "round", "twist"], 4);
  karte("Tone", 28, 620, 420, 160, ["edge", "drive", "cutoff", "reso", "eamt", "edec"], 3);
  karte("Envelope", 490, 620, 360, 160, ["atk", "dec", "sus", "rel", "vel"], 3);
  karte("Global", 892, 620, 360, 160, ["stereo", "spread", "spin", "level"], 2);
  Z.zoom = [75, 100, 125, 150].includes(i.groesse) ? i.groesse : 100;
  rufe("qiv_size", Z.zoom, BREITE, HOEHE).catch(() => {});
  T.skaliere(seite, BREITE, HOEHE);
  T.schriftenBereit().then(neuZeichnen);
  neuZeichnen();
  setInterval(poll, 33);
  requestAnimationFrame(bild);
}

// Tests reach the page state through this.
globalThis.GemmelSeite = { zustand: Z, setze, runde, textVon, position, ausPosition, kurveText };
start();
