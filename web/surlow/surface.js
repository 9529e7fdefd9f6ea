// Surlow page logic: the frame of the page, its start-up, the poll that keeps
// it in step with the processor, editing, the views of the four pages, the
// inspector, the footer and the dialogs. The playing fields are drawn by
// fields.js; their input handling and the Modulation page have sections of
// their own below.
import { getNativeFunction } from "/juce/index.js";
import * as fields from "/surlow/fields.js";

const T = window.T512;

// ---------------------------------------------------------------------------
// Errors: script errors, rejections and failed polls, for outside tools.
// ---------------------------------------------------------------------------
const fehler = [];
window.__fehler = fehler;
let fehlerKnoten = null;
function meldeFehler(text) {
  fehler.push(String(text));
  if (fehlerKnoten) fehlerKnoten.textContent = JSON.stringify(fehler);
}
window.addEventListener("error", (e) => {
  const datei = String(e.filename || "").split("/").pop();
  meldeFehler(`${e.message} @${datei}:${e.lineno}`);
});
window.addEventListener("unhandledrejection", (e) => {
  const r = e.reason;
  meldeFehler("promise: " + (r && r.message ? r.message : String(r)));
});
setTimeout(() => {
  fehlerKnoten = document.createElement("div");
  fehlerKnoten.id = "__fehler";
  fehlerKnoten.hidden = true;
  fehlerKnoten.textContent = JSON.stringify(fehler);
  document.body.append(fehlerKnoten);
}, 2500);

// ---------------------------------------------------------------------------
// Native calls. Every call is noted in a short record for the self test.
// ---------------------------------------------------------------------------
const nativ = new Map();
const protokoll = [];
let protokollZahl = 0;
function rufe(name, ...args) {
  protokoll.push([name, ...args]);
  protokollZahl++;
  if (protokoll.length > 4000) protokoll.splice(0, 2000);
  let f = nativ.get(name);
  if (!f) { f = getNativeFunction(name); nativ.set(name, f); }
  try { return Promise.resolve(f(...args)); } catch (e) { return Promise.reject(e); }
}
const alsObjekt = (r) => (typeof r === "string" ? JSON.parse(r) : r);

// ---------------------------------------------------------------------------
// Page state.
// ---------------------------------------------------------------------------
const S = {
  spec: [], by: Object.create(null), w: [],
  programs: [], presetCategories: [], program: 0, fieldTools: [],
  worlds: [{}, {}], anz: {}, bpm: 120, referenceHz: 440, bus: false, revision: null,
  focus: 0, duet: false, page: 0, expert: false, red: false, size: 100,
  ins: "context", sub: "Mod Matrix", route: 0, step: 0, envKind: 0, matchRole: 1, morphOpen: false,
  tools: [1, 7], pick: [0, 0], lineHandle: [0, 0],
  drag: new Set(), pending: new Map(),
  fieldActive: false, busy: false, signature: "",
  kinds: [], engines: [], polls: 0, zeiten: { voll: [], leicht: [] },
};
// Controls that a light refresh updates, and rows the hide rules look at.
let steuer = [];
let dynamisch = [];

const FAMILIEN = [["Particles", 0, 5], ["Grid", 6, 11], ["Network", 12, 16], ["Growth", 17, 21]];
const OHNE_AUSLOESER = [2, 5, 7, 8, 10];
const WERKZEUGE = ["Move", "Throw", "Trigger Line", "Brush", "Drop", "Move Scan Point", "Feed", "Pluck", "Plant",
  "Prune", "Rain", "Weight", "Seed", "Zoom"];
const SEITEN = ["Motion", "Sound Engine", "Modulation", "Mixer"];
const ETIKETTEN = {
  "motion.mode": "Motion algorithm", "source.model.algorithm": "Model type", "amp.decay": "Amp decay",
  "source.model.decay": "Model decay", "source.model.damp": "Model damping", "fx.reverb.damping": "Reverb damping",
  "fx.reverb.decay": "Reverb decay", "voice.filter": "Voice filter type", "voice.cutoff": "Voice cutoff",
  "voice.resonance": "Voice resonance", "mix.filter": "Layer filter type", "mix.cutoff": "Layer cutoff",
  "mix.resonance": "Layer resonance", "crossing.link": "Trigger Line routing", "crossing.grid": "Trigger Line quantize",
  "crossing.direction": "Trigger Line direction", "crossing.monitor": "Trigger Line monitor",
  "env1.decay": "Env 1 decay", "env2.decay": "Env 2 decay",
};
const NUR_EXPERTE = new Set(["motion.rearm", "emit.limit", "amp.releaseVelocity", "fx.delay.hp", "fx.delay.lp",
  "fx.delay.pingpong", "fx.reverb.predelay", "fx.reverb.room"]);
const OHNE_AUTOMATIK = new Set(["emit.gate", "emit.limit", "emit.velocityDepth", "motion.threshold", "motion.rearm",
  "tune.register", "tune.octaves"]);
const FILTERZEILEN = new Set(["voice.filter", "voice.cutoff", "voice.resonance"]);

// ---------------------------------------------------------------------------
// Values: lookup, display and control mapping.
// ---------------------------------------------------------------------------
const klemme = (x, a, b) => Math.min(b, Math.max(a, x));
const ix = (id) => (id in S.by ? S.by[id] : -1);
const sid = (s, rel) => (s ? "b." : "a.") + rel;
const wert = (id) => { const i = ix(id); return i < 0 ? 0 : +S.w[i] || 0; };
const ws = (s, rel) => wert(sid(s, rel));
const rund = (id) => Math.round(wert(id));
const rs = (s, rel) => Math.round(ws(s, rel));
const relativ = (id) => id.replace(/^[ab]\./, "");
const systemVon = (i) => (i >= 32 && i < 448 ? 0 : i >= 448 && i < 864 ? 1 : -1);
const buchstabe = (s) => (s ? "B" : "A");
const zwei = (n) => String(n).padStart(2, "0");

const ohneNullen = (t) => t.replace(/\.?0+$/, "");
export function format(d, v) {
  if (!d) return "";
  v = +v;
  if (d.choices && d.choices.length) { const c = d.choices[Math.round(v)]; return c === undefined ? "" : c; }
  if (/\.repeat$/.test(d.id || "") && Math.round(v) >= 17) return "Hold";
  const u = d.unit || "";
  if (u === "Hz") {
    if (v >= 1000) return (v / 1000).toFixed(2) + " kHz";
    if (v >= 100) return Math.round(v) + " Hz";
    return ohneNullen(v.toFixed(2)) + " Hz";
  }
  if (u === "s") return v < 1 ? Math.round(v * 1000) + " ms" : v.toFixed(2) + " s";
  if (d.step === 1) return Math.round(v) + (u ? " " + u : "");
  if (u === "dB") return v <= -72 ? "−∞ dB" : v.toFixed(1) + " dB";
  if (d.min === 0 && d.max === 1) return Math.round(v * 100) + " %";
  return ohneNullen(v.toFixed(2)) + (u ? " " + u : "");
}
function position(d, v) {
  if (!d || d.max === d.min) return 0;
  const t = d.log && d.min > 0 ? Math.log(v / d.min) / Math.log(d.max / d.min) : (v - d.min) / (d.max - d.min);
  return klemme(Number.isFinite(t) ? t : 0, 0, 1);
}
function ausPosition(d, t) {
  t = klemme(t, 0, 1);
  return d.log && d.min > 0 ? d.min * Math.pow(d.max / d.min, t) : d.min + (d.max - d.min) * t;
}
const etikett = (id) => ETIKETTEN[relativ(id)] || (S.spec[ix(id)] || {}).name || id;

// ---------------------------------------------------------------------------
// Editing and holding.
// ---------------------------------------------------------------------------
function setze(i, v) {
  const d = S.spec[i];
  if (!d || !d.id || !Number.isFinite(+v)) return;
  v = klemme(+v, d.min, d.max);
  if (d.step) v = d.min + Math.round((v - d.min) / d.step) * d.step;
  S.w[i] = v;
  S.pending.set(i, v);
  rufe("qiv_set", i, v).catch(() => {}).then(() => { if (S.pending.get(i) === v) S.pending.delete(i); });
  auffrischen();
}
const setzeId = (id, v) => { const i = ix(id); if (i >= 0) setze(i, v); };
function griff(i, an) {
  if (i < 0) return;
  if (an && !S.drag.has(i)) { S.drag.add(i); rufe("qiv_griff", i, 1).catch(() => {}); }
  else if (!an && S.drag.has(i)) { S.drag.delete(i); rufe("qiv_griff", i, 0).catch(() => {}); }
}
const extra = (name, s, v) => rufe("qiv_extra", name, s === undefined ? S.focus : s, v === undefined ? 0 : v);

// ---------------------------------------------------------------------------
// Motion kinds, engines and the trigger link.
// ---------------------------------------------------------------------------
const art = (s) => klemme(rs(s, "motion.mode"), 0, 21);
const motor = (s) => klemme(rs(s, "source.type"), 0, 4);
const familie = (k) => FAMILIEN.findIndex(([, a, b]) => k >= a && k <= b);
const werkzeugeVon = (k) => S.fieldTools[k] || [];
const spielWerkzeug = (k) => (werkzeugeVon(k).includes(1) ? 1 : werkzeugeVon(k)[0] || 0);
const hatLinie = (k) => werkzeugeVon(k).includes(2);
function motionRegler(k) {
  const r = ["rate"];
  if (![6, 7, 10, 11].includes(k)) r.push("force");
  if ([0, 2, 3, 4, 5, 9, 15].includes(k)) r.push("damping");
  if ([2, 3, 7, 17, 18, 19, 20].includes(k)) r.push("detail");
  if ([3, 9, 11, 12, 21].includes(k)) r.push("threshold");
  r.push("rearm");
  return r.map((n) => "motion." + n);
}
// The sender and receiver of the trigger link; -1 for none.
function sender() { return rund("crossing.link") - 1; }
function empfaenger() {
  const s = sender();
  if (s < 0 || s > 1) return -1;
  const r = 1 - s;
  return ws(s, "motion.send") < 0.5 || ws(r, "motion.receive") < 0.5 ? -1 : r;
}
const automatisch = (s) => rs(s, "motion.input") !== 0 || empfaenger() === s;
// The cockpit's pair: the link's sender, else the focused system.
const kartenSender = () => (rund("crossing.link") > 0 ? rund("crossing.link") - 1 : S.focus);

// ---------------------------------------------------------------------------
// Availability: expert-only rows, conditions and inactive rows.
// ---------------------------------------------------------------------------
function nurExperte(rel) { return NUR_EXPERTE.has(rel) || /^motion\.listener\.\d+\./.test(rel); }
function bedingung(rel, s) {
  switch (rel) {
    case "source.model.pick": return rs(s, "source.model.algorithm") >= 3;
    case "source.model.material": case "source.model.exciter": return rs(s, "source.model.algorithm") < 3;
    case "source.sample.spray": return rs(s, "source.sample.grain") !== 0;
    case "tune.glide": return rs(s, "tune.portamento") !== 0;
    case "lfo1.rate": return rs(s, "lfo1.sync") === 0;
    case "lfo2.rate": return rs(s, "lfo2.sync") === 0;
    case "fx.delay.time": return rund("fx.delay.sync") === 0;
    case "keyboard.focus": return rund("keyboard.mode") === 0;
    case "keyboard.split": return rund("keyboard.mode") === 2;
    default: return true;
  }
}
function inaktiv(rel, s) {
  if (s < 0) return false;
  if (OHNE_AUTOMATIK.has(rel) && !automatisch(s)) return true;
  if (FILTERZEILEN.has(rel) && ![0, 4].includes(motor(s))) return true;
  if (rel === "motion.rate" && ws(s, "motion.freeze") >= 0.5) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Elements and control rows.
// ---------------------------------------------------------------------------
const el = (tag, attr, ...kinder) => T.el(tag, attr, ...kinder);
function knopf(text, bei, o = {}) {
  const b = T.knopf({ text, label: o.label, klein: o.klein });
  if (o.title) b.title = o.title;
  if (o.an) b.setze(true);
  if (o.klasse) b.classList.add(...o.klasse.split(" "));
  if (bei) b.addEventListener("click", (e) => bei(e));
  return b;
}
const kopf = (text) => el("h3", { class: "kopfzeile", text });
const block = (...k) => el("div", { class: "kartenblock" }, ...k);

let offeneListe = null;
function suchListe(anker, o) {
  if (offeneListe && offeneListe.offen()) { offeneListe.schliesse(); offeneListe = null; return; }
  offeneListe = T.liste({ anker, ...o, zu: () => { offeneListe = null; } });
}

// One parameter as a row: a knob, or a choice as tiles or a capsule list.
// Answers null when the row is not to be built.
function zeile(id, o = {}) {
  const i = ix(id);
  const d = S.spec[i];
  if (!d || !d.id) return null;
  const rel = relativ(id);
  const s = o.s !== undefined ? o.s : systemVon(i);
  if (!S.expert && nurExperte(rel)) return null;
  if (o.bedingt !== false && !bedingung(rel, s)) return null;
  const name = o.label || etikett(id);
  const r = el("div", { class: "zeile" });
  r.dataset.id = id;
  let update;
  if (d.choices && d.choices.length) {
    const namen = o.namen || d.choices;
    const kurz = namen.length <= 6 && namen.join("").length <= 36;
    r.append(el("span", { class: "etikett", text: name }));
    if (kurz || o.dialog) {
      const g = T.gruppe({ texte: namen, wahl: Math.round(S.w[i]), bei: (k) => { setze(i, k); if (o.nachher) o.nachher(k); } });
      g.setAttribute("aria-label", name);
      r.append(g);
      update = () => g.setze(Math.round(S.w[i]));
    } else {
      const kapsel = knopf("", null, { klasse: "kapsel", label: name });
      kapsel.style.minWidth = "110px";
      kapsel.addEventListener("click", () => suchListe(kapsel, {
        eintraege: namen.map((t) => ({ text: t, kategorie: "" })), wahl: Math.round(S.w[i]), platzhalter: "Search",
        breite: 220, hoehe: 320,
        bei: (k) => { if (k !== Math.round(S.w[i])) { setze(i, k); if (o.nachher) o.nachher(k); } },
      }));
      r.append(kapsel);
      update = () => { kapsel.textContent = namen[Math.round(S.w[i])] || ""; };
    }
  } else {
    r.classList.add("regler");
    const k = T.regler({
      name, wert: position(d, S.w[i]), standard: position(d, d.initial),
      anzeige: (t) => format(d, ausPosition(d, t)),
      bei: (t) => setze(i, ausPosition(d, t)),
      start: () => griff(i, true), ende: () => griff(i, false),
    });
    k.dataset.index = i;
    r.append(k);
    update = () => k.setze(position(d, S.w[i]));
  }
  update();
  steuer.push({ i, update, zeile: r, rel, s });
  modZiel(r, rel, s);
  return r;
}
// All rows of one parameter group: of system s, or the global ones for s < 0.
function gruppe(name, s, o = {}) {
  const aus = [];
  S.spec.forEach((d, i) => {
    if (!d.id || d.group !== name || systemVon(i) !== s) return;
    const z = zeile(d.id, { s, ...o });
    if (z) aus.push(z);
  });
  return aus;
}
function zahlFeld(label, wertJetzt, min, bei) {
  const f = el("input", { type: "number", class: "zahl", min, step: 1, "aria-label": label, value: wertJetzt });
  f.addEventListener("change", () => { const n = Math.max(min, Math.round(+f.value) || min); f.value = n; bei(n); });
  return el("div", { class: "zeile" }, el("span", { class: "etikett", text: label }), f);
}

// ---------------------------------------------------------------------------
// Header and layer bar.
// ---------------------------------------------------------------------------
const $ = (id) => document.getElementById(id);
let reiterKnoepfe = [];
function baueKopf() {
  $("vorher").addEventListener("click", () => programm(S.program - 1));
  $("nachher").addEventListener("click", () => programm(S.program + 1));
  const kapsel = $("programmName");
  kapsel.addEventListener("click", () => suchListe(kapsel, {
    eintraege: S.programs.map((t, i) => ({ text: t, kategorie: S.presetCategories[i] || "" })),
    wahl: S.program, platzhalter: "Search presets", breite: 300, hoehe: 420, bei: (i) => programm(i),
  }));
  kapsel.addEventListener("wheel", (e) => {
    e.preventDefault();
    if (e.deltaY) programm(S.program + Math.sign(e.deltaY));
  }, { passive: false });
  const wahl = $("programmWahl");
  let grp = null, kat = null;
  S.programs.forEach((name, i) => {
    const k = S.presetCategories[i] || "";
    if (!grp || k !== kat) { grp = el("optgroup", { label: k }); wahl.append(grp); kat = k; }
    grp.append(el("option", { value: i, text: name }));
  });
  wahl.addEventListener("change", () => programm(+wahl.value));
  reiterKnoepfe = SEITEN.map((t, p) => {
    const b = knopf(t, () => waehleSeite(p));
    $("reiter").append(b);
    return b;
  });
  $("morph").addEventListener("click", () => { S.morphOpen = !S.morphOpen; kopfStand(); });
  $("mehr").addEventListener("click", () => setzeExperte(!S.expert));
  $("patch").addEventListener("click", patchDialog);
  $("panik").addEventListener("click", () => extra("command", 0, 4));
  $("groesseWahl").addEventListener("change", () => groesse(+$("groesseWahl").value));
  $("sysA").addEventListener("click", () => fokus(0));
  $("sysB").addEventListener("click", () => fokus(1));
  $("duett").addEventListener("click", () => {
    if (S.page >= 2) { S.page = 0; S.duet = true; } else S.duet = !S.duet;
    S.ins = "context";
    neuBauen();
  });
  baueMorphLeiste();
}
function kopfStand() {
  $("programmName").textContent = S.programs[S.program] || "";
  $("programmWahl").value = String(S.program);
  reiterKnoepfe.forEach((b, p) => { b.setze(p === S.page); b.hidden = p === 2 && !S.expert; });
  $("mehr").classList.toggle("an", S.expert);
  $("morph").classList.toggle("an", S.morphOpen);
  $("sysA").classList.toggle("an", S.focus === 0 && !S.duet);
  $("sysB").classList.toggle("an", S.focus === 1 && !S.duet);
  $("duett").classList.toggle("an", S.duet);
  $("morphLeiste").hidden = !S.morphOpen;
  $("groesseWahl").value = String(S.size);
  morphStand();
  pillen();
}
function waehleSeite(p) {
  if (p === 2 && !S.expert) { S.expert = true; extra("expert", 0, 1); }
  S.page = p;
  S.ins = "context";
  extra("page", S.focus, p);
  neuBauen();
}
function setzeExperte(an) {
  S.expert = an;
  extra("expert", 0, an ? 1 : 0);
  if (!an && S.page === 2) { S.page = 0; extra("page", S.focus, 0); }
  neuBauen();
}
function fokus(s) {
  S.duet = false;
  if (S.focus !== s) { S.focus = s; extra("focus", s, 0); }
  S.ins = "context";
  neuBauen();
}
function programm(i) {
  const n = S.programs.length || 1;
  i = ((Math.round(i) % n) + n) % n;
  S.program = i;
  S.pick = [0, 0];
  S.ins = "context";
  schliesseDialog();
  rufe("qiv_preset", i).catch(() => {}).then(() => poll());
  kopfStand();
}
function groesse(n) {
  rufe("qiv_size", n).catch(() => {}).then(() => poll());
}

// Size pills, from the native side's zoom steps when it sent them.
let pillenSchluessel = "";
function pillen() {
  const q = window.__qivStufen && Array.isArray(window.__qivStufen.stufen) ? window.__qivStufen.stufen
    : [75, 100, 125, 150].map((n) => ({ n, l: n + "%", ok: true, an: n === S.size }));
  const schluessel = JSON.stringify(q) + "/" + S.size;
  if (schluessel === pillenSchluessel) return;
  pillenSchluessel = schluessel;
  const g = $("groessen");
  g.textContent = "";
  for (const p of q) {
    const b = knopf(String(p.l), () => groesse(p.n), { an: !!p.an });
    if (!p.ok) { b.disabled = true; b.title = "Does not fit on this screen"; }
    g.append(b);
  }
}
window.qivStufenNeu = () => { pillen(); };

// Morph bar: snapshots X and Y, the mix with automatic pairing, dice, locks, undo.
let morphTeile = null;
function baueMorphLeiste() {
  const x = knopf("X", () => { extra("capture", 0, 0); poll(); });
  const y = knopf("Y", () => { extra("capture", 0, 1); poll(); });
  const mix = T.regler({
    name: "Mix", wert: 0, standard: 0, anzeige: (t) => Math.round(t * 100) + " %",
    bei: (t) => extra("mix", 0, t),
    start: () => {
      const eltern = S.anz.parents || [false, false];
      if (!eltern[0]) extra("capture", 0, 0);
      if (!eltern[1]) {
        const n = S.programs.length || 1;
        const p = (S.program + 1) % n;
        S.program = p;
        rufe("qiv_preset", p).catch(() => {});
        extra("capture", 0, 1);
        extra("mix", 0, 0);
      }
      extra("mixBegin", S.focus, 0);
    },
  });
  const wuerfel = knopf("Dice", () => {
    if ((+S.anz.amount || 0) <= 0.02) extra("amount", 0, 0.14);
    extra("mutate", S.focus, 0);
    poll();
  });
  const tonhoehe = knopf("Pitch", () => { extra("lock", 0, 2); poll(); });
  const bewegung = knopf("Motion", () => { extra("lock", 0, 0); poll(); });
  const zurueck = knopf("Undo", () => { extra("undo", S.focus, 0); poll(); });
  $("morphLeiste").append(x, mix, y, wuerfel, tonhoehe, bewegung, zurueck);
  morphTeile = { x, y, mix, tonhoehe, bewegung };
}
function morphStand() {
  if (!morphTeile) return;
  const e = S.anz.parents || [false, false], l = S.anz.locks || [];
  morphTeile.x.classList.toggle("gefangen", !!e[0]);
  morphTeile.y.classList.toggle("gefangen", !!e[1]);
  morphTeile.tonhoehe.classList.toggle("an", !!l[2]);
  morphTeile.bewegung.classList.toggle("an", !!l[0]);
  morphTeile.mix.setze(+S.anz.mix || 0);
}

// ---------------------------------------------------------------------------
// Left panel.
// ---------------------------------------------------------------------------
function setzeArt(s, k) {
  setzeId(sid(s, "motion.mode"), k);
  S.tools[s] = spielWerkzeug(k);
  extra("tool", s, S.tools[s]);
  S.ins = "context";
  neuBauen();
}
function playKnopf(s) {
  return knopf("Play " + buchstabe(s) + " note", () => extra("playNote", s, 0),
    { title: "Trigger one note using this system’s source and event gate" });
}
function baueLinks() {
  const l = $("links");
  l.textContent = "";
  const s = S.focus;
  if (S.page === 0) {
    const k = art(s), f = familie(k);
    l.append(el("div", { class: "knopfreihe" }, ...FAMILIEN.map(([n, a], fi) =>
      knopf(n, () => setzeArt(s, a), { an: fi === f }))));
    const [, a, b] = FAMILIEN[f];
    for (let j = a; j <= b; j++) l.append(knopf(S.kinds[j] || String(j), () => setzeArt(s, j), { an: j === k }));
  } else if (S.page === 1) {
    const e = motor(s);
    S.engines.forEach((n, j) => l.append(knopf(n, () => setzeId(sid(s, "source.type"), j), { an: j === e })));
    const wahl = { 1: "source.model.algorithm", 3: "source.mouth.exciter", 4: "source.sample.mode" }[e];
    if (wahl) {
      const d = S.spec[ix(sid(s, wahl))];
      const reihe = el("div", { class: "knopfreihe" });
      const knoepfe = d.choices.map((n, j) => knopf(n, () => setzeId(sid(s, wahl), j)));
      reihe.append(...knoepfe);
      l.append(reihe);
      dynamisch.push(() => knoepfe.forEach((b, j) => b.classList.toggle("an", j === rs(s, wahl))));
    }
  } else if (S.page === 2) {
    for (const n of ["Mod Matrix", "LFO 1", "LFO 2", "Mod Env 1", "Mod Env 2", "Step Modulator"])
      l.append(knopf(n, () => { S.sub = n; S.ins = "context"; neuBauen(); }, { an: n === S.sub }));
  } else {
    const ctx = S.ins === "context" ? "Layer mixer" : S.ins;
    for (const n of ["Layer mixer", "Delay", "Reverb", "Output", "Amp"])
      l.append(knopf(n, () => { S.ins = n === "Layer mixer" ? "context" : n; neuBauen(); }, { an: n === ctx }));
  }
  const unten = el("div", { class: "unten" });
  const z = zeile(sid(s, "motion.input"));
  if (z) unten.append(z);
  unten.append(playKnopf(s), knopf("Maestrel & MIDI", maestrelDialog));
  l.append(unten);
}

// ---------------------------------------------------------------------------
// Centre: stage controls, playing fields, chip tray, mixer view.
// ---------------------------------------------------------------------------
function loopStand() {
  const [bars, n, aufnahme, spielt] = S.anz.loop || [2, 0, false, false];
  return { bars: +bars || 2, n: +n || 0, aufnahme: !!aufnahme, spielt: !!spielt };
}
function loopText() {
  const l = loopStand();
  if (l.aufnahme) return "● Rec";
  if (l.spielt) return "▶ Loop";
  if (l.n > 0) return "Loop (" + l.n + ")";
  return "● Loop";
}
function loopDruck() {
  const l = loopStand();
  extra("command", S.focus, l.aufnahme ? 5 : l.spielt ? 6 : l.n > 0 ? 6 : 5);
  poll();
}
function holdKnopf() {
  const b = knopf("Hold", () => { extra("hold", S.focus, S.anz.latch ? 0 : 1); poll(); },
    { title: "Latch held MIDI notes — or strike a Maestrel-matched chord immediately" });
  dynamisch.push(() => b.classList.toggle("an", !!S.anz.latch));
  return b;
}
function freezeKnopf(s, text) {
  const b = knopf(text, () => setzeId(sid(s, "motion.freeze"), ws(s, "motion.freeze") >= 0.5 ? 0 : 1),
    { title: "Freeze motion geometry in place" });
  dynamisch.push(() => b.classList.toggle("an", ws(s, "motion.freeze") >= 0.5));
  return b;
}
function waehleWerkzeug(s, t) {
  S.tools[s] = t;
  extra("tool", s, t);
  S.ins = "context";
  neuBauen();
}
function baueBuehnenleiste() {
  const b = $("buehnenleiste");
  b.textContent = "";
  const s = S.focus;
  if (S.page === 0) {
    const loop = knopf("", loopDruck, { title: "Record and loop a 2-bar hand gesture on the field" });
    loop.classList.add("loop");
    const weg = knopf("×", () => { extra("command", S.focus, 8); poll(); }, { title: "Clear recorded motion loop" });
    weg.classList.add("loopweg");
    dynamisch.push(() => {
      const l = loopStand();
      loop.textContent = loopText();
      loop.classList.toggle("an", l.aufnahme || l.spielt);
      weg.hidden = !(l.aufnahme || l.n > 0);
    });
    const leiste = el("div", { class: "werkzeuge" }, ...werkzeugeVon(art(s)).map((t) =>
      knopf(WERKZEUGE[t].toLowerCase(), () => waehleWerkzeug(s, t), { an: t === S.tools[s] })));
    b.append(holdKnopf(), freezeKnopf(s, "Freeze"), loop, weg, leiste);
  } else if (S.page === 1) {
    b.append(holdKnopf(), playKnopf(s));
  }
}
// The field canvases of the shown systems; fields.js draws them.
let feldLeinwaende = [];
function baueFelder() {
  const f = $("felder");
  f.textContent = "";
  feldLeinwaende = [];
  if (S.page === 2) { f.append(modulationMitte()); return; }
  if (S.page === 3) { f.append(mixerMitte()); return; }
  const systeme = S.duet ? [0, 1] : [S.focus];
  for (const s of systeme) {
    const name = S.page === 0 ? S.kinds[art(s)] : S.engines[motor(s)];
    const rahmen = el("div", { class: "feldrahmen" + (s === S.focus ? " fokus" : "") });
    const c = el("canvas", { class: "feld", tabindex: 0, "aria-label": buchstabe(s) + " " + name + " playing field" });
    rahmen.append(c);
    if (S.duet) {
      rahmen.append(knopf(buchstabe(s) + " · " + name, () => fokus(s),
        { klasse: "abzeichen", an: s === S.focus, title: "Click to focus " + (s ? "Layer B" : "Layer A") + " in the cockpit" }));
    } else if (S.page === 0 && rund("crossing.link") > 0) {
      const o = 1 - s;
      const spark = el("canvas", { width: 92, height: 32, style: { width: "92px", height: "32px" } });
      const p = knopf((sender() === s ? "→ " : "← ") + buchstabe(o) + " " + (S.kinds[art(o)] || ""),
        () => { S.duet = true; neuBauen(); }, { title: "Open side-by-side Duet (A | B) view" });
      rahmen.append(el("div", { class: "partner" }, p, spark));
      dynamisch.push(() => { if (fields.mini) zeichne(() => fields.mini(spark, "spark", (S.worlds[o] || {}).scope || [])); });
    }
    feldEingabe(c, s, S.page === 0 ? "motion" : "sound");
    feldLeinwaende.push({ c, s, art: S.page === 0 ? "motion" : "sound" });
    f.append(rahmen);
  }
}
function zeichne(f) {
  try { f(); } catch (e) { if (!zeichne.gemeldet) { zeichne.gemeldet = true; meldeFehler("draw: " + e.message); } }
}
function feldOptionen(s) {
  const w = (i) => ws(s, i);
  return {
    system: s, events: S.anz.events || [], force: w("motion.force") + (((S.worlds[s] || {}).applied || [])[16] || 0),
    reduced: S.red, selected: S.pick[s], activeEnd: S.lineHandle[s], segment: S.anz.segment,
    direction: rund("crossing.direction"), lineTool: S.tools[s] === 2, editing: S.fieldActive, lineShown: linieSichtbar(s),
    held: S.drag.size > 0, crossing: ["crossing.x1", "crossing.y1", "crossing.x2", "crossing.y2"].map(wert),
    engine: motor(s), morph: w("source.tone.morph"), fold: w("source.tone.fold"),
    cross12: w("source.recoil.cross12"), cross21: w("source.recoil.cross21"), tongue: w("source.mouth.tongue"),
    constriction: w("source.mouth.constriction"), lips: w("source.mouth.lips"),
    algorithm: rs(s, "source.model.algorithm"), strike: w("source.model.strike"), pick: w("source.model.pick"),
    damping: w("source.model.damp"), start: w("source.sample.start"), end: w("source.sample.end"),
    handle: S.samplerHandle[s],
  };
}
// Whether the trigger line shows on a system's motion field.
function linieSichtbar(s) {
  const k = art(s);
  if (S.tools[s] === 2) return true;
  if (!hatLinie(k)) return false;
  return (sender() === s && empfaenger() === 1 - s) || (k === 0 && rs(s, "motion.input") !== 0);
}
function zeichneFelder() {
  for (const f of feldLeinwaende) {
    const welt = S.worlds[f.s] || {};
    if (f.art === "motion" && fields.motion) zeichne(() => fields.motion(f.c, welt, feldOptionen(f.s)));
    else if (f.art === "sound" && fields.sound) zeichne(() => fields.sound(f.c, welt, feldOptionen(f.s)));
  }
}

// Modulation chip tray: sources that can be dragged onto controls.
let chipSchluessel = "";
function baueChips() {
  const schluessel = [S.page, S.focus, art(S.focus)].join("/");
  if (schluessel === chipSchluessel) return;
  chipSchluessel = schluessel;
  const c = $("chips");
  c.textContent = "";
  const ziele = { 18: "LFO 1", 20: "Mod Env 1", 22: "Step Modulator" };
  for (const [text, q] of [["X", 1], ["Y", 2], ["Speed", 3], ["Energy", 4], ["LFO 1", 18], ["Env 1", 20], ["Step", 22]]) {
    if (!quelleErlaubt(S.focus, q)) continue;
    const b = knopf(text, () => {
      if (!S.expert) { S.expert = true; extra("expert", 0, 1); }
      S.sub = ziele[q] || "Mod Matrix";
      S.page = 2;
      S.ins = "context";
      extra("page", S.focus, 2);
      neuBauen();
    }, { klasse: "chip" });
    b.draggable = true;
    b.addEventListener("dragstart", (e) => { e.dataTransfer.setData("text/plain", String(q)); });
    c.append(b);
  }
}
function quelleErlaubt(s, q) {
  const k = art(s);
  if (q === 10 || q === 11) return k >= 17;
  if (q === 8 || q === 9) return ![0, 1, 2, 4, 5].includes(k);
  return q >= 0 && q <= 28;
}

function mixerMitte() {
  const a = el("div", { class: "ansicht" });
  const spalten = el("div", { class: "spalten", style: { display: "grid", gridTemplateColumns: "1fr 1fr", gap: "16px" } });
  for (const s of [0, 1]) {
    const sp = el("div", { class: "kartenblock" }, knopf("Layer " + buchstabe(s), () => fokus(s), { an: s === S.focus }));
    for (const n of ["filter", "cutoff", "resonance", "gain", "pan", "delay", "reverb", "mute", "solo"]) {
      const z = zeile(sid(s, "mix." + n));
      if (z) sp.append(z);
    }
    spalten.append(sp);
  }
  a.append(spalten);
  for (const g of ["Delay", "Reverb", "Output"]) a.append(block(knopf(g, () => { S.ins = g; neuBauen(); }), ...gruppe(g, -1)));
  return a;
}

// ---------------------------------------------------------------------------
// Playing fields: pointer and key input.
// ---------------------------------------------------------------------------
// The Sampler handle each system's sound field moves (0 start, 1 end).
S.samplerHandle = [0, 0];
const GLEITEND = [0, 2, 4]; // kinds whose Move drags the anchors
const ANKER_ARTEN = { 0: 0, 2: 0, 4: 0, 20: 6, 18: 8 }; // anchor kinds and the tool a press on an anchor takes
const LINIE = ["crossing.x1", "crossing.y1", "crossing.x2", "crossing.y2"];
// The engine's sound axes: [x parameter, y parameter or null].
function klangAchsen(s) {
  const e = motor(s);
  if (e === 0) return ["source.tone.morph", "source.tone.fold"];
  if (e === 1) return [rs(s, "source.model.algorithm") < 3 ? "source.model.strike" : "source.model.pick", "source.model.damp"];
  if (e === 2) return ["source.recoil.cross12", "source.recoil.cross21"];
  if (e === 3) return ["source.mouth.tongue", "source.mouth.constriction"];
  return [S.samplerHandle[s] ? "source.sample.end" : "source.sample.start", null];
}
// The line as drawn: the page's values while anything is held, else the snapshot's.
const strecke = () => (S.drag.size > 0 || !Array.isArray(S.anz.segment) ? LINIE.map(wert) : S.anz.segment.slice(0, 4).map(Number));
function feldEingabe(c, s, kind) {
  const F = { zeiger: null, werkzeug: 0, ganz: false, linieAmAnfang: null, anfang: [0, 0], objekt: 0, ende: 0,
    vorher: [0, 0], zeit: 0, v: [0, 0], gehalten: [], fokusNeu: false };
  const masse = () => { const r = c.getBoundingClientRect(), k = fields.stageScale(c); return { r, w: r.width / k || 1, h: r.height / k || 1 }; };
  const punkt = (e) => {
    const { r } = masse();
    return [(e.clientX - r.left) / (r.width || 1), (e.clientY - r.top) / (r.height || 1)];
  };
  // On-screen distance in layout pixels between two field points.
  const abstand = (a, b) => { const { w, h } = masse(); return Math.hypot((a[0] - b[0]) * w, (a[1] - b[1]) * h); };
  const welt = () => S.worlds[s] || {};
  const halte = (ids) => { F.gehalten = ids.filter((id) => ix(id) >= 0).map(ix); for (const i of F.gehalten) griff(i, true); };
  const frei = () => { for (const i of F.gehalten) griff(i, false); F.gehalten = []; };
  const geste = (werkzeug, phase, objekt, x, y) => extra("gesture", s, [werkzeug, phase, objekt, x, y, F.v[0], F.v[1]]);
  const naechstes = (kandidaten, p, nur = () => true) => {
    let best = -1, bd = Infinity;
    kandidaten.forEach((q, i) => {
      if (!q || !nur(i)) return;
      const d = abstand([+q[0], +q[1]], p);
      if (d < bd) { bd = d; best = i; }
    });
    return best;
  };

  // A press: a real pointer press, or a key step (taste = true); the caller sends phase 0.
  function druck(p, taste) {
    F.werkzeug = S.tools[s];
    F.ganz = false;
    F.anfang = p.slice();
    F.gehalten = [];
    if (!taste && S.duet && S.focus !== s) { S.focus = s; extra("focus", s, 0); F.fokusNeu = true; }
    if (kind === "sound") {
      const e = motor(s);
      if (e === 4 && !taste) {
        const { w } = masse();
        S.samplerHandle[s] = fields.samplerHandle(fields.samplerX(p[0], w), ws(s, "source.sample.start"), ws(s, "source.sample.end"));
      }
      halte(klangAchsen(s).filter(Boolean).map((r) => sid(s, r)));
      if (e !== 4 && !taste && !S.worlds.some((x) => x && +x.voices > 0)) extra("playNote", s, 0);
      return;
    }
    // the kind the engine runs decides what a press can take
    const k = Number.isInteger(welt().mode) ? welt().mode : art(s), linie = linieSichtbar(s), seg = strecke();
    if (!taste && linie) {
      const enden = [[seg[0], seg[1]], [seg[2], seg[3]]];
      const mitte = [(seg[0] + seg[2]) / 2, (seg[1] + seg[3]) / 2];
      if (Math.min(abstand(p, enden[0]), abstand(p, enden[1])) <= 20) F.werkzeug = 2;
      else if (abstand(p, mitte) <= 16) { F.werkzeug = 2; F.ganz = true; }
      else if (F.werkzeug === 2) F.werkzeug = spielWerkzeug(k);
    }
    if (!taste && F.werkzeug !== 2 && k in ANKER_ARTEN) {
      const anker = welt().anchors || [];
      const a = anker.findIndex((q) => q && abstand([+q[0], +q[1]], p) <= 11);
      if (a >= 0) {
        F.werkzeug = ANKER_ARTEN[k];
        F.objekt = a;
        extra("selectObject", s, a);
        return;
      }
    }
    if (F.werkzeug === 2) {
      extra("lineBegin", s, 0);
      if (F.ganz) {
        F.linieAmAnfang = seg;
        halte(LINIE);
      } else {
        if (!taste) {
          F.ende = abstand(p, [seg[0], seg[1]]) <= abstand(p, [seg[2], seg[3]]) ? 0 : 1;
          S.lineHandle[s] = F.ende;
          extra("lineHandle", s, F.ende);
        } else F.ende = S.lineHandle[s];
        halte([LINIE[F.ende * 2], LINIE[F.ende * 2 + 1]]);
      }
      return;
    }
    const anker = F.werkzeug === 6 || (F.werkzeug === 0 && GLEITEND.includes(k));
    const kandidaten = (anker ? welt().anchors : welt().p) || [];
    if (taste) F.objekt = klemme(S.pick[s], 0, Math.max(0, kandidaten.length - 1));
    else {
      const nur = F.werkzeug === 1 && k === 0 ? (i) => fields.visibleGravityBody(welt(), i) : undefined;
      F.objekt = Math.max(0, naechstes(kandidaten, p, nur));
    }
    S.pick[s] = F.objekt;
    extra("selectObject", s, F.objekt);
    if (S.page === 0 && s === S.focus && k >= 6 && k <= 11) { baueInspektor(); auffrischen(); }
  }

  // One step of phase 0, 1 or 2 at point p.
  function schritt(phase, p) {
    const [x, y] = p;
    if (F.ganz) {
      const dx = x - F.anfang[0], dy = y - F.anfang[1], l = F.linieAmAnfang;
      const neu = [l[0] + dx, l[1] + dy, l[2] + dx, l[3] + dy].map((v) => klemme(v, 0.03, 0.97));
      LINIE.forEach((id, k) => setzeId(id, neu[k]));
      geste(2, phase, 0, neu[0], neu[1]);
      geste(2, phase, 1, neu[2], neu[3]);
      return;
    }
    if (F.gehalten.length) {
      const [a, b] = F.gehalten, { w } = masse();
      const px = kind === "sound" && motor(s) === 4 ? fields.samplerX(x, w) : klemme(x, 0, 1);
      setze(a, ausPosition(S.spec[a], px));
      if (b !== undefined) setze(b, ausPosition(S.spec[b], klemme(kind === "sound" ? 1 - y : y, 0, 1)));
      if (kind === "motion" && F.werkzeug === 2) geste(2, phase, F.ende, x, y);
      return;
    }
    geste(F.werkzeug, phase, F.objekt, x, y);
  }

  function schluss(e, echt) {
    if (F.zeiger === null || (e && e.pointerId !== F.zeiger)) return;
    F.zeiger = null;
    const jetzt = performance.now();
    const p = e && echt ? punkt(e) : F.vorher;
    if (echt && (p[0] !== F.vorher[0] || p[1] !== F.vorher[1])) {
      const dt = Math.max(0.008, (jetzt - F.zeit) / 1000);
      F.v = [(p[0] - F.vorher[0]) / dt, (p[1] - F.vorher[1]) / dt];
    } else if (!(echt && jetzt - F.zeit <= 80)) F.v = [0, 0];
    schritt(2, p);
    frei();
    S.fieldActive = false;
    if (F.fokusNeu) { F.fokusNeu = false; neuBauen(); }
  }

  c.addEventListener("pointerdown", (e) => {
    if (F.zeiger !== null || e.button > 0) return;
    e.preventDefault();
    c.focus({ preventScroll: true });
    F.zeiger = e.pointerId;
    try { c.setPointerCapture(e.pointerId); } catch { /* a synthetic pointer has nothing to capture */ }
    S.fieldActive = true;
    F.v = [0, 0];
    const p = punkt(e);
    F.vorher = p; F.zeit = performance.now();
    druck(p, false);
    schritt(0, p);
  });
  c.addEventListener("pointermove", (e) => {
    if (e.pointerId !== F.zeiger) return;
    const p = punkt(e), jetzt = performance.now(), dt = Math.max(0.008, (jetzt - F.zeit) / 1000);
    F.v = [(p[0] - F.vorher[0]) / dt, (p[1] - F.vorher[1]) / dt];
    F.vorher = p; F.zeit = jetzt;
    schritt(1, p);
  });
  c.addEventListener("pointerup", (e) => schluss(e, true));
  c.addEventListener("pointercancel", (e) => schluss(e, false));
  c.addEventListener("lostpointercapture", (e) => schluss(e, false));
  c.addEventListener("dblclick", (e) => {
    if (kind !== "motion" || !linieSichtbar(s)) return;
    const seg = strecke();
    if (abstand(punkt(e), [(seg[0] + seg[2]) / 2, (seg[1] + seg[3]) / 2]) <= 18) setzeId("crossing.direction", (rund("crossing.direction") + 1) % 3);
  });
  c.addEventListener("keydown", (e) => {
    const linienWerkzeug = kind === "motion" && S.tools[s] === 2;
    if (e.key === "[" || e.key === "]") {
      if (kind === "sound" && motor(s) === 4) { S.samplerHandle[s] ^= 1; auffrischen(); }
      else if (linienWerkzeug) { S.lineHandle[s] ^= 1; extra("lineHandle", s, S.lineHandle[s]); auffrischen(); }
      e.preventDefault();
      return;
    }
    if (e.key === "Enter") {
      if (!e.repeat) {
        const ziel = linienWerkzeug && sender() === s && empfaenger() >= 0 ? empfaenger() : s;
        extra("playNote", ziel, 0);
      }
      e.preventDefault();
      return;
    }
    const richtung = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, 1], ArrowDown: [0, -1] }[e.key];
    if (!richtung || F.zeiger !== null) return;
    e.preventDefault();
    const d = e.shiftKey ? 0.002 : 0.018;
    if (kind === "sound") {
      const [ax, ay] = klangAchsen(s);
      const id = richtung[0] ? ax : motor(s) === 4 ? null : ay;
      const i = id ? ix(sid(s, id)) : -1;
      if (i < 0) return;
      griff(i, true);
      setze(i, ausPosition(S.spec[i], klemme(position(S.spec[i], S.w[i]) + d * (richtung[0] || richtung[1]), 0, 1)));
      griff(i, false);
      return;
    }
    let p = [0.5, 0.5];
    if (S.tools[s] === 2) { const seg = strecke(), k = S.lineHandle[s]; p = [seg[k * 2], seg[k * 2 + 1]]; }
    else { const q = (welt().p || [])[S.pick[s]]; if (q) p = [+q[0], +q[1]]; }
    // y grows downwards on a motion field: up moves towards 0.
    const neu = [klemme(p[0] + d * richtung[0], 0, 1), klemme(p[1] - d * richtung[1], 0, 1)];
    S.fieldActive = true;
    F.v = [0, 0];
    druck(p, true);
    F.anfang = p;
    schritt(0, neu);
    schritt(2, neu);
    frei();
    S.fieldActive = false;
  });
}

// ---------------------------------------------------------------------------
// Modulation page: routes and modulators.
// ---------------------------------------------------------------------------
const MODULATOREN = { "LFO 1": 18, "LFO 2": 19, "Mod Env 1": 20, "Mod Env 2": 21, "Step Modulator": 22 };
const BIPOLAR = new Set([1, 2, 6, 7, 15, 16, 18, 19]);
// Controls that are modulation destinations (system prefix dropped).
const ZIEL_VON = {
  "voice.pan": 3, "voice.cutoff": 4, "source.tone.morph": 5, "source.tone.fold": 6, "source.tone.index": 7,
  "source.model.decay": 8, "source.model.damp": 9, "source.model.strike": 10, "source.model.pick": 10,
  "source.mouth.tongue": 11, "source.mouth.constriction": 12, "source.sample.start": 13, "source.sample.rate": 14,
  "motion.force": 16, "mix.cutoff": 17, "mix.gain": 18, "mix.pan": 19, "mix.delay": 20, "mix.reverb": 21,
  "fx.delay.feedback": 22, "fx.reverb.room": 23,
};
const OHNE_KRAFT = [6, 7, 10, 11]; // kinds without the force control
function zielErlaubt(s, z) {
  const e = motor(s);
  if (z === 4) return e === 0 || e === 4;
  if (z >= 5 && z <= 7) return e === 0;
  if (z >= 8 && z <= 10) return e === 1;
  if (z === 11 || z === 12) return e === 3;
  if (z === 13 || z === 14) return e === 4;
  if (z === 16) return !OHNE_KRAFT.includes(art(s));
  return z >= 0 && z <= 23;
}
const rid = (s, n, feld) => sid(s, "route." + n + "." + feld);
function route(s, n) {
  return { s, n, from: rs(s, "route." + n + ".from"), to: rs(s, "route." + n + ".to"), depth: ws(s, "route." + n + ".depth"),
    floor: ws(s, "route." + n + ".floor"), ceil: ws(s, "route." + n + ".ceil") };
}
const zaehlt = (r) => r.from !== 0 && r.to !== 0;
// Why a route idles, the first reason that applies; "" when it acts.
function routenGrund(r) {
  if (!quelleErlaubt(r.s, r.from)) return "Source unavailable in this motion type";
  if (!zielErlaubt(r.s, r.to)) return "Target unavailable for this engine or algorithm";
  if (r.depth === 0) return "Depth 0";
  if (r.floor === r.ceil) return "Fixed output limits";
  return "";
}
const quellNamen = () => (S.spec[ix("a.route.1.from")] || {}).choices || [];
const zielNamen = () => (S.spec[ix("a.route.1.to")] || {}).choices || [];
const tiefeText = (d) => (d > 0 ? "+" : "") + d.toFixed(2);
function routenEtikett(r) {
  const g = routenGrund(r);
  return (quellNamen()[r.from] || "") + " → " + (zielNamen()[r.to] || "") + " · " + (g || tiefeText(r.depth));
}
// A source dropped on a destination control: the route already leading it
// there, else the first free one; depth 0 becomes 0.42, some sources bipolar.
function schnellRoute(s, q, z) {
  if (!(q > 0) || !(z > 0) || !quelleErlaubt(s, q) || !zielErlaubt(s, z)) return false;
  let n = 0;
  for (let k = 1; k <= 16 && !n; k++) { const r = route(s, k); if (r.from === q && r.to === z) n = k; }
  for (let k = 1; k <= 16 && !n; k++) { const r = route(s, k); if (r.from === 0 || r.to === 0) n = k; }
  if (!n) return false;
  const r = route(s, n);
  if (r.from !== q) setzeId(rid(s, n, "from"), q);
  if (r.to !== z) setzeId(rid(s, n, "to"), z);
  if (r.depth === 0) setzeId(rid(s, n, "depth"), 0.42);
  if (BIPOLAR.has(q) && rs(s, "route." + n + ".bipolar") !== 1) setzeId(rid(s, n, "bipolar"), 1);
  return true;
}
// Opens a route in the matrix of its system.
function oeffneRoute(s, n) {
  schliesseDialog();
  if (S.focus !== s) { S.focus = s; extra("focus", s, 0); }
  S.duet = false;
  S.route = n - 1;
  S.sub = "Mod Matrix";
  waehleSeite(2);
}
const quelleAus = (e) => { const q = parseInt(e.dataTransfer.getData("text/plain"), 10); return Number.isFinite(q) ? q : 0; };
const ziehbar = (b, q) => { b.draggable = true; b.addEventListener("dragstart", (e) => e.dataTransfer.setData("text/plain", String(q))); return b; };

// Drops and the line of incoming routes on every destination row.
function modZiel(row, rel, s) {
  const z = ZIEL_VON[rel];
  if (z === undefined) return;
  row.classList.add("modziel");
  row.addEventListener("dragover", (e) => { e.preventDefault(); row.classList.add("ziel"); });
  row.addEventListener("dragleave", () => row.classList.remove("ziel"));
  row.addEventListener("drop", (e) => {
    e.preventDefault();
    row.classList.remove("ziel");
    if (schnellRoute(s >= 0 ? s : S.focus, quelleAus(e), z)) auffrischen();
  });
  const linie = el("div", { class: "modquellen" });
  row.append(linie);
  let schluessel = null, zieht = false;
  dynamisch.push(() => {
    const routen = [];
    for (const sys of s >= 0 ? [s] : [0, 1]) for (let n = 1; n <= 16; n++) {
      const r = route(sys, n);
      if (zaehlt(r) && r.to === z) routen.push(r);
    }
    const neu = JSON.stringify(routen.map((r) => [r.s, r.n, r.from, Math.round(r.depth * 100), routenGrund(r)]));
    if (zieht || neu === schluessel) return;
    schluessel = neu;
    linie.textContent = "";
    linie.hidden = routen.length === 0;
    if (!routen.length) return;
    linie.append(el("span", { class: "etikett", text: "Mod sources · " }));
    for (const r of routen) {
      const g = routenGrund(r);
      const name = (s < 0 ? "Layer " + buchstabe(r.s) + " " : "") + quellNamen()[r.from] + (g ? " (" + g + ")" : "");
      linie.append(knopf(name, () => oeffneRoute(r.s, r.n), { klein: true, title: routenEtikett(r), klasse: "modquelle" }));
      if (g) continue;
      const pct = Math.round(r.depth * 100);
      const badge = el("span", { class: "tiefe", text: (pct >= 0 ? "+" : "") + pct + "%",
        title: "Drag horizontally to adjust modulation depth · Double-click to remove" });
      const i = ix(rid(r.s, r.n, "depth"));
      let start = null;
      badge.addEventListener("pointerdown", (e) => {
        if (start) return;
        start = { x: e.clientX, v: S.w[i], id: e.pointerId };
        zieht = true;
        try { badge.setPointerCapture(e.pointerId); } catch { /* synthetic pointers */ }
        griff(i, true);
        e.preventDefault();
      });
      badge.addEventListener("pointermove", (e) => {
        if (!start || e.pointerId !== start.id) return;
        const k = fields.stageScale(badge), dx = (e.clientX - start.x) / k;
        setze(i, klemme(start.v + dx / (e.shiftKey ? 600 : 120), -1, 1));
        const p = Math.round(S.w[i] * 100);
        badge.textContent = (p >= 0 ? "+" : "") + p + "%";
      });
      const los = (e) => { if (!start || e.pointerId !== start.id) return; start = null; zieht = false; griff(i, false); };
      badge.addEventListener("pointerup", los);
      badge.addEventListener("pointercancel", los);
      badge.addEventListener("dblclick", () => { setzeId(rid(r.s, r.n, "from"), 0); setzeId(rid(r.s, r.n, "to"), 0); });
      linie.append(badge);
    }
  });
}

// Short destination names for the macro lines.
const kurzName = (t) => {
  const k = t.replace(/^(Motion|Model|Voice|Filter|Amp|Pitch|Mixer|Layer) /i, "").replace(/ send$/, "");
  return k.charAt(0).toUpperCase() + k.slice(1);
};
// The line and tooltip under Macro 1 (source 27) or Macro 2 (28).
function makroZiele(q) {
  const alle = [];
  for (const s of [0, 1]) for (let n = 1; n <= 16; n++) { const r = route(s, n); if (zaehlt(r) && r.from === q) alle.push(r); }
  const live = alle.filter((r) => !routenGrund(r)).map((r) => buchstabe(r.s) + " " + kurzName(zielNamen()[r.to] || ""));
  let text = "No target";
  if (live.length) text = "→ " + live.slice(0, 2).join(" · ") + (live.length > 2 ? " +" + (live.length - 2) : "");
  else if (alle.length) text = "→ " + alle.length + " idle";
  const tip = "Macro " + (q - 26) + " → " + (alle.length ? alle.map((r) => {
    const g = routenGrund(r);
    return "Layer " + buchstabe(r.s) + " " + (zielNamen()[r.to] || "") + (g ? " (" + g + ")" : "");
  }).join(", ") : "No modulation assigned");
  return { text, tip };
}

// Tiles of a choice list with the disallowed entries disabled.
function wahlKacheln(label, i, erlaubt, bei) {
  const d = S.spec[i];
  const reihe = el("div", { class: "knopfreihe" });
  const knoepfe = (d.choices || []).map((t, k) => {
    const b = knopf(t, () => { if (k !== Math.round(S.w[i])) bei(k); }, { klein: true, an: k === Math.round(S.w[i]) });
    b.disabled = !erlaubt(k);
    reihe.append(b);
    return b;
  });
  steuer.push({ i, update: () => knoepfe.forEach((b, k) => b.setze(k === Math.round(S.w[i]))), zeile: reihe, rel: relativ(d.id), s: systemVon(i) });
  return el("div", { class: "kartenblock" }, el("span", { class: "etikett", text: label }), reihe);
}

function modulationMitte() {
  const s = S.focus;
  const a = el("div", { class: "ansicht" });
  if (S.sub === "Mod Matrix") {
    const t = el("table", { class: "matrix" });
    t.append(el("tr", {}, ...["Slot", "Source", "Destination", "Depth"].map((h) => el("th", { text: h }))));
    for (let n = 1; n <= 16; n++) {
      const r = route(s, n);
      const quelle = el("td", { text: quellNamen()[r.from] || "" });
      const ziel = el("td", { text: zielNamen()[r.to] || "" });
      const tiefe = el("td", { text: format(S.spec[ix(rid(s, n, "depth"))], r.depth) });
      const zr = el("tr", { class: n - 1 === S.route ? "an" : "" }, el("td", { text: zwei(n) }), quelle, ziel, tiefe);
      zr.addEventListener("click", () => { S.route = n - 1; neuBauen(); });
      ziehbar(quelle, r.from);
      ziel.addEventListener("dragover", (e) => e.preventDefault());
      ziel.addEventListener("drop", (e) => {
        e.preventDefault();
        const q = quelleAus(e);
        if (!quelleErlaubt(s, q)) return;
        setzeId(rid(s, n, "from"), q);
        S.route = n - 1;
        neuBauen();
      });
      dynamisch.push(() => { tiefe.textContent = format(S.spec[ix(rid(s, n, "depth"))], ws(s, "route." + n + ".depth")); });
      t.append(zr);
    }
    const n = S.route + 1;
    const quellen = el("div", { class: "knopfreihe palette" });
    quellNamen().forEach((name, q) => {
      if (q === 0 || !quelleErlaubt(s, q)) return;
      quellen.append(ziehbar(knopf(name, () => { setzeId(rid(s, n, "from"), q); neuBauen(); }, { klein: true }), q));
    });
    const ziele = el("div", { class: "knopfreihe palette" });
    const zuweisen = (z, q) => {
      if (q > 0 && quelleErlaubt(s, q)) setzeId(rid(s, n, "from"), q);
      setzeId(rid(s, n, "to"), z);
      if (ws(s, "route." + n + ".depth") === 0) setzeId(rid(s, n, "depth"), 0.5);
      neuBauen();
    };
    zielNamen().forEach((name, z) => {
      if (z === 0 || !zielErlaubt(s, z)) return;
      const b = knopf(name, () => zuweisen(z, rs(s, "route." + n + ".from")), { klein: true });
      b.addEventListener("dragover", (e) => e.preventDefault());
      b.addEventListener("drop", (e) => { e.preventDefault(); zuweisen(z, quelleAus(e)); });
      ziele.append(b);
    });
    a.append(t, quellen, ziele);
  } else {
    a.append(kopf(S.sub), ...gruppe(S.sub, s));
    if (S.sub === "Step Modulator") {
      const n = klemme(rs(s, "step.count"), 1, 32);
      a.append(el("div", { class: "knopfreihe" }, ...Array.from({ length: n }, (_, k) =>
        knopf(String(k + 1), () => { S.step = k; neuBauen(); }, { an: k === S.step }))));
    }
  }
  return a;
}
// The current value of a source for the inspected voice.
function quellWert(s, q) {
  const aus = el("output", { class: "status" });
  dynamisch.push(() => { aus.textContent = (+(((S.worlds[s] || {}).values || [])[q] || 0)).toFixed(3); });
  return aus;
}
function modulationInspektor(i) {
  const s = S.focus;
  if (S.sub === "Mod Matrix") {
    const n = S.route + 1, r = route(s, n);
    i.append(kopf("route " + zwei(n)));
    i.append(wahlKacheln("Source", ix(rid(s, n, "from")), (q) => q === 0 || quelleErlaubt(s, q),
      (q) => { setzeId(rid(s, n, "from"), q); neuBauen(); }));
    i.append(wahlKacheln("Destination", ix(rid(s, n, "to")), (z) => z === 0 || zielErlaubt(s, z), (z) => {
      setzeId(rid(s, n, "to"), z);
      if (z > 0 && ws(s, "route." + n + ".depth") === 0) setzeId(rid(s, n, "depth"), 0.5);
      neuBauen();
    }));
    for (const f of ["depth", "bipolar", "curve", "floor", "ceil", "smooth"]) {
      const z = zeile(rid(s, n, f));
      if (z) i.append(z);
    }
    if (r.to >= 16) {
      const z = zeile(rid(s, n, "collector"));
      if (z) i.append(z);
      const wahl = klemme(Math.round(+((S.worlds[s] || {}).collector) || 0), 0, 2);
      const g = T.gruppe({ texte: ["Average", "Peak", "Last voice"], wahl, bei: (k) => { extra("collector", s, k).then(() => poll()); } });
      g.setAttribute("aria-label", "Combine voices");
      dynamisch.push(() => g.setze(klemme(Math.round(+((S.worlds[s] || {}).collector) || 0), 0, 2)));
      i.append(el("div", { class: "zeile" }, el("span", { class: "etikett", text: "Combine voices" }), g));
    }
    i.append(quellWert(s, r.from));
    return;
  }
  const q = MODULATOREN[S.sub];
  i.append(kopf(S.sub));
  if (S.sub === "Step Modulator") i.append(kopf("Step " + (S.step + 1)), ...gruppe("Step " + (S.step + 1), s));
  else i.append(quellWert(s, q));
  const routen = [];
  for (let n = 1; n <= 16; n++) { const r = route(s, n); if (r.from === q && r.to !== 0) routen.push(r); }
  const zum = (n) => { S.route = n - 1; S.sub = "Mod Matrix"; neuBauen(); };
  const reihe = el("div", { class: "knopfreihe" });
  for (const r of routen) {
    const g = routenGrund(r);
    reihe.append(knopf(zielNamen()[r.to] + (g ? " · " + g : ""), () => zum(r.n), { klein: true, title: routenEtikett(r) }));
  }
  if (!routen.length) {
    let frei = 0;
    for (let n = 1; n <= 16 && !frei; n++) { const r = route(s, n); if (r.from === q && r.to === 0) frei = n; }
    for (let n = 1; n <= 16 && !frei; n++) { const r = route(s, n); if (r.from === 0 && r.to === 0) frei = n; }
    if (frei) reihe.append(knopf("Assign destination…", () => { setzeId(rid(s, frei, "from"), q); zum(frei); }, { klein: true }));
    else reihe.append(knopf("Edit routes…", () => zum(S.route + 1), { klein: true }));
  }
  i.append(reihe);
}

// ---------------------------------------------------------------------------
// Inspector.
// ---------------------------------------------------------------------------
function motionSicht(s) {
  return ["Motion settings", "Motion recorder", "Trigger Line", "Note triggers", "Amp", "Pitch & expression"];
}
function inspektorWahl(texte, ctxName) {
  const aktuell = S.ins === "context" ? ctxName : S.ins;
  return el("div", { class: "wahlzeile" }, ...texte.map((t) => knopf(t, () => {
    S.ins = t === ctxName ? "context" : t;
    neuBauen();
  }, { an: t === aktuell })));
}
function baueInspektor() {
  const i = $("inspektor");
  i.textContent = "";
  const s = S.focus;
  if (S.page === 0) {
    i.append(inspektorWahl(["Live cockpit", ...motionSicht(s)], "Live cockpit"));
    const v = S.ins;
    if (v === "context") cockpit(i, s);
    else if (v === "Motion settings") { motionEinstellungen(i, s); weltKnoepfe(i, s, true); }
    else if (v === "Motion recorder") recorder(i, s);
    else if (v === "Trigger Line") { triggerLinie(i, s); weltKnoepfe(i, s, false); }
    else if (v === "Note triggers") {
      i.append(kopf("Note triggers"), ...gruppe("Note triggers", s));
      for (const r of ["motion.rearm", "motion.receive", "motion.send"]) { const z = zeile(sid(s, r)); if (z) i.append(z); }
      const z = zeile("crossing.grid"); if (z) i.append(z);
    } else gruppenSicht(i, s, v);
  } else if (S.page === 1) {
    const e = motor(s), name = S.engines[e];
    const texte = [name, ...([0, 4].includes(e) ? ["Voice filter"] : []), "Amp", "Pitch & expression"];
    i.append(inspektorWahl(texte, name));
    if (S.ins === "context") motorSicht(i, s);
    else gruppenSicht(i, s, S.ins);
  } else if (S.page === 2) {
    modulationInspektor(i);
  } else {
    const v = S.ins === "context" ? "Layer mixer" : S.ins;
    i.append(kopf(v === "Amp" ? "Amplifier" : v));
    if (v === "Layer mixer") i.append(...gruppe("Layer mixer", s));
    else if (v === "Amp") i.append(...gruppe("Amp", s));
    else {
      i.append(...gruppe(v, -1));
      if (v === "Delay" || v === "Reverb") {
        const n = v === "Delay" ? "mix.delay" : "mix.reverb";
        for (const q of [0, 1]) { const z = zeile(sid(q, n), { label: buchstabe(q) + " send" }); if (z) i.append(z); }
      }
    }
  }
}
function gruppenSicht(i, s, v) {
  if (v === "Pitch & expression") {
    i.append(kopf(v), ...gruppe("Tuning", s), knopf("Maestrel & MIDI…", maestrelDialog));
  } else {
    i.append(kopf(v === "Amp" ? "Amplifier" : v), ...gruppe(v, s));
  }
}
function artExtras(s, ziel) {
  const k = art(s);
  if (familie(k) === 1) for (const r of ["motion.listeners", "motion.readout"]) { const z = zeile(sid(s, r)); if (z) ziel.push(z); }
  if (k === 4) ziel.push(knopf("Swap poles", () => extra("poles", s, 0)));
  const einzeln = { 6: "motion.rule", 19: "motion.symmetry", 16: "motion.return" }[k];
  if (einzeln) { const z = zeile(sid(s, einzeln)); if (z) ziel.push(z); }
}
function cockpit(i, s) {
  const k = art(s);
  const physik = [knopf("Physics…", () => { S.ins = "Motion settings"; neuBauen(); })];
  if (k === 11) physik.push(medienBlock(s, 1));
  for (const r of motionRegler(k)) { const z = zeile(sid(s, r)); if (z) physik.push(z); }
  const ext = [];
  artExtras(s, ext);
  physik.push(...ext);
  i.append(block(...physik));
  const linie = [knopf("Trigger Line…", triggerDialog)];
  triggerTeile(linie, false);
  i.append(block(...linie));
  const e = motor(s);
  const klang = [knopf("Engine…", () => { S.page = 1; S.ins = "context"; extra("page", S.focus, 1); neuBauen(); })];
  const schnell = {
    0: ["source.tone.morph", "voice.cutoff"],
    1: [rs(s, "source.model.algorithm") < 3 ? "source.model.material" : "source.model.pick", "source.model.decay"],
    2: ["source.recoil.cross12", "source.recoil.drive"],
    3: ["source.mouth.tongue", "source.mouth.constriction"],
    4: ["source.sample.grain", "voice.cutoff"],
  }[e];
  for (const r of schnell) { const z = zeile(sid(s, r)); if (z) klang.push(z); }
  i.append(block(...klang));
}
// Routing, direction, the receiver's gate and velocity depth.
function triggerTeile(ziel, mitSpiel) {
  const z = zeile("crossing.link", { nachher: () => neuBauen() });
  if (z) ziel.push(z);
  if (rund("crossing.link") <= 0) return;
  const snd = kartenSender(), emp = 1 - snd;
  if (hatLinie(art(snd))) { const d = zeile("crossing.direction"); if (d) ziel.push(d); }
  const g = zeile(sid(emp, "emit.gate"), { label: buchstabe(emp) + " gate" });
  if (g) ziel.push(g);
  const q = zeile("crossing.grid");
  if (q && !mitSpiel) ziel.push(q);
  const v = zeile(sid(emp, "emit.velocityDepth"), { label: buchstabe(emp) + " velocity depth" });
  if (v) ziel.push(v);
  if (mitSpiel) ziel.push(playKnopf(emp));
}
function triggerLinie(i, s) {
  i.append(kopf("Trigger Line"));
  const teile = [];
  triggerTeile(teile, true);
  i.append(...teile, knopf("Trigger settings…", triggerDialog));
  const e = motor(s);
  i.append(knopf(S.engines[e], () => { S.page = 1; S.ins = "context"; extra("page", S.focus, 1); neuBauen(); }));
  if (e === 0) { const z = zeile(sid(s, "source.tone.morph")); if (z) i.append(z); }
  const r = ["voice.cutoff", "source.model.decay", "source.recoil.drive", "source.mouth.tongue", "voice.cutoff"][e];
  const z = zeile(sid(s, r));
  if (z) i.append(z);
}
function motionEinstellungen(i, s) {
  const k = art(s);
  const grid = familie(k) === 1;
  const punkte = Math.min(16, Math.max(1, rs(s, "motion.listeners")));
  const p = klemme(S.pick[s], 0, punkte - 1);
  i.append(kopf(grid && S.tools[s] === 5 ? "Scan point " + zwei(p + 1) : S.kinds[k]));
  if (k === 11) i.append(medienBlock(s, 1));
  for (const r of motionRegler(k)) { const z = zeile(sid(s, r)); if (z) i.append(z); }
  if (grid) {
    for (const r of ["motion.listeners", "motion.readout", "motion.window"]) { const z = zeile(sid(s, r)); if (z) i.append(z); }
    if (S.expert) {
      const b = knopf("Scan point " + zwei(p + 1), null, { klasse: "kapsel" });
      b.addEventListener("click", () => suchListe(b, {
        eintraege: Array.from({ length: punkte }, (_, j) => ({ text: "Scan point " + zwei(j + 1), kategorie: "" })),
        wahl: p, platzhalter: "Search", breite: 220, hoehe: 320,
        bei: (j) => { S.pick[s] = j; extra("selectObject", s, j); neuBauen(); },
      }));
      i.append(b);
      for (const r of ["readout", "window"]) { const z = zeile(sid(s, "motion.listener." + (p + 1) + "." + r)); if (z) i.append(z); }
    }
  }
  const ext = [];
  artExtras(s, ext);
  i.append(...ext.filter((e) => !grid || !/motion\.(listeners|readout)$/.test(e.dataset && e.dataset.id || "")));
  if (!OHNE_AUSLOESER.includes(k) && rs(s, "motion.input") !== 0) { const z = zeile(sid(s, "emit.gate")); if (z) i.append(z); }
}
function weltKnoepfe(i, s, mitMotor) {
  i.append(el("div", { class: "knopfreihe" },
    freezeKnopf(s, "freeze"),
    knopf("Advance one tick", () => extra("command", s, 3)),
    knopf("reset", () => extra("command", s, 1)),
    knopf("undo", () => extra("command", s, 2))));
  i.append(zahlFeld("Motion seed", Math.max(1, +(S.worlds[s] || {}).seed || 1), 1, (n) => extra("seed", s, n)));
  for (const r of ["clock.mode", "quality.eco"]) { const z = zeile(r); if (z) i.append(z); }
  i.append(knopf(S.red ? "Reduced motion ✓" : "Reduce motion", () => {
    S.red = !S.red;
    extra("reduced", s, S.red);
    neuBauen();
  }, { an: S.red }));
  if (mitMotor) i.append(knopf(S.engines[motor(s)], () => { S.page = 1; S.ins = "context"; extra("page", S.focus, 1); neuBauen(); }));
}
function recorder(i, s) {
  i.append(kopf("Motion recorder"));
  const l = loopStand();
  i.append(el("div", { class: "knopfreihe" }, ...[1, 2, 4, 8].map((n) =>
    knopf(n + (n === 1 ? " bar" : " bars"), () => { extra("bars", s, n); poll(); }, { an: l.bars === n }))));
  const k = [["record", 5], ["play", 6], ["overdub", 7], ["clear", 8]].map(([t, c]) => knopf(t, () => { extra("command", s, c); poll(); }));
  dynamisch.push(() => {
    const m = loopStand();
    k[0].classList.toggle("an", m.aufnahme && !m.spielt);
    k[1].classList.toggle("an", m.spielt && !m.aufnahme);
    k[2].classList.toggle("an", m.aufnahme && m.spielt);
  });
  i.append(el("div", { class: "knopfreihe" }, ...k));
  i.append(el("div", { class: "knopfreihe" }, knopf("Learn X", () => extra("learn", s, 0)), knopf("Learn Y", () => extra("learn", s, 1))));
}
function motorSicht(i, s) {
  const e = motor(s);
  i.append(kopf(S.engines[e]));
  if (e === 3) {
    const n = ((S.worlds[s] || {}).p || []).length;
    const texte = ["Latest voice", ...Array.from({ length: n }, (_, j) => "Object " + zwei(j + 1))];
    const sel = +((S.worlds[s] || {}).selected ?? -1);
    const b = knopf(texte[sel + 1] || texte[0], null, { klasse: "kapsel" });
    b.addEventListener("click", () => suchListe(b, {
      eintraege: texte.map((t) => ({ text: t, kategorie: "" })), wahl: sel + 1, platzhalter: "Search", breite: 220, hoehe: 320,
      bei: (j) => { extra("selectObject", s, j - 1); b.textContent = texte[j]; },
    }));
    i.append(b);
  }
  if (e === 4) i.append(medienBlock(s, 0));
  i.append(...gruppe(S.engines[e], s));
}

// Media block of a system: sample (kind 0) or video (kind 1) slot.
const FABRIK = ["Wood", "Water", "Teeth"];
const ROLLEN = [["Pad", 1], ["Single", 5], ["Voice", 4], ["Loop", 2], ["Hit", 10], ["Free", 6]];
const ordnerLeisten = [null, null];
function medienText(s, kind) {
  const t = String((S.anz.media || [])[s * 2 + kind] || "");
  const k = t.indexOf("factory:");
  return { ganz: t, zeige: !t ? "Empty" : k >= 0 ? "Factory " + t.slice(k + 8) : t, fabrik: k >= 0 ? t.slice(k + 8) : null };
}
function medienBlock(s, kind) {
  const b = el("div", { class: "medien" });
  const status = el("div", { class: "status" });
  b.append(status);
  const teile = el("div", { class: "knopfreihe" },
    knopf("Load…", () => rufe("qiv_datei", kind ? "video" : "sample", s).then((r) => { if (r) poll(); }, () => {})),
    knopf("Clear", () => { extra(kind ? "clearVideo" : "clearSample", s, 0); poll(); }));
  b.append(teile);
  let fabrik = null;
  if (kind) teile.append(knopf("Factory clip", () => { extra("factoryVideo", s, 0); poll(); }));
  else {
    const N = { rufe: (name, ...a) => (name === "qiv_datei" ? rufe("qiv_datei", "folder", s) : rufe(name, ...a)) };
    const leiste = window.QivOrdner ? QivOrdner.bau({ B: T, N, slot: s, extra: (key, text) => extra(key, s, text) }) : null;
    ordnerLeisten[s] = leiste;
    if (leiste) { b.append(leiste.el); leiste.setze((S.anz.folder || [])[s]); }
    fabrik = el("select", { class: "t512-auswahl", "aria-label": "Factory sample" });
    fabrik.append(el("option", { value: -1, text: "Factory sample…" }), ...FABRIK.map((n, j) => el("option", { value: j, text: n })));
    fabrik.addEventListener("change", () => { const j = +fabrik.value; if (j >= 0) { extra("factorySample", s, j); poll(); } });
    b.append(fabrik);
    if (S.anz.sampleMatch) {
      const rolle = el("select", { class: "t512-auswahl", "aria-label": "Match role" },
        ...ROLLEN.map(([n, r]) => el("option", { value: r, text: n })));
      rolle.value = String(S.matchRole);
      rolle.addEventListener("change", () => { S.matchRole = +rolle.value; });
      const m = knopf("Match", () => rufe("qiv_extra", "matchSample", s, S.matchRole)
        .then((r) => { if (r) poll(); }, () => {}), { title: "Pick a harmonically matched sample from your QIV library index" });
      b.append(el("div", { class: "knopfreihe" }, rolle, m));
    }
  }
  const auf = () => {
    const t = medienText(s, kind);
    status.textContent = t.zeige;
    status.title = t.ganz;
    if (fabrik) {
      const j = t.fabrik === null ? -1 : FABRIK.findIndex((n) => n.toLowerCase() === t.fabrik.toLowerCase());
      fabrik.options[0].hidden = j >= 0;
      fabrik.value = String(j);
    }
  };
  auf();
  dynamisch.push(auf);
  return b;
}

// ---------------------------------------------------------------------------
// Footer: macro knobs, envelope block, tuning block.
// ---------------------------------------------------------------------------
const MAKROS = ["macro.pull", "macro.bloom", "macro.energy", "macro.bright", "macro.space", "macro.shape"];
const MAKRO_ZIELE = [null, null, "Force · Rate", "Cutoff A+B", "Delay · Reverb", "Env ADR"];
let makroTeile = [];
function baueMakros() {
  const m = $("makros");
  m.textContent = "";
  makroTeile = MAKROS.map((id, k) => {
    const i = ix(id), d = S.spec[i];
    if (!d) return null;
    const mitte = k >= 2;
    const r = T.regler({
      name: d.name, weg: 145, wert: position(d, S.w[i]), standard: position(d, d.initial),
      anzeige: (t) => {
        if (!mitte) return Math.round(t * 100) + " %";
        const n = Math.round((t - 0.5) * 200);
        return (n > 0 ? "+" : "") + n + " %";
      },
      bei: (t) => setze(i, ausPosition(d, t)), start: () => griff(i, true), ende: () => griff(i, false),
    });
    r.dataset.index = i;
    const ziele = el("div", { class: "ziele" });
    if (MAKRO_ZIELE[k]) { ziele.textContent = "→ " + MAKRO_ZIELE[k]; ziele.title = MAKRO_ZIELE[k]; r.title = MAKRO_ZIELE[k]; }
    m.append(el("div", { class: "makro" }, r, ziele));
    return { i, r, ziele, k, d };
  }).filter(Boolean);
}
function makroStand() {
  for (const t of makroTeile) {
    if (!S.drag.has(t.i)) t.r.setze(position(t.d, S.w[t.i]));
    if (t.k < 2) {
      const z = makroZiele(27 + t.k);
      t.ziele.textContent = z.text;
      t.r.title = z.tip;
    }
  }
}
const HUELLEN = [["Amp", "amp", "Amp envelope", "Shape Amplifier ADSR"], ["E1", "env1", "Mod Env 1", "Shape Modulation Envelope 1"],
  ["E2", "env2", "Mod Env 2", "Shape Modulation Envelope 2"]];
let huellLeinwand = null;
function baueHuelle() {
  const h = $("huelle");
  h.textContent = "";
  const [, , titel] = HUELLEN[S.envKind];
  const kopfReihe = el("div", { class: "kopfzeile" }, knopf(titel, huellDialog),
    ...HUELLEN.map(([t, , , tip], k) => knopf(t, () => { S.envKind = k; baueHuelle(); }, { an: k === S.envKind, title: tip, klein: true })));
  huellLeinwand = el("canvas", { width: 360, height: 58, "aria-label": titel });
  h.append(kopfReihe, huellLeinwand);
  huellEingabe(huellLeinwand);
}
const huellWerte = () => {
  const p = HUELLEN[S.envKind][1];
  return ["attack", "decay", "sustain", "release"].map((n) => ws(S.focus, p + "." + n));
};
// The envelope editor's drag input: a press takes the nearest handle and
// applies the drag at once; release frees the parameters.
let huellGriff = 0;
function huellEingabe(c) {
  let zeiger = null, griffe = [];
  const anwenden = (e) => {
    const r = c.getBoundingClientRect(), k = fields.stageScale(c), w = r.width / k || 1, h = r.height / k || 1;
    const mx = (e.clientX - r.left) / k, my = (e.clientY - r.top) / k;
    const p = HUELLEN[S.envKind][1];
    if (!huellGriff) huellGriff = fields.adsrHandle(fields.adsrLayout(w, h, huellWerte()), mx, my);
    const neu = fields.adsrDrag(huellGriff, mx, my, w, h, ws(S.focus, p + ".attack"));
    if (!griffe.length) {
      griffe = Object.keys(neu).map((n) => ix(sid(S.focus, p + "." + n)));
      for (const i of griffe) griff(i, true);
    }
    for (const [n, v] of Object.entries(neu)) setzeId(sid(S.focus, p + "." + n), v);
  };
  c.addEventListener("pointerdown", (e) => {
    if (zeiger !== null || e.button > 0) return;
    zeiger = e.pointerId;
    try { c.setPointerCapture(e.pointerId); } catch { /* synthetic pointers */ }
    huellGriff = 0;
    anwenden(e);
  });
  c.addEventListener("pointermove", (e) => { if (e.pointerId === zeiger) anwenden(e); });
  const ende = (e) => {
    if (e.pointerId !== zeiger) return;
    zeiger = null;
    for (const i of griffe) griff(i, false);
    griffe = [];
    huellGriff = 0;
    auffrischen();
  };
  for (const t of ["pointerup", "pointercancel", "lostpointercapture"]) c.addEventListener(t, ende);
}
function baueStimmung() {
  const t = $("stimmung");
  t.textContent = "";
  const i = ix("tuning.bus"), d = S.spec[i];
  const pillenReihe = el("div", { class: "pillen", role: "group", "aria-label": "QIV Maestrel bus" });
  const knoepfe = (d ? d.choices : []).map((n, k) => knopf(n, () => setze(i, k), { klein: true, title: "Follow QIV Maestrel on Bus " + n }));
  pillenReihe.append(...knoepfe);
  dynamisch.push(() => knoepfe.forEach((b, k) => b.classList.toggle("an", k === Math.round(S.w[i]))));
  t.append(el("div", { class: "kopfzeile" }, knopf("Maestrel & MIDI", maestrelDialog)), pillenReihe);
}

// ---------------------------------------------------------------------------
// Dialogs.
// ---------------------------------------------------------------------------
let dialogBau = null;
function oeffneDialog(titel, bau) {
  dialogBau = () => {
    $("dialogTitel").textContent = titel;
    const inhalt = $("dialogInhalt");
    inhalt.textContent = "";
    steuer = steuer.filter((c) => c.zeile.isConnected && !inhalt.contains(c.zeile));
    bau(inhalt);
  };
  dialogBau();
  const h = $("dialog");
  h.hidden = false;
  h.firstElementChild.style.zoom = String(massstab());
}
function schliesseDialog() {
  $("dialog").hidden = true;
  $("dialogInhalt").textContent = "";
  dialogBau = null;
}
const dialogOffen = () => !$("dialog").hidden;
function massstab() { const m = parseFloat($("buehne").dataset.massstab); return m > 0 ? m : 1; }

function maestrelDialog() {
  oeffneDialog("Maestrel & MIDI", (inhalt) => {
    const links = el("div", {}, ...gruppe("Tuning", -1, { dialog: true }), ...gruppe("Keyboard", -1, { dialog: true, nachher: () => dialogBau && dialogBau() }));
    const rechts = el("div", {}, ...gruppe("Tuning", S.focus, { dialog: true, nachher: () => dialogBau && dialogBau() }));
    inhalt.append(el("div", { class: "spalten" }, links, rechts));
  });
}
function huellDialog() {
  const [, p, titel] = HUELLEN[S.envKind];
  const name = { amp: "Amp", env1: "Mod Env 1", env2: "Mod Env 2" }[p];
  oeffneDialog(titel, (inhalt) => inhalt.append(...gruppe(name, S.focus, { dialog: true })));
}
function triggerDialog() {
  oeffneDialog("Trigger Line", (inhalt) => {
    const teile = [];
    const z = zeile("crossing.link", { dialog: true, nachher: () => dialogBau && dialogBau() });
    if (z) teile.push(z);
    const snd = kartenSender(), emp = 1 - snd;
    if (hatLinie(art(snd))) for (const r of ["crossing.x1", "crossing.y1", "crossing.x2", "crossing.y2", "crossing.direction"]) {
      const q = zeile(r, { dialog: true }); if (q) teile.push(q);
    }
    for (const r of ["crossing.grid", "crossing.monitor"]) { const q = zeile(r, { dialog: true }); if (q) teile.push(q); }
    const a = zeile(sid(snd, "motion.send"), { dialog: true, label: buchstabe(snd) + " send" });
    const b = zeile(sid(emp, "motion.receive"), { dialog: true, label: buchstabe(emp) + " receive" });
    inhalt.append(...teile, ...[a, b].filter(Boolean));
  });
}
const UMFANG = ["Entire layer", "Motion", "Sound engine", "Pitch & expression", "Mod Matrix"];
const SPERREN = ["Motion", "Sound engine", "Pitch & expression", "Mod Matrix", "Sample file", "Output / FX", "Global"];
let umfang = 0;
function patchDialog() {
  oeffneDialog("Patch tools", (inhalt) => {
    const neu = () => dialogBau && dialogBau();
    const datei = (k) => rufe("qiv_datei", k, S.focus).then((r) => { if (r === true || r === 1) poll(); }, () => {});
    inhalt.append(el("div", { class: "knopfreihe" },
      knopf("Open patch…", () => datei("open")), knopf("Save patch…", () => datei("save")), knopf("Save portable…", () => datei("portable"))));
    const kacheln = T.gruppe({ texte: UMFANG, wahl: umfang, bei: (k) => { umfang = k; } });
    inhalt.append(kopf("Copy layer"), kacheln, el("div", { class: "knopfreihe" },
      knopf("A → B", () => { extra("copy", 0, umfang - 1); poll(); }),
      knopf("B → A", () => { extra("copy", 1, umfang - 1); poll(); }),
      knopf("Swap A / B", () => { extra("swap", 0, umfang - 1); poll(); })));
    const e = S.anz.parents || [false, false];
    const mix = el("input", { type: "range", min: 0, max: 100, value: Math.round((+S.anz.mix || 0) * 100), "aria-label": "Morph mix" });
    mix.disabled = !(e[0] && e[1]);
    mix.addEventListener("pointerdown", () => extra("mixBegin", S.focus, 0));
    mix.addEventListener("input", () => extra("mix", 0, +mix.value / 100));
    inhalt.append(kopf("Preset morph"), el("div", { class: "knopfreihe" },
      ...[0, 1].map((k) => knopf((e[k] ? "Replace " : "Capture ") + (k ? "Y" : "X"),
        () => { extra("capture", 0, k); poll().then(neu); }, { klasse: e[k] ? "gefangen" : "" })),
      mix, knopf("Random mix", () => { extra("randomMix", S.focus, 0); poll(); })));
    const l = S.anz.locks || [];
    inhalt.append(kopf("Lock groups"), el("div", { class: "knopfreihe" }, ...SPERREN.map((n, k) =>
      knopf(n, () => { extra("lock", 0, k); poll().then(neu); }, { an: !!l[k] }))));
    const menge = el("input", { type: "range", min: 0, max: 100, value: Math.round((+S.anz.amount || 0) * 100), "aria-label": "Amount" });
    menge.addEventListener("input", () => extra("amount", 0, +menge.value / 100));
    inhalt.append(kopf("Randomize patch"),
      zahlFeld("Seed", +S.anz.seed || 1, 1, (n) => extra("mutationSeed", 0, n)),
      el("div", { class: "zeile" }, el("span", { class: "etikett", text: "Amount" }), menge),
      el("div", { class: "knopfreihe" }, ...[["Randomize", "mutate"], ["audition", "audition"], ["keep", "keep"], ["undo", "undo"]]
        .map(([t, c]) => knopf(t, () => { extra(c, S.focus, 0); poll().then(neu); }))));
  });
}

// ---------------------------------------------------------------------------
// Refresh and rebuild.
// ---------------------------------------------------------------------------
function neuBauen() {
  if (offeneListe && offeneListe.offen()) offeneListe.schliesse();
  steuer = [];
  dynamisch = [];
  kopfStand();
  baueLinks();
  baueBuehnenleiste();
  baueFelder();
  baueInspektor();
  baueChips();
  baueHuelle();
  baueStimmung();
  if (dialogBau) dialogBau();
  auffrischen();
}
function auffrischen() {
  for (const c of steuer) {
    if (!S.drag.has(c.i)) c.update();
    c.zeile.hidden = inaktiv(c.rel, c.s);
  }
  for (const f of dynamisch) f();
  for (const s of [0, 1]) if (ordnerLeisten[s] && ordnerLeisten[s].el.isConnected) ordnerLeisten[s].setze((S.anz.folder || [])[s]);
  morphStand();
  makroStand();
  zeichneFelder();
  if (huellLeinwand && fields.mini) zeichne(() => fields.mini(huellLeinwand, "env", [...huellWerte(), huellGriff]));
}

// ---------------------------------------------------------------------------
// Poll and merge.
// ---------------------------------------------------------------------------
const SIGNATUR_SYSTEM = ["motion.mode", "source.type", "source.model.algorithm", "step.count", "source.sample.grain",
  "tune.portamento", "motion.input", "motion.listeners", "lfo1.sync", "lfo2.sync"];
function signatur() {
  const t = [S.program, S.tools[0], S.tools[1], rund("fx.delay.sync"), rund("keyboard.mode"), rund("keyboard.focus"), rund("crossing.link")];
  for (const s of [0, 1]) {
    for (const r of SIGNATUR_SYSTEM) t.push(rs(s, r));
    if (S.page === 2) for (let r = 1; r <= 16; r++) {
      t.push(rs(s, "route." + r + ".from"), rs(s, "route." + r + ".to"));
      if (S.sub !== "Mod Matrix") t.push(ws(s, "route." + r + ".depth") !== 0 ? 1 : 0);
    }
  }
  t.push(...(S.anz.media || ["", "", "", ""]));
  return t.join("/");
}
function uebernimmLayout(o) {
  if (o.focus !== undefined) S.focus = +o.focus ? 1 : 0;
  if (o.expert !== undefined) S.expert = !!o.expert;
  if (o.page !== undefined) S.page = klemme(Math.round(+o.page) || 0, 0, 3);
  if (o.reduced !== undefined) S.red = !!o.reduced;
  if (o.size !== undefined) S.size = +o.size || 100;
  if (S.page === 2 && !S.expert) S.page = 0;
}
function mische(o) {
  if (o.revision !== S.revision && !S.fieldActive && S.drag.size === 0) {
    S.revision = o.revision;
    uebernimmLayout(o);
    S.ins = "context";
    S.signature = "";
  }
  const anz = o.anz || {};
  S.anz = anz;
  S.worlds = anz.worlds || [{}, {}];
  S.bpm = +o.bpm || S.bpm;
  S.referenceHz = +o.referenceHz || S.referenceHz;
  S.bus = !!o.bus;
  if (!S.fieldActive) for (const s of [0, 1]) {
    const w = S.worlds[s] || {};
    if (w.tool !== undefined) S.tools[s] = +w.tool;
    if (w.selected !== undefined) S.pick[s] = Math.max(0, +w.selected);
    if (w.lineHandle !== undefined) S.lineHandle[s] = +w.lineHandle;
  }
  if (o.preset !== undefined) S.program = +o.preset;
  if (Array.isArray(o.w)) {
    const neu = o.w.slice();
    for (const i of S.drag) neu[i] = S.w[i];
    for (const [i, v] of S.pending) neu[i] = v;
    S.w = neu;
  }
  const sig = signatur();
  const t0 = performance.now();
  // No rebuild under a hand on a field: a new canvas would end its gesture.
  const voll = sig !== S.signature && S.drag.size === 0 && !S.fieldActive;
  if (voll) { S.signature = sig; neuBauen(); } else { kopfStand(); auffrischen(); }
  // how long each merge took, for the page benchmark
  const z = voll ? S.zeiten.voll : S.zeiten.leicht;
  z.push(performance.now() - t0);
  if (z.length > 500) z.splice(0, 250);
}
function poll() {
  if (S.busy) return Promise.resolve();
  S.busy = true;
  S.polls++;
  const lernen = S.polls % 20 === 0;
  return rufe("qiv_poll").then((r) => { mische(alsObjekt(r)); }, (e) => { meldeFehler("poll: " + (e && e.message ? e.message : e)); })
    .catch((e) => meldeFehler("poll: " + (e && e.message ? e.message : e)))
    .finally(() => {
      S.busy = false;
      if (lernen) extra("learned", S.focus, 0).catch(() => {});
    });
}

// ---------------------------------------------------------------------------
// Start-up.
// ---------------------------------------------------------------------------
async function start() {
  const d = alsObjekt(await rufe("qiv_init"));
  S.spec = (d.params || []).map((p) => ({ ...p, min: +p.min, max: +p.max, step: +p.step, initial: +p.initial }));
  S.spec.forEach((p, i) => { if (p.id) S.by[p.id] = i; });
  S.fieldTools = d.fieldTools || [];
  S.programs = d.presets || [];
  S.presetCategories = d.presetCategories || [];
  for (const p of S.spec) if (/\.route\.\d+\.to$/.test(p.id))
    p.choices = p.choices.map((c) => (c === "Filter cutoff" ? "Voice cutoff" : c === "Damping" ? "Model damping" : c));
  S.kinds = (S.spec[ix("a.motion.mode")] || {}).choices || [];
  S.engines = (S.spec[ix("a.source.type")] || {}).choices || [];
  S.w = S.spec.map((p) => p.initial);
  uebernimmLayout(d);
  baueKopf();
  baueMakros();
  T.skaliere($("buehne"), 1280, 800);
  window.addEventListener("resize", () => { zeichneFelder(); if (!$("dialog").hidden) $("dialog").firstElementChild.style.zoom = String(massstab()); });
  T.schriftenBereit().then(() => { zeichneFelder(); if (/[?&]test=1(&|$)/.test(location.search)) setTimeout(selbsttest, 900); });
  neuBauen();
  window.__reiter = { anzahl: 4, zeige: (p) => waehleSeite(klemme(Math.round(+p) || 0, 0, 3)) };
  await poll();
  window.surlow = { S, format, position, ausPosition, setze, setzeId, griff, poll, programm, neuBauen, auffrischen,
    waehleSeite, fokus, oeffneDialog, schliesseDialog, patchDialog, maestrelDialog, triggerDialog, huellDialog, rufe };
  setInterval(poll, 53);
  if (window.QivStart) QivStart.bau({
    N: { rufe: (name, ...a) => rufe(name, ...a) }, titel: "Load samples", leer: "Start empty",
    eintraege: [
      { text: "Load sample", art: "an", bei: () => rufe("qiv_datei", "sample", 0) },
      { text: "Factory set", bei: () => rufe("qiv_extra", "factorySet", 0, 0) },
    ],
  });
}
$("dialogZu").addEventListener("click", schliesseDialog);
document.addEventListener("keydown", (e) => { if (e.key === "Escape" && dialogOffen() && !(offeneListe && offeneListe.offen())) schliesseDialog(); });

// ---------------------------------------------------------------------------
// Self test ("test=1"): the page checks itself and lists the results.
// ---------------------------------------------------------------------------
const SCHREIBEND = (r) => r[0] === "qiv_set" || r[0] === "qiv_preset" || r[0] === "qiv_griff"
  || (r[0] === "qiv_extra" && r[1] !== "learned");
const warte = (ms) => new Promise((r) => setTimeout(r, ms));
async function selbsttest() {
  const ok = (n) => meldeFehler("info test ok " + n);
  const nein = (n, was) => meldeFehler("info test FEHLER " + n + " ist " + was);
  try {
    const geschrieben = protokoll.filter(SCHREIBEND);
    if (geschrieben.length === 0) ok("oeffnen schreibt nichts");
    else nein("oeffnen schreibt nichts", JSON.stringify(geschrieben.slice(0, 3)));
    let regler = null;
    for (const p of [S.page, 0, 1, 3]) {
      if (p === 2) continue;
      if (S.page !== p) waehleSeite(p);
      regler = [...document.querySelectorAll("#inspektor .t512-regler, #mitte .t512-regler, #links .t512-regler")]
        .find((r) => r.dataset.index !== undefined && r.offsetParent !== null);
      if (regler) break;
    }
    if (regler) ok("regler gefunden"); else nein("regler gefunden", "keiner");
    if (regler) {
      const i = +regler.dataset.index;
      const id = S.spec[i].id;
      const ab = protokollZahl;
      const box = regler.getBoundingClientRect();
      const y = box.top + box.height / 2, x = box.left + 20;
      const runter = regler.wert() > 0.5 ? 1 : -1;
      regler.setPointerCapture = () => {};
      const ev = (typ, dy) => regler.dispatchEvent(new PointerEvent(typ, { bubbles: true, button: 0, pointerId: 1, clientX: x, clientY: y + dy }));
      ev("pointerdown", 0);
      ev("pointermove", runter * 12);
      ev("pointerup", runter * 12);
      delete regler.setPointerCapture;
      await warte(200);
      const neu = protokoll.slice(protokoll.length - (protokollZahl - ab));
      const sets = neu.filter((r) => r[0] === "qiv_set" && r[1] === i).length;
      if (sets === 1) ok("eine Geste = ein qiv_set auf " + id); else nein("eine Geste = ein qiv_set auf " + id, sets);
    }
    const ab = protokollZahl;
    programm(S.program + 1);
    await warte(400);
    const nachher = protokoll.slice(protokoll.length - (protokollZahl - ab)).filter((r) => SCHREIBEND(r) && r[0] !== "qiv_preset");
    if (nachher.length === 0) ok("preset laden schreibt nichts"); else nein("preset laden schreibt nichts", JSON.stringify(nachher.slice(0, 3)));
    const vorher = S.page, experte = S.expert;
    for (let p = 0; p < 4; p++) {
      waehleSeite(p);
      const gebaut = S.page === p && $("inspektor").childElementCount + $("felder").childElementCount > 0;
      if (gebaut) ok("reiter " + p + " baut"); else nein("reiter " + p + " baut", S.page);
    }
    if (!experte) setzeExperte(false);
    waehleSeite(vorher === 2 && !experte ? 0 : vorher);
  } catch (e) {
    nein("selbsttest", e && e.message ? e.message : String(e));
  }
  meldeFehler("info test fertig");
}

start().catch((e) => meldeFehler("start: " + (e && e.message ? e.message : e)));
