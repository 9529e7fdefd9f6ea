// The Maestrel page: song sections over bars, song library, scales and the
// MOS, Diamond, Tonnetz and Chain tabs. All state lives in the plug-in; the
// page keeps a copy that it refreshes by polling.
import * as Juce from "/juce/index.js";

const brücke = window.QivBuehne.verbinde(Juce.getNativeFunction, window.MAESTREL_NACHBAU);
const rufe = (name, ...a) => brücke.rufe(name, ...a);

const NOTEN = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
const MAX_SEK = 64;
let SK = [];
let SEK = [];
let sel = -1;
let Z = {
  ppq: 0, bpm: 120, lauf: false, vpt: 4, akt: -1, kanal: 0, root: 0, skala: 0, a4: 440, okt: 0, akk: 1, midi: 0,
  mts: 0, mtsReg: 0, gen: 0, groesse: 100, loop: 0, loopStart: 1, loopEnd: 4, ovr: 0, ovrW: 0, mos_on: 0,
  mos_gen: 701.96, mos_bend: 0, mos_size: 7, mos_mode: 0, mos_period: 1200, mos_glide: 150, dia_on: 0, dia_limit: 3,
  dia_axis: 0, dia_row: 0, dia_col: 0, dia_span: 0, dia_voicing: 0, dia_bars: 0, tn: 0, tnp: null, stagger: 0,
  stagger_ord: 0, stagger_bass: 0, stagger_harm: 0.2, stagger_mel: 0.4, stagger_rhy: 0.6, stagger_tex: 0.8,
  stagger_fx: 1, plan: [0, 0, 0, 0, 0, 0, 0],
};
let groesse = 100;
let eigene = [];
let songIndex = -1;
let undoListe = null;
let letzteSendung = 0;
let pollLäuft = false;
let pollZeit = performance.now();
let tab = 0;
let letzteSpreizung = 4;

const $ = (id) => document.getElementById(id);
const el = (tag, attr, ...kinder) => {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attr || {})) {
    if (k.startsWith("on")) e.addEventListener(k.slice(2), v);
    else if (k === "class") e.className = v;
    else e.setAttribute(k, v);
  }
  for (const k of kinder) e.append(k);
  return e;
};

// ---- scales and chord names
const skName = (i) => (SK[i] ? SK[i].name.replace(/\s*\([^)]*\)/g, "") : "Scale " + i);
const zwölf = (s) => s && Math.abs(s.p - 1200) < 0.01 && s.c.every((c) => Math.abs(c / 100 - Math.round(c / 100)) < 0.01);
function akkordName(r, s, d, a) {
  const sk = SK[s];
  if (!sk || a === 0) return a === 0 ? "" : "Step " + (d + 1);
  const n = sk.n;
  const stufe = (k) => { const q = Math.floor(k / n), m = ((k % n) + n) % n; return q * 12 + Math.round(sk.c[m] / 100); };
  if (zwölf(sk)) {
    const b = stufe(d), i3 = stufe(d + 2) - b, i5 = stufe(d + 4) - b;
    let name = ({ "4,7": "", "3,7": "m", "3,6": "dim", "4,8": "aug" })[i3 + "," + i5];
    if (name !== undefined) {
      if (a === 2) {
        const i7 = stufe(d + 6) - b;
        name = ({ "4,7,11": "maj7", "4,7,10": "7", "3,7,10": "m7", "3,6,10": "m7b5", "3,6,9": "dim7",
          "3,7,11": "m(maj7)", "4,8,10": "aug7", "4,8,11": "maj7#5" })[[i3, i5, i7].join(",")];
      }
      if (name !== undefined) return NOTEN[(r + b) % 12] + name;
    }
  }
  return "Step " + (d + 1) + (a === 2 ? " 7th" : " triad");
}
function lesbar(label) {
  return String(label).replace(/_b$/, "").replace(/([A-G])s(?=m|_|7|maj|dim|aug|$)/g, "$1#").replace(/_/g, " ");
}

// ---- song library
function leseBibliothek(text) {
  let a;
  try { a = typeof text === "string" ? JSON.parse(text) : text; } catch (e) { return []; }
  if (!Array.isArray(a)) return [];
  return a.filter((s) => s && typeof s.n === "string" && s.n && Array.isArray(s.a) && s.a.length);
}
function alleSongs() {
  const e = eigene.map((s) => ({ g: "My songs", n: s.n, a: s.a, eigen: true }));
  return e.concat((window.MAESTREL_VORLAGEN || []).map((v) => ({ g: v.g, n: v.n, a: v.a })));
}
function songSektionen(song) {
  let t = 1;
  return song.a.map((x) => {
    const s = song.eigen
      ? { t, r: x[3] | 0, s: x[2] | 0, d: x[4] | 0, a: x[5] | 0, n: undefined }
      : { t, r: x[3] | 0, s: x[2] | 0, d: 0, a: 1, n: lesbar(x[0]) };
    t += Math.max(1, x[1] | 0);
    return s;
  });
}
function gleicheListe(a, b) {
  return a.length === b.length && a.every((x, i) => x.t === b[i].t && x.r === b[i].r && x.s === b[i].s && x.d === b[i].d && x.a === b[i].a);
}
function erkenneSong() {
  const alle = alleSongs();
  for (let i = 0; i < alle.length; i++) {
    const sek = songSektionen(alle[i]);
    if (sek.length && gleicheListe(sek, SEK)) {
      songIndex = i;
      SEK.forEach((s, k) => (s.n = sek[k].n));
      return;
    }
  }
  songIndex = -1;
}
function ladeSong(i) {
  const song = alleSongs()[i];
  if (!song) return;
  if (!undoListe) undoListe = SEK.map((s) => ({ ...s }));
  songIndex = i;
  sendeSektionen(songSektionen(song));
  sel = 0;
}
function schreibeBibliothek() {
  rufe("mstl_songs", JSON.stringify(eigene)).catch(() => {});
}
function speichereSong(name) {
  if (!name || !SEK.length) return false;
  const a = SEK.map((s, i) => [NOTEN[s.r], (i + 1 < SEK.length ? SEK[i + 1].t : s.t + 4) - s.t, s.s, s.r, s.d, s.a]);
  const k = eigene.findIndex((s) => s.n === name);
  if (k >= 0) eigene[k] = { n: name, a };
  else eigene.unshift({ n: name, a });
  songIndex = eigene.findIndex((s) => s.n === name);
  schreibeBibliothek();
  return true;
}

// ---- sending
function sendeSektionen(liste) {
  const namen = namenNachTakt(liste);
  letzteSendung = performance.now();
  SEK = liste.map((s) => ({ ...s }));
  zeichne();
  return rufe("mstl_sections", liste.map((s) => [s.t, s.r, s.s, s.d, s.a])).then((ant) => {
    if (!ant || !Array.isArray(ant.sek)) return;
    letzteSendung = performance.now();
    Z.gen = ant.gen;
    übernimm(ant.sek, namen);
  }).catch(() => {});
}
function übernimm(sek, namen) {
  const vorher = SEK[sel] ? SEK[sel].t : null;
  SEK = sek.map((s) => {
    const n = namen && namen[s.t];
    return { t: s.t, r: s.r, s: s.s, d: s.d, a: s.a, n: n && n.r === s.r && n.s === s.s ? n.n : undefined };
  });
  if (vorher !== null) {
    const k = SEK.findIndex((s) => s.t === vorher);
    sel = k >= 0 ? k : Math.min(sel, SEK.length - 1);
  } else if (sel >= SEK.length) sel = SEK.length - 1;
  zeichne();
}
// Labels by start bar, with the root and scale they were given for.
function namenNachTakt(liste = SEK) {
  const n = {};
  for (const s of liste) if (s.n) n[s.t] = { n: s.n, r: s.r, s: s.s };
  return n;
}
// Calls reach the processor in order: a poll sent before a write answers with
// the old value, and must not put it back until a later poll brings the new one.
let pollNr = 0;
const geschriebenNach = {};
const setze = (k, v) => { Z[k] = v; geschriebenNach[k] = pollNr; rufe("mstl_set", k, v).catch(() => {}); zeichne(); };

// ---- section edits
function ändere(feld, wert) {
  if (sel < 0) {
    if (feld === "r") setze("root", wert);
    if (feld === "s") setze("skala", wert);
    return;
  }
  const liste = SEK.map((s) => ({ ...s }));
  liste[sel][feld] = wert;
  if (feld === "s" && SK[wert]) liste[sel].d = Math.min(liste[sel].d, SK[wert].n - 1);
  sendeSektionen(liste);
}
// The selected section, or the global area before the song: its root and scale, degree 0, no chord.
function auswahl() {
  return sel >= 0 && SEK[sel] ? SEK[sel] : { r: Z.root, s: Z.skala, d: 0, a: -1 };
}
// The scale a choice applies to: the override while it is on, else the selection's.
function aktuelleSkala() {
  return Z.ovr > 0 ? Z.ovr - 1 : auswahl().s;
}
function wähleSkala(i) {
  if (!SK[i]) return;
  if (Z.ovr > 0) setze("ovr", i + 1);
  else ändere("s", i);
}
function inKraft(t) {
  let k = -1;
  for (let i = 0; i < SEK.length; i++) if (SEK[i].t <= t) k = i;
  return k;
}
function neuerAbschnitt(t) {
  t = Math.max(1, Math.round(t));
  if (SEK.length >= MAX_SEK) return;
  const da = SEK.findIndex((s) => s.t === t);
  if (da >= 0) { sel = da; zeichne(); return; }
  const k = inKraft(t);
  const q = k >= 0 ? SEK[k] : { r: Z.root, s: Z.skala, d: -3, a: 1 };
  const n = SK[q.s] ? SK[q.s].n : 7;
  const neu = { t, r: q.r, s: q.s, d: k >= 0 ? (q.d + 3) % n : 0, a: k >= 0 ? q.a : 1 };
  const liste = SEK.concat([neu]).sort((a, b) => a.t - b.t);
  sel = liste.indexOf(neu);
  sendeSektionen(liste);
}
function verschiebe(d) {
  if (sel < 0) return;
  const t = Math.min(9999, Math.max(1, SEK[sel].t + d));
  if (SEK.some((s, i) => i !== sel && s.t === t)) return;
  const liste = SEK.map((s) => ({ ...s }));
  liste[sel].t = t;
  sendeSektionen(liste.sort((a, b) => a.t - b.t));
}
function lösche() {
  if (sel < 0) return;
  const liste = SEK.filter((_, i) => i !== sel);
  sel = Math.min(sel, liste.length - 1);
  sendeSektionen(liste);
}

// ---- playhead and lane
function position() {
  let p = Z.ppq;
  if (Z.lauf) p += ((performance.now() - pollZeit) / 1000) * Z.bpm / 60;
  if (Z.loop) {
    const A = (Z.loopStart - 1) * Z.vpt, L = (Z.loopEnd - Z.loopStart + 1) * Z.vpt;
    if (p >= A && L > 0) p = A + ((p - A) % L);
  }
  return p;
}
function unterKopf(p) {
  let k = -1;
  for (let i = 0; i < SEK.length; i++) if ((SEK[i].t - 1) * Z.vpt <= p + 1e-9) k = i;
  return k;
}
let ansicht = { start: 1, länge: 16 };
function standardAnsicht() {
  const letzte = SEK.length ? SEK[SEK.length - 1].t : 1;
  ansicht = { start: 1, länge: Math.max(16, Math.ceil((letzte + 7) / 4) * 4) };
}
const bahn = $("bahn");
const taktX = (t) => ((t - ansicht.start) / ansicht.länge) * bahn.width;
const xTakt = (x) => ansicht.start + (x / bahn.width) * ansicht.länge;
function zeichneBahn() {
  const g = bahn.getContext("2d");
  const W = bahn.width, H = bahn.height;
  g.fillStyle = "#120c07"; g.fillRect(0, 0, W, H);
  const ende = SEK.length ? SEK[SEK.length - 1].t + 4 : 1;
  // The global area before the first section: the song's root and scale, no chord.
  const g0 = taktX(SEK.length ? SEK[0].t : ansicht.start + ansicht.länge);
  if (g0 > 0) {
    g.fillStyle = sel < 0 ? "rgba(255,33,182,0.25)" : "#181009";
    g.fillRect(0, 18, g0, H - 38);
    g.fillStyle = "#b1a291"; g.font = "12px 'Space Grotesk', sans-serif";
    if (g0 > 60) g.fillText(NOTEN[Z.root] + " " + skName(Z.skala), 6, 34);
  }
  SEK.forEach((s, i) => {
    const x0 = taktX(s.t), x1 = taktX(i + 1 < SEK.length ? SEK[i + 1].t : ende);
    const n = SK[s.s] ? SK[s.s].n : 7;
    const h = 30 + ((H - 60) * s.d) / Math.max(1, n - 1);
    g.fillStyle = i === sel ? "#ff21b6" : i === Z.akt ? "#5f8a12" : "#362c24";
    g.fillRect(x0 + 1, H - 20 - h, x1 - x0 - 2, h);
    g.fillStyle = "#f8eace"; g.font = "12px 'Space Grotesk', sans-serif";
    g.fillText(s.n || akkordName(s.r, s.s, s.d, s.a) || NOTEN[s.r], x0 + 4, H - 26 - h + 12 + 14);
  });
  let schritt = 1;
  for (const s of [1, 2, 4, 8, 16, 32]) { schritt = s; if ((W / ansicht.länge) * s >= 36) break; }
  g.fillStyle = "#b1a291";
  for (let t = Math.ceil(ansicht.start / schritt) * schritt; t < ansicht.start + ansicht.länge; t += schritt)
    if (t >= 1) g.fillText(String(t), taktX(t) + 2, H - 6);
  // The loop band: the range in force (dim while the loop is off, or the one being dragged) and its handles.
  const [la, lb] = zug && zug.loop ? loopBereich(zug) : [Z.loopStart, Z.loopEnd];
  g.fillStyle = Z.loop || (zug && zug.loop) ? "rgba(0,223,253,0.5)" : "rgba(0,223,253,0.18)";
  g.fillRect(taktX(la), 0, taktX(lb + 1) - taktX(la), 16);
  g.fillStyle = "#00dffd";
  g.fillRect(taktX(la), 0, 3, 16); g.fillRect(taktX(lb + 1) - 3, 0, 3, 16);
  if (zug && zug.art === "schiebe" && zug.k >= 0 && SEK[zug.k] && zug.ziel !== SEK[zug.k].t) {
    const s = SEK[zug.k], länge = (zug.k + 1 < SEK.length ? SEK[zug.k + 1].t : s.t + 4) - s.t;
    g.strokeStyle = "#f8eace"; g.setLineDash([4, 3]);
    g.strokeRect(taktX(zug.ziel) + 1, 18, taktX(zug.ziel + länge) - taktX(zug.ziel) - 2, H - 40);
    g.setLineDash([]);
  }
  const x = taktX(position() / Z.vpt + 1);
  g.fillStyle = "#a1f400"; g.fillRect(x, 0, 2, H);
}
let zug = null;
// The loop range a band drag gives: a handle moves one end, the middle moves the whole range,
// a press on an empty part spans a new range from the press bar to the pointer bar.
function loopBereich(z) {
  const d = z.bis - z.von;
  if (z.griff === "anfang") return [Math.max(1, Math.min(z.b, z.a + d)), z.b];
  if (z.griff === "ende") return [z.a, Math.max(z.a, z.b + d)];
  if (z.griff === "mitte") { const v = Math.max(1 - z.a, d); return [z.a + v, z.b + v]; }
  return [Math.min(z.von, z.bis), Math.max(z.von, z.bis)];
}
bahn.addEventListener("mousedown", (e) => {
  const t = xTakt(e.offsetX);
  if (e.offsetY < 16) {
    const x0 = taktX(Z.loopStart), x1 = taktX(Z.loopEnd + 1), x = e.offsetX;
    const griff = Math.abs(x - x0) <= 6 ? "anfang" : Math.abs(x - x1) <= 6 ? "ende" : x > x0 && x < x1 ? "mitte" : null;
    // Handles move by the bars the pointer travels, so a press near a line takes the nearest bar.
    const takt = griff === "anfang" || griff === "ende" ? Math.round(t) : Math.floor(t);
    zug = { loop: true, griff, a: Z.loopStart, b: Z.loopEnd, von: Math.max(1, takt), bis: Math.max(1, takt), rund: griff === "anfang" || griff === "ende" };
    zeichneBahn();
    return;
  }
  const k = inKraft(Math.floor(t));
  sel = k;
  zug = { x: e.offsetX, y: e.offsetY, art: null, k, ziel: k >= 0 ? SEK[k].t : 0 };
  zeichne();
});
bahn.addEventListener("mousemove", (e) => {
  if (!zug) return;
  if (zug.loop) { const t = xTakt(e.offsetX); zug.bis = Math.max(1, zug.rund ? Math.round(t) : Math.floor(t)); zeichneBahn(); return; }
  if (zug.k < 0) return;
  if (!zug.art && Math.hypot(e.offsetX - zug.x, e.offsetY - zug.y) > 6)
    zug.art = Math.abs(e.offsetX - zug.x) > Math.abs(e.offsetY - zug.y) ? "schiebe" : "male";
  if (zug.art === "schiebe") {
    zug.ziel = Math.min(9999, Math.max(1, SEK[zug.k].t + Math.round(xTakt(e.offsetX) - xTakt(zug.x))));
    zeichneBahn();
  }
  if (zug.art === "male") {
    const k = inKraft(Math.floor(xTakt(e.offsetX)));
    if (k < 0) return;
    const n = SK[SEK[k].s] ? SK[SEK[k].s].n : 7;
    const d = Math.max(0, Math.min(n - 1, Math.round(((bahn.height - 20 - e.offsetY - 30) / (bahn.height - 60)) * (n - 1))));
    if (d !== SEK[k].d) {
      const liste = SEK.map((s) => ({ ...s }));
      liste[k].d = d;
      sendeSektionen(liste);
    }
  }
});
window.addEventListener("mouseup", () => {
  if (zug && zug.loop) {
    // A drag that ends where it started changes nothing.
    const [a, b] = loopBereich(zug);
    if (zug.bis !== zug.von && (a !== Z.loopStart || b !== Z.loopEnd || !Z.loop)) {
      Z.loopStart = a; Z.loopEnd = b; Z.loop = 1;
      rufe("mstl_set", "loopRange", a * 10000 + b).catch(() => {});
    }
  } else if (zug && zug.art === "schiebe" && zug.k >= 0 && zug.ziel !== SEK[zug.k].t) {
    sel = zug.k;
    verschiebe(zug.ziel - SEK[zug.k].t);
  }
  zug = null;
});
// A scale row dropped on the lane: before the first section it is the global scale; in the
// first half of a block (or on its start bar) it is that section's; later it starts a new section.
function skalaAbgelegt(i, takt) {
  if (!SK[i]) return;
  const k = inKraft(Math.floor(takt));
  if (k < 0) { setze("skala", i); return; }
  const q = SEK[k], ende = k + 1 < SEK.length ? SEK[k + 1].t : q.t + 4;
  if (Math.floor(takt) === q.t || takt < q.t + (ende - q.t) / 2) {
    const liste = SEK.map((s) => ({ ...s }));
    liste[k].s = i;
    liste[k].d = Math.min(liste[k].d, SK[i].n - 1);
    sel = k;
    sendeSektionen(liste);
    return;
  }
  const t = Math.floor(takt);
  if (SEK.length >= MAX_SEK || SEK.some((s) => s.t === t)) return;
  const neu = { t, r: q.r, s: i, d: 0, a: q.a };
  const liste = SEK.concat([neu]).sort((a, b) => a.t - b.t);
  sel = liste.indexOf(neu);
  sendeSektionen(liste);
}
bahn.addEventListener("dragover", (e) => e.preventDefault());
bahn.addEventListener("drop", (e) => {
  e.preventDefault();
  const m = /^skala:(\d+)$/.exec(e.dataTransfer.getData("text/plain") || "");
  if (m) skalaAbgelegt(+m[1], xTakt(e.offsetX));
});
bahn.addEventListener("dblclick", (e) => neuerAbschnitt(Math.floor(xTakt(e.offsetX))));
bahn.addEventListener("wheel", (e) => {
  e.preventDefault();
  if (e.shiftKey || Math.abs(e.deltaX) > Math.abs(e.deltaY)) {
    ansicht.start = Math.max(1, ansicht.start + ((e.deltaX || e.deltaY) / bahn.width) * ansicht.länge);
  } else {
    const mitte = xTakt(e.offsetX);
    const l = Math.min(512, Math.max(4, ansicht.länge * Math.exp(0.004 * e.deltaY)));
    ansicht.start = Math.max(1, mitte - ((mitte - ansicht.start) * l) / ansicht.länge);
    ansicht.länge = l;
  }
  zeichneBahn();
}, { passive: false });
document.addEventListener("keydown", (e) => {
  if (e.target.tagName === "INPUT") return;
  if (e.key === "Delete" || e.key === "Backspace") { lösche(); e.preventDefault(); }
  if (e.key === "ArrowLeft") { sel = Math.max(-1, sel - 1); zeichne(); }
  if (e.key === "ArrowRight") { sel = Math.min(SEK.length - 1, sel + 1); zeichne(); }
});

// ---- widgets
const knopf = (text, an, aktion) => el("button", { class: an ? "an" : "", onclick: aktion }, text);
function regler(name, key, lo, hi, schritt, fmt) {
  const wert = el("span", {}, fmt ? fmt(Z[key]) : String(Z[key]));
  const r = el("input", { type: "range", min: lo, max: hi, step: schritt, "data-key": key });
  r.value = Z[key];
  r.addEventListener("input", () => { wert.textContent = fmt ? fmt(+r.value) : r.value; });
  r.addEventListener("change", () => setze(key, +r.value));
  return el("label", {}, name, r, wert);
}
function wahlListe(namen, key) {
  return el("div", { class: "reihe" }, ...namen.map((n, i) => knopf(n, Z[key] === i, () => setze(key, i))));
}

// ---- header
function zeichneKopf() {
  const k = $("kopf");
  k.replaceChildren();
  const alle = alleSongs();
  const song = alle[songIndex];
  const auswahl = knopf(song ? song.n : "Choose a song", false, öffneSongWahl);
  auswahl.id = "songname";
  const s = SEK[unterKopf(position())];
  let jetzt = "No section";
  if (s) {
    const i = SEK.indexOf(s);
    const länge = i + 1 < SEK.length ? SEK[i + 1].t - s.t : 4;
    const takt = Math.floor(position() / Z.vpt) + 1 - s.t + 1;
    jetzt = [s.n || "Section " + (i + 1), NOTEN[s.r], skName(s.s), akkordName(s.r, s.s, s.d, s.a)].filter(Boolean).join("  ·  ")
      + "  bar " + takt + "/" + länge + (Z.ovrW > 0 ? "  override" : "");
  }
  k.append(
    knopf("◀", false, () => ladeSong(Math.max(0, songIndex - 1))), auswahl,
    knopf("▶", false, () => ladeSong(Math.min(alle.length - 1, songIndex + 1))),
    knopf("Undo load", false, () => { if (undoListe) { const u = undoListe; undoListe = null; songIndex = -1; sendeSektionen(u); } }),
  );
  if (song && song.eigen)
    k.append(knopf("Delete my song", false, () => { eigene = eigene.filter((x) => x.n !== song.n); songIndex = -1; schreibeBibliothek(); zeichne(); }));
  k.append(el("div", { id: "jetzt", onclick: () => { sel = unterKopf(position()); zeichne(); } }, jetzt));
  k.append("Channel", ...["A", "B", "C", "D"].map((c, i) => knopf(c, Z.kanal === i, () => setze("kanal", i))));
  for (const g of [75, 100, 125, 150])
    k.append(knopf(g + " %", groesse === g, () => { groesse = g; rufe("mstl_size", g).catch(() => {}); zeichne(); }));
}
// Every song, grouped (own songs first), in the stage's searchable list; the entries are
// refilled on each opening so that own songs saved since show up.
const songEinträge = [];
let songListe = null;
function öffneSongWahl() {
  if (!songListe) songListe = window.QivBuehne.liste({ ebene: $("buehne") }, { eintraege: songEinträge });
  const alle = alleSongs();
  songEinträge.length = 0;
  alle.forEach((s, i) => songEinträge.push({ text: s.n, neben: "·  " + s.a.reduce((x, y) => x + (y[1] | 0), 0), gruppe: s.g, wert: i }));
  songListe.oeffne(28, 54, 440, 520, songIndex, (i) => ladeSong(i));
}

// ---- settings column
// The name field and its button are built once: the column is redrawn on every state change
// of a poll, and rebuilding the field would drop what is being typed and its focus.
let einstRegler = null;
function zeichneEinstellungen() {
  const e = $("einst");
  if (!einstRegler) {
    einstRegler = el("div", { style: "display: contents" });
    const name = el("input", { id: "blitz", maxlength: "40", placeholder: "Name your song" });
    const sichern = () => {
      if (!speichereSong(name.value.trim())) { name.classList.add("rot"); setTimeout(() => name.classList.remove("rot"), 700); }
      else zeichne();
    };
    name.addEventListener("keydown", (ev) => { if (ev.key === "Enter") sichern(); });
    e.replaceChildren(einstRegler, name, knopf("Save song", false, sichern));
  }
  einstRegler.replaceChildren(
    regler("A4", "a4", 415, 466, 0.1, (v) => (+v).toFixed(1) + " Hz"),
    regler("Octave", "okt", -3, 3, 1),
    knopf("Chords to MIDI", Z.akk, () => setze("akk", Z.akk ? 0 : 1)),
    el("select", { onchange: (ev) => setze("midi", +ev.target.value) },
      ...Array.from({ length: 16 }, (_, i) => { const o = el("option", { value: String(i) }, "MIDI ch " + (i + 1)); if (i === Z.midi) o.selected = true; return o; })),
    knopf("Tuning master", Z.mts, () => { Z.mts = Z.mts ? 0 : 1; rufe("mstl_mts", Z.mts).catch(() => {}); zeichne(); }),
    knopf("Loop", Z.loop, () => setze("loop", Z.loop ? 0 : 1)),
    knopf("Scale override", Z.ovr > 0, () => setze("ovr", Z.ovr > 0 ? 0 : auswahl().s + 1)),
    el("div", { class: "status" }, "Scale: " + (Z.ovr > 0 ? skName(Z.ovr - 1) : "Song") + (Z.ovr !== Z.ovrW ? "  → at next bar" : "")),
  );
}

// ---- section bar
function zeichneAbschnitt() {
  const a = $("abschn");
  const s = auswahl();
  const n = SK[s.s] ? SK[s.s].n : 7;
  a.replaceChildren(
    el("span", {}, sel >= 0 ? "Section " + (sel + 1) + " · bar " + s.t : "Before the song"),
    el("select", { onchange: (ev) => ändere("r", +ev.target.value) },
      ...NOTEN.map((x, i) => { const o = el("option", { value: String(i) }, x); if (i === s.r) o.selected = true; return o; })),
    el("span", { class: "skala", title: skName(s.s) }, skName(s.s)),
  );
  if (sel >= 0) {
    a.append(
      el("select", { onchange: (ev) => ändere("d", +ev.target.value) },
        ...Array.from({ length: n }, (_, i) => { const o = el("option", { value: String(i) }, "Degree " + (i + 1)); if (i === s.d) o.selected = true; return o; })),
      knopf("◀ bar", false, () => verschiebe(-1)), knopf("bar ▶", false, () => verschiebe(1)),
      knopf("Delete section", false, lösche));
  }
  const bar = Math.floor(position() / Z.vpt) + 1;
  a.append(knopf("+ Section", false, () => neuerAbschnitt(SEK.length ? Math.max(SEK[SEK.length - 1].t + 4, bar) : 1)));
}

// ---- tabs
const TABS = ["Scales", "MOS", "Diamond", "Tonnetz", "Chain"];
function zeichneReiter() {
  $("reiter").replaceChildren(...TABS.map((t, i) => knopf(t, tab === i, () => { tab = i; zeichne(); })));
}
let suche = "";
// Rows of scales whose lower-cased name (plus " micro" for the non-12-tone ones) holds every word.
function skalenZeilen(wort, aktuell, klasse) {
  const worte = wort.toLowerCase().split(/\s+/).filter(Boolean);
  const zeilen = [];
  SK.forEach((s, i) => {
    const mikro = !zwölf(s);
    const name = s.name.toLowerCase() + (mikro ? " micro" : "");
    if (!worte.every((w) => name.includes(w))) return;
    const text = skName(i) + "  " + s.n + (Math.abs(s.p - 1200) > 0.01 ? " / " + Math.round(s.p) : "");
    zeilen.push(el("div", { class: klasse + (mikro ? " mikro" : "") + (i === aktuell ? " wahl" : ""), "data-skala": String(i),
      draggable: "true", ondragstart: (e) => e.dataTransfer.setData("text/plain", "skala:" + i),
      onclick: () => wähleSkala(i) }, text));
  });
  return zeilen;
}
// Root and degree circle: twelve root buttons outside, one dot per scale step inside.
function kreisBild() {
  const q = auswahl();
  const sk = SK[q.s] || { n: 7, p: 1200, c: [] };
  const m = 260, teile = [svgEl("circle", { cx: m, cy: m, r: 176, fill: "none", stroke: "currentColor", "stroke-opacity": 0.25 })];
  NOTEN.forEach((name, i) => {
    const w = (i / 12) * 2 * Math.PI - Math.PI / 2, x = m + 228 * Math.cos(w), y = m + 228 * Math.sin(w);
    const g = svgEl("g", { class: "wurzel", "data-wurzel": i, style: "cursor:pointer" });
    g.append(svgEl("circle", { cx: x, cy: y, r: 20, fill: i === q.r ? "#ff21b6" : "#241e1a", stroke: "currentColor" }));
    const t = svgEl("text", { x, y: y + 4, "text-anchor": "middle", fill: i === q.r ? "#060606" : "currentColor", "font-size": 12 });
    t.textContent = name;
    g.append(t);
    g.addEventListener("click", () => ändere("r", i));
    teile.push(g);
  });
  const n = Math.max(1, sk.n | 0), cents = Array.isArray(sk.c) ? sk.c : [];
  const lage = (k) => {
    const c = cents[k] ?? (k * (sk.p || 1200)) / n;
    const w = (c / (sk.p || 1200)) * 2 * Math.PI - Math.PI / 2;
    return [m + 176 * Math.cos(w), m + 176 * Math.sin(w), c];
  };
  const stufen = q.a > 0 ? [0, 2, 4].concat(q.a === 2 ? [6] : []).map((x) => (q.d + x) % n) : [];
  if (stufen.length) teile.push(svgEl("polygon", { points: stufen.map((k) => lage(k).slice(0, 2).join(",")).join(" "), fill: "none", stroke: "#ff21b6", "stroke-width": 2 }));
  const r = Math.max(4, Math.min(15, ((Math.PI * 176) / n) * 0.8));
  for (let k = 0; k < n; k++) {
    const [x, y, c] = lage(k);
    const dot = svgEl("circle", { class: "stufe", "data-stufe": k, cx: x, cy: y, r, fill: k === q.d ? "#ff21b6" : "currentColor", style: "cursor:pointer" });
    const titel = svgEl("title", {});
    titel.textContent = k + 1 + "  ·  " + (Math.round(c * 10) / 10) + " ct";
    dot.append(titel);
    dot.addEventListener("click", () => ändere("d", k));
    teile.push(dot);
  }
  return bild("kreis", 520, 520, teile);
}
// The centre is built once, so typing in its search field survives every redraw; its
// list is rebuilt only when the search or the chosen scale changes.
let mitte = null;
function zeichneKreis() {
  const k = $("kreis");
  if (!mitte) {
    const feld = el("input", { class: "kreissuche", maxlength: "40", placeholder: "Search scales" });
    mitte = {
      wort: "", liste: el("div", { class: "liste" }), name: el("div", { class: "name" }), feld, schlüssel: "",
      arten: el("div", { class: "arten" }),
    };
    feld.addEventListener("input", () => { mitte.wort = feld.value; zeichneKreis(); });
    const schritt = (d) => () => wähleSkala(Math.max(0, Math.min(SK.length - 1, aktuelleSkala() + d)));
    const zurück = knopf("◀", false, schritt(-1)), vor = knopf("▶", false, schritt(1));
    zurück.classList.add("skala_zurueck"); vor.classList.add("skala_vor");
    mitte.knoten = el("div", { id: "kreismitte" }, el("div", { class: "kopfzeile" }, zurück, mitte.name, vor), feld, mitte.liste, mitte.arten);
  }
  const aktuell = aktuelleSkala();
  mitte.name.textContent = skName(aktuell);
  mitte.name.title = skName(aktuell);
  const schlüssel = mitte.wort + "|" + aktuell + "|" + SK.length;
  const neueListe = schlüssel !== mitte.schlüssel;
  if (neueListe) {
    mitte.schlüssel = schlüssel;
    mitte.liste.replaceChildren(...skalenZeilen(mitte.wort, aktuell, "zeile kzeile"));
  }
  // A chord type belongs to a section; the area before the song has none.
  const art = auswahl().a;
  mitte.arten.replaceChildren(...["None", "Triad", "7th"].map((x, i) => {
    const b = knopf(x, art === i, () => ändere("a", i));
    b.classList.add("akkordart");
    if (art < 0) b.disabled = true;
    return b;
  }));
  // Only the picture is replaced: moving the centre would take the focus from its search field.
  const alt = k.querySelector("svg"), neu = kreisBild();
  if (alt) alt.replaceWith(neu); else k.prepend(neu);
  if (!mitte.knoten.isConnected) k.append(mitte.knoten);
  const gewählt = neueListe && document.activeElement !== mitte.feld && mitte.liste.querySelector(".wahl");
  if (gewählt) mitte.liste.scrollTop = gewählt.offsetTop - mitte.liste.offsetTop - (mitte.liste.clientHeight - gewählt.offsetHeight) / 2;
}
function tabSkalen(f) {
  const feld = el("input", { maxlength: "40", placeholder: "Search scales", value: suche });
  const liste = el("div", { style: "align-self:stretch" });
  const baue = () => liste.replaceChildren(...skalenZeilen(suche, aktuelleSkala(), "zeile"));
  feld.addEventListener("input", () => { suche = feld.value; baue(); });
  baue();
  f.append(feld, liste);
}
// The MOS rule exactly as the processor applies it (generator rounded to
// 0.01, a size valid at the generator and 0.004 cent to either side, steps
// told apart above 0.001 cent), so the tab shows the scale that is played.
const MOS_EPS = 0.001, MOS_RAND = 0.004, MOS_FALTE = 5e-4;
// x mod P as the engine takes it: the remainder, plus P when negative.
function mosMod(x, p) {
  const r = x % p;
  return r < 0 ? r + p : r;
}
function mosLagen(gen, periode, n) {
  const pos = [];
  for (let k = 0; k < n; k++) {
    let v = mosMod(k * gen, periode);
    if (periode - v < MOS_FALTE) v = 0;
    pos.push(v);
  }
  return pos.sort((a, b) => a - b);
}
function mosSchritte(pos, periode) {
  return pos.map((p, i) => (i + 1 < pos.length ? pos[i + 1] : periode) - p);
}
function mosGetrennt(pos, periode) {
  for (let i = 1; i < pos.length; i++) if (pos[i] - pos[i - 1] < MOS_EPS) return false;
  return periode - pos[pos.length - 1] >= MOS_EPS;
}
function mosGrößenZahl(schritte) {
  const s = [...schritte].sort((a, b) => a - b);
  let g = s.length ? 1 : 0;
  for (let i = 1; i < s.length; i++) if (s[i] > s[i - 1] + MOS_EPS) g++;
  return g;
}
function mosGültigBei(gen, periode, n) {
  if (n < 2 || n > 72 || !(periode > 0)) return false;
  const pos = mosLagen(gen, periode, n);
  return mosGetrennt(pos, periode) && mosGrößenZahl(mosSchritte(pos, periode)) <= 2;
}
function mosGültigeGröße(gen, periode, n) {
  return mosGültigBei(gen - MOS_RAND, periode, n) && mosGültigBei(gen + MOS_RAND, periode, n) && mosGültigBei(gen, periode, n);
}
// Valid sizes 2..72, kept for the last generator and period asked about.
let mosGrößenMerk = { gen: NaN, periode: NaN, liste: [] };
function mosGültigeGrößen(gen, periode) {
  if (mosGrößenMerk.gen !== gen || mosGrößenMerk.periode !== periode) {
    const liste = [];
    for (let k = 2; k <= 72; k++) if (mosGültigeGröße(gen, periode, k)) liste.push(k);
    mosGrößenMerk = { gen, periode, liste };
  }
  return mosGrößenMerk.liste;
}
// Size played for a request (nearest valid size, the smaller on a tie; the
// request itself when none is valid) and its step pattern.
function mosWahl(genRoh, periode, verlangtRoh, modusRoh) {
  const gen = Math.round(genRoh / 0.01) * 0.01;
  const verlangt = Math.min(72, Math.max(2, Math.round(verlangtRoh) || 2));
  let n = -1;
  for (const k of mosGültigeGrößen(gen, periode))
    if (n < 0 || Math.abs(k - verlangt) < Math.abs(n - verlangt)) n = k;
  if (n < 0) n = verlangt;
  const stapelOk = periode > 0 && mosGetrennt(mosLagen(gen, periode, n), periode);
  // The mode rotates the stack so that its r-th position becomes the root.
  const r = (((modusRoh | 0) % n) + n) % n;
  const w = mosMod(r * gen, periode);
  const pos = [];
  for (let k = 0; k < n; k++) {
    let v = mosMod(mosMod(k * gen, periode) - w, periode);
    if (periode - v < MOS_FALTE) v = 0;
    pos.push(v);
  }
  pos.sort((a, b) => a - b);
  const schritte = mosSchritte(pos, periode);
  const gross = Math.max(...schritte), klein = Math.min(...schritte);
  let L = 0, S = 0;
  const muster = schritte.map((x) => {
    if (!(gross - klein > MOS_EPS)) { L++; return "L"; }
    if (Math.abs(x - gross) <= MOS_EPS) { L++; return "L"; }
    if (Math.abs(x - klein) <= MOS_EPS) { S++; return "s"; }
    return "m";
  });
  const größen = mosGrößenZahl(schritte);
  const gültig = stapelOk && größen < 3;
  return { gen, n, verlangt, lagen: pos, schritte, muster, L, S, größen, gültig };
}
function mosStatus(w) {
  return w.n + " steps · " + (w.größen === 2 ? w.L + " L + " + w.S + " s" : w.größen + " step sizes")
    + (w.n !== w.verlangt ? " (asked " + w.verlangt + ")" : "");
}
// Small SVG pictures for the MOS, Tonnetz and Chain tabs.
const SVGNS = "http://www.w3.org/2000/svg";
function svgEl(tag, attr) {
  const e = document.createElementNS(SVGNS, tag);
  for (const k in attr) e.setAttribute(k, attr[k]);
  return e;
}
function bild(name, w, h, teile) {
  const b = svgEl("svg", { class: "bild", "data-bild": name, width: w, height: h, viewBox: "0 0 " + w + " " + h });
  b.append(...teile);
  return b;
}
// Generator stack on the period circle: each point one scale step.
function mosBild(w, periode) {
  const r = 90, m = 100, teile = [svgEl("circle", { cx: m, cy: m, r, fill: "none", stroke: "currentColor" })];
  w.lagen.forEach((c, k) => {
    const a = (c / periode) * 2 * Math.PI - Math.PI / 2;
    teile.push(svgEl("circle", { cx: m + r * Math.cos(a), cy: m + r * Math.sin(a), r: 4, fill: k ? "currentColor" : "#00dffd" }));
  });
  // Each step between neighbours labelled L or s (m for a third size).
  w.schritte.forEach((sz, i) => {
    const a = ((w.lagen[i] + sz / 2) / periode) * 2 * Math.PI - Math.PI / 2;
    const t = svgEl("text", { x: m + (r - 16) * Math.cos(a), y: m + (r - 16) * Math.sin(a) + 4, "text-anchor": "middle", fill: "currentColor", "font-size": 10 });
    t.textContent = w.muster[i];
    teile.push(t);
  });
  return bild("mos", 200, 200, teile);
}
// Triangle lattice of scale steps; the program's chords form a path, the sounding one is filled.
// Compound moves in the order the Tonnetz engine applies them.
const TN_ZUSAMMEN = { N: "PLR", S: "RPL", H: "LPL" };
function tonnetzWeg(ops, moll) {
  let q = 0, t = 0, m = !!moll;
  const weg = [[q, t, m]];
  for (const c of ops || "") {
    for (const z of TN_ZUSAMMEN[c] || c) {
      if (z === "P") m = !m;
      else if (z === "L") { t += m ? -1 : 1; m = !m; }
      else if (z === "R") { if (m) { q += 1; t -= 1; } else { q -= 1; t += 1; } m = !m; }
    }
    weg.push([q, t, m]);
  }
  return weg.slice(1);
}
function tonnetzBild(p, aktuell) {
  const d = 40, teile = [];
  const lage = (q, t) => [150 + q * d + t * d / 2, 90 - t * d * 0.87];
  const weg = p.ok ? tonnetzWeg(p.ops, p.moll) : [];
  weg.forEach(([q, t, m], i) => {
    const ecken = m ? [[q, t], [q + 1, t - 1], [q + 1, t]] : [[q, t], [q + 1, t], [q, t + 1]];
    const pts = ecken.map(([a, b]) => lage(a, b).join(",")).join(" ");
    teile.push(svgEl("polygon", { points: pts, fill: i === aktuell ? "#00dffd" : "none", stroke: "#00dffd", "stroke-width": 2 }));
  });
  for (let t = -2; t <= 2; t++) for (let q = -4 + Math.ceil(-t / 2); q <= 3 + Math.ceil(-t / 2); q++) {
    const [x, y] = lage(q, t);
    teile.push(svgEl("circle", { cx: x, cy: y, r: 9, fill: "none", stroke: "currentColor" }));
    if (p.ok && p.n > 0) {
      const st = (((p.grad + q * (p.sM + p.sm) + t * p.sM) % p.n) + p.n) % p.n;
      const txt = svgEl("text", { x, y: y + 4, "text-anchor": "middle", fill: "currentColor", "font-size": 10 });
      txt.textContent = String(st + 1);
      teile.push(txt);
    }
  }
  return bild("tonnetz", 300, 180, teile);
}
// One bar per layer, its length the entry delay, over numbered bars (16 quarter beats each).
function ketteBild(verz, namen) {
  const takte = Math.max(1, Math.ceil(Math.max(0, ...verz) / 16) + 1), breite = 180 / (takte * 16), teile = [];
  for (let b = 0; b < takte; b++) {
    teile.push(svgEl("line", { x1: 60 + b * 16 * breite, y1: 4, x2: 60 + b * 16 * breite, y2: 124, stroke: "currentColor", "stroke-opacity": 0.3 }));
    const t = svgEl("text", { x: 62 + b * 16 * breite, y: 138, fill: "currentColor", "font-size": 10 });
    t.textContent = String(b + 1);
    teile.push(t);
  }
  verz.forEach((v, i) => {
    teile.push(svgEl("rect", { x: 60 + v * breite, y: 6 + i * 20, width: Math.max(4, 180 - v * breite), height: 14, fill: "currentColor" }));
    const t = svgEl("text", { x: 0, y: 17 + i * 20, fill: "currentColor", "font-size": 11 });
    t.textContent = namen[i];
    teile.push(t);
  });
  return bild("kette", 250, 142, teile);
}
function tabMos(f) {
  const periode = Z.mos_period || 1200;
  const w = mosWahl(Z.mos_gen + Z.mos_bend, periode, Z.mos_size, Z.mos_mode);
  let status = "Off";
  if (Z.mos_on && Z.dia_on) status = "Off while Diamond is on";
  else if (Z.mos_on) status = mosStatus(w);
  f.append(knopf("MOS " + (Z.mos_on ? "on" : "off"), Z.mos_on, () => setze("mos_on", Z.mos_on ? 0 : 1)),
    regler("Generator", "mos_gen", 100, 1100, 0.01, (v) => (+v).toFixed(2) + " ct"),
    regler("Bend", "mos_bend", -25, 25, 0.1, (v) => (+v).toFixed(1) + " ct"),
    regler("Size", "mos_size", 2, 72, 1), regler("Mode", "mos_mode", 0, 71, 1),
    regler("Period", "mos_period", 600, 2400, 1, (v) => Math.round(v) + " ct"),
    regler("Glide", "mos_glide", 0, 2000, 10, (v) => Math.round(v) + " ms"),
    el("div", { class: "status" }, status));
  if (Z.mos_on && Z.dia_on) f.append(el("div", { class: "status" }, "Diamond is on and has priority over MOS."));
  f.append(mosBild(w, periode));
}
function ggt(a, b) { return b ? ggt(b, a % b) : a; }
function tabDiamant(f) {
  const n = [3, 4, 5, 6][Z.dia_limit] || 3;
  const id = [1, 3, 5, 7, 9, 11].slice(0, n);
  const verhältnis = (r, c) => {
    let z = id[c], nn = id[r];
    while (z / nn >= 2) nn *= 2;
    while (z / nn < 1) z *= 2;
    const g = ggt(z, nn);
    return [z / g, nn / g];
  };
  const gitter = el("div", { class: "gitter", style: "grid-template-columns: repeat(" + n + ", 60px)" });
  for (let r = 0; r < n; r++) for (let c = 0; c < n; c++) {
    const [z, nn] = verhältnis(r, c);
    const span = Z.dia_span === 2 || (Z.dia_span === 1 ? (Z.dia_axis ? c === Z.dia_col : r === Z.dia_row) : r === Z.dia_row || c === Z.dia_col);
    gitter.append(el("div", { class: "zelle" + (span ? " span" : "") + (r === Z.dia_row && c === Z.dia_col ? " wahl" : ""),
      onclick: () => { setze("dia_row", r); setze("dia_col", c); } }, z + "/" + nn));
  }
  const [z, nn] = verhältnis(Math.min(Z.dia_row, n - 1), Math.min(Z.dia_col, n - 1));
  f.append(knopf("Diamond " + (Z.dia_on ? "on" : "off"), Z.dia_on, () => setze("dia_on", Z.dia_on ? 0 : 1)),
    wahlListe(["5", "7", "9", "11"], "dia_limit"), wahlListe(["Otonal", "Utonal"], "dia_axis"),
    wahlListe(["Cross", "Chord", "Full"], "dia_span"), wahlListe(["Focus", "Rooted", "Close"], "dia_voicing"),
    wahlListe(["Song", "1", "2", "4", "8"], "dia_bars"), gitter,
    el("div", { class: "status" }, (Z.dia_on ? "" : "Off · ") + "Tone " + z + "/" + nn + "  " + (1200 * Math.log2(z / nn)).toFixed(1) + " ¢"));
}
function tabTonnetz(f) {
  const p = Z.tnp || { ok: false, n: 12, start: 1, takte: 1, wdh: 1, grad: 0, moll: 0, wort: "", ops: "" };
  const wort = "Word: " + (p.wort || "empty") + (p.wdh > 1 ? "  × " + p.wdh : "");
  const ops = [..."PLRNSH."].map((c) => knopf(c, false, () => rufe("mstl_set", "tn_op", c.charCodeAt(0)).catch(() => {})));
  let status = "Off", aktuell = -1;
  if (Z.tn) {
    if (Z.dia_on) status = "Inactive: Diamond is on.";
    else if (Z.mos_on) status = "Inactive: MOS is on.";
    else if (!p.ok) status = "Inactive: this scale has no regular thirds.";
    else {
      const bar = Math.floor(position() / Z.vpt) + 1, anzahl = p.ops.length;
      const i = Math.floor((bar - p.start) / p.takte);
      if (!anzahl) status = "Not sounding";
      else if (i < 0) status = "Starts at bar " + p.start;
      else if (i >= anzahl) status = "Ended after bar " + (p.start + anzahl * p.takte - 1);
      else { status = "Chord " + (i + 1) + " of " + anzahl; aktuell = i; }
    }
  }
  f.append(knopf("Tonnetz " + (Z.tn ? "on" : "off"), Z.tn, () => setze("tn", Z.tn ? 0 : 1)),
    el("div", { class: "reihe" }, ...ops, knopf("Back", false, () => rufe("mstl_set", "tn_op", 8).catch(() => {})),
      knopf("Clear", false, () => rufe("mstl_set", "tn_op", 0).catch(() => {}))),
    el("div", { class: "status" }, wort),
    el("div", { class: "reihe" }, ...[1, 2, 4, 8].map((t) => knopf(t + " bars", p.takte === t, () => rufe("mstl_set", "tn_takte", t).catch(() => {}))),
      knopf("Maj", !p.moll, () => rufe("mstl_set", "tn_moll", 0).catch(() => {})),
      knopf("Min", !!p.moll, () => rufe("mstl_set", "tn_moll", 1).catch(() => {}))));
  for (const [name, key, lo, hi, w] of [["Start", "tn_start", 1, 64, p.start], ["Degree", "tn_grad", 0, Math.max(0, p.n - 1), p.grad], ["Repeat", "tn_wdh", 1, 8, p.wdh]]) {
    const r = el("input", { type: "range", min: lo, max: hi, step: 1 });
    r.value = w;
    r.addEventListener("change", () => rufe("mstl_set", key, +r.value).catch(() => {}));
    f.append(el("label", {}, name, r, String(w)));
  }
  if (!p.ok) f.append(el("div", { class: "status" }, "No regular thirds in this scale."), el("div", { class: "status" }, "Pick a scale such as 12 equal steps."));
  else f.append(el("div", { class: "status" }, "Moves: " + (p.ops || "none")));
  f.append(el("div", { class: "status" }, status), tonnetzBild(p, aktuell));
}
function tabKette(f) {
  const rollen = ["Bass", "Harmony", "Melody", "Rhythm", "Texture", "FX"];
  const keys = ["stagger_bass", "stagger_harm", "stagger_mel", "stagger_rhy", "stagger_tex", "stagger_fx"];
  const plan = Z.plan || [0, 0, 0, 0, 0, 0, 0];
  let verz = plan.slice(1);
  const kettenModus = Z.stagger_ord === 2 || Z.stagger_ord === 3;
  if (kettenModus) {
    const u = verz[0];
    verz = verz.map((_, i) => Math.round(Z.stagger_ord === 2 ? (u * i) / 5 : (u * (5 - i)) / 5));
  }
  const größte = Math.max(...verz) / 4;
  let status;
  if (!Z.stagger) status = "Off · all layers start together";
  else if (!plan.some((x) => x)) status = "Waiting for a plan";
  else status = "Layers enter over " + String(+größte.toFixed(2)) + " beats";
  f.append(knopf("Chain", Z.stagger > 0, () => {
    if (Z.stagger > 0) { letzteSpreizung = Z.stagger; setze("stagger", 0); } else setze("stagger", letzteSpreizung || 4);
  }), regler("Spread", "stagger", 0, 16, 0.25),
  wahlListe(["Bass first", "Melody first", "Chain up", "Chain down", "Free"], "stagger_ord"));
  const rollenRegler = el("div", { class: "rollen" });
  keys.forEach((k, i) => {
    const r = regler(rollen[i], k, 0, 1, 0.01, (v) => Math.round(v * 100) + " %");
    if (Z.stagger_ord !== 4) r.querySelector("input").disabled = true;
    rollenRegler.append(r);
  });
  f.append(rollenRegler);
  const namen = kettenModus ? rollen.map((_, i) => "Slot " + (i + 1)) : rollen;
  f.append(el("div", { class: "status" }, verz.map((v, i) => namen[i] + " " + v / 4).join(" · ") + " beats"));
  f.append(el("div", { class: "status" }, status));
  if (Z.stagger && !plan.some((x) => x)) f.append(el("div", { class: "status" }, "Not sent: needs sections that are long enough."));
  f.append(ketteBild(verz, namen));
}
// A slider held down in the tab area; a redraw held back meanwhile follows on release.
let reglerGedrückt = false, feldVerpasst = false;
window.addEventListener("pointerdown", (e) => { reglerGedrückt = e.target instanceof HTMLInputElement && e.target.type === "range"; }, true);
window.addEventListener("pointerup", () => {
  reglerGedrückt = false;
  if (feldVerpasst) setTimeout(zeichneFeld, 0);
}, true);
function zeichneFeld() {
  const f = $("feld");
  // Keep a field being typed in and a slider being dragged; a pressed button or a released slider gives way.
  const a = document.activeElement;
  if (a && f.contains(a) && a.tagName === "INPUT" && (a.type !== "range" || reglerGedrückt)) { feldVerpasst = true; return; }
  feldVerpasst = false;
  const fokus = a && f.contains(a) ? a.dataset.key : undefined;
  f.replaceChildren();
  [tabSkalen, tabMos, tabDiamant, tabTonnetz, tabKette][tab](f);
  // A slider stepped from the keyboard keeps the focus across the redraw.
  if (fokus) f.querySelector('input[data-key="' + fokus + '"]')?.focus();
}

function zeichne() {
  zeichneKopf();
  zeichneKreis();
  zeichneReiter();
  zeichneEinstellungen();
  zeichneAbschnitt();
  zeichneFeld();
  zeichneBahn();
}

// ---- stage scaling
function passe() {
  const s = Math.min(window.innerWidth / 1280, window.innerHeight / 800) || 1;
  $("buehne").style.transform = "scale(" + s + ")";
}
window.addEventListener("resize", passe);

// ---- polling
function übernehmeZustand(o, nr = Infinity) {
  if (!o || typeof o !== "object") return;
  for (const k of Object.keys(o)) {
    if (k === "groesse" || k === "skalen" || k === "sek" || k === "version" || nr <= (geschriebenNach[k] ?? -1)) continue;
    Z[k] = o[k];
  }
}
let letzterText = "";
function poll() {
  if (pollLäuft) return;
  pollLäuft = true;
  const genVorher = Z.gen, nr = ++pollNr;
  rufe("mstl_poll").then((o) => {
    übernehmeZustand(o, nr);
    pollZeit = performance.now();
    if (Z.gen !== genVorher && !zug && performance.now() - letzteSendung > 250)
      return rufe("mstl_get").then((a) => { if (a && Array.isArray(a.sek)) übernimm(a.sek, namenNachTakt()); });
  }).catch(() => {}).finally(() => {
    pollLäuft = false;
    const text = JSON.stringify(Z);
    if (text !== letzterText) { letzterText = text; zeichneOhneFeld(); }
  });
}
function zeichneOhneFeld() {
  zeichneKopf();
  zeichneKreis();
  zeichneEinstellungen();
  zeichneAbschnitt();
  if (tab !== 0) zeichneFeld();
}

async function start() {
  passe();
  const init = await rufe("mstl_init").catch(() => null);
  if (init) {
    SK = Array.isArray(init.skalen) ? init.skalen : [];
    übernehmeZustand(init);
    groesse = init.groesse || 100;
    SEK = (Array.isArray(init.sek) ? init.sek : []).map((s) => ({ t: s.t, r: s.r, s: s.s, d: s.d, a: s.a }));
  }
  sel = SEK.length ? Math.max(0, Math.min(SEK.length - 1, Z.akt)) : -1;
  const lib = await rufe("mstl_songs").catch(() => null);
  eigene = leseBibliothek(lib);
  erkenneSong();
  standardAnsicht();
  const t = +new URLSearchParams(location.search).get("tab");
  tab = t >= 0 && t <= 4 ? t : 0;
  zeichne();
  setInterval(poll, 100);
  setInterval(() => {
    if (Z.lauf) {
      const x = position() / Z.vpt + 1;
      if (x < ansicht.start || x > ansicht.start + ansicht.länge) ansicht.start = Math.max(1, Math.floor(x));
    }
    zeichneBahn();
  }, 33);
}
// For scripted checks of the page.
window.__maestrel = { get SEK() { return SEK; }, get Z() { return Z; }, alleSongs, neuerAbschnitt, mosWahl, mosStatus,
  zeigeTab(i) { tab = Math.max(0, Math.min(4, i | 0)); zeichne(); } };
start();
