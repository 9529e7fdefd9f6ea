// The shared host page: a device without a page of its own shows its classic
// editor through the frame, wired to the device's native functions.
import { getNativeFunction } from "/juce/index.js";

const US = "\x1f";
const nativ = {};
for (const n of ["qiv_init", "qiv_poll", "qiv_set", "qiv_preset", "qiv_extra", "qiv_datei", "qiv_log", "qiv_snap", "qiv_hole", "qiv_size", "qiv_drop", "qiv_look"])
  nativ[n] = getNativeFunction(n);
const rufe = (n, ...a) => Promise.resolve().then(() => nativ[n](...a));
const json = (t, sonst) => {
  if (t === null || t === undefined || t === "") return sonst;
  if (typeof t !== "string") return t;
  try { return JSON.parse(t); } catch (e) { return sonst; }
};

window.addEventListener("error", (e) => {
  rufe("qiv_log", "FEHLER " + e.message + " " + (e.filename || "") + ":" + (e.lineno || 0)).catch(() => {});
});

const karte = document.getElementById("karte");
const info = json(await rufe("qiv_init").catch(() => "{}"), {}) || {};
const id = String(info.id || "");
const params = Array.isArray(info.params) ? info.params : [];
const index = new Map(params.map((p, i) => [p.id, i]));
const werte = new Map(params.map((p) => [p.id, Number(p.wert)]));
const lage = { pegel: 0, laeuft: false, bpm: 120, ppq: 0, follow: Number(info.follow) || 0, root: Number(info.root) || 0, preset: Number(info.preset) || 0 };

// Scrivel takes one dropped audio file from the page.
if (id === "scrivel" || /scrivel/i.test(String(info.name || ""))) {
  const ENDUNGEN = /\.(wav|aif|aiff|flac|mp3|m4a|caf)$/i;
  window.addEventListener("dragover", (e) => e.preventDefault());
  window.addEventListener("drop", (e) => {
    e.preventDefault();
    const d = e.dataTransfer && e.dataTransfer.files;
    if (!d || d.length !== 1) return;
    const f = d[0];
    if (!ENDUNGEN.test(f.name) || f.size > 96 * 1024 * 1024) return;
    const r = new FileReader();
    r.onload = () => {
      const t = String(r.result || "");
      const komma = t.indexOf(",");
      if (komma >= 0) rufe("qiv_drop", f.name, t.slice(komma + 1)).catch(() => {});
    };
    r.readAsDataURL(f);
  });
}

// Display messages and dialog requests from the device, read every 25 ms.
const anzeigen = [], anfragen = [];
let brueckeLaeuft = false;
const extraSende = (schluessel, ...teile) => rufe("qiv_extra", schluessel, teile.join(US)).catch(() => {});
const befehl = (cmd, args) => extraSende("zirkovBefehl", cmd, ...(Array.isArray(args) ? args : args === undefined ? [] : [args]));
const waehle = (modus) => rufe("qiv_datei", modus).then((p) => (typeof p === "string" ? p : ""), () => "");

function dialog(a) {
  const art = Array.isArray(a) ? a[0] : a;
  if (art === "save") return waehle("zirkov_save").then((p) => { if (p) extraSende("zirkovDatei", "save", p); });
  if (art === "open") return waehle("zirkov_open").then((p) => { if (p) extraSende("zirkovDatei", "open", p); });
  if (art === "sopen") return waehle("zirkov_open").then((p) => { if (p) befehl("u_spfad", [p]); });
  if (art === "bfold") return waehle("zirkov_dir").then((p) => { if (p) befehl("u_bdir", [p]); });
  anfragen.push(a);
  return Promise.resolve();
}

const entpacke = (liste) => {
  const aus = [];
  for (const e of liste) {
    if (Array.isArray(e) && e.length > 0 && e.every(Array.isArray)) aus.push(...e);
    else aus.push(e);
  }
  return aus;
};
const block = (n) => rufe("qiv_hole", n).then((t) => { const v = json(t, []); return Array.isArray(v) ? entpacke(v) : []; }, () => []);

// Both blocks on a fixed 25 ms tick; a tick is skipped while the last answer is pending.
function starteBruecke() {
  if (brueckeLaeuft) return;
  brueckeLaeuft = true;
  let wartet = false;
  const runde = () => {
    if (wartet) return;
    wartet = true;
    Promise.all([block(0), block(1)])
      .then(([b0, b1]) => {
        for (const e of b0) {
          if (Array.isArray(e) && e[0] === "__datei") extraSende("zirkovDatei", "write", String(e[1] ?? ""), String(e[2] ?? ""));
          else anzeigen.push(e);
        }
        for (const e of b1) dialog(e).catch(() => {});
      })
      .catch(() => {})
      .then(() => { wartet = false; });
  };
  runde();
  setInterval(runde, 25);
}
const nimmAlle = (q) => { starteBruecke(); return q.splice(0, q.length); };

const SKALEN = ["Major (Ionian)", "Minor natural (Aeolian)", "Minor harmonic", "Minor melodic", "Major harmonic",
  "Major hexatonic (no seventh)", "Minor hexatonic (no sixth)", "Dorian", "Phrygian", "Lydian", "Mixolydian", "Locrian",
  "Major pentatonic", "Minor pentatonic"];
const extra = {
  spur: 0,
  slot: info.effekt ? 0 : -1,
  level: () => lage.pegel,
  playing: () => lage.laeuft,
  tempo: () => lage.bpm,
  position: () => lage.ppq,
  presets: () => (Array.isArray(info.presets) ? info.presets.slice() : []),
  preset: () => lage.preset,
  waehlePreset: (i) => rufe("qiv_preset", i | 0).then(poll).catch(() => {}),
  folgen: () => lage.follow,
  grundton: () => lage.root,
  lies: (k) => (k === "g_folgen" || k === "follow" ? (lage.follow ? 1 : 0) : k === "root" ? lage.root : undefined),
  schreib: (k, v) => {
    if (k === "g_folgen" || k === "follow") { lage.follow = v ? 1 : 0; return extraSende("follow", String(lage.follow)); }
    if (k === "root") { lage.root = Math.round(+v || 0); return extraSende("root", String(lage.root)); }
  },
  maestrel: () => ({ grundton: lage.root, skala: 0, folgt: lage.follow, skalen: SKALEN.slice() }),
  panic() {}, notes() {}, trigger() {},
};
if (id === "zirkov" || id === "zephal") {
  extra.zirkovBefehl = befehl;
  extra.zirkovHole = () => ({ anzeigen: nimmAlle(anzeigen), anfragen: nimmAlle(anfragen) });
  extra.ordner = (slot) => waehle("zirkov_dir").then((p) => { if (p) befehl("__ordner", ["scan", slot, p]); });
}
if (id === "amblet") {
  extra.ruf = (fn, ...args) => extraSende("ruf", fn, ...args);
  extra.anzeige = () => nimmAlle(anzeigen);
}
if (id === "zirkovnotes") extra.anzeige = () => nimmAlle(anzeigen);

// The classic editors of these devices are drawn at scale 1 and the window follows them.
const eigenesMass = (k) => {
  let i = null;
  try { i = editor && editor.instanz; } catch (e) { /* before the editor exists */ }
  const v = i ? Number(i[k]) : 0;
  return v > 0 ? v : 0;
};
const masstab1 = ["zirkov", "zirkovnotes", "zephal", "amblet"].includes(id);
if (masstab1) {
  const innen = Object.getOwnPropertyDescriptor(window, "innerHeight");
  Object.defineProperty(window, "innerHeight", {
    configurable: true,
    // The editor's own height, so a window sized to it keeps the scale at 1.
    get: () => Math.max(innen && innen.get ? innen.get.call(window) : 0, 160 + (window.__zirkovH || eigenesMass("hoehe") || 169)),
  });
}

let gedrueckt = false;
window.addEventListener("pointerdown", () => { gedrueckt = true; }, true);
window.addEventListener("pointerup", () => { gedrueckt = false; }, true);
window.addEventListener("pointercancel", () => { gedrueckt = false; }, true);

async function warteAufAdapter() {
  if (!M4L.bereit(id) && M4L.versuche) M4L.versuche(id);
  for (let i = 0; i < 200; i++) {
    if (M4L.bereit(id)) return true;
    await new Promise((r) => setTimeout(r, 30));
  }
  return M4L.bereit(id);
}

let editor = null;
// Calls reach the device in order: a poll sent before a write answers with the
// old value, which must not put it back before a later poll brings the new one.
let pollNr = 0;
const geschriebenNach = new Map();
function poll() {
  const nr = ++pollNr;
  return rufe("qiv_poll").then((t) => {
    const p = json(t, null);
    if (!p) return;
    let anders = false;
    const nimm = (k, v) => { if (v !== undefined && lage[k] !== v) { lage[k] = v; anders = true; } };
    nimm("pegel", Number(p.pegel) || 0);
    nimm("laeuft", !!p.laeuft);
    if (p.bpm > 0) nimm("bpm", Number(p.bpm));
    nimm("ppq", Number(p.ppq) || 0);
    if (p.follow !== undefined) nimm("follow", Number(p.follow) ? 1 : 0);
    if (p.root !== undefined) nimm("root", Number(p.root) || 0);
    if (p.preset !== undefined) nimm("preset", Number(p.preset) || 0);
    let werteAnders = false;
    if (Array.isArray(p.w) && !gedrueckt) {
      params.forEach((q, i) => {
        const v = Number(p.w[i]);
        if (nr <= (geschriebenNach.get(q.id) ?? -1)) return;
        if (isFinite(v) && werte.get(q.id) !== v) { werte.set(q.id, v); werteAnders = true; }
      });
    }
    if ((anders || werteAnders) && editor) editor.neuLesen();
  }).catch(() => {});
}

if (!(await warteAufAdapter())) {
  const h = document.createElement("div");
  h.className = "qiv-hinweis";
  h.textContent = "NO UI ADAPTER: " + id;
  karte.appendChild(h);
} else {
  const get = (k) => werte.get(k);
  const set = (k, v) => {
    if (!index.has(k)) return;
    const n = Number(v);
    if (!isFinite(n)) return;
    werte.set(k, n);
    geschriebenNach.set(k, pollNr);
    rufe("qiv_set", index.get(k), n).catch(() => {});
  };
  editor = editorOriginal(id, karte, get, set, extra);
  if (masstab1 && editor && editor.halter)
    Object.defineProperty(editor.halter, "clientWidth", { get: () => window.__zirkovW || eigenesMass("breite") || 1000 });
  if (typeof window.qivHellSeite === "function") window.qivHellSeite(() => editor && editor.neuLesen(), document);
  if (typeof window.qivHellNativ === "function") window.qivHellNativ({ rufe: (n, ...a) => rufe(n, ...a).then((t) => json(t, t)) });

  if (masstab1) {
    let alt = "";
    setInterval(() => {
      const c = karte.querySelector("canvas.m4l-canvas");
      if (!c) return;
      const w = Math.round(c.getBoundingClientRect().width), h = Math.round(c.getBoundingClientRect().height);
      if (w > 50 && h > 50 && w + "x" + h !== alt) {
        alt = w + "x" + h;
        rufe("qiv_size", 100, w + 24, h + 16).catch(() => {});
      }
    }, 150);
  }
  setTimeout(() => {
    const c = karte.querySelector("canvas.m4l-canvas");
    if (!c) return;
    rufe("qiv_log", "canvas " + c.width + "x" + c.height).catch(() => {});
    try { rufe("qiv_snap", c.toDataURL("image/png")).catch(() => {}); } catch (e) { /* tainted or gone */ }
  }, 2500);
}
setInterval(poll, 60);

if (typeof info.dev_taste === "string" && info.dev_taste !== "") {
  setTimeout(() => {
    for (const art of ["keydown", "keyup"]) window.dispatchEvent(new KeyboardEvent(art, { key: info.dev_taste }));
  }, 1500);
}
