// The QIVS page: reads the description once, polls every 33 ms (one call at
// a time), draws the tracks, lane and scale sequence from the parameter
// values and the script's run-time items, and turns drags on the stages into
// parameter changes, clamped to their range and rounded when stepped, each
// drag one gesture between "maus" 1 and "maus" 0.
const POLL_MS = 33;
const NACHLAUF_MS = 60;

let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend) ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = window.QivBuehne.verbinde(getNativeFunction, window.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const befehl = (name, ...a) => rufe("qiv_cmd", name, ...a.map(String));

const leinwand = document.getElementById("bild");
const c = leinwand.getContext("2d");
const werte = {}, params = {}, rt = {};
let wand = null, schmutzig = true, griff = null, nachlauf = null;
window.__qivRt = rt; // for tests and the console

function setze(id, v) {
  const p = params[id];
  if (!p) return;
  v = Math.min(p.max, Math.max(p.min, Number(v)));
  if (p.typ === 1) v = Math.round(v);
  if (v === werte[id]) return;
  werte[id] = v;
  schmutzig = true;
  rufe("qiv_set", id, v);
}

function punkt(ev) {
  const r = leinwand.getBoundingClientRect();
  return { x: ((ev.clientX - r.left) / r.width) * leinwand.width, y: ((ev.clientY - r.top) / r.height) * leinwand.height };
}
leinwand.addEventListener("pointerdown", (ev) => {
  const t = window.QivBuendel.treffer(punkt(ev));
  if (!t || !params[t.id]) return;
  leinwand.setPointerCapture(ev.pointerId);
  if (nachlauf) { clearTimeout(nachlauf); nachlauf = null; } else befehl("maus", 1);
  griff = t;
  setze(t.id, t.wert(punkt(ev).y));
});
leinwand.addEventListener("pointermove", (ev) => { if (griff) setze(griff.id, griff.wert(punkt(ev).y)); });
const los = () => {
  if (!griff) return;
  griff = null;
  nachlauf = setTimeout(() => { nachlauf = null; befehl("maus", 0); }, NACHLAUF_MS);
};
leinwand.addEventListener("pointerup", los);
leinwand.addEventListener("pointercancel", los);

function bildSchleife() {
  if (schmutzig) {
    schmutzig = false;
    window.QivBuendel.zeichne(c, window.QivAdapter.modell(werte, rt));
    wand.rt(window.QivAdapter.zeile(rt));
  }
  requestAnimationFrame(bildSchleife);
}

async function poll() {
  try {
    const a = await rufe("qiv_poll");
    if (a && typeof a === "object") {
      for (const id of Object.keys(a.v || {})) if (!griff || griff.id !== id) { werte[id] = Number(a.v[id]); schmutzig = true; }
      for (const z of a.ui || []) if (window.QivAdapter.nimm(rt, z)) schmutzig = true;
      wand.kopf(a);
    }
  } catch (e) { /* the next poll tries again */ }
  setTimeout(poll, POLL_MS);
}

async function start() {
  const d = await rufe("qiv_init").catch(() => null);
  if (!d || !Array.isArray(d.params)) { document.getElementById("modul").textContent = "no device"; return; }
  for (const p of d.params) { params[p.id] = p; werte[p.id] = Number(p.v); }
  document.getElementById("modul").textContent = d.modul;
  if (d.stufen) window.__qivStufen = d.stufen;
  wand = window.QivWand.baue({ rufe, befehl, groesse: d.groesse });
  wand.setzePresets(d.presets);
  wand.kopf(d);
  window.__qivBereit = true;
  poll();
  requestAnimationFrame(bildSchleife);
}

start();
