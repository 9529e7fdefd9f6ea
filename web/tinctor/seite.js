// The Tinctor editor: the ladder of its eight voices over the key's rungs,
// eight cards of knobs and the two drawable note lanes, on a 1280 x 1040
// stage. Lanes are sent while drawing and at the end; polled lanes replace
// the drawn ones only when the device's lane revision moves and the user has
// left the lanes alone for a moment.
const BREITE = 1280, HOEHE = 1040;
const HALTEN_MS = 220, PRESET_RUHE_MS = 80, LAUF_RUHE_MS = 500, SENDEN_MS = 40;
const FARBE = { grund: "#120c07", linie: "#362c24", stark: "#6a5a4c", text: "#f8eace", leise: "#b1a291",
  pink: "#ff21b6", lime: "#b6ff21", cyan: "#00dffd", gelb: "#ffd21f", schatten: "rgba(255,33,182,0.10)" };
const KARTEN_FARBE = ["#ff21b6", "#00dffd", "#b6ff21", "#ffd21f", "#ff21b6", "#00dffd", "#b6ff21", "#ffd21f"];
const GANZ = new Set(["source", "notes", "color", "octave", "spread", "engine", "partials", "rate", "arp", "arpoffset",
  "vox_lane", "bass_lane", "lane_rate", "lane_length", "bass_oct"]);
const LEER = -99;

let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend) ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const buehne = document.getElementById("buehne");
T512.skaliere(buehne, BREITE, HOEHE);

const zustand = {
  V: [], zeilen: [], index: {}, halten: [], griffe: [], presets: [], preset: 0, presetRuhe: 0, bus: -1, zoom: 100,
  folgen: true, anz: null, laeufe: [new Array(16).fill(LEER), new Array(16).fill(LEER)], lver: -1, gesendet: 0,
  zeichnet: false, gelernt: {}, vorherHz: new Array(8).fill(0), ruheHz: [], hover: -1,
};
for (let i = 0; i < 8; ++i) zustand.ruheHz[i] = 65.41 * Math.pow(2, i / 4);

const { el, knopf, leinwand } = globalThis.QivSeitenteile.dom(buehne);
const { zeichner, neuZeichnen } = globalThis.QivSeitenteile.zeichnen();
const idx = (id) => zustand.index[id];
const wert = (id) => zustand.V[idx(id)];
const zeile = (id) => zustand.zeilen[idx(id)];
const gesten = globalThis.QivSeitenteile.gesten({
  idx, rufe, griffe: zustand.griffe, beiGriff: (i) => { zustand.halten[i] = performance.now() + HALTEN_MS; },
});
const geste = gesten.geste;

// Clamped; whole-numbered rows rounded.
function schreibe(id, v) {
  const i = idx(id);
  if (i === undefined || !Number.isFinite(+v)) return;
  const z = zustand.zeilen[i];
  v = Math.min(z.max, Math.max(z.min, +v));
  if (GANZ.has(id)) v = Math.round(v);
  if (v === zustand.V[i]) return;
  zustand.V[i] = v;
  zustand.halten[i] = performance.now() + HALTEN_MS;
  rufe("qiv_set", i, v);
  neuZeichnen();
}
const standard = (id) => { const z = zeile(id); if (z) geste([id], () => schreibe(id, z.start)); };

// ---- value texts ----

const signiert = (v) => (v > 0 ? "+" : "") + Math.round(v);
const mehrzahl = (n, eins, viele) => n + (n === 1 ? eins : viele);
const AUSWAHL = {
  source: ["Chord", "Track", "Root"], spread: ["Close", "Open", "Wide"], engine: ["Reso", "Comb", "Vocode", "Snap"],
  rate: ["1/32", "1/16T", "1/16", "1/8T", "1/8", "1/4", "1/2", "1 bar", "2 bars"],
  arp: ["Off", "Up", "Down", "Up-Down", "Random", "Gate", "Converge", "Diverge", "Conv + Div"],
  lane_rate: ["1/16", "1/8", "1/4", "1/2", "1 bar"],
};
const PROZENT = new Set(["odd", "punch", "drift", "width", "ott", "sub", "mix", "follow", "trackbands", "excite", "detune",
  "vowel", "crush", "snap"]);
function text(id, v) {
  const n = Math.round(v);
  if (AUSWAHL[id]) return AUSWAHL[id][n] ?? "";
  if (PROZENT.has(id)) return n + " %";
  switch (id) {
  case "notes": return mehrzahl(n, " voice", " voices");
  case "color": return (3 + n) + " tones";
  case "octave": return signiert(v);
  case "glide": return v >= 1000 ? (v / 1000).toFixed(1) + " s" : n + " ms";
  case "decay": return n + " ms";
  case "tone": case "wobble": return signiert(v) + " %";
  case "partials": return mehrzahl(n, " partial", " partials");
  case "drive": return "+" + n + " dB";
  case "split": return n + " Hz";
  case "air": return v >= 20000 ? "Open" : (v / 1000).toFixed(1) + " kHz";
  case "shift": return signiert(v) + " Hz";
  case "output": return signiert(v) + " dB";
  case "arpoffset": return n === 0 ? "Off" : "+" + mehrzahl(n, " step", " steps");
  case "lane_length": return mehrzahl(n, " step", " steps");
  default: return String(n);
  }
}

// ---- controls ----

function karte(x, y, b, h, titel, k) {
  const c = el("div", "karte", { left: x + "px", top: y + "px", width: b + "px", height: h + "px",
    borderColor: KARTEN_FARBE[k % 8], transform: "rotate(" + ((k * 0.37) % 2 - 1).toFixed(2) + "deg)" });
  el("div", "titel", null, c).textContent = titel;
  return c;
}
// Position ((v - min) / (max - min))^(1/exp) and back.
function regler(eltern, x, y, name, id, groesse) {
  const z = zeile(id);
  if (!z) return null;
  const exp = z.exp > 0 ? z.exp : 1;
  const hin = (v) => Math.pow(Math.min(1, Math.max(0, (v - z.min) / (z.max - z.min))), 1 / exp);
  const her = (p) => z.min + Math.pow(p, exp) * (z.max - z.min);
  const r = T512.regler({
    name, standard: hin(z.start), weg: GANZ.has(id) ? 120 : 200,
    anzeige: () => text(id, wert(id)),
    start: () => gesten.griff([id], true), ende: () => gesten.griff([id], false),
    bei: (p) => schreibe(id, her(p)),
  });
  r.style.left = x + "px";
  r.style.top = y + "px";
  r.style.width = groesse + "px";
  // Dial above its name and value: a long value stays in the knob's own column.
  r.classList.add("spalte");
  r.dataset.id = id;
  eltern.appendChild(r);
  zeichner.push(() => { if (!r.classList.contains("zieht")) r.setze(hin(wert(id))); });
  return r;
}
// One bracketed qiv_set per click.
function reihe(eltern, x, y, b, id, texte, werte, titel) {
  return texte.map((t, k) => {
    const v = werte ? werte[k] : k;
    const e = knopf(eltern, x + k * (b + 4), y, b, t, () => geste([id], () => schreibe(id, v)), titel ? titel[k] : undefined);
    e.style.height = "24px";
    e.dataset.id = id;
    zeichner.push(() => e.classList.toggle("an", Math.round(wert(id)) === v));
    return e;
  });
}
function knopfReihe(eltern, x, y, groesse, schritt, liste) {
  liste.forEach(([name, id], k) => regler(eltern, x + k * schritt, y, name, id, groesse));
}

function baueKarten() {
  const a = karte(28, 388, 560, 118, "Voicing", 0);
  knopfReihe(a, 12, 30, 52, 84, [["Notes", "notes"], ["Color", "color"], ["Octave", "octave"], ["Spread", "spread"], ["Glide", "glide"]]);
  reihe(a, 334, 6, 70, "source", AUSWAHL.source);
  const b = karte(632, 388, 620, 118, "Engine", 1);
  knopfReihe(b, 12, 30, 52, 82, [["Decay", "decay"], ["Tone", "tone"], ["Odd", "odd"], ["Partials", "partials"],
    ["Excite", "excite"], ["Detune", "detune"]]);
  const snap = regler(b, 12 + 6 * 82, 30, "Snap", "snap", 52);
  if (snap) zeichner.push(() => { snap.style.opacity = Math.round(wert("engine")) === 3 ? "1" : "0.45"; });
  reihe(b, 300, 6, 74, "engine", AUSWAHL.engine);
  const c = karte(28, 542, 330, 106, "Input", 2);
  knopfReihe(c, 12, 28, 44, 104, [["Drive", "drive"], ["Split", "split"], ["Air", "air"]]);
  const d = karte(410, 542, 330, 106, "Dynamics", 3);
  knopfReihe(d, 12, 28, 44, 104, [["Punch", "punch"], ["Follow", "follow"], ["Track Bands", "trackbands"]]);
  const e = karte(792, 542, 460, 106, "Arp", 4);
  reihe(e, 10, 26, 26, "arp", ["\u2013", "\u2191", "\u2193", "\u2195", "?", "\u25a0", "><", "<>", "\u2666"], null, AUSWAHL.arp);
  knopfReihe(e, 310, 28, 44, 74, [["Rate", "rate"], ["Arp Offset", "arpoffset"]]);
  const f = karte(28, 684, 430, 94, "Motion", 5);
  knopfReihe(f, 12, 24, 44, 104, [["Wobble", "wobble"], ["Drift", "drift"], ["Width", "width"], ["Shift", "shift"]]);
  const g = karte(510, 684, 330, 94, "Colour", 6);
  knopfReihe(g, 12, 24, 44, 104, [["Vowel", "vowel"], ["Crush", "crush"], ["OTT", "ott"]]);
  const h = karte(892, 684, 360, 94, "Output", 7);
  knopfReihe(h, 12, 24, 44, 114, [["Sub", "sub"], ["Mix", "mix"], ["Output", "output"]]);
  regler(lanes, LAUF_X + LAUF_B + RINNE + 20, 30, "Rate", "lane_rate", 52);
  regler(lanes, LAUF_X + LAUF_B + RINNE + 20, 118, "Length", "lane_length", 52);
}

// ---- the voice ladder ----

const LEITER_B = 1220, LEITER_H = 292, SCHIENE = 28, SPALTE = 149;
const LOG25 = Math.log2(25);
const yVon = (hz) => 284 - Math.log2(hz / 40) / LOG25 * 268;
const hzVon = (y) => 40 * Math.pow(2, (284 - y) / 268 * LOG25);
const PAN = [-0.8, 0.5, -0.3, 0.9, -0.6, 0.2, -0.9, 0.7];
const STRICH = [[], [10, 5], [3, 3], [14, 4, 2, 4]];
const leiterBox = el("div", "flaeche", { left: "28px", top: "56px", width: "1224px", height: "296px" });
leiterBox.dataset.name = "leiter";
const L = leinwand(leiterBox, LEITER_B, LEITER_H);
const tipp = el("div", "beschrift", { display: "none", background: "#060606", padding: "2px 6px", color: FARBE.text, zIndex: 5 });

const stimmHz = (i) => {
  const a = zustand.anz;
  const f = a && Array.isArray(a.hz) ? +a.hz[i] : 0;
  if (f > 0) zustand.ruheHz[i] = f;
  return zustand.ruheHz[i];
};

// Rungs of the key from the display; else learned from steady voices.
function sprossen() {
  const a = zustand.anz, r = [];
  if (a && Array.isArray(a.sc) && a.sc.length && a.f0 > 0 && a.per > 0) {
    for (let o = -8; o <= 13 && r.length < 640; ++o)
      a.sc.forEach((c, k) => {
        const hz = a.f0 * Math.pow(2, (o * a.per + c) / 1200);
        if (hz >= 40 && hz <= 1000 && r.length < 640) r.push({ hz, grund: k === 0 });
      });
    return r;
  }
  const stufen = Object.keys(zustand.gelernt);
  if (!stufen.length) {
    for (let o = 3; o <= 12; ++o) { const hz = 1.0225 * Math.pow(2, o); if (hz >= 40 && hz <= 1000) r.push({ hz, grund: true }); }
    return r;
  }
  stufen.forEach((s) => {
    for (let o = 3; o <= 12; ++o) {
      const hz = zustand.gelernt[s] * Math.pow(2, o);
      if (hz >= 40 && hz <= 1000) r.push({ hz, grund: +s === 0 });
    }
  });
  return r;
}
function lerne() {
  const a = zustand.anz;
  if (!a || !Array.isArray(a.hz)) return;
  for (let i = 0; i < 8; ++i) {
    const f = +a.hz[i], st = Array.isArray(a.st) ? +a.st[i] : -1, g = Array.isArray(a.g) ? +a.g[i] : 0;
    const vorher = zustand.vorherHz[i];
    if (st >= 0 && g > 0.6 && f > 0 && vorher > 0 && Math.abs(f - vorher) <= 0.002 * vorher) {
      const m = f / Math.pow(2, Math.floor(Math.log2(f)));
      zustand.gelernt[st] = m;
    }
    zustand.vorherHz[i] = f;
  }
}

zeichner.push(() => {
  const g = L.g, a = zustand.anz || {};
  g.clearRect(0, 0, LEITER_B, LEITER_H);
  const feld = LEITER_B - SCHIENE;
  // The band below the split.
  const split = wert("split") || 120;
  const ys = yVon(split);
  g.fillStyle = "rgba(0,223,253,0.07)";
  g.fillRect(0, ys, feld, LEITER_H - ys);
  for (const s of sprossen()) {
    const y = Math.round(yVon(s.hz)) + 0.5;
    g.strokeStyle = s.grund ? FARBE.stark : FARBE.linie;
    g.setLineDash(s.grund ? [4, 4] : []);
    g.lineWidth = 1;
    g.beginPath(); g.moveTo(0, y); g.lineTo(feld, y); g.stroke();
  }
  g.setLineDash([]);
  g.strokeStyle = FARBE.cyan;
  g.beginPath(); g.moveTo(0, ys + 0.5); g.lineTo(feld, ys + 0.5); g.stroke();
  g.fillStyle = FARBE.cyan;
  g.font = "10px 'Space Grotesk', sans-serif";
  g.fillText("Split " + Math.round(split) + " Hz", 6, ys - 4);

  // Wobble ceiling: strokes above it are dimmed.
  const wob = wert("wobble") || 0;
  const decke = Math.abs(wob) / 100 * (1 - (+a.wob || 0)) * 252;
  if (wob !== 0) {
    g.fillStyle = "rgba(255,210,31,0.08)";
    g.fillRect(0, 0, feld, decke);
    g.strokeStyle = FARBE.gelb;
    g.beginPath(); g.moveTo(0, decke + 0.5); g.lineTo(feld, decke + 0.5); g.stroke();
  }

  const n = Math.round(wert("notes") || 4);
  const breite = (wert("width") ?? 60) / 100, punch = (wert("punch") ?? 50) / 100, folge = (wert("follow") || 0) / 100;
  const detune = (wert("detune") || 0) / 100, tr = +a.tr || 0;
  const eng = Number.isInteger(a.eng) ? a.eng : Math.round(wert("engine") || 0);
  g.fillStyle = "rgba(6,6,6,0.45)";
  g.fillRect(n * SPALTE, 0, feld - n * SPALTE, LEITER_H);
  for (let i = 0; i < 8; ++i) {
    const hz = stimmHz(i);
    const y = yVon(hz);
    const mx = i * SPALTE + SPALTE / 2 + PAN[i] * breite * 40;
    const halb = 52 + 26 * breite;
    const aktiv = i < n;
    const gain = Array.isArray(a.g) ? Math.min(1, Math.max(0, +a.g[i] || 0)) : 0;
    let alpha = aktiv ? 0.25 + 0.75 * gain : 0.25;
    if (aktiv && folge > 0) alpha *= 1 - folge + folge * tr;
    if (y < decke) alpha *= 0.4;
    g.globalAlpha = alpha;
    g.strokeStyle = aktiv ? FARBE.pink : FARBE.leise;
    g.lineWidth = aktiv ? 4 + 6 * tr * punch : 2;
    g.setLineDash(aktiv ? STRICH[eng] || [] : [6, 6]);
    g.beginPath(); g.moveTo(mx - halb, y); g.lineTo(mx + halb, y); g.stroke();
    g.setLineDash([]);
    if (aktiv && detune > 0) {
      const d = 4 + 9 * detune;
      g.lineWidth = 1;
      g.beginPath(); g.moveTo(mx - halb, y - d); g.lineTo(mx + halb, y - d); g.moveTo(mx - halb, y + d); g.lineTo(mx + halb, y + d); g.stroke();
    }
    g.globalAlpha = 1;
    if (aktiv) {
      const st = Array.isArray(a.st) ? +a.st[i] : -1;
      const t = zustand.hover === i ? hz.toFixed(1) + " Hz" : st === -2 ? "~" : st >= 0 ? String(st + 1) : "";
      g.fillStyle = FARBE.text;
      g.fillText(t, mx - 8, y - 8);
    }
  }
  // The voice-count marker with its two flags.
  const xn = n * SPALTE + 0.5;
  g.strokeStyle = FARBE.lime;
  g.lineWidth = 2;
  g.beginPath(); g.moveTo(xn, 0); g.lineTo(xn, LEITER_H); g.stroke();
  g.fillStyle = FARBE.lime;
  g.fillRect(xn - 12, 4, 12, 8);
  g.fillRect(xn, LEITER_H - 12, 12, 8);
  // The wobble rail.
  g.fillStyle = "#1c140e";
  g.fillRect(feld, 0, SCHIENE, LEITER_H);
  const yw = 146 - wob / 100 * 122;
  g.fillStyle = FARBE.gelb;
  g.fillRect(feld + 4, Math.min(146, yw), SCHIENE - 8, Math.abs(146 - yw) || 1);
  g.lineWidth = 1;
});

function lokal(l, e) {
  const r = l.c.getBoundingClientRect();
  return { x: (e.clientX - r.left) * l.b / r.width, y: (e.clientY - r.top) * l.h / r.height };
}
let griff = null;
L.c.addEventListener("pointerdown", (e) => {
  const p = lokal(L, e);
  const feld = LEITER_B - SCHIENE;
  const n = Math.round(wert("notes") || 4);
  let art;
  if (p.x >= feld) art = "wobble";
  else if (Math.abs(p.x - n * SPALTE) < 8) art = "notes";
  else if (Math.abs(p.y - yVon(wert("split") || 120)) < 6) art = "split";
  else art = "octave";
  L.c.setPointerCapture && L.c.setPointerCapture(e.pointerId);
  griff = { art, y0: p.y, okt0: wert("octave") || 0 };
  gesten.griff([art], true);
  ziehLeiter(e);
});
function ziehLeiter(e) {
  const p = lokal(L, e);
  if (!griff) {
    const i = Math.floor(p.x / SPALTE);
    const h = i >= 0 && i < 8 && Math.abs(yVon(stimmHz(i)) - p.y) < 10 ? i : -1;
    if (h !== zustand.hover) { zustand.hover = h; neuZeichnen(); }
    return;
  }
  if (griff.art === "wobble") schreibe("wobble", Math.round((146 - p.y) / 122 * 100));
  else if (griff.art === "notes") schreibe("notes", Math.min(8, Math.max(1, Math.round(p.x / SPALTE))));
  else if (griff.art === "split") schreibe("split", Math.round(hzVon(p.y)));
  else schreibe("octave", griff.okt0 + Math.round((griff.y0 - p.y) / (268 / LOG25)));
}
L.c.addEventListener("pointermove", ziehLeiter);
const leiterLos = () => { if (!griff) return; gesten.griff([griff.art], false); griff = null; };
L.c.addEventListener("pointerup", leiterLos);
L.c.addEventListener("pointercancel", leiterLos);
L.c.addEventListener("pointerleave", () => { if (zustand.hover >= 0) { zustand.hover = -1; neuZeichnen(); } });
L.c.addEventListener("dblclick", (e) => {
  const p = lokal(L, e);
  const feld = LEITER_B - SCHIENE;
  if (p.x >= feld) standard("wobble");
  else if (Math.abs(p.x - Math.round(wert("notes") || 4) * SPALTE) < 8) standard("notes");
  else if (Math.abs(p.y - yVon(wert("split") || 120)) < 6) standard("split");
  else standard("octave");
});

// ---- the lanes ----

const LAUF_B = 880, LAUF_H = 88, RINNE = 16;
const lanes = karte(28, 796, 1224, 216, "Lanes", 3);
lanes.style.transform = "none";
const LAEUFE = [
  { k: 0, name: "Vox", schluessel: "vox", id: "vox_lane", y: 18, knoepfe: [["Chord", 0], ["Drawn", 1]] },
  { k: 1, name: "Bass", schluessel: "bass", id: "bass_lane", y: 114, knoepfe: [["Input", 0], ["Drawn", 1]] },
];
const yLauf = (v) => 5 + (14 - v) / 21 * 78;
const vLauf = (y) => 14 - (y - 5) / 78 * 21;
const LAUF_X = 200;
const beschriftung = (v) => (v >= 0 ? String(v + 1) : String(v));
let sendeUhr = null;
const offen = new Set();
function sende(k) { rufe("qiv_extra", LAEUFE[k].schluessel, zustand.laeufe[k].join(",")); zustand.gesendet = performance.now(); }

LAEUFE.forEach((l) => {
  el("div", "beschrift", { left: "12px", top: (l.y + 8) + "px", fontSize: "12px", color: FARBE.text }, lanes).textContent = l.name;
  reihe(lanes, 60, l.y + 4, 56, l.id, l.knoepfe.map((x) => x[0]), l.knoepfe.map((x) => x[1]));
  const box = el("div", "flaeche", { left: LAUF_X + "px", top: l.y + "px", width: (LAUF_B + RINNE) + "px", height: LAUF_H + "px" }, lanes);
  box.dataset.name = "lauf-" + l.schluessel;
  l.c = leinwand(box, LAUF_B + RINNE, LAUF_H);
  l.wert = el("div", "beschrift", { left: (LAUF_X + LAUF_B + RINNE + 8) + "px", top: (l.y + 70) + "px" }, lanes);
  const zug = { an: false, loeschen: false, i: -1, v: 0 };
  const schritt = (x) => Math.min(15, Math.max(0, Math.floor((x - RINNE) / LAUF_B * 16)));
  const ziehe = (e) => {
    if (!zug.an) return;
    const p = lokal(l.c, e);
    const i = schritt(p.x);
    const v = Math.min(14, Math.max(-7, vLauf(p.y)));
    const von = zug.i < 0 ? i : zug.i, vv = zug.i < 0 ? v : zug.v;
    const a = Math.min(von, i), b = Math.max(von, i);
    for (let j = a; j <= b; ++j) {
      const t = i === von ? 1 : (j - von) / (i - von);
      zustand.laeufe[l.k][j] = zug.loeschen ? LEER : Math.round(vv + (v - vv) * t);
    }
    zug.i = i;
    zug.v = v;
    l.wert.textContent = zug.loeschen ? "empty" : beschriftung(Math.round(v));
    offen.add(l.k);
    if (!sendeUhr) sendeUhr = setInterval(() => { offen.forEach(sende); offen.clear(); }, SENDEN_MS);
    neuZeichnen();
  };
  l.c.c.addEventListener("contextmenu", (e) => e.preventDefault());
  l.c.c.addEventListener("pointerdown", (e) => {
    zug.an = true;
    zug.loeschen = e.button === 2 || e.altKey;
    zug.i = -1;
    zustand.zeichnet = true;
    l.c.c.setPointerCapture && l.c.c.setPointerCapture(e.pointerId);
    ziehe(e);
  });
  l.c.c.addEventListener("pointermove", ziehe);
  const los = () => {
    if (!zug.an) return;
    zug.an = false;
    clearInterval(sendeUhr);
    sendeUhr = null;
    offen.delete(l.k);
    offen.forEach(sende);
    offen.clear();
    sende(l.k);
    zustand.zeichnet = false;
    l.wert.textContent = "";
  };
  l.c.c.addEventListener("pointerup", los);
  l.c.c.addEventListener("pointercancel", los);
  l.c.c.addEventListener("dblclick", () => {
    zustand.laeufe[l.k] = new Array(16).fill(LEER);
    sende(l.k);
    neuZeichnen();
  });
  zeichner.push(() => {
    const g = l.c.g, w = zustand.laeufe[l.k];
    const laenge = Math.round(wert("lane_length") || 8);
    const pos = zustand.anz && Number.isInteger(zustand.anz.pos) ? zustand.anz.pos : -1;
    g.clearRect(0, 0, LAUF_B + RINNE, LAUF_H);
    g.globalAlpha = wert(l.id) >= 0.5 ? 1 : 0.7;
    g.font = "9px 'Space Grotesk', sans-serif";
    for (const v of [-7, -4, 2, 4, 7, 9, 11, 14]) {
      g.strokeStyle = FARBE.linie;
      g.beginPath(); g.moveTo(RINNE, yLauf(v) + 0.5); g.lineTo(RINNE + LAUF_B, yLauf(v) + 0.5); g.stroke();
    }
    for (const v of [-7, 0, 2, 4, 7, 14]) { g.fillStyle = FARBE.leise; g.fillText(beschriftung(v), 1, yLauf(v) + 3); }
    const null0 = yLauf(0);
    g.strokeStyle = FARBE.stark;
    g.beginPath(); g.moveTo(RINNE, null0 + 0.5); g.lineTo(RINNE + LAUF_B, null0 + 0.5); g.stroke();
    const sb = LAUF_B / 16;
    for (let i = 0; i < 16; ++i) {
      const x = RINNE + i * sb;
      if (i >= laenge) { g.fillStyle = "rgba(6,6,6,0.5)"; g.fillRect(x, 0, sb, LAUF_H); }
      if (i === pos) { g.fillStyle = "rgba(182,255,33,0.15)"; g.fillRect(x, 0, sb, LAUF_H); }
      if (w[i] === LEER) {
        g.strokeStyle = FARBE.leise;
        g.setLineDash([3, 3]);
        g.beginPath(); g.moveTo(x + 4, LAUF_H - 4); g.lineTo(x + sb - 4, LAUF_H - 4); g.stroke();
        g.setLineDash([]);
      } else {
        const y = yLauf(w[i]);
        g.fillStyle = l.k === 0 ? FARBE.pink : FARBE.cyan;
        g.fillRect(x + 3, Math.min(y, null0), sb - 6, Math.max(2, Math.abs(null0 - y)));
      }
    }
    g.globalAlpha = 1;
  });
});
reihe(lanes, 60, 150, 40, "bass_oct", ["-2", "-1", "0", "+1"], [-2, -1, 0, 1]);

// ---- head row, start and poll ----

const waehle = globalThis.QivSeitenteile.presetWahl({ zustand, rufe, neuZeichnen, ruheMs: PRESET_RUHE_MS });
const oeffne = globalThis.QivSeitenteile.presetListe({
  buehne, zustand, waehle, b: 300, h: 480, platzhalter: () => "Search presets",
  eintraege: () => zustand.presets.map((name, i) => ({ text: String(i + 1).padStart(2, "0") + "  " + name, gruppe: "", wert: i, i })),
});
function groesse(g) {
  zustand.zoom = g;
  rufe("qiv_size", g, BREITE, HOEHE);
  neuZeichnen();
}

const init = await rufe("qiv_init");
globalThis.QivSeitenteile.nimmInit(zustand, init, (p) => ({ id: p.id, min: p.min, max: p.max, start: p.start, exp: p.exp }));
zustand.zoom = [75, 100, 125, 150].includes(init.groesse) ? init.groesse : 100;
zustand.folgen = init.follow !== false;
rufe("qiv_size", zustand.zoom, BREITE, HOEHE);
globalThis.QivSeitenteile.kopf({
  el, knopf, zustand, zeichner, rufe, neuZeichnen, waehle, oeffne, groesse,
  name: { x: 32, b: 236, weiter: 272, leer: "" },
  folgen: { x: 320, b: 90, text: "Maestrel", an: () => zustand.folgen,
    schalte: () => { zustand.folgen = !zustand.folgen; rufe("qiv_extra", "follow", zustand.folgen ? 1 : 0); neuZeichnen(); } },
  bus: { x: 430, b: 200, x0: 30, schritt: 40, knopfB: 36 },
});
baueKarten();

let fragt = false;
async function frage() {
  if (fragt) return;
  fragt = true;
  try {
    const a = await rufe("qiv_poll");
    if (!a) return;
    const jetzt = performance.now();
    if (Array.isArray(a.w) && !(zustand.presetRuhe > jetzt))
      a.w.forEach((v, i) => { if (zustand.zeilen[i] && !(zustand.halten[i] > jetzt) && !zustand.griffe[i]) zustand.V[i] = v; });
    if (Number.isInteger(a.preset)) zustand.preset = a.preset;
    if (Number.isInteger(a.bus)) zustand.bus = a.bus;
    if (typeof a.follow === "boolean") zustand.folgen = a.follow;
    const anz = a.anz;
    if (anz && typeof anz === "object") {
      zustand.anz = anz;
      lerne();
      if (anz.lver !== zustand.lver && !zustand.zeichnet && jetzt - zustand.gesendet >= LAUF_RUHE_MS) {
        zustand.lver = anz.lver;
        [anz.lv, anz.lb].forEach((w, k) => { if (Array.isArray(w) && w.length === 16) zustand.laeufe[k] = w.map((x) => +x); });
      }
    }
    neuZeichnen();
  } finally {
    fragt = false;
  }
}
setInterval(frage, 33);
neuZeichnen();
window.TinctorSeite = { zustand, yVon };
