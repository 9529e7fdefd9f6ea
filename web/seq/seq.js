// The page of every profile sequencer device: the device label, the preset
// capsule with its searchable list, Panic, the Maestrel channel and size
// buttons, the device's own view in the middle and the parameter tabs below.
// It polls every 50 ms, one call at a time, and hands the device's "ui"
// lines to its view.
const POLL_MS = 50;
const GROESSEN = [75, 100, 125, 150];

let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend) ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = window.QivBuehne.verbinde(getNativeFunction, window.SEQ_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const $ = (id) => document.getElementById(id);

// The web view of these editors has no page zoom: the 1280 x 800 stage scales
// to the window the chosen size gives it.
function passeBuehne() {
  const s = Math.min(window.innerWidth / 1280, window.innerHeight / 800) || 1;
  const b = $("buehne");
  b.style.transformOrigin = "0 0";
  b.style.transform = s === 1 ? "" : `scale(${s})`;
}
window.addEventListener("resize", passeBuehne);
passeBuehne();

const leinwand = $("ansicht");
const c = leinwand.getContext("2d");
const bild = window.SeqAnsicht.neuesBild();
window.__seqBild = bild; // for tests and the console
const H = window.SeqAnsicht.hilfe;
let ansicht = null, geraet = "", regler = null, presets = null, bus = 0, groesse = 100, kopf = {};
let schmutzig = true;

function befehl(name, ...args) { return rufe("qiv_cmd", name, ...args.map(String)); }

function knoepfe(ziel, werte, text, klick) {
  ziel.textContent = "";
  return werte.map((w) => {
    const b = document.createElement("button");
    b.textContent = text(w);
    b.dataset.wert = w;
    b.addEventListener("click", () => klick(w));
    ziel.appendChild(b);
    return b;
  });
}

const busKnoepfe = knoepfe($("busse"), [0, 1, 2, 3], (k) => "ABCD"[k], (k) => { bus = k; zeigeBus(); rufe("qiv_bus", k); });
const groessenKnoepfe = knoepfe($("groessen"), GROESSEN, (g) => g + "%", (g) => { groesse = g; zeigeGroesse(); rufe("qiv_size", g); });
function zeigeBus() { busKnoepfe.forEach((b, k) => b.classList.toggle("an", k === bus)); }
function zeigeGroesse() {
  const st = window.__qivStufen;
  groessenKnoepfe.forEach((b, i) => {
    const s = st && Array.isArray(st.stufen) ? st.stufen[i] : null;
    b.disabled = !!(s && !s.ok);
    b.classList.toggle("an", GROESSEN[i] === groesse);
  });
}
const vorherStufen = window.qivStufenNeu;
window.qivStufenNeu = () => { zeigeGroesse(); if (typeof vorherStufen === "function") vorherStufen(); };

$("panik").addEventListener("click", () => befehl("panik"));

function zeigeKopf(k) {
  kopf = k || kopf;
  if (typeof kopf.bus === "number" && kopf.bus !== bus) { bus = kopf.bus; zeigeBus(); }
  const teile = [kopf.lauf ? "▶ " : "■ ", (kopf.bpm || 0) + " bpm"];
  if (typeof kopf.ppq === "number") teile.push("bar " + (Math.floor(kopf.ppq / 4) + 1));
  teile.push(kopf.busLebt ? "Maestrel " + "ABCD"[bus] : "no Maestrel");
  $("lauf").textContent = teile.join(" · ");
  $("fehler").textContent = kopf.fehler ? String(kopf.fehler) : kopf.spaet ? kopf.spaet + " late events" : "";
}

function zeichne() {
  const jetzt = performance.now();
  c.clearRect(0, 0, leinwand.width, leinwand.height);
  c.fillStyle = H.F("feld");
  c.fillRect(0, 0, leinwand.width, leinwand.height);
  if (ansicht) {
    try { ansicht.zeichne(c, leinwand.width, leinwand.height, bild, jetzt, H); }
    catch (e) { H.text(c, "view: " + e.message, 12, 20, { farbe: H.F("heiss") }); }
  } else H.text(c, geraet ? geraet.toUpperCase() : "", 12, 24);
  const folg = bild.folg;
  if (folg && folg[0] >= 0)
    H.text(c, "FOLLOWS " + (folg[2] || "") + (bild.mik && bild.mik[0] ? " · " + bild.mik[0] + " steps" : ""),
      leinwand.width - 12, leinwand.height - 10, { ausr: "right", gross: 11, farbe: H.F("textDim") });
}

function bildSchleife() {
  // Notes fade as they age: the view redraws while anything is on it.
  if (schmutzig || bild.noten.length) { schmutzig = false; zeichne(); }
  requestAnimationFrame(bildSchleife);
}

function zeiger(art, ev) {
  if (!ansicht || typeof ansicht.zeiger !== "function") return;
  const r = leinwand.getBoundingClientRect();
  const p = { x: ((ev.clientX - r.left) / r.width) * leinwand.width, y: ((ev.clientY - r.top) / r.height) * leinwand.height,
    shift: ev.shiftKey };
  if (ansicht.zeiger(art, p, bild, befehl)) { schmutzig = true; ev.preventDefault(); }
}
leinwand.addEventListener("pointerdown", (ev) => { leinwand.setPointerCapture(ev.pointerId); zeiger("down", ev); });
leinwand.addEventListener("pointermove", (ev) => { if (ev.buttons) zeiger("drag", ev); });
leinwand.addEventListener("pointerup", (ev) => zeiger("up", ev));

async function poll() {
  try {
    const a = await rufe("qiv_poll");
    if (a && typeof a === "object") {
      if (regler && a.v) regler.aendere(a.v);
      const jetzt = performance.now();
      for (const z of a.ui || []) if (window.SeqAnsicht.nimm(bild, z, jetzt)) schmutzig = true;
      bild.mik = a.mik;
      bild.folg = a.folg;
      zeigeKopf(a);
    }
  } catch (e) { /* the next poll tries again */ }
  setTimeout(poll, POLL_MS);
}

async function start() {
  const d = await rufe("qiv_init").catch(() => null);
  if (!d || !Array.isArray(d.params)) { $("geraet").textContent = "no device"; return; }
  // The view belongs to the device id; the label is the device's display name.
  const tabelle = window.SEQ_DATEN || {};
  geraet = Object.keys(tabelle).find((k) => tabelle[k].name === d.modul) || String(d.modul || "").toLowerCase();
  document.title = "tarn512 · " + d.modul;
  $("geraet").textContent = d.modul;
  ansicht = window.SeqAnsicht.fuer(geraet);
  groesse = d.groesse || 100;
  if (d.stufen) window.__qivStufen = d.stufen;
  zeigeGroesse();
  presets = window.SeqBrowser.baue({ knopf: $("preset"), ebene: $("buehne"), waehle: async (i) => {
    await befehl("preset", i);
    presets.setze(await rufe("qiv_presets"));
  } });
  presets.setze(d.presets);
  regler = window.SeqParameter.baue({ reiter: $("reiter"), flaeche: $("regler"), params: d.params, geraet,
    setze: (id, v) => rufe("qiv_set", id, v), befehl });
  zeigeKopf(d);
  const thema = await rufe("qiv_look").catch(() => null);
  if (thema === "light") { window.SeqFarben.setze("light"); schmutzig = true; }
  window.__seqBereit = true;
  window.__seqGeraet = geraet;
  poll();
  requestAnimationFrame(bildSchleife);
}

start();
