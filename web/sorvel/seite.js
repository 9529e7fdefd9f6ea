// The Sorvel editor: the seven macro knobs, then cards of oscillator, filter,
// amp, voice and finish knobs, and the swell and scrub choices. The page
// talks to the device only through the natives.
const D = globalThis.QIV_SORVEL_DATEN;
const BREITE = 1280, HOEHE = 800;
const SPERRE = 300;
const KIPP = 1; // degrees of card tilt per unit of the layout's tilt
let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend)
  ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const seite = document.getElementById("seite");
const QS = globalThis.QivSeitenteile;
const { element } = QS.bausteine(seite);
const { el, knopf } = QS.dom(seite);
const T = globalThis.T512;

const Z = {
  V: [], zeilen: [], index: {}, geaendert: [], griffe: [], presets: [], preset: 0, bus: -1, follow: true,
  groesse: 100, zoom: 100, dirty: true, anz: null,
};

// ---- values

const ZEIT = new Set(["f_attack", "f_decay", "f_release", "a_attack", "a_decay", "a_release", "tine_decay"]);
const GANZ = new Set(["osc2_tune", "voices", "swell_rate", "swell_shape", "scrub_size", "scrub_freeze", "scrub_seed"]);
const zeile = (id) => Z.zeilen[Z.index[id]];
const wert = (id) => Z.V[Z.index[id]];
const klemme = (x, a, b) => Math.min(b, Math.max(a, x));
function position(id, v) {
  const z = zeile(id);
  const t = klemme((v - z.min) / (z.max - z.min || 1), 0, 1);
  return ZEIT.has(id) ? Math.cbrt(t) : t;
}
function ausPosition(id, t) {
  const z = zeile(id);
  t = klemme(t, 0, 1);
  return z.min + (ZEIT.has(id) ? t * t * t : t) * (z.max - z.min);
}
function runde(id, v) {
  const z = zeile(id);
  v = klemme(+v, z.min, z.max);
  return GANZ.has(id) ? Math.round(v) : Math.round(v * 10) / 10;
}
function sende(i, v) {
  Z.V[i] = v;
  Z.geaendert[i] = performance.now();
  rufe("qiv_set", i, v);
  Z.dirty = true;
}
function setze(id, v) {
  const i = Z.index[id];
  if (i === undefined || !Number.isFinite(+v)) return;
  v = runde(id, v);
  if (Z.V[i] === v) return;
  sende(i, v);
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

const vorzeichen = (v) => (v > 0.0001 ? "+" : "");
function textVon(id, v = wert(id)) {
  const z = zeile(id);
  if (!z) return "";
  if (id === "cutoff") return Math.round(100 - v) + " %"; // shown as "Dark"
  if (ZEIT.has(id)) return v < 1000 ? Math.round(v) + " ms" : (v / 1000).toFixed(2) + " s";
  if (id === "osc2_tune") return vorzeichen(v) + Math.round(v) + " st";
  if (id === "env_amt" || id === "tone") return vorzeichen(v) + Math.round(v) + " %";
  if (id === "level") return vorzeichen(v) + v.toFixed(1) + " dB";
  if (id === "voices" || id === "scrub_seed") return String(Math.round(v));
  return Math.round(v) + " %";
}

// ---- building blocks

const aktualisierer = [];
function setzeAn(e, eltern, x, y) {
  eltern.append(e);
  e.style.position = "absolute";
  e.style.left = x + "px";
  e.style.top = y + "px";
  return e;
}
function karte(farbe, kipp, titel, x, y, w, h) {
  const k = element("div", "karte " + farbe, x, y, w, h);
  k.style.transform = "rotate(" + kipp * KIPP + "deg)";
  if (titel) setzeAn(T.el("div", { class: "titel", text: titel }), k, 10, 6);
  return k;
}
// A knob; `dunkel` shows and sets 1 - t (the "Dark" macro on cutoff).
function regler(k, id, x, y, name, o = {}) {
  const dreh = (t) => (o.dunkel ? 1 - t : t);
  const r = T.regler({
    name, wert: dreh(position(id, wert(id))), standard: dreh(position(id, zeile(id).start)), weg: o.gross ? 240 : 200,
    anzeige: (t) => textVon(id, runde(id, ausPosition(id, dreh(t)))),
    bei: (t) => setze(id, ausPosition(id, dreh(t))),
    start: () => griff(id, true), ende: () => griff(id, false),
  });
  // The start value is sent even when the page already shows it; this runs
  // before the kit's own double-click, which then finds nothing to change.
  r.addEventListener("dblclick", () => {
    const i = Z.index[id];
    griff(id, true);
    sende(i, runde(id, zeile(id).start));
    griff(id, false);
    r.setze(dreh(position(id, wert(id))));
  }, true);
  r.dataset.id = id;
  r.classList.add(o.gross ? "gross" : "spalte");
  setzeAn(r, k, x, y);
  aktualisierer.push(() => { if (!(Z.griffe[Z.index[id]] > 0)) r.setze(dreh(position(id, wert(id)))); });
  return r;
}
function gruppe(k, id, x, y, namen, breite) {
  const g = T.gruppe({ texte: namen, wahl: Math.round(wert(id)), bei: (n) => geste(id, n) });
  g.dataset.id = id;
  for (const b of g.querySelectorAll("button")) b.style.width = breite + "px";
  setzeAn(g, k, x, y);
  aktualisierer.push(() => g.setze(Math.round(wert(id))));
  return g;
}
function reihe(k, x0, y, breite, eintraege) {
  const schritt = (breite - x0 - 10) / eintraege.length;
  eintraege.forEach(([id, name], n) => regler(k, id, x0 + schritt * n, y, name));
}

// ---- header

function groesse(p) {
  Z.groesse = Z.zoom = p;
  rufe("qiv_size", p, BREITE, HOEHE);
  Z.dirty = true;
}
const neuZeichnen = () => { Z.dirty = true; };
const waehlePreset = QS.presetWahl({ zustand: Z, rufe, neuZeichnen });
const oeffneListe = QS.presetListe({
  buehne: seite, zustand: Z, waehle: (i) => { Z.geaendert.fill(performance.now()); waehlePreset(i); }, b: 300, h: 480,
  eintraege: () => Z.presets.map((text, wert) => ({ text, gruppe: "", wert })),
});
// The shared head row: preset capsule and list, bus channels, zoom pills, Follow.
function kopf() {
  QS.kopf({
    el, knopf, zustand: Z, zeichner: aktualisierer, rufe, neuZeichnen, groesse,
    waehle: (i) => { Z.geaendert.fill(performance.now()); waehlePreset(i); }, oeffne: oeffneListe,
    name: { x: 28, b: 244, weiter: 272, mitte: true, leer: "" },
    folgen: {
      x: 1134, b: 90, text: "Follow", an: () => Z.follow,
      schalte: () => {
        Z.follow = !Z.follow;
        rufe("qiv_extra", "follow", Z.follow ? 1 : 0);
        neuZeichnen();
      },
    },
    bus: { x: 330, b: 170, x0: 28, schritt: 34, knopfB: 32 },
    zoom: { x: 880, schritt: 58, b: 56 },
  });
  const f = document.getElementById("folgen");
  if (f) { f.setAttribute("aria-label", "Follow maestrel"); f.title = "Follow maestrel"; }
}

// ---- cards

function bedienung() {
  const makros = karte("pink", -0.15, "", 28, 56, 1224, 160);
  [["wave", "Wave"], ["cutoff", "Dark"], ["swell", "Swell"], ["age", "Age"], ["width", "Width"], ["dirt", "Dirt"],
    ["scrub", "Scrub"]].forEach(([id, n], k) => regler(makros, id, 40 + 170 * k, 46, n, { gross: true, dunkel: id === "cutoff" }));

  reihe(karte("pink", 0.3, "Oscillators", 28, 236, 500, 168), 14, 62, 500, [["pw", "Pulse Width"], ["osc2", "Osc2 Mix"],
    ["osc2_wave", "Osc2 Wave"], ["osc2_tune", "Osc2 Pitch"], ["detune", "Detune"], ["sub", "Sub"], ["noise", "Noise"]]);
  reihe(karte("lime", -0.25, "Filter", 548, 236, 704, 168), 14, 62, 704, [["reso", "Reso"], ["keytrack", "Key Track"],
    ["env_amt", "Env Amount"], ["f_attack", "Env Attack"], ["f_decay", "Env Decay"], ["f_sustain", "Env Sustain"],
    ["f_release", "Env Release"], ["vel_filter", "Velocity"], ["pmod", "Osc2 Mod"]]);
  reihe(karte("cyan", -0.3, "Amp", 28, 424, 560, 168), 14, 62, 560, [["a_attack", "Attack"], ["a_decay", "Decay"],
    ["a_sustain", "Sustain"], ["a_release", "Release"], ["vel_amp", "Velocity"], ["level", "Level"]]);
  reihe(karte("pink", 0.35, "Voice", 608, 424, 312, 168), 14, 62, 312, [["voices", "Voices"], ["glide", "Glide"],
    ["tine", "Tine"], ["tine_decay", "Tine Decay"]]);
  reihe(karte("lime", -0.3, "Finish", 940, 424, 312, 168), 14, 62, 312, [["comp", "Comp"], ["tone", "Tone"],
    ["space", "Space"], ["space_size", "Space Size"]]);

  const swell = karte("cyan", 0.3, "Swell", 28, 612, 340, 168);
  gruppe(swell, "swell_rate", 14, 62, ["1/4", "1/2", "1 bar", "2 bars"], 76);
  gruppe(swell, "swell_shape", 14, 112, ["Ramp", "Tri", "Note"], 76);

  const scrub = karte("pink", -0.2, "Scrub", 388, 612, 864, 168);
  gruppe(scrub, "scrub_size", 14, 62, ["1/32", "1/16", "1/8", "1/4", "1/2"], 64);
  const frieren = T.knopf({ text: "Freeze", an: wert("scrub_freeze") >= 0.5,
    bei: () => geste("scrub_freeze", wert("scrub_freeze") >= 0.5 ? 0 : 1) });
  frieren.id = "freeze";
  frieren.dataset.id = "scrub_freeze";
  frieren.style.width = "120px";
  setzeAn(frieren, scrub, 14, 112);
  aktualisierer.push(() => frieren.setze(wert("scrub_freeze") >= 0.5));
  reihe(scrub, 360, 62, 864, [["scrub_chance", "Chance"], ["scrub_reverse", "Reverse"], ["scrub_stutter", "Stutter"],
    ["scrub_seed", "Seed"]]);
}

// ---- polling and drawing

let pollLaeuft = false;
function poll() {
  if (pollLaeuft) return;
  pollLaeuft = true;
  const ab = performance.now();
  Promise.resolve(rufe("qiv_poll")).then((a) => {
    pollLaeuft = false;
    if (!a || !Array.isArray(a.w)) return;
    const jetzt = performance.now();
    a.w.forEach((v, i) => {
      if (!Z.zeilen[i] || (Z.griffe[i] || 0) > 0 || jetzt - (Z.geaendert[i] || -1e9) < SPERRE || Z.V[i] === v) return;
      Z.V[i] = v;
      Z.dirty = true;
    });
    if (Number.isInteger(a.preset) && a.preset !== Z.preset && !(ab <= Z.presetGewaehlt)) { Z.preset = a.preset; Z.dirty = true; }
    if (Number.isInteger(a.bus) && a.bus !== Z.bus) { Z.bus = a.bus; Z.dirty = true; }
    if (a.follow !== undefined && !!a.follow !== Z.follow) { Z.follow = !!a.follow; Z.dirty = true; }
    if (a.anz !== undefined) Z.anz = a.anz;
  }, () => { pollLaeuft = false; });
}
function bild() {
  try {
    if (Z.dirty) {
      Z.dirty = false;
      for (const a of aktualisierer) a();
    }
  } catch (e) {
    window.__fehler?.push("drawing: " + String(e));
  }
  requestAnimationFrame(bild);
}

async function start() {
  const i = await rufe("qiv_init");
  if (!i || !Array.isArray(i.params)) return;
  QS.nimmInit(Z, i, (p) => ({ ...p }));
  if (!Z.presets.length && D && Array.isArray(D.namen)) Z.presets = D.namen.slice();
  if (i.follow !== undefined) Z.follow = !!i.follow;
  QS.nimmGroesse(Z, i, rufe, BREITE, HOEHE);
  Z.zoom = Z.groesse;
  kopf();
  bedienung();
  T.skaliere(seite, BREITE, HOEHE);
  T.schriftenBereit().then(() => { Z.dirty = true; });
  setInterval(poll, 33);
  requestAnimationFrame(bild);
}

// Tests reach the page state through this.
globalThis.SorvelSeite = { zustand: Z, setze, waehlePreset, textVon, position, ausPosition, runde };
start().catch((e) => window.__fehler?.push("start: " + String(e)));
