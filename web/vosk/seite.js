// The Vosk editor: the live spectrum with the formants of the syllable being
// sung, a vowel map of the lyrics, the lyrics editor with its syllable tiles,
// the glottal pulse and vibrato pictures and the knobs. The page runs its own
// copy of the text front end (silben.js) to show the syllables as the device
// will sing them.
const D = globalThis.QIV_DATEN;
const VT = globalThis.VOSK_T;
const BREITE = 1280, HOEHE = 780;
const HALTEN_MS = 250;
const MAX_BYTES = 288;
let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend)
  ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const T = globalThis.T512;
const F = T.farben || {};
const seite = document.getElementById("seite");
const QS = globalThis.QivSeitenteile;
const { platziere } = QS.bausteine(seite);
const farbe = (k, sonst) => F[k] || sonst;
const PINK = farbe("pink", "#ff21b6"), LIME = farbe("lime", "#c6ff3d"), CREME = farbe("creme", "#f8eace");
const LEISE = farbe("leise", "#8c7c6c"), LINIE = farbe("linie", "#362c24");

const Z = {
  V: [], zeilen: [], index: {}, halten: [], griffe: [], presets: [], preset: 0, bus: -1, groesse: 100,
  text: VT.START_TEXT, silben: [], gesungen: -1, naechste: 0, kachelSeite: 0, anz: null, scope: null, rate: 48000,
  balken: new Float64Array(240), spitzen: new Float64Array(240), live: null, ziehen: null, dirty: true,
};

// ---- values

const zeile = (id) => Z.zeilen[Z.index[id]];
const wert = (id) => (Z.index[id] === undefined ? (D.params[id] ? D.params[id][6] : 0) : Z.V[Z.index[id]]);
const klemme01 = (t) => Math.min(1, Math.max(0, +t || 0));
const skew = (z) => (z.exp > 0 ? z.exp : 1);
function norm(id, x) {
  const z = zeile(id);
  if (!z || z.max === z.min) return 0;
  return Math.pow(klemme01((x - z.min) / (z.max - z.min)), 1 / skew(z));
}
function ausNorm(id, n) {
  const z = zeile(id);
  const x = z.min + (z.max - z.min) * Math.pow(klemme01(n), skew(z));
  return Math.min(z.max, Math.max(z.min, x));
}
// Clamp, round whole-number rows, send when it moved; polls leave it alone for a while.
function setze(id, v) {
  const i = Z.index[id];
  if (i === undefined || !Number.isFinite(+v)) return false;
  const z = Z.zeilen[i];
  v = Math.min(z.max, Math.max(z.min, +v));
  if (z.art !== 0) v = Math.round(v);
  if (Math.abs(v - Z.V[i]) <= 1e-7 * (z.max - z.min)) return false;
  Z.V[i] = v;
  Z.halten[i] = performance.now() + HALTEN_MS;
  rufe("qiv_set", i, v);
  Z.dirty = true;
  return true;
}
function griff(id, an) {
  const i = Z.index[id];
  if (i === undefined) return;
  const vorher = Z.griffe[i] || 0, jetzt = Math.max(0, vorher + (an ? 1 : -1));
  Z.griffe[i] = jetzt;
  if (vorher === 0 && jetzt === 1) rufe("qiv_griff", i, 1);
  if (vorher === 1 && jetzt === 0) rufe("qiv_griff", i, 0);
}
function geste(ids, f) {
  for (const id of ids) griff(id, true);
  try { f(); } finally { for (const id of ids) griff(id, false); }
}

// ---- texts

function textVon(id, v) {
  const z = zeile(id);
  if (!z) return "";
  if (z.enum) return z.enum[Math.round(v)] ?? String(v);
  if (z.art !== 0) return String(Math.round(v));
  if (z.einheit === "ms") return v < 1000 ? Math.round(v) + " ms" : (v / 1000).toFixed(2) + " s";
  if (z.einheit === "Hz") return v.toFixed(v < 10 ? 2 : 1) + " Hz";
  if (z.einheit === "dB") return (v > 0 ? "+" : "") + v.toFixed(1) + " dB";
  if (z.einheit === "%") return v.toFixed(v < 10 ? 1 : 0) + "%";
  return v.toFixed(2);
}

// ---- lyrics

const utf8 = new TextEncoder();
// At most `max` UTF-8 bytes, cut before a character that would not fit.
function kuerze(text, max) {
  let n = 0, aus = "";
  for (const c of text) {
    const b = utf8.encode(c).length;
    if (n + b > max) break;
    n += b;
    aus += c;
  }
  return aus;
}
function silbenVon(text) {
  try {
    return VT.textZuSilben(text, VT.SYL_MAX);
  } catch (e) {
    return [];
  }
}
function zeigeText(text) {
  Z.text = text;
  Z.silben = silbenVon(text);
  if (!Z.silben.length) {
    Z.text = VT.START_TEXT;
    Z.silben = silbenVon(VT.START_TEXT);
  }
  Z.dirty = true;
}
// What the device gets: one blank per whitespace run, trimmed, cut to 288
// bytes; a text without syllables becomes the start text.
function sendeText(roh) {
  let t = VT.normalisiere(roh);
  if (!t) t = VT.START_TEXT;
  t = kuerze(t, MAX_BYTES);
  zeigeText(t);
  Z.gesungen = -1;
  Z.naechste = 0;
  Z.kachelSeite = 0;
  feld.value = Z.text;
  rufe("qiv_extra", "text", Z.text);
}
function springe(i) {
  Z.naechste = i;
  rufe("qiv_extra", "springe", String(i));
  Z.dirty = true;
}
// The lyrics in the hidden byte rows: three bytes per value, high byte first.
function ausBytes() {
  const n = Math.min(MAX_BYTES, Math.max(0, Math.round(wert("txn"))));
  const b = new Uint8Array(n);
  for (let k = 0; k < n; k++) {
    const i = Z.index["tx" + Math.floor(k / 3)];
    const v = i === undefined ? 0 : Math.round(Z.V[i]) >>> 0;
    b[k] = (v >> (8 * (2 - (k % 3)))) & 0xff;
  }
  return new TextDecoder("utf-8").decode(b);
}
// The device's state text is its lyrics, a plain string: read it without the
// bridge's JSON parsing.
async function zustandstext() {
  if (bruecke.drinnen && typeof getNativeFunction === "function") {
    const a = await getNativeFunction("qiv_zustand")();
    return typeof a === "string" ? a : "";
  }
  const a = await rufe("qiv_zustand");
  return a === null || a === undefined ? "" : typeof a === "string" ? a : JSON.stringify(a);
}

// ---- building blocks

const aktualisierer = [];
function titel(text, x, y) {
  return platziere(T.el("div", { class: "titel", text }), x, y);
}
function gruppe(id, x, y, namen) {
  const z = zeile(id);
  const g = platziere(T.gruppe({ texte: namen, wahl: Math.round(wert(id) - z.min),
    bei: (k) => geste([id], () => setze(id, z.min + k)) }), x, y);
  g.dataset.id = id;
  aktualisierer.push(() => g.setze(Math.round(wert(id) - z.min)));
  return g;
}
function schalter(id, x, y, name, nachher) {
  const b = platziere(T.knopf({ text: name, an: wert(id) >= 0.5, bei: (an) => {
    geste([id], () => setze(id, an ? 1 : 0));
    if (nachher) nachher(an);
  } }), x, y);
  b.dataset.id = id;
  aktualisierer.push(() => b.setze(wert(id) >= 0.5));
  return b;
}
function regler(id, x, y) {
  const z = zeile(id);
  const r = platziere(T.regler({
    name: z.name, wert: norm(id, wert(id)), standard: norm(id, z.start), weg: 200,
    anzeige: (t) => textVon(id, ausNorm(id, t)),
    bei: (t) => setze(id, ausNorm(id, t)),
    start: () => griff(id, true), ende: () => griff(id, false),
  }), x, y);
  r.dataset.id = id;
  aktualisierer.push(() => { if (!(Z.griffe[Z.index[id]] > 0)) r.setze(norm(id, wert(id))); });
  return r;
}

// ---- header

function waehlePreset(n) {
  const anzahl = Z.presets.length;
  if (!anzahl) return;
  n = ((n % anzahl) + anzahl) % anzahl;
  Z.preset = n;
  Promise.resolve(rufe("qiv_preset", n)).then(() => poll(true));
  Z.dirty = true;
}
let offeneListe = null;
function presetListe() {
  if (offeneListe && offeneListe.offen && offeneListe.offen()) { offeneListe.schliesse(); return; }
  offeneListe = T.liste({
    anker: document.getElementById("kapsel"), breite: 300, hoehe: 480, platzhalter: "Search presets", wahl: Z.preset,
    eintraege: Z.presets.map((n, i) => ({ text: n, kategorie: (D.presets[i] && D.presets[i][0] === n && D.presets[i][1]) || "" })),
    bei: (i) => waehlePreset(i),
  });
}
function groesse(p) {
  Z.groesse = p;
  rufe("qiv_size", p, BREITE, HOEHE);
  Z.dirty = true;
}
function kopf() {
  const kapsel = platziere(T.el("div", { id: "kapsel" }), 28, 12);
  const name = T.el("span", { id: "presetname", onclick: presetListe });
  kapsel.append(T.knopf({ text: "<", label: "Previous preset", klein: true, bei: () => waehlePreset(Z.preset - 1) }),
    name, T.knopf({ text: ">", label: "Next preset", klein: true, bei: () => waehlePreset(Z.preset + 1) }));
  schalter("follow", 360, 14, "Follow", (an) => rufe("qiv_extra", "follow", an ? 1 : 0)).id = "follow";
  const busName = titel("Bus", 450, 18);
  const busKnoepfe = ["A", "B", "C", "D"].map((b, k) => {
    const e = platziere(T.knopf({ text: b, quadrat: true, bei: () => { Z.bus = k; rufe("qiv_extra", "bus", k); Z.dirty = true; } }),
      480 + 28 * k, 14);
    e.classList.add("bus");
    return e;
  });
  platziere(T.knopf({ text: "Panic", bei: () => {
    rufe("qiv_extra", "panik", "1");
    Z.gesungen = -1;
    Z.dirty = true;
  } }), 620, 14).id = "panik";
  const groessen = [75, 100, 125, 150].map((p, k) =>
    platziere(T.knopf({ text: p + "%", klein: true, bei: () => groesse(p) }), 1024 + 58 * k, 16));
  aktualisierer.push(() => {
    name.textContent = Z.presets[Z.preset] || "";
    const sichtbar = Z.bus >= 0 && Z.bus <= 3;
    busName.style.display = sichtbar ? "" : "none";
    busKnoepfe.forEach((e, k) => { e.style.display = sichtbar ? "" : "none"; e.setze(k === Z.bus); });
    groessen.forEach((e, k) => e.setze([75, 100, 125, 150][k] === Z.groesse));
  });
}

// ---- canvases

function leinwand(name, x, y, w, h) {
  const c = platziere(T.el("canvas", { class: "flaeche", "aria-label": name }), x, y);
  c.width = w;
  c.height = h;
  c.style.width = w + "px";
  c.style.height = h + "px";
  c.id = name;
  return c;
}
// Pointer position in canvas pixels, whatever the stage's zoom.
function lage(c, ev) {
  const r = c.getBoundingClientRect();
  return [(ev.clientX - r.left) * (c.width / r.width), (ev.clientY - r.top) * (c.height / r.height)];
}

const SPEK = { x: 28, y: 64, w: 752, h: 260, fmax: 5500, dbLo: -76 };
// The syllable the target formants show: the sung one, else the next.
function zielSilbe() {
  const i = Z.gesungen >= 0 ? Z.gesungen : Z.naechste;
  return Z.silben[i] || Z.silben[0] || null;
}
function zielFormanten() {
  const s = zielSilbe();
  if (!s || !s.kern) return null;
  const f = VT.VOKAL[s.kern] || VT.VOKAL["ə"];
  const g = wert("size") || 1;
  return f.map((v) => v / g);
}

// Hann window and a 4096-point FFT of the last output samples.
const N_FFT = 4096;
function spektrum(aus) {
  const re = new Float64Array(N_FFT), im = new Float64Array(N_FFT);
  const n = Math.min(aus.length, 2048);
  const start = aus.length - n;
  for (let i = 0; i < n; i++) re[i] = aus[start + i] * (0.5 - 0.5 * Math.cos((2 * Math.PI * i) / (n - 1)));
  for (let i = 1, j = 0; i < N_FFT; i++) {
    let bit = N_FFT >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) { [re[i], re[j]] = [re[j], re[i]]; [im[i], im[j]] = [im[j], im[i]]; }
  }
  for (let len = 2; len <= N_FFT; len <<= 1) {
    const w = (-2 * Math.PI) / len;
    for (let i = 0; i < N_FFT; i += len)
      for (let k = 0; k < len / 2; k++) {
        const c = Math.cos(w * k), s = Math.sin(w * k);
        const a = i + k, b = a + len / 2;
        const tr = re[b] * c - im[b] * s, ti = re[b] * s + im[b] * c;
        re[b] = re[a] - tr; im[b] = im[a] - ti;
        re[a] += tr; im[a] += ti;
      }
  }
  const mag = new Float64Array(N_FFT / 2);
  for (let k = 0; k < N_FFT / 2; k++) mag[k] = (2 * Math.hypot(re[k], im[k])) / (n / 2 || 1);
  return mag;
}
function balkenNeu() {
  if (!Z.scope || !Z.scope.length) return;
  const mag = spektrum(Z.scope);
  const nb = Z.balken.length, hzProBin = Z.rate / N_FFT;
  for (let b = 0; b < nb; b++) {
    const k0 = Math.floor((b * SPEK.fmax) / nb / hzProBin), k1 = Math.max(k0 + 1, Math.floor(((b + 1) * SPEK.fmax) / nb / hzProBin));
    let m = 0;
    for (let k = k0; k < k1 && k < mag.length; k++) m = Math.max(m, mag[k]);
    const db = 20 * Math.log10(m + 1e-9);
    const ziel = klemme01((db - SPEK.dbLo) / -SPEK.dbLo);
    const alt = Z.balken[b];
    Z.balken[b] = alt + (ziel - alt) * (ziel > alt ? 0.55 : 0.16);
  }
}
function zeichneSpektrum() {
  const c = spek, g = c.getContext("2d"), w = c.width, h = c.height;
  g.clearRect(0, 0, w, h);
  g.strokeStyle = LINIE;
  g.lineWidth = 1;
  g.fillStyle = LEISE;
  g.font = "10px sans-serif";
  for (let f = 500; f < SPEK.fmax; f += 500) {
    const x = Math.round((f / SPEK.fmax) * w) + 0.5;
    g.beginPath(); g.moveTo(x, 0); g.lineTo(x, h); g.stroke();
    if (f % 1000 === 0) g.fillText(f / 1000 + "k", x + 2, h - 4);
  }
  const nb = Z.balken.length, bw = w / nb;
  g.fillStyle = PINK;
  for (let b = 0; b < nb; b++) {
    const v = Z.balken[b];
    Z.spitzen[b] = Math.max(v, Z.spitzen[b] - 0.004);
    g.fillRect(b * bw, h - v * h, Math.max(1, bw - 1), v * h);
  }
  g.strokeStyle = CREME;
  g.beginPath();
  for (let b = 0; b < nb; b++) { const y = h - Z.spitzen[b] * h; b ? g.lineTo(b * bw, y) : g.moveTo(0, y); }
  g.stroke();
  const ziel = zielFormanten();
  if (ziel) {
    g.setLineDash([4, 4]);
    g.strokeStyle = CREME;
    ziel.forEach((f, k) => {
      const x = (f / SPEK.fmax) * w;
      g.beginPath(); g.moveTo(x, 0); g.lineTo(x, h); g.stroke();
      g.beginPath(); g.arc(x, 18 + 14 * k, 6, 0, 2 * Math.PI);
      g.fillStyle = k === 1 ? PINK : CREME;
      g.fill();
    });
    g.setLineDash([]);
  }
  const a = Z.anz;
  if (a && Array.isArray(a.formanten) && a.formanten[0] > 50 && (a.phase > 0 || a.pegel > 0.01)) {
    Z.live = Z.live ? Z.live.map((v, k) => v + 0.5 * (a.formanten[k] - v)) : a.formanten.slice();
    g.fillStyle = LIME;
    for (const f of Z.live) g.fillRect((f / SPEK.fmax) * w - 1.5, 0, 3, h);
  } else {
    Z.live = null;
  }
}
// A sideways drag moves F2 and so the tract size, as one gesture on `size`.
function spektrumZiehen() {
  spek.addEventListener("pointerdown", (ev) => {
    const ziel = zielFormanten();
    if (!ziel || Z.index.size === undefined) return;
    spek.setPointerCapture && spek.setPointerCapture(ev.pointerId);
    const [x] = lage(spek, ev);
    Z.ziehen = { x, f2: ziel[1], groesse: wert("size"), basis: ziel[1] * wert("size") };
    griff("size", true);
    ev.preventDefault();
  });
  spek.addEventListener("pointermove", (ev) => {
    if (!Z.ziehen) return;
    const [x] = lage(spek, ev);
    const z = zeile("size");
    let f2 = Z.ziehen.f2 + ((x - Z.ziehen.x) / spek.width) * SPEK.fmax;
    f2 = Math.min(Z.ziehen.basis / z.min, Math.max(Z.ziehen.basis / z.max, f2));
    const g = Math.min(z.max, Math.max(z.min, Math.round((Z.ziehen.basis / f2) * 100) / 100));
    setze("size", g);
  });
  const los = () => {
    if (!Z.ziehen) return;
    Z.ziehen = null;
    griff("size", false);
  };
  spek.addEventListener("pointerup", los);
  spek.addEventListener("pointercancel", los);
}

const KARTE = { w: 360, h: 260 };
function kartenPunkt(f) {
  const g = wert("size") || 1;
  const f1 = f[0] / g, f2 = f[1] / g;
  return [KARTE.w * (1 - (f2 - 700) / 1900), (KARTE.h * (f1 - 200)) / 700];
}
function kartenPunkte() {
  const p = [];
  Z.silben.forEach((s, i) => { if (s.kern) p.push([i, ...kartenPunkt(VT.VOKAL[s.kern] || VT.VOKAL["ə"])]); });
  return p;
}
function zeichneKarte() {
  const g = karte.getContext("2d");
  g.clearRect(0, 0, KARTE.w, KARTE.h);
  const p = kartenPunkte();
  g.strokeStyle = LEISE;
  g.beginPath();
  p.forEach(([, x, y], k) => (k ? g.lineTo(x, y) : g.moveTo(x, y)));
  g.stroke();
  for (const [i, x, y] of p) {
    g.beginPath(); g.arc(x, y, 4, 0, 2 * Math.PI); g.fillStyle = CREME; g.fill();
    if (i === Z.gesungen || i === Z.naechste) {
      g.beginPath(); g.arc(x, y, 8, 0, 2 * Math.PI);
      g.strokeStyle = i === Z.gesungen ? CREME : PINK;
      g.stroke();
    }
  }
  if (Z.live) {
    const [x, y] = kartenPunkt(Z.live.map((v) => v * (wert("size") || 1)));
    g.beginPath(); g.arc(x, y, 10, 0, 2 * Math.PI); g.strokeStyle = LIME; g.stroke();
  }
}
function karteKlick() {
  karte.addEventListener("click", (ev) => {
    const [x, y] = lage(karte, ev);
    let best = null, d = 144;
    for (const [i, px, py] of kartenPunkte()) {
      const e = (px - x) ** 2 + (py - y) ** 2;
      if (e < d) { d = e; best = i; }
    }
    if (best !== null) springe(best);
  });
}

// Glottal pulse: two periods of 6.75 t² (1 − t), t = phase / oq.
function zeichnePuls() {
  const c = puls, g = c.getContext("2d"), w = c.width, h = c.height;
  g.clearRect(0, 0, w, h);
  const oq = wert("oq"), amp = wert("voicing") / 100, hauch = wert("breath") / 60;
  g.strokeStyle = PINK;
  g.lineWidth = 2;
  g.beginPath();
  for (let x = 0; x <= w; x++) {
    const ph = ((2 * x) / w) % 1, t = ph / oq;
    let v = t < 1 ? 6.75 * t * t * (1 - t) : 0;
    v = v * amp + hauch * 0.15 * Math.sin(x * 12.9898) * Math.sin(x * 78.233);
    const y = h - 12 - v * (h - 24);
    x ? g.lineTo(x, y) : g.moveTo(x, y);
  }
  g.stroke();
  const [hx, hy] = pulsGriff();
  g.beginPath(); g.arc(hx, hy, 7, 0, 2 * Math.PI); g.fillStyle = CREME; g.fill();
}
function pulsGriff() {
  const w = puls.width, h = puls.height, oq = wert("oq"), t = 2 / 3;
  const v = 6.75 * t * t * (1 - t) * (wert("voicing") / 100);
  return [(t * oq * w) / 2, h - 12 - v * (h - 24)];
}
function vibratoGriff() {
  const w = vib.width, h = vib.height;
  return [(wert("vibdelay") / 3000) * w, h / 2 - (wert("vibdepth") / 100) * (h / 2 - 10)];
}
function zeichneVibrato() {
  const c = vib, g = c.getContext("2d"), w = c.width, h = c.height;
  g.clearRect(0, 0, w, h);
  const rate = wert("vibrate"), tiefe = wert("vibdepth") / 100, verz = wert("vibdelay") / 1000;
  g.strokeStyle = PINK;
  g.lineWidth = 2;
  g.beginPath();
  for (let x = 0; x <= w; x++) {
    const t = (3 * x) / w;
    const ein = klemme01((t - verz) / 0.25);
    const y = h / 2 - ein * tiefe * (h / 2 - 10) * Math.sin(2 * Math.PI * rate * t);
    x ? g.lineTo(x, y) : g.moveTo(x, y);
  }
  g.stroke();
  const [hx, hy] = vibratoGriff();
  g.beginPath(); g.arc(hx, hy, 7, 0, 2 * Math.PI); g.fillStyle = CREME; g.fill();
}
// A handle drag on a picture: two rows in one gesture.
function griffZiehen(c, ids, aus) {
  let an = false;
  c.addEventListener("pointerdown", (ev) => {
    c.setPointerCapture && c.setPointerCapture(ev.pointerId);
    an = true;
    ids.forEach((id) => griff(id, true));
    const [x, y] = lage(c, ev);
    aus(x, y);
    ev.preventDefault();
  });
  c.addEventListener("pointermove", (ev) => { if (an) { const [x, y] = lage(c, ev); aus(x, y); } });
  const los = () => { if (an) { an = false; ids.forEach((id) => griff(id, false)); } };
  c.addEventListener("pointerup", los);
  c.addEventListener("pointercancel", los);
}

// ---- lyrics field and tiles

let feld = null;
function lyrik() {
  titel("Lyrics", 404, 326);
  feld = platziere(T.el("textarea", { id: "lyrik", spellcheck: "false" }), 404, 340);
  feld.value = Z.text;
  let bearbeitet = false;
  feld.addEventListener("input", () => { bearbeitet = true; });
  feld.addEventListener("keydown", (ev) => {
    if (ev.key === "Enter" && !ev.shiftKey) {
      ev.preventDefault();
      bearbeitet = false;
      sendeText(feld.value);
    } else if (ev.key === "Escape") {
      feld.value = Z.text;
      bearbeitet = false;
    }
  });
  feld.addEventListener("blur", () => { if (bearbeitet) { bearbeitet = false; sendeText(feld.value); } });
  platziere(T.knopf({ text: "Apply", bei: () => { bearbeitet = false; sendeText(feld.value); } }), 404, 504).id = "apply";
  platziere(T.knopf({ text: "Reset", bei: () => { bearbeitet = false; sendeText(VT.START_TEXT); } }), 470, 504).id = "reset";
  const beispiele = platziere(T.knopf({ text: "Examples", bei: () => {
    T.liste({ anker: beispiele, breite: 260, hoehe: 300, platzhalter: "Examples",
      eintraege: VT.BEISPIELE.map(([n]) => ({ text: n, kategorie: "" })),
      bei: (i) => { bearbeitet = false; sendeText(VT.BEISPIELE[i][1]); } });
  } }), 536, 504);
  beispiele.id = "beispiele";
  // The buttons take the edited text themselves: the field keeps the focus,
  // so leaving it does not send the text a second time.
  for (const id of ["apply", "reset", "beispiele"])
    document.getElementById(id).addEventListener("mousedown", (ev) => ev.preventDefault());
}
const KACHELN = 16;
const kacheln = [];
function kachelReihe() {
  for (let k = 0; k < KACHELN; k++) {
    const b = platziere(T.el("button", { class: "kachel", type: "button" }), 28 + 94 * (k % 8), 620 + 44 * Math.floor(k / 8));
    b.addEventListener("click", () => {
      const i = Z.kachelSeite * KACHELN + k;
      if (i < Z.silben.length) springe(i);
    });
    kacheln.push(b);
  }
  const zurueck = platziere(T.knopf({ text: "<", label: "Previous syllables", klein: true,
    bei: () => { Z.kachelSeite = Math.max(0, Z.kachelSeite - 1); Z.dirty = true; } }), 28, 712);
  const weiter = platziere(T.knopf({ text: ">", label: "Next syllables", klein: true,
    bei: () => { Z.kachelSeite = Math.min(Math.ceil(Z.silben.length / KACHELN) - 1, Z.kachelSeite + 1); Z.dirty = true; } }), 60, 712);
  aktualisierer.push(() => {
    const seiten = Math.max(1, Math.ceil(Z.silben.length / KACHELN));
    if (Z.gesungen >= 0) Z.kachelSeite = Math.floor(Z.gesungen / KACHELN);
    Z.kachelSeite = Math.min(Z.kachelSeite, seiten - 1);
    zurueck.style.display = weiter.style.display = Z.silben.length > KACHELN ? "" : "none";
    kacheln.forEach((b, k) => {
      const i = Z.kachelSeite * KACHELN + k;
      const s = Z.silben[i];
      b.style.visibility = s ? "" : "hidden";
      b.textContent = s ? VT.sichtName(s) : "";
      b.classList.toggle("gesungen", i === Z.gesungen);
      b.classList.toggle("naechste", i === Z.naechste);
    });
  });
}

// ---- layout

let spek, karte, puls, vib;
function bauen() {
  kopf();
  titel("Spectrum", SPEK.x + 8, SPEK.y - 14);
  spek = leinwand("spektrum", SPEK.x, SPEK.y, SPEK.w, SPEK.h);
  spektrumZiehen();
  titel("Vowels", 36, 326);
  karte = leinwand("vokale", 28, 340, KARTE.w, KARTE.h);
  karteKlick();
  lyrik();
  kachelReihe();
  titel("Glottal pulse", 812, 50);
  puls = leinwand("puls", 804, 64, 448, 150);
  griffZiehen(puls, ["oq", "voicing"], (x, y) => {
    const oq = Math.round(((x * 2) / puls.width / (2 / 3)) * 100) / 100;
    setze("oq", oq);
    const t = 2 / 3, spitze = 6.75 * t * t * (1 - t);
    setze("voicing", (100 * klemme01((puls.height - 12 - y) / (puls.height - 24))) / spitze);
  });
  titel("Vibrato", 812, 214);
  vib = leinwand("vibrato", 804, 228, 448, 140);
  griffZiehen(vib, ["vibdelay", "vibdepth"], (x, y) => {
    setze("vibdelay", Math.round((3000 * klemme01(x / vib.width)) / 10) * 10);
    setze("vibdepth", 100 * klemme01((vib.height / 2 - y) / (vib.height / 2 - 10)));
  });
  ["breath", "tilt", "vibrate", "jitter", "shimmer", "glide", "speed", "ens", "release", "gain"].forEach((id, k) =>
    regler(id, 804 + 148 * (k % 3), 384 + 52 * Math.floor(k / 3)));
  titel("Voices", 804, 600);
  gruppe("voices", 856, 596, ["1", "2", "3", "4"]);
  titel("Octave", 1000, 600);
  gruppe("octave", 1052, 596, ["-2", "-1", "0", "+1", "+2"]);
  titel("Era", 804, 640);
  gruppe("era", 856, 636, D.enums[0]);
  titel("Tuning", 1000, 640);
  gruppe("tuning", 1052, 636, D.enums[3]);
  schalter("restart", 804, 676, "Restart").id = "restart";
}

// ---- loops

let pollLaeuft = false, scopeLaeuft = false;
function poll(erzwingen) {
  if (pollLaeuft && !erzwingen) return;
  pollLaeuft = true;
  Promise.resolve(rufe("qiv_poll")).then((a) => {
    pollLaeuft = false;
    if (!a || !Array.isArray(a.w)) return;
    const jetzt = performance.now();
    a.w.forEach((v, i) => {
      if (!Z.zeilen[i] || !Number.isFinite(v) || (Z.halten[i] || 0) > jetzt || (Z.griffe[i] || 0) > 0) return;
      if (Z.V[i] !== v) { Z.V[i] = v; Z.dirty = true; }
    });
    if (Number.isInteger(a.preset) && a.preset !== Z.preset) { Z.preset = a.preset; Z.dirty = true; }
    if (Number.isInteger(a.bus) && a.bus !== Z.bus) { Z.bus = a.bus; Z.dirty = true; }
    const anz = a.anz && typeof a.anz === "object" ? a.anz : null;
    Z.anz = anz;
    if (anz) {
      const s = Number.isInteger(anz.silbe) && anz.silbe >= 0 && anz.silbe < Z.silben.length &&
        (anz.phase > 0 || anz.pegel > 0.01) ? anz.silbe : -1;
      const n = Number.isInteger(anz.naechste) ? anz.naechste : Z.naechste;
      if (s !== Z.gesungen || n !== Z.naechste) { Z.gesungen = s; Z.naechste = n; Z.dirty = true; }
    }
  }, () => { pollLaeuft = false; });
}
function scope() {
  if (scopeLaeuft) return;
  scopeLaeuft = true;
  Promise.resolve(rufe("qiv_scope", 2048)).then((a) => {
    scopeLaeuft = false;
    if (!a || !Array.isArray(a.aus)) return;
    Z.scope = a.aus;
    Z.rate = a.rate > 0 ? a.rate : 48000;
    balkenNeu();
  }, () => { scopeLaeuft = false; });
}
function bild() {
  if (Z.dirty) {
    Z.dirty = false;
    for (const a of aktualisierer) a();
    zeichneKarte();
    zeichnePuls();
    zeichneVibrato();
  }
  zeichneSpektrum();
  requestAnimationFrame(bild);
}

async function start() {
  const i = await rufe("qiv_init");
  if (!i || !Array.isArray(i.params)) return;
  QS.nimmInit(Z, i, (p) => {
    const d = D.params[p.id];
    if (!d) return null;
    // the table's decimal bounds where they are the device's float ones (0.7, 1.4)
    const grenze = (roh, dezimal) => (Math.fround(roh) === Math.fround(dezimal) ? dezimal : roh);
    return { id: p.id, min: grenze(p.min, d[4]), max: grenze(p.max, d[5]), start: grenze(p.start, d[6]), exp: p.exp,
      name: d[0], einheit: d[1], art: d[2],
      enum: d[3] >= 0 ? D.enums[d[3]] : null };
  });
  QS.nimmGroesse(Z, i, rufe, BREITE, HOEHE);
  // The device's lyrics: its state text, else the byte rows; opening writes nothing.
  let text = "";
  try { text = await zustandstext(); } catch (e) { text = ""; }
  if (!text.trim() && wert("txn") > 0) text = ausBytes();
  zeigeText(text.trim() ? text : VT.START_TEXT);
  bauen();
  feld.value = Z.text;
  T.skaliere(seite, BREITE, HOEHE);
  T.schriftenBereit().then(() => { Z.dirty = true; });
  setInterval(poll, 33);
  setInterval(scope, 40);
  requestAnimationFrame(bild);
  Z.bereit = true;
}

// Tests reach the page state through this.
globalThis.VoskSeite = { zustand: Z, setze, sendeText, kuerze, textVon, rufe, SPEK };
start();
