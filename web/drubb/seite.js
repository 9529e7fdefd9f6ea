// The Drubb editor: the preset bar, the bus channel, the zoom, and the Sound,
// Mod and Pattern tabs. Values come from the device by polling; a control in
// a gesture, and every value for a moment after a preset choice, is not
// moved by a poll.
const BREITE = 1280, HOEHE = 800;
const HALTE_MS = 80;
const POST = "y_fpost";
let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend)
  ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const buehne = document.getElementById("buehne");
const { el } = globalThis.T512;

const zustand = { V: [], zeilen: [], index: {}, presets: [], preset: 0, zoom: 100, bus: 0, griffe: [], halteBis: 0,
  anz: {}, laeuft: false, ppq: 0, muster: -1, tab: 0, scope: [] };
const zeichner = [];
const neu = () => { for (const z of zeichner) z(); };

const wert = (id) => zustand.V[zustand.index[id]];
function setze(id, v) {
  const i = zustand.index[id];
  if (i === undefined) return;
  const z = zustand.zeilen[i];
  v = Math.min(z.max, Math.max(z.min, +v));
  if (!Number.isFinite(v) || zustand.V[i] === v) return;
  zustand.V[i] = v;
  rufe("qiv_set", i, v);
}
function griff(id, an) {
  const i = zustand.index[id];
  if (i === undefined) return;
  const vorher = zustand.griffe[i] || 0, jetzt = Math.max(0, vorher + (an ? 1 : -1));
  zustand.griffe[i] = jetzt;
  if (vorher === 0 && jetzt === 1) rufe("qiv_griff", i, 1);
  if (vorher === 1 && jetzt === 0) rufe("qiv_griff", i, 0);
}
const halte = () => { zustand.halteBis = performance.now() + HALTE_MS; };
let eigenerStatus = "";
const S = {
  zustand, rufe, setze, griff, wert, halte,
  status: (t) => { eigenerStatus = t; statusZeile.textContent = t; },
  waehleKlang: (i) => waehleKlang(i),
};

// ---- frame ----

const kopf = el("div", { class: "kopfzeile" });
buehne.append(kopf);
const statusZeile = el("div", { id: "status" });
const presetName = el("div", { id: "presetname" });
function setzeIn(e, x, y, eltern) { Object.assign(e.style, { left: x + "px", top: y + "px" }); (eltern || kopf).append(e); return e; }

function waehleKlang(i) {
  if (!(i >= 0 && i < zustand.presets.length)) return;
  zustand.preset = i;
  halte();
  rufe("qiv_preset", i);
  neu();
}

function rahmen() {
  setzeIn(T512.knopf({ text: "<", bei: () => waehleKlang((zustand.preset + zustand.presets.length - 1) % zustand.presets.length) }), 100, 8);
  kopf.append(presetName);
  presetName.addEventListener("click", () => globalThis.DrubbMuster.browser(S, "sounds", presetName));
  setzeIn(T512.knopf({ text: ">", bei: () => waehleKlang((zustand.preset + 1) % zustand.presets.length) }), 420, 8);
  const name = setzeIn(el("input", { class: "name", type: "text", placeholder: "Name", style: { width: "150px" } }), 470, 10);
  const sichern = setzeIn(T512.knopf({ text: "SAVE", bei: () => globalThis.DrubbMuster.speichere(S, "sounds", name.value) }), 630, 8);
  sichern.id = "klangsave";
  ["A", "B", "C", "D"].forEach((t, k) => {
    const b = setzeIn(T512.knopf({ text: t, bei: () => { zustand.bus = k; rufe("qiv_extra", "bus", k); neu(); } }), 720 + k * 34, 8);
    b.classList.add("bus");
    zeichner.push(() => b.setze(zustand.bus === k));
  });
  [75, 100, 125, 150].forEach((z, k) => {
    const b = setzeIn(T512.knopf({ text: z + "%", bei: () => groesse(z) }), 1000 + k * 64, 8);
    b.classList.add("zoom");
    zeichner.push(() => b.setze(zustand.zoom === z));
  });
  zeichner.push(() => { presetName.textContent = zustand.presets[zustand.preset] || "—"; });
  buehne.append(statusZeile);
  zeichner.push(() => {
    const t = zustand.anz && typeof zustand.anz.status === "string" ? zustand.anz.status : eigenerStatus;
    statusZeile.textContent = eigenerStatus && t === zustand.letzterStatus ? eigenerStatus : t;
    if (t !== zustand.letzterStatus) { zustand.letzterStatus = t; eigenerStatus = ""; }
  });
}

// ---- knobs ----

function normal(i, v) {
  const z = zustand.zeilen[i], s = z.exp > 0 ? z.exp : 1;
  return Math.pow(Math.min(1, Math.max(0, (v - z.min) / (z.max - z.min || 1))), 1 / s);
}
function plain(i, t) {
  const z = zustand.zeilen[i], s = z.exp > 0 ? z.exp : 1;
  return z.min + (z.max - z.min) * Math.pow(Math.min(1, Math.max(0, t)), s);
}
function regler(eltern, x, y, name, id) {
  const i = zustand.index[id];
  if (i === undefined) return null;
  const r = T512.regler({
    name, standard: normal(i, zustand.zeilen[i].start),
    // The value with the unit the device's row gives it ("12000 Hz", "40 ms").
    anzeige: () => String(+(+wert(id)).toFixed(2)) + ((globalThis.DRUBB_EINHEITEN || {})[id] ? " " + globalThis.DRUBB_EINHEITEN[id] : ""),
    start: () => griff(id, 1), ende: () => griff(id, 0),
    bei: (t) => setze(id, plain(i, t)),
  });
  setzeIn(r, x, y, eltern);
  zeichner.push(() => r.setze(normal(i, wert(id))));
  return r;
}
function reihe(eltern, x, y, liste) {
  liste.forEach(([name, id], k) => regler(eltern, x + (k % 10) * 120, y + Math.floor(k / 10) * 90, name, id));
}

// ---- tabs ----

function tabs() {
  const reiter = el("div", { class: "reiter" });
  buehne.append(reiter);
  const namen = ["Sound", "Mod"];
  if (zustand.index.s1_stufe !== undefined && zustand.index.len !== undefined) namen.push("Pattern");
  const panels = namen.map(() => { const p = el("div", { class: "panel" }); buehne.append(p); return p; });
  const g = T512.gruppe({ texte: namen, bei: (k) => zeige(k) });
  reiter.append(g);
  function zeige(k) {
    zustand.tab = k;
    panels.forEach((p, j) => { p.style.display = j === k ? "" : "none"; });
    g.setze(k);
  }
  const [klang, mod, muster] = panels;
  reihe(klang, 20, 20, [["Pitch", "y_pitch"], ["Pitch Env", "y_bend"], ["Env Time", "y_bendt"], ["Glide", "y_glide"],
    ["Shape", "y_shape"], ["Body", "y_body"], ["Sub", "y_sub"], ["FM Ratio", "y_fmfreq"], ["FM Amount", "y_fmamt"],
    ["FM Decay", "y_fmdec"], ["Noise", "y_nlvl"], ["Noise Filter", "y_nfilt"], ["Click", "y_clvl"], ["Cutoff", "y_cut"],
    ["Resonance", "y_res"], ["Filter Env", "y_fenv"], ["Filter Decay", "y_fdec"], ["Drive", "y_drive"],
    ["Console", "y_console"], ["Output", "y_out"], ["Decay", "y_decay"], ["Sustain", "y_sustain"],
    ["Release", "y_release"], ["Width", "y_width"]]);
  const post = setzeIn(T512.knopf({ text: "POST", bei: () => {
    griff(POST, 1);
    setze(POST, wert(POST) >= 0.5 ? 0 : 1);
    griff(POST, 0);
    neu();
  } }), 20, 300, klang);
  post.id = "post";
  zeichner.push(() => post.setze(wert(POST) >= 0.5));
  const wt = [];
  for (let k = 0; k < 6; k++) wt.push(["Weight " + (k + 1), zustand.zeilen.find((z) => /^wt_/.test(z.id)) ? zustand.zeilen.filter((z) => /^wt_/.test(z.id))[k]?.id : null]);
  reihe(klang, 100, 290, wt.filter((x) => x[1]));
  const sc = setzeIn(el("canvas", { class: "scope", width: 600, height: 200 }), 20, 400, klang);
  zeichner.push(() => {
    const c = sc.getContext("2d"), d = zustand.scope;
    c.fillStyle = "#120c07"; c.fillRect(0, 0, 600, 200);
    c.strokeStyle = "#a1f400"; c.beginPath();
    for (let k = 0; k < d.length; k++) { const x = k / d.length * 600, y = 100 - 90 * d[k]; if (k) c.lineTo(x, y); else c.moveTo(x, y); }
    c.stroke();
  });
  for (let n = 1; n <= 6; n++)
    reihe(mod, 20, 20 + (n - 1) * 100, [["LFO " + n + " Rate", "l" + n + "_rate"], ["Division", "l" + n + "_div"],
      ["Wave", "l" + n + "_form"], ["Depth", "l" + n + "_depth"], ["Target", "l" + n + "_tgt"],
      ["Sync", "l" + n + "_sync"], ["Retrigger", "l" + n + "_rtg"]]);
  if (muster) zeichner.push(globalThis.DrubbMuster.baue(S, muster));
  zeige(0);
  zustand.zeigeTab = zeige;
}

// ---- size, polling, scope ----

function groesse(z) {
  zustand.zoom = z;
  buehne.style.transform = `scale(${z / 100})`;
  rufe("qiv_size", z, BREITE, HOEHE).then((e) => {
    if (typeof e === "number" && e !== z) { zustand.zoom = e; buehne.style.transform = `scale(${e / 100})`; }
    neu();
  });
}

let pollLaeuft = false;
function poll() {
  if (pollLaeuft) return;
  pollLaeuft = true;
  rufe("qiv_poll").then((a) => {
    if (!a || !Array.isArray(a.w)) return;
    const jetzt = performance.now();
    if (jetzt >= zustand.halteBis)
      a.w.forEach((v, i) => { if (typeof v === "number" && !(zustand.griffe[i] > 0)) zustand.V[i] = v; });
    if (Number.isInteger(a.preset) && jetzt >= zustand.halteBis) zustand.preset = a.preset;
    if (Number.isInteger(a.bus) && a.bus >= 0) zustand.bus = a.bus;
    zustand.laeuft = !!a.laeuft;
    zustand.ppq = +a.ppq || 0;
    if (a.anz && typeof a.anz === "object") zustand.anz = a.anz;
    neu();
  }).catch(() => {}).finally(() => { pollLaeuft = false; });
}

let scopeLaeuft = false;
function scope() {
  if (scopeLaeuft || zustand.tab !== 0) return;
  scopeLaeuft = true;
  rufe("qiv_scope", 2048).then((a) => { if (a && Array.isArray(a.aus)) zustand.scope = a.aus; })
    .catch(() => {}).finally(() => { scopeLaeuft = false; });
}

async function start() {
  const i = await rufe("qiv_init");
  if (!i || !Array.isArray(i.params)) return;
  zustand.zeilen = i.params;
  i.params.forEach((p, k) => { zustand.index[p.id] = k; zustand.V[k] = p.wert; });
  zustand.presets = Array.isArray(i.presets) ? i.presets : [];
  zustand.preset = Number.isInteger(i.preset) ? i.preset : 0;
  zustand.bus = Number.isInteger(i.bus) ? i.bus : 0;
  rahmen();
  tabs();
  groesse(Number.isFinite(i.groesse) ? i.groesse : 100);
  neu();
  setInterval(poll, 40);
  setInterval(scope, 80);
}

// Tests reach the page through this.
globalThis.DrubbSeite = { zustand, setze, S };
start();
