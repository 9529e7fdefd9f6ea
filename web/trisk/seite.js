// The Trisk editor: six drawable surfaces (the chain with its strike handle
// and pull, Speed–Flow, Decay with the output, Envelope, Pendulum and the
// gesture loop), choice groups and switches, and eight knobs. The page talks
// to the device only through the natives; the loop surface keeps its own
// copy of what was recorded while the page watched.
const D = globalThis.QIV_DATEN;
const BREITE = 1280, HOEHE = 800;
const SPERRE_DRAG = 220, SPERRE_PRESET = 80;
let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend)
  ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const seite = document.getElementById("seite");
const QS = globalThis.QivSeitenteile;
const { element, platziere } = QS.bausteine(seite);
const T = globalThis.T512;
const FARBE = T.farben;

const Z = {
  V: [], zeilen: [], index: {}, sperre: [], sperreAlle: 0, griffe: [], presets: [], preset: 0, bus: -1,
  groesse: 100, dirty: true, ppq: 0, laeuft: false, pegel: 0, scope: [], ziehen: null,
  kopie: Array.from({ length: 256 }, () => [0, 0.5, 0]),
};

// ---- values

const zeile = (id) => Z.zeilen[Z.index[id]];
const wert = (id) => Z.V[Z.index[id]];
const klemme = (x, a, b) => Math.min(b, Math.max(a, x));
const skew = (z) => (z.exp > 0 ? z.exp : 1);
function position(id, v) {
  const z = zeile(id);
  return Math.pow(klemme((v - z.min) / (z.max - z.min || 1), 0, 1), 1 / skew(z));
}
function ausPosition(id, t) {
  const z = zeile(id);
  return z.min + (z.max - z.min) * Math.pow(klemme(t, 0, 1), skew(z));
}
function runde(id, v) {
  const z = zeile(id);
  v = klemme(+v, z.min, z.max);
  return z.art === 1 || z.art === 2 ? Math.round(v) : v;
}
// Sends a changed value; a drag holds polled values off until it has ended.
function setze(id, v) {
  const i = Z.index[id];
  if (i === undefined || !Number.isFinite(+v)) return;
  v = runde(id, v);
  if (Z.V[i] === v) return;
  Z.V[i] = v;
  rufe("qiv_set", i, v);
  Z.dirty = true;
}
function griff(id, an) {
  const i = Z.index[id];
  if (i === undefined) return;
  const vorher = Z.griffe[i] || 0, jetzt = Math.max(0, vorher + (an ? 1 : -1));
  Z.griffe[i] = jetzt;
  if (vorher === 0 && jetzt === 1) rufe("qiv_griff", i, 1);
  if (vorher === 1 && jetzt === 0) {
    rufe("qiv_griff", i, 0);
    Z.sperre[i] = performance.now() + SPERRE_DRAG;
  }
}
// A click: griff, one set, griff.
function geste(id, v) { griff(id, true); setze(id, v); griff(id, false); }

// ---- labels

function textVon(id) {
  const v = wert(id), z = zeile(id);
  if (!z) return "";
  if (z.enum && z.enum.length) return z.enum[Math.round(v)] ?? "";
  if (z.unit === "Hz") return v.toFixed(v < 10 ? 2 : 1) + " Hz";
  if (z.unit === "s") return v < 10 ? v.toFixed(1) + " s" : Math.round(v) + " s";
  if (z.unit === "ms") return v < 1000 ? Math.round(v) + " ms" : (v / 1000).toFixed(1) + " s";
  if (z.unit === "%") return Math.round(v) + " %";
  if (id === "tilt" || id === "pullamt") return (v > 0.005 ? "+" : "") + v.toFixed(2);
  if (id === "width") return v.toFixed(1);
  if (z.min === 0 && z.max === 1) return Math.round(v * 100) + " %";
  return String(Math.round(v));
}

// ---- building blocks


const flaechen = [];
const aktualisierer = [];
// A drawing surface. The handler gets press, move and release with canvas
// coordinates; whatever it sets is gripped once per drag.
function flaeche(name, titel, x, y, w, h, zeichne, hand) {
  const c = element("canvas", "flaeche", x, y, w, h);
  c.width = w;
  c.height = h;
  c.id = "f_" + name;
  element("div", "titel", x + 8, y + 4, 0, 0, titel);
  const f = { c, w, h, zeichne };
  const lage = (ev) => {
    const r = c.getBoundingClientRect();
    return [(ev.clientX - r.left) / r.width * w, (ev.clientY - r.top) / r.height * h];
  };
  const ziehe = (ev, art) => {
    const [px, py] = lage(ev);
    const werte = hand(art, px, py, Z.ziehen) || {};
    for (const id of Object.keys(werte)) {
      if (!Z.ziehen.ids.has(id)) { Z.ziehen.ids.add(id); griff(id, true); }
      setze(id, werte[id]);
    }
    Z.dirty = true;
  };
  c.addEventListener("pointerdown", (ev) => {
    c.setPointerCapture?.(ev.pointerId);
    const [px, py] = lage(ev);
    Z.ziehen = { f, ids: new Set(), x0: px, y0: py, weg: 0 };
    ziehe(ev, "an");
  });
  c.addEventListener("pointermove", (ev) => {
    if (!Z.ziehen || Z.ziehen.f !== f) return;
    const [px, py] = lage(ev);
    Z.ziehen.weg = Math.max(Z.ziehen.weg, Math.hypot(px - Z.ziehen.x0, py - Z.ziehen.y0));
    ziehe(ev, "zug");
  });
  const ende = (ev) => {
    if (!Z.ziehen || Z.ziehen.f !== f) return;
    ziehe(ev, "aus");
    for (const id of Z.ziehen.ids) griff(id, false);
    Z.ziehen = null;
    Z.dirty = true;
  };
  c.addEventListener("pointerup", ende);
  c.addEventListener("pointercancel", ende);
  flaechen.push(f);
  return f;
}

function gruppe(id, x, y, namen) {
  const g = platziere(T.gruppe({ texte: namen, wahl: Math.round(wert(id)), bei: (k) => geste(id, k) }), x, y);
  g.dataset.id = id;
  aktualisierer.push(() => g.setze(Math.round(wert(id))));
  return g;
}
function schalter(id, x, y, name) {
  const b = platziere(T.knopf({ text: name, an: wert(id) >= 0.5, bei: (an) => geste(id, an ? 1 : 0) }), x, y);
  b.dataset.id = id;
  aktualisierer.push(() => b.setze(wert(id) >= 0.5));
  return b;
}
function regler(id, x, y, name) {
  const r = platziere(T.regler({
    name, wert: position(id, wert(id)), standard: position(id, zeile(id).start), weg: 200,
    anzeige: (t) => { const v = runde(id, ausPosition(id, t)), alt = wert(id); Z.V[Z.index[id]] = v; const s = textVon(id); Z.V[Z.index[id]] = alt; return s; },
    bei: (t) => setze(id, ausPosition(id, t)),
    start: () => griff(id, true), ende: () => griff(id, false),
  }), x, y);
  r.dataset.id = id;
  aktualisierer.push(() => { if (!(Z.griffe[Z.index[id]] > 0)) r.setze(position(id, wert(id))); });
}

// ---- header

function waehlePreset(n) {
  const anzahl = Z.presets.length;
  if (!anzahl) return;
  n = ((n % anzahl) + anzahl) % anzahl;
  Z.preset = n;
  Z.sperreAlle = performance.now() + SPERRE_PRESET;
  rufe("qiv_preset", n);
  Z.dirty = true;
}
let offeneListe = null;
function liste() {
  if (offeneListe && offeneListe.offen()) { offeneListe.schliesse(); return; }
  offeneListe = T.liste({
    anker: document.getElementById("kapsel"), breite: 300, hoehe: 480, platzhalter: "Search presets", wahl: Z.preset,
    eintraege: Z.presets.map((n) => ({ text: n, kategorie: "" })), bei: (i) => waehlePreset(i),
  });
  offeneListe.element.id = "liste";
}
function groesse(p) {
  Z.groesse = p;
  rufe("qiv_size", p, BREITE, HOEHE);
  Z.dirty = true;
}
function kopf() {
  const kapsel = element("div", "", 16, 12);
  kapsel.id = "kapsel";
  const zurueck = T.knopf({ text: "<", label: "Previous preset", klein: true, bei: () => waehlePreset(Z.preset - 1) });
  const name = T.el("span", { id: "presetname", onclick: liste });
  name.style.font = T.font("schreib", 13);
  const vor = T.knopf({ text: ">", label: "Next preset", klein: true, bei: () => waehlePreset(Z.preset + 1) });
  kapsel.append(zurueck, name, vor);
  gruppe("path", 332, 12, ["Ring", "String"]);
  gruppe("pinmodus", 482, 12, ["Hold", "Spring"]);
  schalter("g_folgen", 632, 12, "Follow");
  const busName = element("div", "titel", 860, 18, 0, 0, "Bus");
  busName.id = "buslabel";
  const busKnoepfe = ["A", "B", "C", "D"].map((b, k) => {
    const e = platziere(T.knopf({ text: b, quadrat: true, bei: () => { Z.bus = k; rufe("qiv_extra", "bus", k); Z.dirty = true; } }),
      890 + 28 * k, 12);
    e.classList.add("bus");
    return e;
  });
  const zooms = [75, 100, 125, 150].map((p, k) =>
    platziere(T.knopf({ text: p + "%", klein: true, bei: () => groesse(p) }), 1030 + 58 * k, 14));
  aktualisierer.push(() => {
    name.textContent = Z.presets[Z.preset] || "";
    const sichtbar = Z.bus >= 0 && Z.bus <= 3;
    busName.style.display = sichtbar ? "" : "none";
    busKnoepfe.forEach((e, k) => { e.style.display = sichtbar ? "" : "none"; e.setze(k === Z.bus); });
    zooms.forEach((e, k) => e.setze([75, 100, 125, 150][k] === Z.groesse));
  });
}

// ---- the string surface

const RAND = 28;
const gauss = (d, s) => Math.exp(-0.5 * (d / s) ** 2);
const istRing = () => Math.round(wert("path")) === 0;
function geometrie(w, h) {
  const R0 = 0.3 * Math.min(w, h);
  return { R0, cx: w / 2, cy: h / 2, x: (p) => RAND + (w - 2 * RAND) * p };
}
function winkel(p) { return 2 * Math.PI * p - Math.PI / 2; }
function ausWinkel(px, py, g) {
  let p = (Math.atan2(py - g.cy, px - g.cx) + Math.PI / 2) / (2 * Math.PI);
  return p - Math.floor(p);
}
function griffPunkt(w, h) {
  const g = geometrie(w, h), b = (wert("width") - 0.5) / 7.5;
  if (istRing()) {
    const r = g.R0 * (0.3 + 0.95 * b), a = winkel(wert("pos"));
    return [g.cx + r * Math.cos(a), g.cy + r * Math.sin(a)];
  }
  return [g.x(wert("pos")), h - 26 - 0.52 * h * b];
}
function zugPunkt(w, h) {
  const g = geometrie(w, h), m = wert("pullamt");
  if (istRing()) {
    const r = g.R0 + m * 0.3 * g.R0, a = winkel(wert("pullpos"));
    return [g.cx + r * Math.cos(a), g.cy + r * Math.sin(a)];
  }
  return [g.x(wert("pullpos")), h / 2 - m * 0.3 * h];
}
function zeichneSaite(g2, w, h) {
  const g = geometrie(w, h), ring = istRing();
  const zug = wert("pullon") > 0.5 ? wert("pullamt") : 0, zp = 63 * wert("pullpos");
  const pkt = [];
  for (let i = 0; i < 64; i++) {
    const d = zug * gauss(ring ? ((i - zp + 32) % 64 + 64) % 64 - 32 : i - zp, 3);
    if (ring) {
      const a = winkel(i / 64), r = g.R0 + d * 0.3 * g.R0;
      pkt.push([g.cx + r * Math.cos(a), g.cy + r * Math.sin(a)]);
    } else {
      pkt.push([g.x(i / 63), h / 2 - d * 0.3 * h]);
    }
  }
  if (ring) pkt.push(pkt[0]);
  linie(g2, pkt, FARBE.creme);
  // the strike: a bell of the strike width around the position
  const bell = [], b = Math.max(wert("width"), 0.3), mitte = 63 * wert("pos");
  for (let i = 0; i <= 63; i++) {
    const d = ring ? ((i - mitte + 32) % 64 + 64) % 64 - 32 : i - mitte, s = gauss(d, b);
    if (ring) {
      const a = winkel(i / 64), r = g.R0 * (1 + 0.25 * s);
      bell.push([g.cx + r * Math.cos(a), g.cy + r * Math.sin(a)]);
    } else {
      bell.push([g.x(i / 63), h - 14 - 0.2 * h * s]);
    }
  }
  linie(g2, bell, FARBE.lime);
  const [hx, hy] = griffPunkt(w, h);
  g2.fillStyle = FARBE.lime;
  g2.beginPath(); g2.arc(hx, hy, 7, 0, 2 * Math.PI); g2.fill();
  if (wert("pullon") > 0.5) {
    const [zx, zy] = zugPunkt(w, h);
    g2.fillStyle = wert("pullon") > 1.5 ? FARBE.pink : FARBE.cyan;
    g2.beginPath(); g2.arc(zx, zy, 6, 0, 2 * Math.PI); g2.fill();
  }
}
function saitenHand(art, px, py, z) {
  const w = 560, h = 370, g = geometrie(w, h), ring = istRing();
  if (art === "an") {
    const [hx, hy] = griffPunkt(w, h), [zx, zy] = zugPunkt(w, h);
    z.art = Math.hypot(px - hx, py - hy) <= 20 ? "griff" : "zug";
    z.aufPin = wert("pullon") > 0.5 && wert("pullon") < 1.5 && Math.hypot(px - zx, py - zy) <= 20;
  }
  if (z.art === "griff") {
    if (art === "aus") return {};
    if (ring) {
      const r = Math.hypot(px - g.cx, py - g.cy) / g.R0;
      return { pos: ausWinkel(px, py, g), width: 0.5 + 7.5 * klemme((r - 0.3) / 0.95, 0, 1) };
    }
    return { pos: klemme((px - RAND) / (w - 2 * RAND), 0, 1), width: 0.5 + 7.5 * klemme((h - 26 - py) / (0.52 * h), 0, 1) };
  }
  if (art === "aus") {
    if (Math.round(wert("pinmodus")) === 1) return { pullon: 0 };
    if (z.aufPin && z.weg < 5) return { pullon: 0 };
    return { pullon: 1 };
  }
  if (z.aufPin && z.weg < 5) return art === "an" ? { pullon: 2 } : {};
  const v = { pullon: 2 };
  if (ring) {
    v.pullpos = ausWinkel(px, py, g);
    v.pullamt = (Math.hypot(px - g.cx, py - g.cy) - g.R0) / (0.3 * g.R0);
  } else {
    v.pullpos = klemme((px - RAND) / (w - 2 * RAND), 0, 1);
    v.pullamt = -(py - h / 2) / (0.3 * h);
  }
  return v;
}

// ---- the other surfaces

function linie(g, pkt, farbe, fuellen, h) {
  g.beginPath();
  pkt.forEach(([x, y], k) => (k ? g.lineTo(x, y) : g.moveTo(x, y)));
  if (fuellen) {
    g.lineTo(pkt[pkt.length - 1][0], h);
    g.lineTo(pkt[0][0], h);
    g.fillStyle = fuellen;
    g.fill();
  }
  g.strokeStyle = farbe;
  g.lineWidth = 2;
  g.stroke();
}
function punkt(g, x, y, farbe) {
  g.fillStyle = farbe;
  g.beginPath(); g.arc(x, y, 6, 0, 2 * Math.PI); g.fill();
}
// An xy surface: x through the skew of one row, y linear in another.
function xyHand(idx, idy, w, h) {
  return (art, px, py) => (art === "aus" ? {} : {
    [idx]: ausPosition(idx, px / w),
    [idy]: ausPosition(idy, 1 - py / h),
  });
}
const logAchse = (id, ms) => Math.log(1 + ms / 3) / Math.log(1 + zeile(id).max / 3);
const ausLogAchse = (id, t) => 3 * (Math.exp(klemme(t, 0, 1) * Math.log(1 + zeile(id).max / 3)) - 1);
const takte = () => [0.25, 0.5, 1, 2, 4][klemme(Math.round(wert("glen")), 0, 4)];
const phase = () => { const q = 4 * takte(); return (((Z.ppq % q) + q) % q) / q; };

function flaechenBauen() {
  flaeche("saite", "String", 16, 56, 560, 370, zeichneSaite, saitenHand);
  flaeche("tempo", "Speed – Flow", 592, 56, 300, 370, (g, w, h) => {
    punkt(g, position("speed", wert("speed")) * w, (1 - wert("flow")) * h, FARBE.pink);
  }, xyHand("speed", "flow", 300, 370));
  flaeche("abkling", "Decay", 908, 56, 356, 370, (g, w, h) => {
    const s = Z.scope;
    if (s.length) {
      const pkt = s.map((v, i) => [i / (s.length - 1) * w, h / 2 - v * h * 0.4]);
      linie(g, pkt, "rgba(0,223,253,0.5)");
    }
    const d = wert("damp"), pkt = [];
    for (let x = 0; x <= w; x += 4) pkt.push([x, h - 10 - (h - 30) * Math.exp(-6.91 * (x / w * 30) / d)]);
    linie(g, pkt, FARBE.creme);
    punkt(g, position("damp", d) * w, (1 - wert("tone")) * h, FARBE.lime);
  }, xyHand("damp", "tone", 356, 370));
  flaeche("huelle", "Envelope", 16, 442, 400, 190, (g, w, h) => {
    const ax = w / 2 * logAchse("att", wert("att")), rx = w / 2 + w / 2 * logAchse("rel", wert("rel"));
    linie(g, [[0, h - 10], [ax, 24], [w / 2, 24], [rx, h - 10]], FARBE.cyan, "rgba(0,223,253,0.2)", h);
  }, (art, px, py) => {
    if (art === "aus") return {};
    const z = Z.ziehen, links = z.links ?? (z.links = z.x0 < 200);
    return links ? { att: ausLogAchse("att", px / 200) } : { rel: ausLogAchse("rel", (px - 200) / 200) };
  });
  flaeche("pendel", "Pendulum", 432, 442, 420, 190, (g, w, h) => {
    const a = wert("pmenge") / 100, f = wert("prate"), dk = wert("pdecay"), pkt = [];
    for (let x = 0; x <= w; x += 2) {
      const t = x / w * 4;
      pkt.push([x, h / 2 - (h / 2 - 12) * a * Math.exp(-6.91 * t / dk) * Math.cos(2 * Math.PI * f * t)]);
    }
    linie(g, pkt, FARBE.lime);
    // The handle travels inside an 8-unit margin, so it stays whole at 0 and at full swing.
    punkt(g, 8 + position("prate", f) * (w - 16), 8 + (1 - a) * (h - 16), FARBE.pink);
  }, (art, px, py) => (art === "aus" ? {} : {
    prate: ausPosition("prate", Math.min(1, Math.max(0, (px - 8) / 404))),
    pmenge: Math.min(100, Math.max(0, (1 - (py - 8) / 174) * 100)),
  }));
  flaeche("schleife", "Loop", 868, 442, 396, 190, (g, w, h) => {
    const bw = w / 256;
    Z.kopie.forEach(([an, , m], j) => {
      if (an < 0.5) return;
      const hh = m * (h / 2 - 24) / 1.5;
      g.fillStyle = FARBE.pink;
      g.fillRect(j * bw, Math.min(h / 2, h / 2 - hh), Math.max(1, bw), Math.abs(hh) + 1);
    });
    g.fillStyle = FARBE.creme;
    g.fillRect(phase() * w, 0, 2, h);
    const y = h / 2 - (h / 2 - 24) * wert("gamt") / 100;
    g.fillStyle = FARBE.lime;
    g.fillRect(0, y - 1, w, 2);
  }, (art, px, py) => (art === "aus" ? {} : { gamt: (190 / 2 - py) / (190 / 2 - 24) * 100 }));
}

function zeichneFlaechen() {
  for (const f of flaechen) {
    const g = f.c.getContext("2d");
    if (!g) continue;
    g.clearRect(0, 0, f.w, f.h);
    f.zeichne(g, f.w, f.h);
  }
}

function bedienung() {
  schalter("snap", 16, 646, "Snap");
  schalter("mts", 94, 646, "MTS");
  gruppe("pziel", 432, 646, ["Speed", "Tilt", "Position", "Tone", "Flow"]);
  gruppe("glen", 868, 646, ["1/4", "1/2", "1", "2", "4"]);
  schalter("grec", 1120, 646, "Rec");
  const clear = platziere(T.knopf({ text: "Clear", bei: () => {
    geste("gclear", Math.round(wert("gclear")) + 1);
    Z.kopie.forEach((s) => { s[0] = 0; });
    Z.dirty = true;
  } }), 1184, 646);
  clear.id = "clear";
  [["tilt", "Tilt"], ["drive", "Drive"], ["keep", "Keep"], ["spread", "Spread"], ["key", "Key"], ["nudge", "Nudge"],
    ["pdecay", "Pend Decay"], ["vol", "Volume"]].forEach(([id, n], k) => regler(id, 16 + 156 * k, 692, n));
}

// ---- polling and drawing

let pollLaeuft = false, scopeLaeuft = false;
function poll() {
  if (pollLaeuft) return;
  pollLaeuft = true;
  Promise.resolve(rufe("qiv_poll")).then((a) => {
    pollLaeuft = false;
    if (!a || !Array.isArray(a.w)) return;
    const jetzt = performance.now();
    if (jetzt >= Z.sperreAlle)
      a.w.forEach((v, i) => {
        if (!Z.zeilen[i] || (Z.sperre[i] || 0) > jetzt || (Z.griffe[i] || 0) > 0 || Z.V[i] === v) return;
        Z.V[i] = v;
        Z.dirty = true;
      });
    if (Number.isInteger(a.preset) && a.preset !== Z.preset && jetzt >= Z.sperreAlle) { Z.preset = a.preset; Z.dirty = true; }
    if (Number.isInteger(a.bus) && a.bus !== Z.bus) { Z.bus = a.bus; Z.dirty = true; }
    if (typeof a.ppq === "number" && a.ppq !== Z.ppq) {
      Z.ppq = a.ppq;
      if (a.laeuft) Z.dirty = true;
    }
    Z.laeuft = !!a.laeuft;
    if (typeof a.pegel === "number" && Math.abs(a.pegel - Z.pegel) > 2e-4) { Z.pegel = a.pegel; Z.dirty = true; }
    if (wert("grec") >= 0.5 && wert("pullon") > 1.5) {
      const j = Math.min(255, Math.floor(phase() * 256));
      Z.kopie[j] = [1, wert("pullpos"), wert("pullamt")];
      Z.dirty = true;
    }
  }, () => { pollLaeuft = false; });
}
function scope() {
  if (scopeLaeuft) return;
  scopeLaeuft = true;
  Promise.resolve(rufe("qiv_scope", 2048)).then((a) => {
    scopeLaeuft = false;
    if (a && Array.isArray(a.aus)) {
      const neu = a.aus.some((v, i) => v !== Z.scope[i]);
      if (neu) { Z.scope = a.aus; Z.dirty = true; }
    }
  }, () => { scopeLaeuft = false; });
}
function bild() {
  if (Z.dirty) {
    Z.dirty = false;
    for (const a of aktualisierer) a();
    zeichneFlaechen();
  }
  requestAnimationFrame(bild);
}

async function start() {
  const i = await rufe("qiv_init");
  if (!i || !Array.isArray(i.params)) return;
  QS.nimmInit(Z, i, (p) => {
    const d = D.params.find((r) => r.id === p.id);
    return d ? { ...p, enum: d.enum, art: d.art, unit: d.unit, exp: d.exp } : null;
  });
  kopf();
  flaechenBauen();
  bedienung();
  QS.nimmGroesse(Z, i, rufe, BREITE, HOEHE);
  T.skaliere(seite, BREITE, HOEHE);
  T.schriftenBereit().then(() => { Z.dirty = true; });
  setInterval(poll, 33);
  setInterval(scope, 40);
  requestAnimationFrame(bild);
}

// Tests reach the page state through this.
globalThis.TriskSeite = { zustand: Z, setze, waehlePreset, textVon, position, ausPosition };
start();
