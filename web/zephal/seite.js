// The Zephal editor: the disc of points with its three maps, the header with
// presets and switches, and the tabs for the selected point, the poles and
// the melody. The script holds everything; the page sends it commands and
// draws what its display messages say.
const B = window.T512, K = window.QivKreis;
const US = "\x1f";
const BREITE = 1280, HOEHE = 800;
const CX = 320, CY = 320, RAD = 290, OBEN = 44;
const HALTEN_MS = 300;
const POLFARBEN = [B.farben.cyan, B.farben.lime, B.farben.rot, B.farben.creme];
const KARTEN = ["Velocity", "Gate", "Chance"];
const GRUPPEN = ["Arp", "Rhythm", "Bass", "Lead", "Motif", "Ambient", "Echo", "Scatter"];
const SKALEN = ["Major", "Minor", "Dorian", "Phrygian", "Lydian", "Mixolydian", "Locrian", "Harmonic minor",
  "Melodic minor", "Major pentatonic", "Minor pentatonic", "Blues", "Whole tone", "Chromatic"];
const POLARTEN = ["Off", "Parameter", "CC", "Bend"];
// [key, label, min, max, step] of the point fields the Point tab edits.
const PUNKT = [["vel", "Velocity", 0.05, 1, 0.01], ["dec", "Decay", 0.25, 4, 0.01], ["off", "Offset", 0, 1, 0.01],
  ["pan", "Pan", -1, 1, 0.01], ["en", "Steps", 1, 16, 1], ["ek", "Hits", 1, 16, 1], ["er", "Rotate", 0, 15, 1],
  ["swg", "Swing", 0, 1, 0.01], ["ap", "Shape A", 0, 1, 0.01], ["aq", "Shape B", 0, 1, 0.01], ["oct", "Octave", -2, 2, 1],
  ["chord", "Chord", 0, 2, 1], ["aw", "Sector", 1, 360, 1]];
const ALGOS = [[0, "Euclid"], [2, "Bounce"], [6, "Ratchet"]];
// [id, label, kind] of the melody values, in the script's order of "mel".
const MELODIE = [["n_skala", "Scale", "m"], ["n_root", "Root", "n"], ["n_range", "Range", "i"], ["n_okt", "Octave", "i"],
  ["n_gate", "Gate", "p"], ["n_legato", "Legato", "t"], ["n_walk", "Walk", "p"], ["n_gravity", "Gravity", "p"],
  ["n_motiv", "Motif", "i"], ["n_vary", "Vary", "p"], ["n_pause", "Rest", "p"], ["n_tail", "Tail", "i"], ["n_tzeit", "Tail rate", "i"]];
const NOTEN = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];

let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend) ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = window.QivBuehne.verbinde(getNativeFunction, window.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);

const Z = {
  zeilen: [], V: [], index: {}, gesetzt: [], presets: [], preset: 0, zoom: 100, midikanal: null,
  punkte: [], sel: 0, live: {}, blitze: {}, karten: [0, 1, 2].map(() => new Float32Array(4096)),
  glob: { raster: 1, motion: 1, char: 0, brush: 0.2 }, lauf: 0, info: "", ab: { a: 0, b: 0, modus: "", pos: "" },
  pole: [], ziele: { s: "", st: "", w: [], a: [] }, pv: [0, 0, 0, 0], frz: 0, modus: 0, folg: { an: 0, text: "" },
  mel: {}, karteTab: -1,
};

// ---- sending ----

const befehl = (...w) => rufe("qiv_extra", "zirkovBefehl", w.map(String).join(US));
const dateiBefehl = (...w) => rufe("qiv_extra", "zirkovDatei", w.map(String).join(US));
const nimmPfad = (p) => (typeof p === "string" && p !== "" ? p : null);
const rund = (v) => Math.round(v * 10000) / 10000;

// Host parameters: rounded and clamped, each write inside a gesture; polls
// older than the write are ignored for a while.
function wertVon(id, v) {
  const z = Z.zeilen[Z.index[id]];
  return z ? Math.min(z.max, Math.max(z.min, Math.round(+v))) : NaN;
}
const griff = (id, an) => { const i = Z.index[id]; if (i !== undefined) rufe("qiv_griff", i, an ? 1 : 0); };
function setzeParam(id, v) {
  const i = Z.index[id];
  v = wertVon(id, v);
  if (i === undefined || !Number.isFinite(v)) return;
  Z.V[i] = v;
  Z.gesetzt[i] = performance.now();
  rufe("qiv_set", i, v);
  zeigeWerte();
}
function einmal(id, v) { griff(id, true); setzeParam(id, v); griff(id, false); }
const wert = (id) => Z.V[Z.index[id]];

// ---- display messages ----

function anzeigeListe(liste) {
  for (const m of K.flach(liste)) {
    if (m[0] === "__datei") { dateiBefehl("write", m[1], m[2] ?? ""); continue; }
    try { anzeige(m); } catch (e) { window.__fehler.push("display " + m[1] + ": " + e); }
  }
}

function anzeige(m) {
  const [, w, ...v] = m;
  switch (w) {
    case "pts": {
      Z.sel = +v[0] || 0;
      const l = K.json(v[1], null);
      if (!Array.isArray(l)) return;
      Z.punkte = l.filter((p) => p && Number.isFinite(+p.id) && Number.isFinite(+p.th) && Number.isFinite(+p.r));
      const ids = new Set(Z.punkte.map((p) => p.id));
      for (const k of Object.keys(Z.live)) if (!ids.has(+k)) delete Z.live[k];
      return zeigePunkt();
    }
    case "sel": Z.sel = +v[0] || 0; return zeigePunkt();
    case "dyn":
      for (let i = 0; i + 4 < v.length; i += 5) {
        const th = +v[i + 1], r = +v[i + 2];
        if (Number.isFinite(th) && Number.isFinite(r)) Z.live[+v[i]] = { th, r, ph: +v[i + 3] };
      }
      return;
    case "fl": if (+v[2]) Z.blitze[+v[0]] = Math.min(1, Math.max(0.05, +v[1] || 0)); return;
    case "karte": {
      const k = Math.round(+v[0]);
      if (k >= 0 && k < 3) { K.karteAusRle(K.json(v[1], []), Z.karten[k], 1); kartenBild[k] = null; }
      return;
    }
    case "glob": ["raster", "motion", "char", "brush"].forEach((k, i) => { if (Number.isFinite(+v[i])) Z.glob[k] = +v[i]; }); return zeigeWerte();
    case "lauf": Z.lauf = +v[0] ? 1 : 0; return;
    case "ab": Z.ab = { a: +v[0] ? 1 : 0, b: +v[1] ? 1 : 0, modus: K.blank(v[2]), pos: String(v[3] ?? "") }; return zeigeWerte();
    case "pole": { const l = K.json(v[0], null); if (Array.isArray(l)) Z.pole = l.slice(0, 4); return zeigePole(); }
    case "ziele": {
      const o = K.json(v[0], null);
      if (o && typeof o === "object") Z.ziele = { s: String(o.s ?? ""), st: String(o.st ?? ""), w: Array.isArray(o.w) ? o.w.map(String) : [], a: Array.isArray(o.a) ? o.a.map(String) : [] };
      return zeigePole();
    }
    case "pv": Z.pv = [0, 1, 2, 3].map((k) => Math.min(1, Math.max(0, +v[k] || 0))); return zeigePole();
    case "frz": Z.frz = +v[0] ? 1 : 0; return zeigeWerte();
    case "modus": Z.modus = +v[0] ? 1 : 0; return zeigeWerte();
    case "folg": Z.folg = { an: +v[0] ? 1 : 0, text: K.blank(v[1]) }; return zeigeWerte();
    case "mel": MELODIE.forEach(([id], i) => { if (Number.isFinite(+v[i])) Z.mel[id] = +v[i]; }); return zeigeWerte();
    case "info": Z.info = K.blank(v.join(" ")); infoZeile.textContent = Z.info; return;
    case "bang": befehl("editoroffen"); return;
    default: return;
  }
}

// ---- dialogs ----

function dialog(d) {
  const w = Array.isArray(d) ? d[0] : d;
  if (w === "save") return rufe("qiv_datei", "zirkov_save").then((p) => { if (nimmPfad(p)) return dateiBefehl("save", p); });
  if (w === "open") return rufe("qiv_datei", "zirkov_open").then((p) => { if (nimmPfad(p)) return dateiBefehl("open", p); });
  return null;
}
function dialogListe(liste) {
  for (const d of K.flach(liste)) Promise.resolve(dialog(d)).catch((e) => window.__fehler.push("dialog: " + e));
}

// ---- polls ----

// `ab`: when the poll was sent; one sent before a preset's choice answers with the old preset.
function wertePoll(p, jetzt = performance.now(), ab = Infinity) {
  if (!p || !Array.isArray(p.w)) return;
  p.w.forEach((v, i) => {
    if (i >= Z.zeilen.length || !Number.isFinite(+v)) return;
    if (jetzt - (Z.gesetzt[i] ?? -1e9) < HALTEN_MS) return;
    Z.V[i] = +v;
  });
  if (Number.isFinite(+p.preset) && !(ab <= Z.presetGewaehlt)) Z.preset = +p.preset;
  if (p.midikanal !== undefined && Z.midikanal !== null && Number.isFinite(+p.midikanal)) Z.midikanal = +p.midikanal;
  zeigeWerte();
}

// ---- the stage ----

const { ort, polar } = K.geometrie(CX, CY, RAD);
const buehne = document.getElementById("buehne");
buehne.classList.add("flaeche", "scratch");
const el = (tag, stil, eltern, text) => {
  const e = document.createElement(tag);
  if (stil) Object.assign(e.style, stil);
  if (text !== undefined) e.textContent = text;
  (eltern || buehne).append(e);
  return e;
};
const an = (e, x, y, w, h) => { e.classList.add("zp-abs"); Object.assign(e.style, { left: x + "px", top: y + "px" }); if (w) e.style.width = w + "px"; if (h) e.style.height = h + "px"; return e; };
const knopf = (eltern, text, bei, label) => { const b = B.knopf({ text, label: label || text, bei }); b.classList.add("klein"); eltern.append(b); return b; };
const zeile = (eltern) => { const z = el("div", null, eltern); z.className = "zp-zeile"; return z; };

// Header: presets, switches, zoom, files.
const kopf = an(el("div"), 8, 6, 1264, 32); kopf.classList.add("zp-zeile");
el("span", { fontFamily: B.schriften.titel, fontSize: "20px", marginRight: "10px" }, kopf, "ZEPHAL");
knopf(kopf, "<", () => presetSchritt(-1), "Previous preset");
const presetName = el("span", null, kopf, ""); presetName.className = "zp-name"; presetName.id = "preset";
presetName.setAttribute("role", "button"); presetName.setAttribute("aria-label", "Presets");
knopf(kopf, ">", () => presetSchritt(1), "Next preset");
const modusGruppe = B.gruppe({ texte: ["Hit", "Flow"], wahl: 0, bei: (i) => einmal("m_modus", i) });
kopf.append(modusGruppe);
const frzKnopf = knopf(kopf, "Freeze", () => { Z.frz = Z.frz ? 0 : 1; befehl("u_freeze", Z.frz); zeigeWerte(); });
const stummKnopf = knopf(kopf, "Mute", () => einmal("o_stumm", wert("o_stumm") >= 0.5 ? 0 : 1));
const folgKnopf = knopf(kopf, "Follow", () => einmal("o_folgen", wert("o_folgen") >= 0.5 ? 0 : 1));
const kanalPlatz = el("span", null, kopf);
const folgText = el("span", { minWidth: "120px" }, kopf, ""); folgText.className = "zp-klein";
const zoomKnoepfe = window.QivBuehne.GROESSEN.map((p) => knopf(kopf, p + "%", () => zoom(p), "Zoom " + p + "%"));
knopf(kopf, "Export", () => befehl("u_export"), "Export pattern");
knopf(kopf, "Import", () => befehl("u_import"), "Import pattern");

// Presets grouped by their first word; the first 15 are the basic ones.
function presetGruppe(name, i) {
  if (i < 15) return "Basic";
  const w = String(name).split(/\s+/)[0];
  return GRUPPEN.includes(w) ? w : "Other";
}
let presetListe = null;
presetName.addEventListener("click", () => {
  if (presetListe && presetListe.offen()) return presetListe.schliesse();
  presetListe = B.liste({ anker: presetName, breite: 320, hoehe: 520, platzhalter: "Search presets", wahl: Z.preset,
    eintraege: Z.presets.map((n, i) => ({ text: n, kategorie: presetGruppe(n, i) })), bei: (i) => presetWahl(i) });
});
function presetWahl(i) { Z.preset = i; Z.presetGewaehlt = performance.now(); rufe("qiv_preset", i); zeigeWerte(); }
function presetSchritt(d) { const n = Math.max(1, Z.presets.length); presetWahl(((Z.preset + d) % n + n) % n); }

function zoom(p) {
  return rufe("qiv_size", p, BREITE, HOEHE).then((a) => { Z.zoom = Number(a) > 0 ? Number(a) : p; zoomKnoepfe.forEach((b, i) => b.setze(window.QivBuehne.GROESSEN[i] === Z.zoom)); });
}

// ---- the disc ----

const scheibeTabs = B.gruppe({ texte: ["Points"].concat(KARTEN), wahl: 0, bei: (i) => { Z.karteTab = i - 1; neu(); } });
an(scheibeTabs, 12, OBEN);
buehne.append(scheibeTabs);
const kreis = an(el("canvas"), 0, OBEN + 34);
kreis.width = 640; kreis.height = 640;
kreis.style.touchAction = "none";
const kx = kreis.getContext("2d");
const unten = an(el("div"), 8, OBEN + 678, 632, 72);
const globZeile = zeile(unten);
const infoZeile = el("div", { height: "16px", overflow: "hidden", whiteSpace: "nowrap" }, unten, ""); infoZeile.className = "zp-klein"; infoZeile.id = "info";
const globRegler = {};
for (const [k, name, lo, hi] of [["raster", "Raster", 0, 1], ["motion", "Motion", 0, 2], ["char", "Character", -1, 1], ["brush", "Brush", 0.05, 0.6]]) {
  const r = B.regler({ name, wert: (Z.glob[k] - lo) / (hi - lo), anzeige: (t) => (lo + t * (hi - lo)).toFixed(2),
    bei: (t) => { const v = rund(lo + t * (hi - lo)); if (k === "brush") befehl("u_brush", v); else befehl("u_glob", k, v); } });
  r.dataset.glob = k;
  r.zeige = () => r.setze((Z.glob[k] - lo) / (hi - lo));
  globZeile.append(r);
  globRegler[k] = r;
}
knopf(globZeile, "Clear map", () => { if (Z.karteTab >= 0) befehl("u_clear", Z.karteTab); }, "Clear map");

let zug = null, neuAngefordert = true;
const neu = () => { neuAngefordert = true; };
const lage = (p) => { const l = Z.live[p.id]; return l ? [l.th, l.r] : [+p.th, +p.r]; };
function punktBei(x, y) {
  let best = null, bd = 14;
  for (const p of Z.punkte) { const [px, py] = ort(...lage(p)), d = Math.hypot(px - x, py - y); if (d < bd) { bd = d; best = p; } }
  return best;
}
const logisch = (e) => { const r = kreis.getBoundingClientRect(); return [(e.clientX - r.left) * 640 / r.width, (e.clientY - r.top) * 640 / r.height]; };
const einheit = (x, y) => [rund((x - CX) / RAD), rund((CY - y) / RAD)];
const malen = (e, x, y) => befehl("u_paint", Z.karteTab, ...einheit(x, y), e.button === 2 || e.shiftKey || (e.buttons & 2) ? -0.08 : 0.08, rund(Z.glob.brush));
kreis.addEventListener("contextmenu", (e) => e.preventDefault());
kreis.addEventListener("pointerdown", (e) => {
  const [x, y] = logisch(e);
  e.preventDefault();
  try { kreis.setPointerCapture(e.pointerId); } catch (err) { /* gone */ }
  if (Z.karteTab >= 0) { zug = { art: "malen" }; malen(e, x, y); return; }
  const p = punktBei(x, y);
  if (e.button === 2) { if (p) befehl("u_del", p.id); return; }
  if (p) {
    if (Z.sel !== p.id) { Z.sel = p.id; befehl("u_sel", p.id); zeigePunkt(); }
    zug = { art: "punkt", id: p.id, x, y, bewegt: false };
    befehl("u_halt", p.id);
  } else zug = { art: "neu", x, y };
  neu();
});
kreis.addEventListener("pointermove", (e) => {
  if (!zug) return;
  const [x, y] = logisch(e);
  if (zug.art === "malen") return malen(e, x, y);
  if (zug.art !== "punkt" || (!zug.bewegt && Math.hypot(x - zug.x, y - zug.y) < 2)) return;
  zug.bewegt = true;
  const [th, r] = polar(x, y), q = Z.punkte.find((u) => u.id === zug.id);
  if (q) { q.th = rund(th); q.r = rund(r); delete Z.live[q.id]; }
  befehl("u_move", zug.id, rund(th), rund(r));
  neu();
});
const loslassen = (e) => {
  if (!zug) return;
  const z = zug;
  zug = null;
  if (z.art === "punkt") befehl("u_halt");
  else if (z.art === "neu" && e) {
    const [x, y] = logisch(e);
    if (Math.hypot(x - z.x, y - z.y) < 4 && Math.hypot(x - CX, y - CY) <= RAD) { const [th, r] = polar(x, y); befehl("u_add", rund(th), rund(r)); }
  }
  neu();
};
kreis.addEventListener("pointerup", loslassen);
kreis.addEventListener("pointercancel", () => loslassen(null));
kreis.addEventListener("wheel", (e) => {
  if (Z.karteTab >= 0) return;
  const [x, y] = logisch(e), p = punktBei(x, y);
  if (!p) return;
  e.preventDefault();
  const s = e.deltaY < 0 ? 1 : -1;
  if (e.shiftKey) befehl("u_wheel", p.id, 0, s); else befehl("u_wheel", p.id, s, 0);
}, { passive: false });

// A map as a 64 x 64 image, redrawn only when its cells change.
const kartenBild = [null, null, null];
function karteBild(k) {
  if (kartenBild[k]) return kartenBild[k];
  const c = document.createElement("canvas");
  c.width = 64; c.height = 64;
  const cx = c.getContext("2d"), g = cx.createImageData(64, 64), m = Z.karten[k];
  for (let j = 0; j < 64; j++) for (let i = 0; i < 64; i++) {
    const v = m[j * 64 + i], o = ((63 - j) * 64 + i) * 4, a = Math.abs(v);
    g.data[o] = v >= 0 ? 161 * a : 255 * a; g.data[o + 1] = v >= 0 ? 244 * a : 0; g.data[o + 2] = v >= 0 ? 0 : 29 * a; g.data[o + 3] = Math.round(200 * a);
  }
  cx.putImageData(g, 0, 0);
  return (kartenBild[k] = c);
}

function zeichneKreis(dt) {
  const c = kx;
  c.setTransform(1, 0, 0, 1, 0, 0);
  c.fillStyle = B.farben.grund;
  c.fillRect(0, 0, 640, 640);
  c.fillStyle = B.farben.karte;
  c.beginPath(); c.arc(CX, CY, RAD, 0, 2 * Math.PI); c.fill();
  if (Z.karteTab >= 0) {
    c.save();
    c.beginPath(); c.arc(CX, CY, RAD, 0, 2 * Math.PI); c.clip();
    c.imageSmoothingEnabled = true;
    c.drawImage(karteBild(Z.karteTab), CX - RAD, CY - RAD, 2 * RAD, 2 * RAD);
    c.restore();
  }
  c.strokeStyle = B.farben.linie; c.lineWidth = 1;
  for (const r of [0, 0.25, 0.5, 0.75, 1]) { c.beginPath(); c.arc(CX, CY, (0.12 + 0.88 * r) * RAD, 0, 2 * Math.PI); c.stroke(); }
  // the four poles on the rim, each filled to its value
  for (let k = 0; k < 4; k++) {
    const w = Math.PI / 2 + k * Math.PI / 2, x = CX + (RAD + 14) * Math.cos(w), y = CY - (RAD + 14) * Math.sin(w);
    c.fillStyle = POLFARBEN[k]; c.globalAlpha = 0.25 + 0.75 * Z.pv[k];
    c.beginPath(); c.arc(x, y, 9, 0, 2 * Math.PI); c.fill();
    c.globalAlpha = 1;
  }
  let bewegt = false;
  for (const p of Z.punkte) {
    const [th, r] = lage(p), [x, y] = ort(th, r);
    const zone = Math.round(((th - Math.PI / 2) / (Math.PI / 2) % 4 + 4) % 4) % 4, farbe = POLFARBEN[zone];
    const f = Z.blitze[p.id] || 0;
    if (f > 0) {
      c.fillStyle = farbe; c.globalAlpha = f * 0.6;
      c.beginPath(); c.arc(x, y, 8 + 14 * f, 0, 2 * Math.PI); c.fill(); c.globalAlpha = 1;
      Z.blitze[p.id] = f > 0.05 ? f * Math.exp(-dt * 6) : 0;
      bewegt = true;
    }
    c.fillStyle = farbe;
    c.beginPath(); c.arc(x, y, 4 + 6 * (+p.vel || 0.7), 0, 2 * Math.PI); c.fill();
    if (p.id === Z.sel) { c.strokeStyle = B.farben.creme; c.lineWidth = 2; c.beginPath(); c.arc(x, y, 14, 0, 2 * Math.PI); c.stroke(); }
  }
  return bewegt;
}

// The drawing times in ms, for the frame benchmark.
const bildZeiten = [];
let letzt = 0;
function bild() {
  const t = performance.now(), dt = letzt ? Math.min(0.1, (t - letzt) / 1000) : 0;
  letzt = t;
  zeichneKreis(dt);
  bildZeiten.push(performance.now() - t);
  if (bildZeiten.length > 600) bildZeiten.splice(0, 300);
  neuAngefordert = false;
}

// ---- right side tabs ----

const TABS = ["Point", "Poles", "Melody"];
const tafel = an(el("div"), 656, OBEN, 616, 748); tafel.className = "zp-karte";
const tabs = B.gruppe({ texte: TABS, wahl: 0, bei: (i) => zeigeTab(i) });
an(tabs, 8, 6); tafel.append(tabs);
const seiten = TABS.map((t) => { const s = el("div", null, tafel); s.className = "zp-tab"; s.dataset.tab = t; return s; });
function zeigeTab(i) { tabs.setze(i); seiten.forEach((s, k) => s.classList.toggle("an", k === i)); }

// Point tab: the selected point's fields through "u_set".
const punktKopf = el("div", null, seiten[0], ""); punktKopf.className = "zp-zeile";
const punktRegler = zeile(seiten[0]);
const algoZeile = zeile(seiten[0]);
const feldRegler = PUNKT.map(([key, name, lo, hi, schritt]) => {
  const r = B.regler({ name, anzeige: (t) => String(rund(lo + t * (hi - lo))),
    bei: (t) => { if (Z.sel) befehl("u_set", Z.sel, key, rund(Math.round((lo + t * (hi - lo)) / schritt) * schritt)); } });
  r.dataset.feld = key;
  r.zeige = (p) => { if (p && Number.isFinite(+p[key])) r.setze((+p[key] - lo) / (hi - lo)); };
  punktRegler.append(r);
  return r;
});
const algoGruppe = B.gruppe({ texte: ALGOS.map((a) => a[1]), wahl: 0, bei: (i) => { if (Z.sel) befehl("u_set", Z.sel, "alg", ALGOS[i][0]); } });
algoZeile.append(algoGruppe);
knopf(algoZeile, "Delete", () => { if (Z.sel) befehl("u_del", Z.sel); }, "Delete point");
function zeigePunkt() {
  const p = Z.punkte.find((q) => q.id === Z.sel);
  punktKopf.textContent = p ? "Point " + p.id + (p.pm ? "  " + p.pm : "") : "No point selected";
  for (const r of feldRegler) r.zeige(p);
  if (p) algoGruppe.setze(Math.max(0, ALGOS.findIndex((a) => a[0] === +p.alg)));
  neu();
}

// Poles tab: one row per pole with its target, kind and value.
const polKopf = zeile(seiten[1]);
const tiefe = B.regler({ name: "Depth", anzeige: (t) => Math.round(t * 100) + "%",
  start: () => griff("m_tiefe", true), ende: () => griff("m_tiefe", false), bei: (t) => setzeParam("m_tiefe", t * 100) });
tiefe.dataset.id = "m_tiefe";
polKopf.append(tiefe);
knopf(polKopf, "Rescan", () => befehl("u_rescan"), "Search targets again");
const zielText = el("div", null, seiten[1], ""); zielText.className = "zp-klein"; zielText.id = "ziele";
const polZeilen = [0, 1, 2, 3].map((k) => {
  const z = el("div", { borderColor: POLFARBEN[k] }, seiten[1]); z.className = "zp-pol"; z.dataset.pol = k;
  const z1 = zeile(z);
  el("span", { color: POLFARBEN[k], width: "48px" }, z1, "Pole " + (k + 1));
  const art = B.auswahl({ texte: POLARTEN, bei: (i) => befehl("u_pole", k, "art", i) });
  art.setAttribute("aria-label", "Pole " + (k + 1) + " kind");
  z1.append(art);
  const ziel = B.auswahl({ texte: ["-"], bei: (i) => befehl("u_pole", k, "ziel", encodeURIComponent(ziel.options[i].text)) });
  ziel.setAttribute("aria-label", "Pole " + (k + 1) + " target");
  ziel.style.width = "220px";
  z1.append(ziel);
  const balken = el("div", null, z1); balken.className = "zp-balken";
  const fuell = el("div", { background: POLFARBEN[k], width: "0%" }, balken);
  const wertText = el("span", { width: "40px" }, z1, "0%"); wertText.dataset.polwert = k;
  const z2 = zeile(z);
  const regler = ["cc", "lo", "hi", "rg"].map((key) => {
    const [lo, hi] = key === "cc" ? [0, 127] : [0, 1];
    const r = B.regler({ name: { cc: "CC", lo: "Low", hi: "High", rg: "Range" }[key], anzeige: (t) => String(key === "cc" ? Math.round(t * 127) : rund(t)),
      bei: (t) => befehl("u_pole", k, key, key === "cc" ? Math.round(t * 127) : rund(t)) });
    r.zeige = (o) => { if (o && Number.isFinite(+o[key])) r.setze((+o[key] - lo) / (hi - lo)); };
    z2.append(r);
    return r;
  });
  return { art, ziel, fuell, wertText, regler, namen: "" };
});
function zeigePole() {
  zielText.textContent = Z.ziele.s;
  const namen = ["-"].concat(Z.ziele.w, Z.ziele.a.filter((n) => !Z.ziele.w.includes(n)));
  const schluessel = namen.join("\n");
  polZeilen.forEach((t, k) => {
    const o = Z.pole[k] || {};
    t.art.setze(Math.min(3, Math.max(0, Math.round(+o.art || 0))));
    const ziel = String(o.on ?? "");
    if (t.namen !== schluessel || (ziel && !namen.includes(ziel))) {
      t.ziel.textContent = "";
      for (const n of (ziel && !namen.includes(ziel) ? namen.concat([ziel]) : namen)) t.ziel.append(B.el("option", { text: n }));
      t.namen = ziel && !namen.includes(ziel) ? "" : schluessel;
    }
    t.ziel.selectedIndex = Math.max(0, [...t.ziel.options].findIndex((x) => x.text === (ziel || "-")));
    for (const r of t.regler) r.zeige(o);
    const p = Math.round(Z.pv[k] * 100);
    t.fuell.style.width = p + "%";
    t.wertText.textContent = p + "%";
  });
  neu();
}

// Melody tab: the melody values through "u_melodie"; A/B pictures and the morph.
const melZeile = zeile(seiten[2]);
const melRegler = MELODIE.map(([id, name, art]) => {
  const z = () => Z.zeilen[Z.index[id]] || { min: 0, max: 1, start: 0 };
  const pos = (v) => (v - z().min) / (z().max - z().min || 1);
  const text = (v) => (art === "m" ? SKALEN[v] ?? String(v) : art === "n" ? NOTEN[((v % 12) + 12) % 12] + (Math.floor(v / 12) - 1)
    : art === "p" ? v + "%" : art === "t" ? (v >= 0.5 ? "On" : "Off") : String(v));
  const r = B.regler({ name, anzeige: (t) => text(Math.round(z().min + t * (z().max - z().min))),
    bei: (t) => befehl("u_melodie", id, Math.round(z().min + t * (z().max - z().min))) });
  r.dataset.id = id;
  r.zeige = () => { const v = Z.mel[id] ?? wert(id); if (Number.isFinite(+v)) r.setze(pos(+v)); };
  melZeile.append(r);
  return r;
});
const abZeile = zeile(seiten[2]);
const abKnoepfe = ["a", "b"].map((s) => knopf(abZeile, "Store " + s.toUpperCase(), () => befehl("u_ab", s)));
const morph = B.regler({ name: "Morph", anzeige: (t) => Math.round(t * 100) + "%",
  start: () => griff("o_morph", true), ende: () => griff("o_morph", false), bei: (t) => setzeParam("o_morph", t * 100) });
morph.dataset.id = "o_morph";
abZeile.append(morph);

// ---- values on screen ----

function zeigeWerte() {
  presetName.textContent = Z.presets[Z.preset] ?? String(Z.preset + 1);
  modusGruppe.setze(Number.isFinite(wert("m_modus")) ? (wert("m_modus") >= 0.5 ? 1 : 0) : Z.modus);
  frzKnopf.setze(!!Z.frz);
  stummKnopf.setze(wert("o_stumm") >= 0.5);
  folgKnopf.setze(wert("o_folgen") >= 0.5);
  folgText.textContent = Z.folg.an ? Z.folg.text : "";
  for (const r of Object.values(globRegler)) r.zeige();
  for (const r of melRegler) r.zeige();
  if (Number.isFinite(wert("m_tiefe"))) tiefe.setze(wert("m_tiefe") / 100);
  if (Number.isFinite(wert("o_morph"))) morph.setze(wert("o_morph") / 100);
  abKnoepfe[0].setze(!!Z.ab.a); abKnoepfe[1].setze(!!Z.ab.b);
  if (kanalWahl && Z.midikanal !== null) kanalWahl.setze(Z.midikanal);
}
let kanalWahl = null;

// ---- start ----

const init = (await rufe("qiv_init")) || {};
Z.zeilen = (Array.isArray(init.params) ? init.params : []).map((p) => ({ id: p.id, min: +p.min, max: +p.max, start: +p.start }));
Z.V = (init.params || []).map((p) => +p.wert);
Z.zeilen.forEach((z, i) => { Z.index[z.id] = i; });
Z.presets = Array.isArray(init.presets) ? init.presets.map(String) : [];
if (Number.isFinite(+init.preset)) Z.preset = +init.preset;
Z.zoom = Number(init.groesse) > 0 ? Number(init.groesse) : 100;
// The MIDI channel choice only when the device reports one.
if (init.midikanal !== undefined && init.midikanal !== null && Number.isFinite(+init.midikanal)) {
  Z.midikanal = +init.midikanal;
  kanalWahl = B.auswahl({ texte: ["Omni"].concat(Array.from({ length: 16 }, (_, i) => "Ch " + (i + 1))), wahl: Z.midikanal,
    bei: (i) => { Z.midikanal = i; rufe("qiv_extra", "midikanal", String(i)); } });
  kanalWahl.setAttribute("aria-label", "MIDI channel");
  kanalPlatz.append(kanalWahl);
}

B.skaliere(buehne, BREITE, HOEHE);
zoom(Z.zoom);
zeigeTab(0);
befehl("editoroffen");
const uhren = [
  K.zeitgeber(25, () => rufe("qiv_hole", 0).then(anzeigeListe)),
  K.zeitgeber(25, () => rufe("qiv_hole", 1).then(dialogListe)),
  K.zeitgeber(33, () => { const ab = performance.now(); return rufe("qiv_poll").then((p) => wertePoll(p, performance.now(), ab)); }),
  setInterval(bild, 33),
  setInterval(() => befehl("editorlebt"), 1000),
];
zeigeWerte(); zeigePunkt(); zeigePole();

// Stops every timer, as closing the editor does (tests drive the polls by hand then).
const halt = () => uhren.forEach((u) => clearInterval(u));
window.addEventListener("pagehide", halt);
window.ZephalSeite = { Z, anzeigeListe, dialogListe, wertePoll, ort, polar, setzeParam, einmal, befehl, zeigeTab, halt, bildZeiten, presetGruppe, fertig: true };
