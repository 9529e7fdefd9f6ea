// The Snarel editor: the 16-step rhythm mask as one paintable bar with the
// pattern commands, the layer switches, and the knobs of the arpeggio,
// oscillators, filter, variation, amp and effects. The page talks to the
// device only through the natives.
const D = globalThis.QIV_SNAREL_DATEN;
const BREITE = 1280, HOEHE = 800;
const SPERRE = 300, SPERRE_MASKE = 500, MASKE_TAKT = 40;
let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend)
  ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const seite = document.getElementById("seite");
const { folgeVon } = globalThis.QivSeitenteile;
const QS = globalThis.QivSeitenteile;
const { element, platziere } = QS.bausteine(seite);
const T = globalThis.T512;
const FARBE = T.farben;

const Z = {
  V: [], zeilen: [], index: {}, geaendert: [], griffe: [], presets: [], preset: 0, bus: -1, follow: true,
  groesse: 100, dirty: true, maske: new Array(16).fill(0.5), mv: -1, maskeZeit: 0, malen: null,
  pos: -1, undo: 0, gesendet: [],
};

// ---- values

const zeile = (id) => Z.zeilen[Z.index[id]];
const wert = (id) => Z.V[Z.index[id]];
const klemme = (x, a, b) => Math.min(b, Math.max(a, x));
const LOG = new Set(["cutoff", "f_atk", "f_dec", "atk", "dec", "rel", "lfo_rate"]);
function position(id, v) {
  const z = zeile(id);
  if (LOG.has(id)) return klemme(Math.log(v / z.min) / Math.log(z.max / z.min), 0, 1);
  return klemme((v - z.min) / (z.max - z.min || 1), 0, 1);
}
function ausPosition(id, t) {
  const z = zeile(id);
  t = klemme(t, 0, 1);
  return LOG.has(id) ? z.min * Math.pow(z.max / z.min, t) : z.min + (z.max - z.min) * t;
}
function runde(id, v) {
  const z = zeile(id);
  v = klemme(+v, z.min, z.max);
  return z.ganz ? Math.round(v) : Math.round(v * 10) / 10;
}
function setze(id, v) {
  const i = Z.index[id];
  if (i === undefined || !Number.isFinite(+v)) return;
  v = runde(id, v);
  Z.geaendert[i] = performance.now();
  if (Z.V[i] === v) return;
  Z.V[i] = v;
  rufe("qiv_set", i, v);
  Z.dirty = true;
}
function griff(id, an) {
  const i = Z.index[id];
  if (i === undefined) return;
  const vorher = Z.griffe[i] || 0, jetzt = Math.max(0, vorher + (an ? 1 : -1));
  Z.griffe[i] = jetzt;
  if (vorher === 0 && jetzt === 1) rufe("qiv_griff", i, 1);
  if (vorher === 1 && jetzt === 0) rufe("qiv_griff", i, 0);
}
function geste(id, v) { griff(id, true); setze(id, v); griff(id, false); }

// ---- value texts

function textVon(id, v = wert(id)) {
  const z = zeile(id);
  if (!z) return "";
  if (z.enum && z.enum.length) return z.enum[Math.round(v)] ?? "";
  if (id === "shift") return (v > 0 ? "+" : "") + Math.round(v) + " oct";
  if (id === "o2_semi") return (v > 0 ? "+" : "") + Math.round(v) + " st";
  if (id === "cutoff") return v < 1000 ? Math.round(v) + " Hz" : (v / 1000).toFixed(1) + " kHz";
  if (z.unit === "ms") return v < 1000 ? Math.round(v) + " ms" : (v / 1000).toFixed(2) + " s";
  if (id === "lfo_rate") return v.toFixed(1) + " Hz";
  if (id === "f_amt") return (v > 0 ? "+" : "") + Math.round(v) + " %";
  if (id === "level") return (v > 0 ? "+" : "") + v.toFixed(1) + " dB";
  if (z.unit === "%") return Math.round(v) + " %";
  return String(Math.round(v));
}

// ---- building blocks

const aktualisierer = [];
function gruppe(id, x, y, namen) {
  const g = platziere(T.gruppe({ texte: namen, wahl: Math.round(wert(id)), bei: (k) => geste(id, k) }), x, y);
  g.dataset.id = id;
  aktualisierer.push(() => g.setze(Math.round(wert(id))));
  return g;
}
function schalter(id, x, y, name) {
  const b = platziere(T.knopf({ text: name, an: wert(id) >= 0.5, bei: () => geste(id, wert(id) >= 0.5 ? 0 : 1) }), x, y);
  b.dataset.id = id;
  aktualisierer.push(() => b.setze(wert(id) >= 0.5));
  return b;
}
function regler(id, x, y, name) {
  const r = platziere(T.regler({
    name, wert: position(id, wert(id)), standard: position(id, zeile(id).start), weg: 200,
    anzeige: (t) => textVon(id, runde(id, ausPosition(id, t))),
    bei: (t) => setze(id, ausPosition(id, t)),
    start: () => griff(id, true), ende: () => griff(id, false),
  }), x, y);
  // Dial above its name and value, so a row of knobs keeps to its columns.
  r.classList.add("spalte");
  r.dataset.id = id;
  aktualisierer.push(() => { if (!(Z.griffe[Z.index[id]] > 0)) r.setze(position(id, wert(id))); });
}
function karte(titel, x, y, w, h) {
  element("div", "karte", x, y, w, h);
  element("div", "titel", x + 8, y + 4, 0, 0, titel);
}

// ---- header

function waehlePreset(n) {
  const anzahl = Z.presets.length;
  if (!anzahl) return;
  n = ((n % anzahl) + anzahl) % anzahl;
  Z.preset = n;
  Z.geaendert.fill(performance.now());
  rufe("qiv_preset", n);
  Z.dirty = true;
}
let offeneListe = null;
function liste() {
  if (offeneListe && offeneListe.offen && offeneListe.offen()) { offeneListe.schliesse(); return; }
  offeneListe = T.liste({
    anker: document.getElementById("kapsel"), breite: 300, hoehe: 480, platzhalter: "Search presets", wahl: Z.preset,
    eintraege: Z.presets.map((n, i) => ({ i, text: n, gruppe: "" })), bei: (i) => waehlePreset(i),
  });
  if (offeneListe && offeneListe.element) offeneListe.element.id = "liste";
}
function groesse(p) {
  Z.groesse = p;
  rufe("qiv_size", p, BREITE, HOEHE);
  Z.dirty = true;
}
function riseBalken(x, y, w) {
  element("div", "titel", x, y + 6, 0, 0, "Rise");
  const c = element("canvas", "flaeche", x + 40, y, w, 24);
  c.id = "rise";
  c.width = w;
  c.height = 24;
  c.tabIndex = 0;
  const ausX = (ev) => { const r = c.getBoundingClientRect(); return klemme((ev.clientX - r.left) / r.width, 0, 1) * 100; };
  let zieht = false;
  c.addEventListener("pointerdown", (ev) => { c.setPointerCapture?.(ev.pointerId); zieht = true; griff("rise", true); setze("rise", ausX(ev)); });
  c.addEventListener("pointermove", (ev) => { if (zieht) setze("rise", ausX(ev)); });
  const ende = () => { if (zieht) { zieht = false; griff("rise", false); } };
  c.addEventListener("pointerup", ende);
  c.addEventListener("pointercancel", ende);
  c.addEventListener("wheel", (ev) => { ev.preventDefault(); geste("rise", wert("rise") - Math.sign(ev.deltaY)); });
  c.addEventListener("keydown", (ev) => {
    const s = ev.shiftKey ? 10 : 1;
    if (ev.key === "ArrowRight" || ev.key === "ArrowUp") geste("rise", wert("rise") + s);
    else if (ev.key === "ArrowLeft" || ev.key === "ArrowDown") geste("rise", wert("rise") - s);
    else return;
    ev.preventDefault();
  });
  c.addEventListener("dblclick", () => geste("rise", 0));
  aktualisierer.push(() => {
    const g = c.getContext("2d"), v = wert("rise") / 100;
    g.clearRect(0, 0, w, 24);
    g.fillStyle = FARBE.lime;
    g.fillRect(0, 0, w * v, 24);
    g.fillStyle = FARBE.creme;
    g.font = T.font("grotesk", 12);
    g.fillText(Math.round(v * 100) + " %", 6, 16);
  });
}
function kopf() {
  const kapsel = element("div", "", 16, 12);
  kapsel.id = "kapsel";
  const zurueck = T.knopf({ text: "<", label: "Previous preset", klein: true, bei: () => waehlePreset(Z.preset - 1) });
  const name = T.el("span", "", null);
  name.id = "presetname";
  name.onclick = liste;
  name.style.font = T.font("schreib", 13);
  const vor = T.knopf({ text: ">", label: "Next preset", klein: true, bei: () => waehlePreset(Z.preset + 1) });
  kapsel.append(zurueck, name, vor);
  const busName = element("div", "titel", 340, 18, 0, 0, "Bus");
  busName.id = "buslabel";
  const busKnoepfe = ["A", "B", "C", "D"].map((b, k) => {
    const e = platziere(T.knopf({ text: b, quadrat: true, bei: () => { Z.bus = k; rufe("qiv_extra", "bus", k); Z.dirty = true; } }),
      370 + 28 * k, 12);
    e.classList.add("bus");
    return e;
  });
  const zooms = [75, 100, 125, 150].map((p, k) =>
    platziere(T.knopf({ text: p + "%", klein: true, bei: () => groesse(p) }), 510 + 58 * k, 14));
  riseBalken(760, 12, 240);
  const folge = platziere(T.knopf({ text: "Follow", an: Z.follow, bei: () => {
    Z.follow = !Z.follow;
    Z.folgeZeit = performance.now();
    rufe("qiv_extra", "follow", Z.follow ? 1 : 0);
    Z.dirty = true;
  } }), 1080, 12);
  folge.id = "follow";
  aktualisierer.push(() => {
    name.textContent = Z.presets[Z.preset] || "";
    const sichtbar = Z.bus >= 0 && Z.bus <= 3;
    busName.style.display = sichtbar ? "" : "none";
    busKnoepfe.forEach((e, k) => { e.style.display = sichtbar ? "" : "none"; e.setze(k === Z.bus); });
    zooms.forEach((e, k) => e.setze([75, 100, 125, 150][k] === Z.groesse));
    folge.setze(Z.follow);
  });
}

// ---- the rhythm mask

const MW = 820, MH = 200;
function maskeSenden() {
  const text = Z.maske.map((v) => (Math.round(v * 1000) / 1000).toString()).join(",");
  Z.gesendet.push(text);
  rufe("qiv_extra", "mask", text);
}
function maskeFlaeche(x, y) {
  const c = element("canvas", "flaeche", x, y, MW, MH);
  c.id = "maske";
  c.width = MW;
  c.height = MH;
  const lage = (ev) => {
    const r = c.getBoundingClientRect();
    return [klemme((ev.clientX - r.left) / r.width * MW, 0, MW - 1e-3), klemme(1 - (ev.clientY - r.top) / r.height, 0, 1)];
  };
  const male = (ev) => {
    const [px, v] = lage(ev);
    const s = Math.floor(px / (MW / 16));
    const m = Z.malen;
    if (m.letzter === null) Z.maske[s] = v;
    else {
      const a = m.letzter, b = s, va = m.letzterWert;
      const n = Math.abs(b - a);
      for (let k = 0; k <= n; ++k) {
        const q = a + Math.sign(b - a) * k;
        Z.maske[q] = n ? va + (v - va) * (k / n) : v;
      }
    }
    m.letzter = s;
    m.letzterWert = v;
    m.label = v < 0.2 ? "Rest" : v >= 0.66 ? "Accent " + Math.round(v * 100) + " %" : Math.round(v * 100) + " %";
    Z.maskeZeit = performance.now();
    Z.dirty = true;
  };
  c.addEventListener("pointerdown", (ev) => {
    c.setPointerCapture?.(ev.pointerId);
    Z.malen = { letzter: null, letzterWert: 0, label: "", takt: setInterval(maskeSenden, MASKE_TAKT) };
    male(ev);
  });
  c.addEventListener("pointermove", (ev) => { if (Z.malen) male(ev); });
  const ende = () => {
    if (!Z.malen) return;
    clearInterval(Z.malen.takt);
    Z.malen = null;
    Z.maskeZeit = performance.now();
    maskeSenden();
    Z.dirty = true;
  };
  c.addEventListener("pointerup", ende);
  c.addEventListener("pointercancel", ende);
  aktualisierer.push(() => {
    const g = c.getContext("2d"), sw = MW / 16, len = Math.round(wert("length") || 16);
    g.clearRect(0, 0, MW, MH);
    for (let s = 0; s < 16; ++s) {
      const v = Z.maske[s];
      g.fillStyle = v < 0.2 ? FARBE.gedaempft : v >= 0.66 ? FARBE.pink : FARBE.lime;
      g.fillRect(s * sw + 3, MH * (1 - v), sw - 6, MH * v);
      if (s >= len) { g.fillStyle = "rgba(0,0,0,0.55)"; g.fillRect(s * sw, 0, sw, MH); }
      if (s === Z.pos) { g.strokeStyle = FARBE.creme; g.lineWidth = 2; g.strokeRect(s * sw + 1, 1, sw - 2, MH - 2); }
    }
    g.setLineDash([5, 4]);
    g.strokeStyle = FARBE.leise;
    g.lineWidth = 1;
    for (const h of [0.2, 0.66]) { g.beginPath(); g.moveTo(0, MH * (1 - h)); g.lineTo(MW, MH * (1 - h)); g.stroke(); }
    g.setLineDash([]);
    if (Z.malen && Z.malen.label) {
      g.fillStyle = FARBE.creme;
      g.font = T.font("grotesk", 13, 600);
      g.fillText(Z.malen.label, 10, 18);
    }
  });
}
function musterKnoepfe(x, y) {
  const k = [["Dice Pattern", "dice_pattern"], ["Dice Notes", "dice_notes"], ["Undo", "undo"], ["Reset", "mask_vorgabe"]];
  const knoepfe = k.map(([text, befehl], i) => {
    const b = platziere(T.knopf({ text, klein: true, bei: () => rufe("qiv_extra", befehl, "") }), x + 120 * i, y);
    b.dataset.befehl = befehl;
    return b;
  });
  aktualisierer.push(() => { knoepfe[2].style.opacity = Z.undo > 0 ? "1" : "0.4"; });
}

// ---- cards

function bedienung() {
  karte("Pattern", 16, 52, 852, 280);
  maskeFlaeche(32, 74);
  musterKnoepfe(32, 290);
  karte("Layers", 884, 52, 380, 280);
  [["l_chord", "Chord"], ["l_bass", "Bass"], ["l_top", "Top Line"], ["l_oct", "Octave Up"], ["l_accent", "Accent"], ["l_fx", "FX"]]
    .forEach(([id, n], k) => schalter(id, 900 + 120 * (k % 3), 80 + 44 * Math.floor(k / 3), n));
  gruppe("source", 900, 190, ["Bus", "MIDI"]);
  gruppe("color", 900, 240, ["Triad", "7th", "9th"]);

  const reihe = (y, karten) => {
    let x = 16;
    for (const [titel, ids, wahl] of karten) {
      const w = 76 * ids.length + (wahl ? 0 : 0) + 16;
      karte(titel, x, y, w, 130);
      if (wahl) gruppe(wahl[0], x + 80, y + 2, wahl[1]);
      ids.forEach(([id, n], k) => regler(id, x + 8 + 76 * k, y + 40, n));
      x += w + 12;
    }
  };
  reihe(344, [
    ["Arp", [["rate", "Rate"], ["gate", "Gate"], ["swing", "Swing"], ["octaves", "Octaves"], ["length", "Length"], ["shift", "Shift"]],
      ["mode", ["Chord", "Up", "Down", "Up/Dn", "Random", "Ping"]]],
    ["Oscillators", [["o2_shape", "Shape"], ["o2_semi", "Osc2 Pitch"], ["o2_mix", "Osc2 Mix"], ["unison", "Unison"],
      ["detune", "Detune"], ["width", "Width"], ["sub", "Sub"], ["noise", "Noise"]]],
  ]);
  reihe(486, [
    ["Filter", [["cutoff", "Cutoff"], ["reso", "Reso"], ["drive", "Drive"], ["keytrack", "Key Track"], ["f_amt", "Env Amount"],
      ["f_atk", "Env Attack"], ["f_dec", "Env Decay"], ["lfo_rate", "LFO Rate"], ["lfo_amt", "LFO Amount"]],
      ["f_type", ["Ladder", "LP", "BP", "HP"]]],
    ["Variation", [["chance", "Chance"], ["ratchet", "Ratchet"], ["seed", "Seed"], ["fill", "Fill"], ["pump", "Pump"], ["glide", "Glide"]]],
  ]);
  reihe(628, [
    ["Amp", [["atk", "Attack"], ["dec", "Decay"], ["sus", "Sustain"], ["rel", "Release"], ["accent", "Accent"], ["level", "Level"]]],
    ["Effects", [["dly_time", "Delay Time"], ["dly_fb", "Delay Feedback"], ["dly_mix", "Delay Mix"], ["rev_size", "Reverb Size"],
      ["rev_mix", "Reverb Mix"], ["chorus", "Chorus"]]],
  ]);
}

// ---- polling and drawing

let pollLaeuft = false;
function poll() {
  if (pollLaeuft) return;
  pollLaeuft = true;
  Promise.resolve(rufe("qiv_poll")).then((a) => {
    pollLaeuft = false;
    if (!a || !Array.isArray(a.w)) return;
    const jetzt = performance.now();
    a.w.forEach((v, i) => {
      if (!Z.zeilen[i] || (Z.griffe[i] || 0) > 0 || jetzt - (Z.geaendert[i] || -1e9) < SPERRE || Z.V[i] === v) return;
      Z.V[i] = v;
      Z.dirty = true;
    });
    if (Number.isInteger(a.preset) && a.preset !== Z.preset) { Z.preset = a.preset; Z.dirty = true; }
    if (Number.isInteger(a.bus) && a.bus !== Z.bus) { Z.bus = a.bus; Z.dirty = true; }
    const folgt = folgeVon(a.follow);
    if (folgt !== null && folgt !== Z.follow && jetzt - (Z.folgeZeit || -1e9) >= SPERRE) { Z.follow = folgt; Z.dirty = true; }
    const anz = a.anz;
    if (anz && typeof anz === "object") {
      if (Array.isArray(anz.mask) && anz.mask.length === 16 && anz.mv !== Z.mv && !Z.malen && jetzt - Z.maskeZeit > SPERRE_MASKE) {
        Z.mv = anz.mv;
        Z.maske = anz.mask.map(Number);
        Z.dirty = true;
      }
      if (Number.isInteger(anz.pos) && anz.pos !== Z.pos) { Z.pos = anz.pos; Z.dirty = true; }
      if (Number.isInteger(anz.undo) && anz.undo !== Z.undo) { Z.undo = anz.undo; Z.dirty = true; }
    }
  }, () => { pollLaeuft = false; });
}
function bild() {
  if (Z.dirty) {
    Z.dirty = false;
    for (const a of aktualisierer) a();
  }
  requestAnimationFrame(bild);
}


async function start() {
  const i = await rufe("qiv_init");
  if (!i || !Array.isArray(i.params)) return;
  QS.nimmInit(Z, i, (p) => {
    const d = D.params.find((r) => r.id === p.id);
    return d ? { ...p, enum: d.enum, ganz: d.ganz, unit: d.unit } : null;
  });
  if (folgeVon(i.follow) !== null) Z.follow = folgeVon(i.follow);
  kopf();
  bedienung();
  QS.nimmGroesse(Z, i, rufe, BREITE, HOEHE);
  T.skaliere(seite, BREITE, HOEHE);
  T.schriftenBereit().then(() => { Z.dirty = true; });
  setInterval(poll, 33);
  requestAnimationFrame(bild);
}

// Tests reach the page state through this.
globalThis.SnarelSeite = { zustand: Z, setze, waehlePreset, textVon, position, ausPosition };
start();
