// The Colvane editor on a 1280 x 800 stage. View "Sound": the shaper chain,
// the partial lattice, the hysteresis loop, magnet x cascade, the envelope,
// the tone knobs, the folder bar and MATCH. View "Motion & FX": unison, the
// envelope and LFO modulation, chorus and reverb. Values the page writes are
// held against the poll for a moment; a finished fit overrides every hold.
const BREITE = 1280, HOEHE = 800;
const SPERRE_MS = 220, PRESET_RUHE_MS = 80, GITTER_HALT_MS = 350, RIFF_MS = 220;
const GANZ = new Set(["routing", "loop_poly", "key_snap", "cas_sync", "mono", "unison", "lfo_sync", "lfo_shape"]);
const KURZ = {
  routing: "Routing", sh_bronze: "Bronze", sh_comb: "Comb", sh_ring: "Ring", sh_fold: "Fold", sh_vowel: "Vowel",
  sh_chord: "Chord", color: "Color", reso: "Reso", sub: "Sub", drive: "Drive", trip: "Trip", hold: "Hold", fury: "Fury",
  loop_poly: "Loop", sc_drive: "Sidechain", magnet: "Magnet", key_snap: "Key snap", cascade: "Cascade", cas_sync: "Sync",
  attack: "Attack", decay: "Decay", sustain: "Sustain", damp: "Damp", mono: "Voice", width: "Width", vol: "Volume",
  unison: "Unison", detune: "Detune", spread: "Spread", lfo_rate: "LFO rate", lfo_sync: "LFO sync", lfo_shape: "LFO shape",
  lfo_color: "LFO color", lfo_vowel: "LFO vowel", lfo_damp: "LFO damp", env_attack: "Env attack", env_decay: "Env decay",
  env_amount: "Env color", cho_mix: "Chorus mix", cho_rate: "Chorus rate", cho_depth: "Chorus depth",
  rev_mix: "Reverb mix", rev_size: "Reverb size", rev_decay: "Reverb decay",
};
const ZEITEN = new Set(["attack", "decay", "env_attack", "env_decay"]);
const VORZEICHEN = new Set(["magnet", "lfo_color", "lfo_vowel", "lfo_damp", "env_amount"]);
const HERTZ = new Set(["lfo_rate", "cho_rate"]);
const GRUPPEN = [[0, "Maestrel bass"], [14, "Hysteresis riffs"], [26, "Serial & parallel"], [36, "Scale chords"],
  [46, "Bark tension"], [55, "Metal & keys"], [64, "Pad"], [71, "Lead"], [78, "Pluck"], [85, "Keys"]];
const SHAPER = [["sh_bronze", "Bronze", 65], ["sh_comb", "Comb", 55], ["sh_ring", "Ring", 55], ["sh_fold", "Fold", 65],
  ["sh_vowel", "Vowel", 80], ["sh_chord", "Chord", 65]];
// The riff: note, velocity, length in ms; null is a rest.
const RIFF = [[36, 0.30, 145], [36, 0.32, 145], [36, 0.96, 190], [39, 0.94, 180], [36, 0.30, 140], [36, 0.28, 140],
  [41, 0.32, 140], [36, 0.28, 140], null, null, null, [36, 0.30, 160]];
const AKKORD = new Set([3, 4, 5, 6, 7, 9, 12, 15]);

let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend) ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_COLVANE_NACHBAU);
const rufe = (name, ...a) => Promise.resolve(bruecke.rufe(name, ...a)).catch(() => null);
const seite = document.getElementById("seite");
const QS = globalThis.QivSeitenteile;
const T = globalThis.T512;
const FARBE = T.farben;
const { el, knopf, leinwand } = QS.dom(seite);

const Z = {
  V: [], zeilen: [], index: {}, griffe: [], presets: [], namen: [], preset: 0, bus: -1, zoom: 100, folgen: false,
  sperreBis: 0, presetRuhe: 0, anz: {}, anzText: "", fitState: null, uDb: Array(24).fill(0), uPin: Array(24).fill(0),
  zeichnet: false, gitterHalt: 0, letzte: {}, sicht: "klang", riff: null, lesen: null, steuer: {},
};

// ---- values

const idx = (id) => Z.index[id];
const wert = (id) => Z.V[idx(id)] ?? 0;
const zeile = (id) => Z.zeilen[idx(id)];
const klemme = (x, a, b) => Math.min(b, Math.max(a, x));

function position(id, v) {
  const z = zeile(id);
  if (!z) return 0;
  const t = klemme((v - z.min) / ((z.max - z.min) || 1), 0, 1);
  return Math.pow(t, 1 / (z.exp > 0 ? z.exp : 1));
}
function ausPosition(id, t) {
  const z = zeile(id);
  return z.min + (z.max - z.min) * Math.pow(klemme(t, 0, 1), z.exp > 0 ? z.exp : 1);
}
// The one write: clamped, rounded for the choices, not sent when unchanged.
function setze(id, v) {
  const i = idx(id);
  if (i === undefined || !Number.isFinite(+v)) return false;
  const z = Z.zeilen[i];
  v = klemme(+v, z.min, z.max);
  if (GANZ.has(id)) v = Math.round(v);
  if (v === Z.V[i]) return false;
  Z.V[i] = v;
  if (id.startsWith("sh_") && v > 5) Z.letzte[id] = v;
  rufe("qiv_set", i, v);
  neuZeichnen();
  return true;
}
const { griff, geste } = QS.gesten({
  idx, rufe, griffe: Z.griffe,
  beiLos: () => { Z.sperreBis = performance.now() + SPERRE_MS; },
});
const einmal = (id, v) => geste([id], () => setze(id, v));

// ---- texts

function textVon(id, v) {
  if (ZEITEN.has(id)) return v < 10 ? v.toFixed(1) + " ms" : v < 1000 ? Math.round(v) + " ms" : (v / 1000).toFixed(2) + " s";
  if (id === "vol") return (v > 0.05 ? "+" : "") + v.toFixed(1) + " dB";
  if (VORZEICHEN.has(id)) { const r = Math.round(v); return (r > 0 ? "+" : "") + r + " %"; }
  if (id === "detune") return Math.round(v) + " ct";
  if (HERTZ.has(id)) return (v < 1 ? v.toFixed(2) : v.toFixed(1)) + " Hz";
  if (id === "rev_decay") return v.toFixed(1) + " s";
  return Math.round(v) + " %";
}
const nummeriert = (namen) => namen.map((n, i) => String(i + 1).padStart(2, "0") + "  " + n);
function gruppeVon(i) {
  let g = GRUPPEN[0][1];
  for (const [ab, name] of GRUPPEN) if (i >= ab) g = name;
  return g;
}

// ---- drawing on animation frames, only when something changed or MATCH moves

const { zeichner, neuZeichnen } = QS.zeichnen(() => Z.fitState === 1);
const lage = (c, e, b, h) => {
  const r = c.getBoundingClientRect();
  return [(e.clientX - r.left) / r.width * b, (e.clientY - r.top) / r.height * h];
};
function tafel(id, titel, x, y, b, h, eltern) {
  const box = el("div", "tafel", { left: x + "px", top: y + "px", width: b + "px", height: h + "px" }, eltern);
  box.id = id;
  if (titel) el("div", "titel", { left: "10px", top: "6px" }, box).textContent = titel;
  return box;
}
function merke(id, e) { Z.steuer[id] = e; }

// ---- file reading: one at a time; a new drop, MATCH or a preset change abandons it

function verwirfLesen() {
  const l = Z.lesen;
  Z.lesen = null;
  if (l) try { l.leser.abort(); } catch (_) { /* already done */ }
}
function lies(datei) {
  verwirfLesen();
  if (!datei) return;
  const leser = new FileReader();
  const marke = { leser, name: datei.name };
  Z.lesen = marke;
  leser.onload = () => {
    if (Z.lesen !== marke) return;
    Z.lesen = null;
    const s = typeof leser.result === "string" ? leser.result : "";
    const k = s.indexOf(",");
    if (k < 0 || k + 1 >= s.length) return;
    rufe("qiv_drop", datei.name, s.slice(k + 1));
  };
  leser.onerror = () => { if (Z.lesen === marke) Z.lesen = null; };
  leser.readAsDataURL(datei);
}

// ---- header

function groesse(g) {
  Z.zoom = g;
  rufe("qiv_size", g, BREITE, HOEHE);
  neuZeichnen();
}
const presetWahl = QS.presetWahl({ zustand: Z, rufe, neuZeichnen, ruheMs: PRESET_RUHE_MS });
const waehlePreset = (i) => { verwirfLesen(); presetWahl(i); };
const oeffneListe = QS.presetListe({
  buehne: seite, zustand: Z, waehle: (i) => waehlePreset(i), b: 320, h: 520,
  eintraege: () => Z.presets.map((text, i) => ({ text, gruppe: gruppeVon(i), wert: i })),
});
function riff(an) {
  if (Z.riff) { clearInterval(Z.riff.takt); Z.riff.aus.forEach(clearTimeout); }
  Z.riff = null;
  if (!an) { rufe("qiv_extra", "all_off", "1"); neuZeichnen(); return; }
  const r = { schritt: 0, aus: new Set(), takt: 0 };
  const spiele = () => {
    const s = RIFF[r.schritt % RIFF.length];
    r.schritt++;
    if (!s) return;
    const [n, v, ms] = s;
    rufe("qiv_extra", "note_on", n + " " + v.toFixed(2));
    const t = setTimeout(() => { r.aus.delete(t); rufe("qiv_extra", "note_off", String(n)); }, ms);
    r.aus.add(t);
  };
  r.takt = setInterval(spiele, RIFF_MS);
  Z.riff = r;
  spiele();
  neuZeichnen();
}
function zeigeSicht(s) {
  Z.sicht = s;
  neuZeichnen();
}
function kopf() {
  const k = QS.kopf({
    el, knopf, zustand: Z, zeichner, rufe, neuZeichnen, groesse, waehle: waehlePreset, oeffne: oeffneListe,
    name: { x: 28, b: 250, weiter: 280, leer: "\u2014" },
    folgen: {
      x: 320, b: 70, text: "Follow", an: () => Z.folgen,
      schalte: () => {
        Z.folgen = !Z.folgen;
        Z.sperreBis = performance.now() + SPERRE_MS;
        rufe("qiv_extra", "follow", Z.folgen ? 1 : 0);
        neuZeichnen();
      },
    },
    bus: { x: 660, b: 170, x0: 28, schritt: 34, knopfB: 32 },
    zoom: { x: 1224 - 4 * 58, schritt: 58, b: 56 },
  });
  const r = knopf(k, 396, 0, 56, "Riff", () => riff(!Z.riff), "Play the riff");
  r.id = "riff";
  const s1 = knopf(k, 466, 0, 70, "Sound", () => zeigeSicht("klang"));
  const s2 = knopf(k, 538, 0, 110, "Motion & FX", () => zeigeSicht("fx"));
  s1.id = "sicht_klang_knopf"; s2.id = "sicht_fx_knopf";
  zeichner.push(() => {
    r.classList.toggle("an", !!Z.riff);
    s1.classList.toggle("an", Z.sicht === "klang");
    s2.classList.toggle("an", Z.sicht === "fx");
  });
}

// ---- knobs and one-click switches

function regler(eltern, id, x, y) {
  const z = zeile(id);
  if (!z) return null;
  const r = T.regler({
    name: KURZ[id] || z.name, wert: position(id, wert(id)), standard: () => position(id, z.start), weg: 200,
    anzeige: (t) => textVon(id, ausPosition(id, t)),
    bei: (t) => setze(id, ausPosition(id, t)),
    start: () => griff([id], true), ende: () => griff([id], false),
  });
  r.dataset.id = id;
  r.style.left = x + "px";
  r.style.top = y + "px";
  eltern.appendChild(r);
  merke(id, r);
  zeichner.push(() => { if (!((Z.griffe[idx(id)] || 0) > 0)) r.setze(position(id, wert(id))); });
  return r;
}
// Buttons that each write one value of id: namen[j] writes ab + j.
function wahl(eltern, id, x, y, namen, b, ab = 0) {
  const knoepfe = namen.map((n, j) => {
    const e = knopf(eltern, x + j * (b + 2), y, b, n, () => einmal(id, ab + j));
    e.dataset.id = id;
    e.dataset.wert = String(ab + j);
    return e;
  });
  merke(id, knoepfe[0]);
  zeichner.push(() => knoepfe.forEach((e, j) => e.classList.toggle("an", Math.round(wert(id)) === ab + j)));
  return knoepfe;
}

// ---- SHAPER

const SH = { b: 420, h: 250, bx: 18, schritt: 66, bb: 56, y0: 36, y1: 166, d0: 186, d1: 240 };
function shaper(eltern) {
  const box = tafel("shaper", "SHAPER", 28, 56, SH.b, SH.h, eltern);
  const { c, g } = leinwand(box, SH.b, SH.h);
  c.classList.add("zeichen");
  merke("routing", c);
  SHAPER.forEach(([id]) => merke(id, c));
  let zug = null;
  const block = (x, y) => {
    if (y < SH.y0 || y > SH.y1 + 14) return -1;
    const j = Math.floor((x - SH.bx) / SH.schritt);
    return j >= 0 && j < 6 && x - SH.bx - j * SH.schritt <= SH.bb ? j : -1;
  };
  c.addEventListener("pointerdown", (e) => {
    if (e.button !== undefined && e.button !== 0) return;
    const [x, y] = lage(c, e, SH.b, SH.h);
    if (y >= SH.d0 && y <= SH.d1) { einmal("routing", wert("routing") >= 0.5 ? 0 : 1); return; }
    const j = block(x, y);
    if (j < 0) return;
    c.setPointerCapture && c.setPointerCapture(e.pointerId);
    const id = SHAPER[j][0];
    zug = { id, y, v: wert(id), gezogen: false };
    griff([id], true);
  });
  c.addEventListener("pointermove", (e) => {
    if (!zug) return;
    const [, y] = lage(c, e, SH.b, SH.h);
    if (!zug.gezogen && Math.abs(y - zug.y) < 3) return;
    zug.gezogen = true;
    // 70 pixels span the whole range
    setze(zug.id, Math.round((zug.v + (zug.y - y) * 100 / 70) * 10) / 10);
  });
  const los = () => {
    if (!zug) return;
    const z = zug;
    zug = null;
    if (!z.gezogen) {
      const [id, , erst] = SHAPER.find((s) => s[0] === z.id);
      setze(id, wert(id) > 0 ? 0 : (Z.letzte[id] > 5 ? Z.letzte[id] : erst));
    }
    griff([z.id], false);
  };
  c.addEventListener("pointerup", los);
  c.addEventListener("pointercancel", los);
  zeichner.push(() => {
    g.clearRect(0, 0, SH.b, SH.h);
    const parallel = wert("routing") >= 0.5;
    const mitte = (SH.y0 + SH.y1) / 2;
    g.strokeStyle = FARBE.lime; g.lineWidth = 2;
    g.beginPath();
    if (parallel) {
      g.moveTo(SH.bx - 10, SH.y0 - 8); g.lineTo(SH.bx + 5 * SH.schritt + SH.bb + 10, SH.y0 - 8);
      g.moveTo(SH.bx - 10, SH.y1 + 8); g.lineTo(SH.bx + 5 * SH.schritt + SH.bb + 10, SH.y1 + 8);
      for (let j = 0; j < 6; j++) {
        const m = SH.bx + j * SH.schritt + SH.bb / 2;
        g.moveTo(m, SH.y0 - 8); g.lineTo(m, SH.y0); g.moveTo(m, SH.y1); g.lineTo(m, SH.y1 + 8);
      }
    } else {
      g.moveTo(4, mitte); g.lineTo(SH.b - 4, mitte);
    }
    g.stroke();
    SHAPER.forEach(([id, name], j) => {
      const x = SH.bx + j * SH.schritt, v = wert(id) / 100, an = v > 0;
      g.fillStyle = FARBE.karte; g.fillRect(x, SH.y0, SH.bb, SH.y1 - SH.y0);
      g.fillStyle = an ? "rgba(161,244,0,0.55)" : "rgba(177,162,145,0.15)";
      g.fillRect(x, SH.y1 - v * (SH.y1 - SH.y0), SH.bb, v * (SH.y1 - SH.y0));
      g.strokeStyle = an ? FARBE.lime : FARBE.linie; g.lineWidth = 1.5;
      g.strokeRect(x, SH.y0, SH.bb, SH.y1 - SH.y0);
      g.fillStyle = FARBE.creme; g.font = "11px sans-serif"; g.textAlign = "center";
      g.fillText(name, x + SH.bb / 2, SH.y0 + 14);
      g.fillText(Math.round(wert(id)) + "%", x + SH.bb / 2, SH.y1 - 6);
    });
    g.textAlign = "left";
    g.strokeStyle = FARBE.linie; g.strokeRect(SH.bx, SH.d0, SH.b - 2 * SH.bx, SH.d1 - SH.d0);
    g.fillStyle = FARBE.leise; g.font = "12px sans-serif";
    g.fillText(parallel ? "Parallel: every shaper on its own branch" : "Serial: one shaper after the other",
      SH.bx + 10, (SH.d0 + SH.d1) / 2 + 4);
  });
}

// ---- LATTICE

const GT = { b: 784, h: 330, x0: 40, x1: 764, yo: 30, yu: 230, yr: 256 };
const gx = (h) => GT.x0 + Math.log(h) / Math.log(24.5) * (GT.x1 - GT.x0);
const gy = (db) => GT.yo + (12 - db) / 30 * (GT.yu - GT.yo);
const dbVon = (y) => Math.round(klemme(12 - (y - GT.yo) / (GT.yu - GT.yo) * 30, -18, 12) * 10) / 10;
function teilton(x) {
  let best = 1;
  for (let h = 2; h <= 24; h++) if (Math.abs(gx(h) - x) < Math.abs(gx(best) - x)) best = h;
  return best;
}
// The idle needles: what the shaper settings make of each partial at rest.
function idleNadeln() {
  const p = (id) => wert(id) / 100;
  const color = p("color"), bronze = p("sh_bronze"), comb = p("sh_comb"), chord = p("sh_chord");
  const b = klemme(+Z.anz.loopY || 0, 0, 1) * p("fury");
  const lin = (k) => (Z.uDb[k] <= -17.5 ? 0 : Math.pow(10, Z.uDb[k] / 20));
  const n = Array(25).fill(0);
  let summe = 0;
  for (let f = 3; f <= 24; f++) {
    let x = Math.pow(f, -0.9);
    const glocke = Math.pow(f, -0.7) * (0.5 + 0.7 * Math.abs(Math.sin(2.07 * f + 1.9 * color)));
    x += (glocke - x) * bronze;
    x *= (1 - 0.78 * comb) + 0.95 * comb * Math.abs(Math.cos(Math.PI * f * (0.85 + 0.65 * color) / 2));
    x *= AKKORD.has(f) ? 1 + 1.35 * chord : 1 - 0.65 * chord;
    x *= 1 + 4.8 * b * klemme((f - 2.5) / 5, 0, 1.5);
    x *= lin(f - 1);
    n[f] = x;
    summe += x * x;
  }
  const s = summe > 0 ? (0.48 + 0.46 * b) / Math.sqrt(summe) * 2.5 : 0;
  for (let f = 3; f <= 24; f++) n[f] = Math.min(1, n[f] * s);
  n[1] = Math.min(1, (0.55 + 0.45 * p("sub")) * lin(0));
  n[2] = Math.min(1, (0.35 + 0.45 * p("drive")) * lin(1));
  return n;
}
function gitterSchreiben(band, db) {
  Z.uDb[band] = db;
  Z.gitterHalt = performance.now() + GITTER_HALT_MS;
  rufe("qiv_extra", "lat_gain", band + " " + db.toFixed(1));
}
function gitter(eltern) {
  const box = tafel("gitter", "LATTICE", 468, 56, GT.b, GT.h, eltern);
  const { c, g } = leinwand(box, GT.b, 290);
  c.classList.add("zeichen");
  let zug = null;
  // every partial passed gets its gain, the skipped ones interpolated
  const punkt = (h, db) => {
    if (!zug.letzter) { gitterSchreiben(h - 1, db); zug.letzter = [h, db]; return; }
    const [lh, ldb] = zug.letzter;
    if (h === lh) { if (db !== Z.uDb[h - 1]) gitterSchreiben(h - 1, db); }
    else {
      const r = h > lh ? 1 : -1;
      for (let k = lh + r; k !== h + r; k += r) gitterSchreiben(k - 1, Math.round((ldb + (db - ldb) * (k - lh) / (h - lh)) * 10) / 10);
    }
    zug.letzter = [h, db];
  };
  c.addEventListener("pointerdown", (e) => {
    if (e.button !== undefined && e.button !== 0) return;
    const [x, y] = lage(c, e, GT.b, 290);
    const h = teilton(x);
    if (y > GT.yu + 12) {
      if (h < 3 || Math.abs(y - GT.yr) > 12) return;
      const v = Z.uPin[h - 1] ? 0 : 1;
      Z.uPin[h - 1] = v;
      Z.gitterHalt = performance.now() + GITTER_HALT_MS;
      rufe("qiv_extra", "lat_pin", (h - 1) + " " + v);
      neuZeichnen();
      return;
    }
    if (e.altKey) { gitterSchreiben(h - 1, 0); neuZeichnen(); return; }
    c.setPointerCapture && c.setPointerCapture(e.pointerId);
    Z.zeichnet = true;
    zug = { letzter: null };
    punkt(h, dbVon(y));
    neuZeichnen();
  });
  c.addEventListener("pointermove", (e) => {
    if (!zug) return;
    const [x, y] = lage(c, e, GT.b, 290);
    punkt(teilton(x), dbVon(y));
    neuZeichnen();
  });
  const los = () => {
    if (!zug) return;
    zug = null;
    Z.zeichnet = false;
    Z.gitterHalt = performance.now() + GITTER_HALT_MS;
  };
  c.addEventListener("pointerup", los);
  c.addEventListener("pointercancel", los);
  [["Flat", "flat"], ["Odd", "odd"], ["Scoop", "scoop"], ["Pin 5th", "pin"]].forEach(([t, v], j) =>
    knopf(box, 40 + j * 84, 296, 80, t, () => rufe("qiv_extra", "lat_preset", v)).classList.add("gitterknopf"));
  zeichner.push(() => {
    const a = Z.anz;
    g.clearRect(0, 0, GT.b, 290);
    // the scale's steps relative to the sounding note, behind everything
    const cents = Array.isArray(a.scCents) ? a.scCents.map(Number) : [];
    const periode = +a.scPeriod > 0 ? +a.scPeriod : 1200, grund = Number.isInteger(a.scRoot) ? a.scRoot : 0;
    const note = Number.isInteger(a.note) && a.note >= 0 ? a.note : 36;
    g.strokeStyle = "rgba(0,223,253,0.18)"; g.lineWidth = 1;
    if (cents.length) {
      const basis = 100 * grund - 100 * note;
      for (let o = -2; o <= Math.ceil(5600 / periode) + 2; o++) {
        for (const s of cents) {
          const h = Math.pow(2, (basis + s + o * periode) / 1200);
          if (h < 1 || h > 24.5) continue;
          g.beginPath(); g.moveTo(gx(h), GT.yo); g.lineTo(gx(h), GT.yu); g.stroke();
        }
      }
    }
    g.strokeStyle = FARBE.linie;
    for (const db of [12, 6, 0, -6, -12, -18]) {
      g.setLineDash(db === 0 ? [4, 4] : []);
      g.beginPath(); g.moveTo(GT.x0, gy(db)); g.lineTo(GT.x1, gy(db)); g.stroke();
    }
    g.setLineDash([]);
    // the cascade's six bands
    const ping = Array.isArray(a.ping) ? a.ping : [];
    for (let b = 0; b < 6; b++) {
      g.fillStyle = `rgba(255,33,182,${0.15 + 0.85 * klemme(+ping[b] || 0, 0, 1)})`;
      g.fillRect(gx(4 * b + 1) - 2, 12, gx(Math.min(24.5, 4 * b + 5)) - gx(4 * b + 1) - 2, 6);
    }
    const idle = idleNadeln(), amp = Array.isArray(a.amp) ? a.amp : [], dc = Array.isArray(a.dc) ? a.dc : [];
    const hoehe = GT.yu - GT.yo;
    // The axis narrows towards the top harmonics: a number whose place is taken stays out.
    let frei = -Infinity;
    for (let h = 1; h <= 24; h++) {
      const x = gx(h);
      g.strokeStyle = "rgba(177,162,145,0.55)"; g.lineWidth = 4;
      g.beginPath(); g.moveTo(x, GT.yu); g.lineTo(x, GT.yu - idle[h] * hoehe); g.stroke();
      const gepinnt = !!Z.uPin[h - 1];
      const xl = gepinnt ? x : gx(klemme(h * Math.pow(2, (+dc[h - 1] || 0) / 1200), 1, 24.5));
      g.strokeStyle = FARBE.cyan; g.lineWidth = 2;
      g.beginPath(); g.moveTo(xl, GT.yu); g.lineTo(xl, GT.yu - klemme(+amp[h - 1] || 0, 0, 1) * hoehe); g.stroke();
      if (h >= 3) {
        g.fillStyle = gepinnt ? FARBE.lime : FARBE.karte; g.strokeStyle = FARBE.lime; g.lineWidth = 1;
        g.beginPath(); g.moveTo(x, GT.yr - 6); g.lineTo(x + 6, GT.yr); g.lineTo(x, GT.yr + 6); g.lineTo(x - 6, GT.yr); g.closePath();
        g.fill(); g.stroke();
      }
      g.fillStyle = FARBE.leise; g.font = "9px sans-serif"; g.textAlign = "center";
      const halb = g.measureText(String(h)).width / 2;
      if (x - halb >= frei) {
        g.fillText(String(h), x, GT.yr + 22);
        frei = x + halb + 3;
      }
    }
    g.textAlign = "left";
    // the gain curve
    g.strokeStyle = FARBE.lime; g.lineWidth = 2;
    g.beginPath();
    for (let h = 1; h <= 24; h++) { const p = [gx(h), gy(Z.uDb[h - 1])]; if (h === 1) g.moveTo(...p); else g.lineTo(...p); }
    g.stroke();
    g.fillStyle = FARBE.lime;
    for (let h = 1; h <= 24; h++) { g.beginPath(); g.arc(gx(h), gy(Z.uDb[h - 1]), 3, 0, 2 * Math.PI); g.fill(); }
    g.fillStyle = FARBE.leise; g.font = "11px sans-serif";
    g.fillText(String(a.scLabel || ""), GT.x1 - 160, 12 + 16);
  });
}

// ---- LOOP

const LP = { b: 300, h: 210, x0: 24, x1: 280, yo: 34, yu: 190 };
const lx = (v) => LP.x0 + v * (LP.x1 - LP.x0), ly = (v) => LP.yu - v * (LP.yu - LP.yo);
function schleife(eltern) {
  const box = tafel("schleife", "LOOP", 28, 326, LP.b, 260, eltern);
  const { c, g } = leinwand(box, LP.b, LP.h);
  c.classList.add("zeichen");
  ["trip", "hold", "fury"].forEach((id) => merke(id, c));
  const wand = () => wert("trip") / 100 * (1 - 0.86 * wert("hold") / 100);
  let zug = null;
  const ziehe = (x, y) => {
    const vx = (x - LP.x0) / (LP.x1 - LP.x0), vy = (LP.yu - y) / (LP.yu - LP.yo);
    if (zug === "knopf") {
      setze("trip", Math.round(klemme(vx * 100, 10, 95)));
      setze("fury", Math.round(klemme(vy * 100, 0, 100)));
    } else {
      const t = wert("trip") / 100;
      setze("hold", Math.round(klemme((1 - vx / t) / 0.86 * 100, 0, 100)));
    }
  };
  c.addEventListener("pointerdown", (e) => {
    if (e.button !== undefined && e.button !== 0) return;
    const [x, y] = lage(c, e, LP.b, LP.h);
    const k = Math.hypot(x - lx(wert("trip") / 100), y - ly(wert("fury") / 100));
    const w = Math.abs(x - lx(wand()));
    if (k > 16 && w > 10) return;
    c.setPointerCapture && c.setPointerCapture(e.pointerId);
    zug = k <= 16 ? "knopf" : "wand";
    griff(zug === "knopf" ? ["trip", "fury"] : ["hold"], true);
  });
  c.addEventListener("pointermove", (e) => { if (zug) ziehe(...lage(c, e, LP.b, LP.h)); });
  const los = () => {
    if (!zug) return;
    griff(zug === "knopf" ? ["trip", "fury"] : ["hold"], false);
    zug = null;
  };
  c.addEventListener("pointerup", los);
  c.addEventListener("pointercancel", los);
  wahl(box, "loop_poly", 12, 222, ["Global", "Voice"], 64);
  knopf(box, 146, 222, 64, "Latch", () => geste(["trip", "hold", "fury"], () => {
    setze("trip", 54); setze("hold", 82); setze("fury", 86);
  })).id = "latch";
  knopf(box, 214, 222, 72, "Settle", () => rufe("qiv_extra", "settle", "1")).id = "settle";
  zeichner.push(() => {
    const a = Z.anz, t = wert("trip") / 100, u = wert("fury") / 100, w = wand();
    g.clearRect(0, 0, LP.b, LP.h);
    if (+a.latched) { g.fillStyle = "rgba(161,244,0,0.10)"; g.fillRect(lx(w), ly(u), lx(1) - lx(w), ly(0) - ly(u)); }
    g.strokeStyle = FARBE.linie; g.lineWidth = 1; g.strokeRect(LP.x0, LP.yo, LP.x1 - LP.x0, LP.yu - LP.yo);
    g.strokeStyle = FARBE.lime; g.lineWidth = 2;
    g.beginPath();
    g.moveTo(lx(0), ly(0)); g.lineTo(lx(t), ly(0)); g.lineTo(lx(t), ly(u)); g.lineTo(lx(1), ly(u));
    g.moveTo(lx(w), ly(u)); g.lineTo(lx(w), ly(0));
    g.stroke();
    g.fillStyle = FARBE.creme;
    g.beginPath(); g.arc(lx(t), ly(u), 6, 0, 2 * Math.PI); g.fill();
    g.fillStyle = FARBE.pink;
    g.fillRect(lx(w) - 3, ly(u / 2) - 8, 6, 16);
    const px = lx(klemme(+a.loopX || 0, 0, 1)), py = ly(klemme(+a.loopY || 0, 0, 1));
    g.fillStyle = FARBE.cyan;
    g.beginPath(); g.arc(px, py, 4, 0, 2 * Math.PI); g.fill();
    const hit = klemme(+a.hit || 0, 0, 1);
    if (hit > 0.01) { g.strokeStyle = `rgba(255,33,182,${hit})`; g.beginPath(); g.arc(px, py, 6 + 10 * hit, 0, 2 * Math.PI); g.stroke(); }
    g.fillStyle = FARBE.leise; g.font = "10px sans-serif";
    g.fillText("Trip " + Math.round(wert("trip")) + "%  Hold " + Math.round(wert("hold")) + "%  Fury " + Math.round(wert("fury")) + "%", LP.x0, LP.yu + 16);
  });
}

// ---- MAGNET x CASCADE

const MG = { b: 320, h: 140, x0: 16, x1: 304, yo: 28, yu: 120 };
function magnet(eltern) {
  const box = tafel("magnet", "MAGNET \u00d7 CASCADE", 348, 406, MG.b, 180, eltern);
  const { c, g } = leinwand(box, MG.b, MG.h);
  c.classList.add("zeichen");
  ["magnet", "cascade"].forEach((id) => merke(id, c));
  let zieht = false;
  const ziehe = (x, y) => {
    setze("magnet", Math.round(klemme(((x - MG.x0) / (MG.x1 - MG.x0)) * 200 - 100, -100, 100)));
    setze("cascade", Math.round(klemme((MG.yu - y) / (MG.yu - MG.yo) * 100, 0, 100)));
  };
  c.addEventListener("pointerdown", (e) => {
    if (e.button !== undefined && e.button !== 0) return;
    c.setPointerCapture && c.setPointerCapture(e.pointerId);
    zieht = true;
    griff(["magnet", "cascade"], true);
    ziehe(...lage(c, e, MG.b, MG.h));
  });
  c.addEventListener("pointermove", (e) => { if (zieht) ziehe(...lage(c, e, MG.b, MG.h)); });
  const los = () => { if (!zieht) return; zieht = false; griff(["magnet", "cascade"], false); };
  c.addEventListener("pointerup", los);
  c.addEventListener("pointercancel", los);
  const snap = knopf(box, 10, 146, 76, "Key snap", () => einmal("key_snap", wert("key_snap") >= 0.5 ? 0 : 1));
  snap.id = "key_snap";
  merke("key_snap", snap);
  zeichner.push(() => snap.classList.toggle("an", wert("key_snap") >= 0.5));
  wahl(box, "cas_sync", 90, 146, ["Free", "1/64", "1/32", "1/16T", "1/16", "1/8"], 36);
  zeichner.push(() => {
    const ping = Array.isArray(Z.anz.ping) ? Z.anz.ping : [];
    g.clearRect(0, 0, MG.b, MG.h);
    const sb = (MG.x1 - MG.x0) / 6;
    for (let b = 0; b < 6; b++) {
      g.fillStyle = `rgba(255,33,182,${0.06 + 0.5 * klemme(+ping[b] || 0, 0, 1)})`;
      g.fillRect(MG.x0 + b * sb + 1, MG.yo, sb - 2, MG.yu - MG.yo);
    }
    g.strokeStyle = FARBE.linie; g.strokeRect(MG.x0, MG.yo, MG.x1 - MG.x0, MG.yu - MG.yo);
    g.beginPath(); g.moveTo((MG.x0 + MG.x1) / 2, MG.yo); g.lineTo((MG.x0 + MG.x1) / 2, MG.yu); g.stroke();
    const x = MG.x0 + (wert("magnet") + 100) / 200 * (MG.x1 - MG.x0), y = MG.yu - wert("cascade") / 100 * (MG.yu - MG.yo);
    g.fillStyle = FARBE.creme; g.beginPath(); g.arc(x, y, 6, 0, 2 * Math.PI); g.fill();
    g.fillStyle = FARBE.leise; g.font = "10px sans-serif";
    g.fillText("Magnet " + textVon("magnet", wert("magnet")) + "  Cascade " + Math.round(wert("cascade")) + "%", MG.x0, MG.yu + 14);
  });
}

// ---- ENVELOPE

const EV = { b: 564, h: 180, x0: 16, x1: 548, yo: 30, yu: 160, ende: 8, los: 3 };
const LOGT = Math.log(1 + EV.ende / 0.005);
const ex = (t) => EV.x0 + Math.log(1 + t / 0.005) / LOGT * (EV.x1 - EV.x0);
const tVon = (x) => 0.005 * (Math.exp(klemme((x - EV.x0) / (EV.x1 - EV.x0), 0, 1) * LOGT) - 1);
const ey = (a) => EV.yu - a * (EV.yu - EV.yo);
const DAEMPF = Math.pow(10, 0.78) * 0.35;
function huelle(t) {
  const A = wert("attack") / 1000, D = wert("decay") / 1000, S = wert("sustain") / 100;
  const bis = (u) => (u < A ? u / A : S + (1 - S) * Math.exp(-(u - A) / Math.max(D, 0.015)));
  if (t < EV.los) return bis(t);
  return bis(EV.los) * Math.exp(-(t - EV.los) / Math.max(0.025, 0.38 * D));
}
const gedaempft = (t) => huelle(t) * Math.exp(-Math.min(t, 3) * (0.15 + 1.35 * wert("damp") / 100) * DAEMPF);
function huellTafel(eltern) {
  const box = tafel("huelle", "ENVELOPE", 688, 406, EV.b, EV.h, eltern);
  const { c, g } = leinwand(box, EV.b, EV.h);
  c.classList.add("zeichen");
  ["attack", "decay", "sustain", "damp"].forEach((id) => merke(id, c));
  const griffe = () => {
    const A = wert("attack") / 1000, D = wert("decay") / 1000;
    return {
      attack: [ex(A), ey(1)], decay: [ex(A + D), ey(huelle(A + D))],
      sustain: [ex(1.8), ey(wert("sustain") / 100)], damp: [ex(0.8), ey(gedaempft(0.8))],
    };
  };
  let zug = null;
  const ziehe = (x, y) => {
    const a = klemme((EV.yu - y) / (EV.yu - EV.yo), 0, 1);
    if (zug === "attack") setze("attack", Math.round(tVon(x) * 10000) / 10);
    else if (zug === "decay") setze("decay", Math.round((tVon(x) - wert("attack") / 1000) * 1000));
    else if (zug === "sustain") setze("sustain", Math.round(a * 100));
    else {
      const h = huelle(0.8), r = h > 0 ? klemme(a / h, 1e-6, 1) : 1;
      setze("damp", Math.round(klemme((-Math.log(r) / (0.8 * DAEMPF) - 0.15) / 1.35, 0, 1) * 100));
    }
  };
  c.addEventListener("pointerdown", (e) => {
    if (e.button !== undefined && e.button !== 0) return;
    const [x, y] = lage(c, e, EV.b, EV.h);
    let best = null, abstand = 14;
    for (const [id, [hx, hy]] of Object.entries(griffe())) {
      const d = Math.hypot(x - hx, y - hy);
      if (d < abstand) { abstand = d; best = id; }
    }
    if (!best) return;
    c.setPointerCapture && c.setPointerCapture(e.pointerId);
    zug = best;
    griff([zug], true);
  });
  c.addEventListener("pointermove", (e) => { if (zug) ziehe(...lage(c, e, EV.b, EV.h)); });
  const los = () => { if (!zug) return; griff([zug], false); zug = null; };
  c.addEventListener("pointerup", los);
  c.addEventListener("pointercancel", los);
  zeichner.push(() => {
    g.clearRect(0, 0, EV.b, EV.h);
    g.strokeStyle = FARBE.linie; g.lineWidth = 1;
    g.setLineDash([4, 4]);
    g.beginPath(); g.moveTo(ex(EV.los), EV.yo); g.lineTo(ex(EV.los), EV.yu); g.stroke();
    g.beginPath(); g.moveTo(EV.x0, ey(wert("sustain") / 100)); g.lineTo(ex(EV.los), ey(wert("sustain") / 100)); g.stroke();
    g.setLineDash([]);
    for (const [kurve, farbe] of [[huelle, FARBE.lime], [gedaempft, FARBE.pink]]) {
      g.strokeStyle = farbe; g.lineWidth = 2;
      g.beginPath();
      for (let x = EV.x0; x <= EV.x1; x += 2) { const y = ey(kurve(tVon(x))); if (x === EV.x0) g.moveTo(x, y); else g.lineTo(x, y); }
      g.stroke();
    }
    g.fillStyle = FARBE.creme;
    for (const [hx, hy] of Object.values(griffe())) { g.beginPath(); g.arc(hx, hy, 5, 0, 2 * Math.PI); g.fill(); }
    g.fillStyle = FARBE.leise; g.font = "10px sans-serif";
    g.fillText("Attack " + textVon("attack", wert("attack")) + "  Decay " + textVon("decay", wert("decay")) +
      "  Sustain " + Math.round(wert("sustain")) + "%  Damp " + Math.round(wert("damp")) + "%", EV.x0, EV.yu + 16);
  });
}

// ---- knobs, folder bar and MATCH

function ton(eltern) {
  const box = tafel("ton", "", 28, 606, 1224, 110, eltern);
  ["color", "reso", "sub", "drive", "sc_drive", "width", "vol"].forEach((id, j) => regler(box, id, 16 + j * 104, 24));
  el("div", "beschrift", { left: "760px", top: "20px" }, box).textContent = "Voice";
  wahl(box, "mono", 760, 40, ["Poly", "Mono"], 64);
}
function kuerzeLinks(text, breite) {
  const g = document.createElement("canvas").getContext("2d");
  g.font = "11px sans-serif";
  if (g.measureText(text).width <= breite) return text;
  let s = text;
  while (s.length > 1 && g.measureText("\u2026" + s).width > breite) s = s.slice(1);
  return "\u2026" + s;
}
function abgleich(eltern) {
  const halter = el("div", "", { left: "28px", top: "740px", width: "560px", height: "26px" }, eltern);
  halter.id = "ordner";
  if (globalThis.QivOrdner) {
    Z.ordner = globalThis.QivOrdner.bau({ B: T, N: { rufe }, slot: 0 });
    halter.appendChild(Z.ordner.el);
  }
  const m = knopf(eltern, 620, 736, 300, "Match sample", () => { verwirfLesen(); rufe("qiv_datei", "fit_sample"); }, "Match a sample");
  m.id = "match";
  m.style.height = "34px";
  zeichner.push(() => {
    const s = Z.fitState, label = String(Z.anz.fitLabel || "");
    let text = s === 1 ? "Fitting" + ".".repeat(1 + (Math.floor(performance.now() / 300) % 3)) : s === 3 ? "Retry match" : "Match sample";
    if (s === 2 && label) text = "Match sample \u00b7 " + kuerzeLinks(label, 180);
    else if (label && s !== 1) text += " \u00b7 " + kuerzeLinks(label, 160);
    if (m.textContent !== text) m.textContent = text;
    m.classList.toggle("passt", s === 2);
  });
}

// ---- view "Motion & FX"

function bewegung(eltern) {
  const u = tafel("unison", "UNISON", 28, 56, 400, 170, eltern);
  wahl(u, "unison", 12, 28, ["1", "2", "3", "4"], 40, 1);
  regler(u, "detune", 16, 70); regler(u, "spread", 120, 70);
  const e = tafel("envmod", "ENVELOPE MOD", 448, 56, 400, 170, eltern);
  ["env_attack", "env_decay", "env_amount"].forEach((id, j) => regler(e, id, 16 + j * 104, 40));
  const c = tafel("chorus", "CHORUS", 868, 56, 384, 170, eltern);
  ["cho_mix", "cho_rate", "cho_depth"].forEach((id, j) => regler(c, id, 16 + j * 104, 40));
  const l = tafel("lfo", "LFO", 28, 246, 820, 230, eltern);
  el("div", "beschrift", { left: "12px", top: "30px" }, l).textContent = "Sync";
  wahl(l, "lfo_sync", 60, 24, ["Free", "2 bar", "1 bar", "1/2", "1/4", "1/8", "1/16"], 58);
  el("div", "beschrift", { left: "12px", top: "64px" }, l).textContent = "Shape";
  wahl(l, "lfo_shape", 60, 58, ["Sine", "Tri", "Saw", "Square", "S&H"], 58);
  ["lfo_rate", "lfo_color", "lfo_vowel", "lfo_damp"].forEach((id, j) => regler(l, id, 16 + j * 104, 100));
  const r = tafel("hall", "REVERB", 868, 246, 384, 230, eltern);
  ["rev_mix", "rev_size", "rev_decay"].forEach((id, j) => regler(r, id, 16 + j * 104, 40));
}

// ---- polling

let pollLaeuft = false;
function anzeigeVon(a) {
  if (a && typeof a === "object") return a;
  if (typeof a === "string" && a) try { return JSON.parse(a); } catch (_) { return null; }
  return null;
}
function poll() {
  if (pollLaeuft) return;
  pollLaeuft = true;
  rufe("qiv_poll").then((a) => {
    if (!a || !Array.isArray(a.w)) return;
    const jetzt = performance.now();
    const anz = anzeigeVon(a.anz);
    const fit = anz && Number.isInteger(anz.fitState) ? anz.fitState : Z.fitState;
    // a fit that has just finished brings its sound: every value, held or not
    const alle = fit === 2 && Z.fitState !== 2;
    const gesperrt = jetzt < Z.sperreBis;
    let anders = false;
    a.w.forEach((v, i) => {
      if (!Z.zeilen[i] || typeof v !== "number") return;
      if (!alle && (gesperrt || (Z.griffe[i] || 0) > 0)) return;
      if (Z.V[i] !== v) {
        Z.V[i] = v;
        const id = Z.zeilen[i].id;
        if (id.startsWith("sh_") && v > 5) Z.letzte[id] = v;
        anders = true;
      }
    });
    if (!gesperrt && jetzt >= Z.presetRuhe) {
      if (Number.isInteger(a.preset) && a.preset !== Z.preset) { Z.preset = a.preset; anders = true; }
      const bus = Number.isInteger(a.bus) ? a.bus : -1;
      if (bus !== Z.bus) { Z.bus = bus; anders = true; }
      // the device reports follow as 0 or 1
      const folgen = a.follow === true || Number(a.follow) === 1;
      if (folgen !== Z.folgen) { Z.folgen = folgen; anders = true; }
    }
    if (anz) {
      const text = JSON.stringify(anz);
      if (text !== Z.anzText) { Z.anzText = text; anders = true; }
      Z.anz = anz;
      Z.fitState = fit;
      if (!Z.zeichnet && jetzt >= Z.gitterHalt) {
        if (Array.isArray(anz.uDb) && anz.uDb.length === 24) Z.uDb = anz.uDb.map(Number);
        if (Array.isArray(anz.uPin) && anz.uPin.length === 24) Z.uPin = anz.uPin.map((p) => (+p ? 1 : 0));
      }
      if (anz.od && Z.ordner) {
        const o = anz.od;
        Z.ordner.setze({ pos: o.pos, n: o.n, name: o.nm, dir: o.dir, sucht: o.su, grenze: o.bg });
      }
    }
    if (anders) neuZeichnen();
  }).finally(() => { pollLaeuft = false; });
}

async function start() {
  const i = await rufe("qiv_init");
  if (!i || !Array.isArray(i.params)) return;
  QS.nimmInit(Z, i, (p) => p);
  Z.namen = Z.presets.slice();
  Z.presets = nummeriert(Z.namen);
  Z.folgen = i.follow === true || Number(i.follow) === 1;
  SHAPER.forEach(([id, , erst]) => { Z.letzte[id] = wert(id) > 5 ? wert(id) : erst; });
  kopf();
  const klang = el("div", "sicht", {});
  klang.id = "sicht_klang";
  const fx = el("div", "sicht", {});
  fx.id = "sicht_fx";
  shaper(klang); gitter(klang); schleife(klang); magnet(klang); huellTafel(klang); ton(klang); abgleich(klang);
  bewegung(fx);
  zeichner.push(() => {
    klang.style.display = Z.sicht === "klang" ? "block" : "none";
    fx.style.display = Z.sicht === "fx" ? "block" : "none";
  });
  document.addEventListener("dragover", (e) => e.preventDefault());
  document.addEventListener("drop", (e) => {
    e.preventDefault();
    const f = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
    if (f) lies(f);
  });
  QS.nimmGroesse(Z, i, rufe, BREITE, HOEHE);
  Z.zoom = Z.groesse;
  T.skaliere(seite, BREITE, HOEHE);
  T.schriftenBereit().then(neuZeichnen);
  neuZeichnen();
  setInterval(poll, 33);
  if (globalThis.QivStart) {
    globalThis.QivStart.bau({
      N: { rufe }, titel: "Load samples", leer: "Start empty",
      eintraege: [
        { text: "Choose folder", bei: () => rufe("qiv_datei", "zirkov_dir").then((p) => {
          if (typeof p !== "string" || !p) return "";
          rufe("qiv_extra", "ordner", "scan\x1f0\x1f" + p);
          return p;
        }) },
        { text: "Load sample", bei: () => rufe("qiv_datei", "fit_sample") },
      ],
    });
  }
}

// Tests reach the page state through this.
globalThis.ColvaneSeite = { zustand: Z, setze, textVon, position, ausPosition, idleNadeln, gx, gy, GT, lies };
start();
