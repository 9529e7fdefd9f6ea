// The Mammet editor: the sound choice in the header, the light canvas (source
// glyph, tune glass, spread triangle, echo bar and one light spot per partial
// group on the beat floor), the groups strip with solo squares and time
// shifts, and the rotary rows with the choices and switches.
const BREITE = 1280, HOEHE = 800, X0 = 28, W = 1224;
const SPERRE_MS = 300, ZWEITER_MS = 380, POLL_MS = 33, ZUSTAND_MS = 1500;
let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend)
  ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);
const rufe = (name, ...a) => Promise.resolve(bruecke.rufe(name, ...a));
const T = globalThis.T512;
const seite = document.getElementById("seite");

const Z = { zeilen: [], index: {}, V: [], sperre: [], griffe: [], anz: null, rev: null, gruppen: [], pfad: "",
  follow: false, bus: -1, busDa: false, zoom: 100, letzte: { ziel: null, zeit: 0 }, regler: {}, wahl: {}, schalter: new Set() };
const GANZ = new Set(["mode", "order", "copies", "poly", "rest", "follow", "pitchmode", "bars", "autopitch",
  "sourcenote", "scalemodel", "grid", "padsync", "levelmatch", "randomscope", "renderengine", "seed", "solo0",
  "solo1", "audition", "echo"]);
const klemme = (x, a, b) => Math.min(b, Math.max(a, x));
const zeile = (id) => Z.zeilen[Z.index[id]];
const wert = (id) => Z.V[Z.index[id]] ?? 0;

// ---- writing

function schritt(id) {
  const z = zeile(id);
  if (GANZ.has(id) || id.startsWith("c_")) return 1;
  if (/^sh\d+$/.test(id) || z.max - z.min >= 10) return 0.05;
  return 0.01;
}
function runde(id, v) {
  const z = zeile(id);
  const s = schritt(id);
  v = klemme(+v, z.min, z.max);
  v = Math.round(v / s) * s;
  return Math.round(klemme(v, z.min, z.max) * 1000) / 1000;
}
function setze(id, v) {
  const i = Z.index[id];
  if (i === undefined || !Number.isFinite(+v)) return;
  v = runde(id, v);
  if (Z.V[i] === v) return;
  Z.V[i] = v;
  Z.sperre[i] = performance.now() + SPERRE_MS;
  rufe("qiv_set", i, v);
}
function griff(id, an) {
  const i = Z.index[id];
  if (i === undefined) return;
  const vorher = Z.griffe[i] || 0, jetzt = Math.max(0, vorher + (an ? 1 : -1));
  Z.griffe[i] = jetzt;
  if (vorher === 0 && jetzt === 1) rufe("qiv_griff", i, 1);
  if (vorher === 1 && jetzt === 0) { rufe("qiv_griff", i, 0); Z.sperre[i] = performance.now() + SPERRE_MS; }
}
function geste(id, v) { griff(id, true); setze(id, v); griff(id, false); }
// A second press on the same target soon after resets it to its default.
function zweiter(ziel, id) {
  const jetzt = performance.now();
  const ja = Z.letzte.ziel === ziel && jetzt - Z.letzte.zeit < ZWEITER_MS;
  Z.letzte = { ziel: ja ? null : ziel, zeit: jetzt };
  if (ja && zeile(id)) geste(id, zeile(id).start);
  return ja;
}

// ---- texts

const prozent = (v) => Math.round(v * 100) + " %";
const ANZEIGE = {
  width: (v) => v.toFixed(0), thresh: (v) => v.toFixed(0) + " dB", group: (v) => v.toFixed(2) + " s",
  protectbass: (v) => (v < 1 ? "off" : Math.round(v) + " Hz"), sourcenote: (v) => String(Math.round(v)),
  scaleamount: prozent, attack: prozent, noise: prozent, phasescale: (v) => v.toFixed(2),
  crossfade: (v) => (v >= 1000 ? (v / 1000).toFixed(2) + " s" : Math.round(v) + " ms"),
  unfold: (v) => v.toFixed(2), scatter: (v) => v.toFixed(2), copies: (v) => String(Math.round(v)),
  spacing: (v) => v.toFixed(2) + " s", seed: (v) => String(Math.round(v)), quantize: prozent,
  swing: (v) => (v > 0 ? "+" : "") + Math.round(v * 100) + " %", timeamount: prozent, mix: prozent,
};
const QUADRAT = new Set(["crossfade", "protectbass", "spacing"]);
function name(pfad) {
  let n = String(pfad).split(/[\\/]/).pop();
  n = n.replace(/\.[A-Za-z0-9]{2,4}$/, "");
  return n.length > 22 ? n.slice(0, 20) + "…" : n;
}

// ---- layout

const platz = (e, x, y, b, h) => {
  Object.assign(e.style, { left: x + "px", top: y + "px" });
  if (b) e.style.width = b + "px";
  if (h) e.style.height = h + "px";
  seite.append(e);
  return e;
};
const kopf = platz(T.el("div", "kopf"), X0, 14, W, 36);
const ladeKnopf = T.knopf({ text: "Load sound", label: "Load sound", bei: () => waehleDatei() });
kopf.append(ladeKnopf);
const ordner = globalThis.QivOrdner.bau({ B: T, N: { rufe: (...a) => bruecke.rufe(...a) }, slot: 0 });
kopf.append(ordner.el);
const folgeKnopf = T.knopf({ text: "Follow", label: "Follow maestrel", an: false, bei: (an) => setzeFolge(an) });
kopf.append(folgeKnopf);
const busKasten = T.el("div", "kopf");
busKasten.append(T.el("span", "titel", "Bus"));
const busKnoepfe = ["A", "B", "C", "D"].map((t, k) => {
  const b = T.knopf({ text: t, klein: true, bei: () => rufe("qiv_extra", "bus", k) });
  busKasten.append(b);
  return b;
});
busKasten.style.display = "none";
kopf.append(busKasten);
for (const p of [75, 100, 125, 150])
  kopf.append(T.knopf({ text: p + "%", klein: true, bei: () => zoom(p) }));

const licht = platz(T.el("canvas", "flaeche"), X0, 60, W, 300);
licht.width = W; licht.height = 300;
const streifen = platz(T.el("canvas", "flaeche"), X0, 370, W, 150);
streifen.width = W; streifen.height = 150;

function setzeFolge(an) {
  Z.follow = !!an;
  folgeKnopf.setze(Z.follow);
  // Sent even when the row already holds it: the processor's own follow may differ.
  const i = Z.index.follow;
  if (i !== undefined) {
    griff("follow", true);
    Z.V[i] = an ? 1 : 0;
    Z.sperre[i] = performance.now() + SPERRE_MS;
    rufe("qiv_set", i, an ? 1 : 0);
    griff("follow", false);
  }
  rufe("qiv_extra", "follow", an ? 1 : 0);
}
function zoom(p) {
  Z.zoom = p;
  rufe("qiv_size", p, BREITE, HOEHE);
  seite.style.transform = `scale(${p / 100})`;
}
const waehleDatei = () => rufe("qiv_datei", "datei").then((p) => { if (p) Z.pfad = String(p); return p; });
const waehleOrdner = () => rufe("qiv_datei", "zirkov_dir").then((d) => {
  if (d) rufe("qiv_extra", "ordner", "scan\x1f0\x1f" + d);
  return d;
});

// ---- rotaries, choices, switches

const REIHE1 = [["Width", "width"], ["Thresh", "thresh"], ["Group", "group"], ["Protect", "protectbass"],
  ["Note", "sourcenote"], ["Scale", "scaleamount"], ["Attack", "attack"], ["Noise", "noise"], ["Phase", "phasescale"],
  ["Fade", "crossfade"]];
const REIHE2 = [["Unfold", "unfold"], ["Scatter", "scatter"], ["Copies", "copies"], ["Spacing", "spacing"],
  ["Seed", "seed"], ["Quantize", "quantize"], ["Swing", "swing"], ["Time", "timeamount"], ["Mix", "mix"]];
const WAHLEN = [
  [["Play", "mode", ["Idle", "Result"]], ["Engine", "renderengine", ["Mammet", "Phase scale"]],
    ["Order", "order", ["None", "Reverse", "Random"]], ["Random", "randomscope", ["All", "Timing", "Selected"]]],
  [["Pitch", "pitchmode", ["Off", "Transpose", "Scale"]], ["Model", "scalemodel", ["Harmonic", "Strict"]],
    ["Pad sync", "padsync", ["Immediate", "Next bar"]], ["Loop bars", "bars", ["Free", "1/4", "1/2", "1", "2", "4", "8"]]],
];
const GRID = ["Free", "1/4", "1/8", "1/16", "1/32", "1/8T", "1/16T", "1/32T"];
const SCHALTER = [["Poly", "poly"], ["Rest", "rest"], ["Auto pitch", "autopitch"], ["Level match", "levelmatch"],
  ["Audition", "audition"]];

const zuT = (id, v) => {
  const z = zeile(id);
  const t = klemme((v - z.min) / (z.max - z.min || 1), 0, 1);
  return QUADRAT.has(id) ? Math.sqrt(t) : t;
};
const ausT = (id, t) => {
  const z = zeile(id);
  return z.min + (z.max - z.min) * (QUADRAT.has(id) ? t * t : t);
};

function baueRegler() {
  [REIHE1, REIHE2].forEach((reihe, r) => {
    const zeileEl = platz(T.el("div", "reihe"), X0, 530 + r * 70, W, 64);
    for (const [text, id] of reihe) {
      if (!zeile(id)) continue;
      const rg = T.regler({ name: text, wert: zuT(id, wert(id)), standard: zuT(id, zeile(id).start),
        anzeige: (t) => (ANZEIGE[id] || ((v) => v.toFixed(2)))(runde(id, ausT(id, t))),
        start: () => griff(id, true), ende: () => griff(id, false), bei: (t) => setze(id, ausT(id, t)) });
      Z.regler[id] = rg;
      zeileEl.append(rg);
    }
    if (r === 1)
      zeileEl.append(T.knopf({ text: "Dice", label: "Dice", bei: () => geste("seed", Math.floor(Math.random() * 1000000)) }));
  });
  WAHLEN.forEach((reihe, r) => {
    const zeileEl = platz(T.el("div", "reihe"), X0, 672 + r * 34, W, 30);
    for (const [text, id, texte] of reihe) {
      if (!zeile(id)) continue;
      const w = T.el("div", "wahl");
      w.append(T.el("span", "titel", text));
      const g = T.gruppe({ texte, wahl: Math.round(wert(id)), bei: (k) => geste(id, k) });
      Z.wahl[id] = g;
      w.append(g);
      zeileEl.append(w);
    }
  });
  const zeileEl = platz(T.el("div", "reihe"), X0, 740, W, 30);
  if (zeile("grid")) {
    const w = T.el("div", "wahl");
    w.append(T.el("span", "titel", "Grid"));
    const a = T.auswahl({ texte: GRID, wahl: Math.round(wert("grid")), bei: (k) => geste("grid", k) });
    Z.wahl.grid = a;
    w.append(a);
    zeileEl.append(w);
  }
  for (const [text, id] of SCHALTER) {
    if (!zeile(id)) continue;
    const k = T.knopf({ text, label: text, an: wert(id) >= 0.5, bei: (an) => geste(id, an ? 1 : 0) });
    Z.wahl[id] = k;
    Z.schalter.add(id);
    zeileEl.append(k);
  }
}

// ---- the light canvas

const ANKER = [0, 30, 55, 120, 190, 230, 275];
const laenge = () => { const a = Z.anz || {}; return a.md > 0 ? a.md : a.dn > 0 ? a.dn : a.dau > 0 ? a.dau : 0; };
function schlaege() {
  const a = Z.anz || {};
  const takt = wert("c_on") >= 0.5 ? Math.max(1, wert("c_bar")) : 4;
  const b = Math.round(wert("bars"));
  if (b > 0) return [0.25, 0.5, 1, 2, 4, 8][b - 1] * takt;
  const l = laenge();
  return l > 0 ? Math.max(0.25, l * (a.bpm || 120) / 60) : takt;
}
function farbe(u) {
  let h = u * 275;
  let n = ANKER[0];
  for (const a of ANKER) if (Math.abs(a - h) < Math.abs(n - h)) n = a;
  h += (n - h) * klemme(wert("tune"), 0, 1);
  return h;
}
function baueGruppen() {
  const g = (Z.anz && Array.isArray(Z.anz.g)) ? Z.anz.g : [];
  const lf = g.map((e) => e[1]);
  const lo = Math.min(...lf), hi = Math.max(...lf);
  const wmax = Math.max(1e-12, ...g.map((e) => e[2]));
  Z.gruppen = g.map((e) => ({ n: e[0], u: hi > lo ? (e[1] - lo) / (hi - lo) : 0.5, w: Math.sqrt(Math.max(0, e[2]) / wmax), t: e[3] }));
}
const GLYPHE = { x: 10, y: 10, b: 200, h: 80 }, GLAS = { x: 230, y: 10, b: 40, h: 80 },
  DREIECK = { x: 290, y: 10, b: 80, h: 80 }, ECHO = { x: 390, y: 10, b: 30, h: 80 }, BODEN = { x: 10, y: 110, b: W - 20, h: 180 };
function spotX(gr) {
  const l = laenge() > 0 ? laenge() : 1;
  return BODEN.x + (((gr.t / l) % 1 + 1) % 1) * BODEN.b;
}
function zeichneLicht() {
  const c = licht.getContext("2d"), a = Z.anz || {};
  c.clearRect(0, 0, W, 300);
  c.strokeStyle = "#f8eace";
  const te = Array.isArray(a.te) ? a.te : [];
  c.beginPath();
  const flach = te.every((v) => v <= 0.001);
  for (let i = 0; i < 64; i++) {
    const v = flach ? 0 : +te[i] || 0;
    const x = GLYPHE.x + i * GLYPHE.b / 63, y = GLYPHE.y + GLYPHE.h / 2 - v * GLYPHE.h / 2;
    if (i) c.lineTo(x, y); else c.moveTo(x, y);
  }
  c.stroke();
  c.strokeRect(GLAS.x, GLAS.y, GLAS.b, GLAS.h);
  c.fillStyle = "#00dffd";
  c.fillRect(GLAS.x, GLAS.y + GLAS.h * (1 - wert("tune")), GLAS.b, GLAS.h * wert("tune"));
  const s = (wert("spread") + 1) / 2;
  c.beginPath();
  c.moveTo(DREIECK.x, DREIECK.y + DREIECK.h);
  c.lineTo(DREIECK.x + DREIECK.b, DREIECK.y + DREIECK.h);
  c.lineTo(DREIECK.x + DREIECK.b * s, DREIECK.y);
  c.closePath();
  c.stroke();
  c.fillRect(ECHO.x, ECHO.y + ECHO.h * (1 - wert("echo") / 3), ECHO.b, ECHO.h * wert("echo") / 3);
  if (a.st === 1) {
    c.globalAlpha = 0.5 + 0.5 * Math.sin(performance.now() / 120);
    c.fillRect(BODEN.x, BODEN.y - 6, BODEN.b, 2);
    c.globalAlpha = 1;
  }
  const L = schlaege(), echo = Math.round(wert("echo")), l = laenge();
  const cursor = a.sp === 1 && l > 0 ? a.fr : null;
  for (const gr of Z.gruppen) {
    const r = 4 + 14 * gr.w;
    let blitz = 0;
    if (cursor !== null) {
      const d = ((cursor - (gr.t / l) % 1) % 1 + 1) % 1;
      blitz = Math.exp(-d * l / 0.2);
    }
    const h = farbe(gr.u), y = BODEN.y + BODEN.h * (1 - gr.u * 0.8) - 10;
    for (let k = 0; k <= echo; k++) {
      const x = BODEN.x + ((((spotX(gr) - BODEN.x) / BODEN.b) + k / L) % 1) * BODEN.b;
      c.globalAlpha = Math.pow(0.55, k) * (0.5 + 0.5 * blitz);
      c.fillStyle = `hsl(${h}, 90%, ${55 + 30 * blitz}%)`;
      c.beginPath();
      c.arc(x, y, r, 0, 2 * Math.PI);
      c.fill();
    }
  }
  c.globalAlpha = 1;
  if (cursor !== null) { c.fillStyle = "#f8eace"; c.fillRect(BODEN.x + cursor * BODEN.b, BODEN.y, 1, BODEN.h); }
}
function zeichneStreifen() {
  const c = streifen.getContext("2d");
  c.clearRect(0, 0, W, 150);
  const n = spalten(), b = W / n;
  for (let k = 0; k < n; k++) {
    const g = Z.gruppen[k] ? Z.gruppen[k].n : k;
    const solo = soloBit(g);
    c.fillStyle = solo ? "#a1f400" : "#362c24";
    c.fillRect(k * b + 3, 6, b - 6, 40);
    const sh = wert("sh" + g) || 0, u = Math.sign(sh) * Math.sqrt(Math.abs(sh) / 16);
    c.fillStyle = "#00dffd";
    c.fillRect(k * b + 3, Math.min(98, 98 - u * 42), b - 6, Math.max(1, Math.abs(u * 42)));
  }
}
const spalten = () => (Z.gruppen.length ? Z.gruppen.length : 32);
const soloId = (g) => (g < 16 ? "solo0" : "solo1");
const soloBit = (g) => (Math.round(wert(soloId(g))) >> (g & 15)) & 1;
function setzeSolo(g, an) {
  const id = soloId(g), v = Math.round(wert(id));
  const neu = an ? v | (1 << (g & 15)) : v & ~(1 << (g & 15));
  setze(id, neu);
}

// ---- gestures

const punkt = (el, e) => {
  const r = el.getBoundingClientRect();
  return [(e.clientX - r.left) * el.width / r.width, (e.clientY - r.top) * el.height / r.height];
};
const drin = (p, f) => p[0] >= f.x && p[0] < f.x + f.b && p[1] >= f.y && p[1] < f.y + f.h;
let zug = null;
licht.addEventListener("pointerdown", (e) => {
  const p = punkt(licht, e);
  const skala = licht.getBoundingClientRect().width / W || 1;
  const ziehe = (id, f) => {
    if (zweiter(id, id)) return;
    griff(id, true);
    zug = { id, start: wert(id), f, y: e.clientY, x: e.clientX, skala };
    licht.setPointerCapture && licht.setPointerCapture(e.pointerId);
  };
  if (drin(p, GLYPHE)) { waehleDatei(); return; }
  if (drin(p, GLAS)) return ziehe("tune", (dx, dy) => dy / 24);
  if (drin(p, DREIECK)) return ziehe("spread", (dx, dy) => -dy / 110);
  if (drin(p, ECHO)) return ziehe("echo", (dx, dy) => dy / 28);
  if (laenge() <= 0) return;
  let best = null, bd = 1e9;
  for (const gr of Z.gruppen) {
    const y = BODEN.y + BODEN.h * (1 - gr.u * 0.8) - 10, d = Math.hypot(spotX(gr) - p[0], y - p[1]);
    if (d < 4 + 14 * gr.w + 4 && d < bd) { bd = d; best = gr; }
  }
  if (best) ziehe("sh" + best.n, (dx) => dx / 914 * laenge());
});
licht.addEventListener("pointermove", (e) => {
  if (!zug) return;
  let v = zug.start + zug.f((e.clientX - zug.x) / zug.skala, (e.clientY - zug.y) / zug.skala);
  if (zug.id.startsWith("sh")) { v = klemme(v, -16, 16); if (Math.abs(v) < 0.05) v = 0; }
  setze(zug.id, v);
});
const los = () => { if (zug) { griff(zug.id, false); zug = null; } };
licht.addEventListener("pointerup", los);
licht.addEventListener("pointercancel", los);

let streifenZug = null;
function spalte(p) { return klemme(Math.floor(p[0] / (W / spalten())), 0, spalten() - 1); }
const gruppeVon = (k) => (Z.gruppen[k] ? Z.gruppen[k].n : k);
function schiebe(p) {
  const g = gruppeVon(spalte(p));
  const u = klemme((98 - p[1]) / 42, -1, 1);
  let v = Math.sign(u) * u * u * 16;
  if (Math.abs(v) < 0.05) v = 0;
  const id = "sh" + g;
  if (streifenZug.ids.indexOf(id) < 0) { streifenZug.ids.push(id); griff(id, true); }
  setze(id, v);
}
streifen.addEventListener("pointerdown", (e) => {
  const p = punkt(streifen, e), g = gruppeVon(spalte(p));
  streifen.setPointerCapture && streifen.setPointerCapture(e.pointerId);
  if (p[1] < 52) {
    const id = soloId(g);
    if (zweiter("solo" + g, id)) return;
    streifenZug = { solo: true, an: !soloBit(g), ids: ["solo0", "solo1"] };
    griff("solo0", true); griff("solo1", true);
    setzeSolo(g, streifenZug.an);
  } else {
    if (zweiter("sh" + g, "sh" + g)) return;
    streifenZug = { solo: false, ids: [] };
    schiebe(p);
  }
});
streifen.addEventListener("pointermove", (e) => {
  if (!streifenZug) return;
  const p = punkt(streifen, e);
  if (streifenZug.solo) setzeSolo(gruppeVon(spalte(p)), streifenZug.an);
  else schiebe(p);
});
const streifenLos = () => {
  if (!streifenZug) return;
  for (const id of streifenZug.ids) griff(id, false);
  streifenZug = null;
};
streifen.addEventListener("pointerup", streifenLos);
streifen.addEventListener("pointercancel", streifenLos);

// ---- life

function zeigeKopf() {
  const a = Z.anz || {};
  ladeKnopf.textContent = Z.pfad ? name(Z.pfad) : a.bett === 1 ? "Built-in drone" : "Load sound";
  if (a.od) ordner.setze(a.od);
  busKasten.style.display = Z.busDa ? "flex" : "none";
  busKnoepfe.forEach((b, k) => b.classList.toggle("an", k === Z.bus));
  folgeKnopf.setze(Z.follow);
}
function uebernimm(w) {
  const jetzt = performance.now();
  for (let i = 0; i < w.length; i++) {
    if ((Z.griffe[i] || 0) > 0 || (Z.sperre[i] || 0) > jetzt) continue;
    Z.V[i] = +w[i];
  }
  for (const [id, rg] of Object.entries(Z.regler)) rg.setze(zuT(id, wert(id)));
  for (const [id, g] of Object.entries(Z.wahl)) g.setze(Z.schalter.has(id) ? wert(id) >= 0.5 : Math.round(wert(id)));
}
let pollLaeuft = false;
function poll() {
  if (pollLaeuft) return;
  pollLaeuft = true;
  rufe("qiv_poll").then((r) => {
    if (!r) return;
    if (Array.isArray(r.w)) uebernimm(r.w);
    if (r.anz) {
      Z.anz = typeof r.anz === "string" ? JSON.parse(r.anz) : r.anz;
      if (Z.anz.rev !== Z.rev) { Z.rev = Z.anz.rev; baueGruppen(); }
    }
    if (r.follow !== undefined) Z.follow = !!+r.follow;
    if (r.bus !== undefined) Z.bus = +r.bus;
    Z.busDa = !!r.busFolgt;
    zeigeKopf();
  }).catch(() => {}).finally(() => { pollLaeuft = false; });
}
function zustand() {
  rufe("qiv_zustand").then((z) => {
    const kopfText = String(z ?? "").split("\x1e")[0];
    Z.pfad = kopfText === "@leer" ? "" : kopfText;
    zeigeKopf();
  }).catch(() => {});
}
function male() {
  zeichneLicht();
  zeichneStreifen();
  requestAnimationFrame(male);
}

const init = await rufe("qiv_init");
Z.zeilen = (init && init.params) || [];
Z.zeilen.forEach((z, i) => { Z.index[z.id] = i; Z.V[i] = +z.wert; });
Z.follow = !!(init && +init.follow);
Z.bus = init && init.bus !== undefined ? +init.bus : -1;
zoom(init && init.groesse ? +init.groesse : 100);
if (!Z.follow) setzeFolge(true);
baueRegler();
globalThis.QivStart.bau({
  N: { rufe: (...a) => bruecke.rufe(...a) }, titel: "Load a sound", leer: "Not now",
  eintraege: [
    { text: "Load sound", bei: () => waehleDatei() },
    { text: "Choose folder", bei: () => waehleOrdner() },
    ...(Z.anz && Z.anz.alt === 1 || (await rufe("qiv_poll").then((r) => r && r.anz && r.anz.alt === 1, () => false))
      ? [{ text: "Latest sound", bei: () => rufe("qiv_extra", "neueste", "").then(() => 1) }] : []),
    { text: "Built-in drone", bei: () => rufe("qiv_extra", "bett", "").then(() => 1) },
  ],
});
setInterval(poll, POLL_MS);
setInterval(zustand, ZUSTAND_MS);
poll();
zustand();
requestAnimationFrame(male);
globalThis.MammetSeite = { zustand: Z, setze };
