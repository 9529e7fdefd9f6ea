// The Harlume editor: a harmonics panel (bars measured on the output, trim
// lines for the two harmonic bands, the formant rail, bar drags for the
// even/odd balance), the amp and formant envelopes, the filter response, and
// rows of knobs and choices. The page never touches the partial table.
const D = globalThis.QIV_DATEN;
const BREITE = 1280, HOEHE = 800;
const SPERRE_MS = 300;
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
const ROT = "#ff3b3b", CREME = "#f8eace";

const LOG = new Set(["mt1", "mt2", "mt3", "envspeed", "velcurve"]);
const GANZ = new Set(["hrange", "loop", "morph", "mloop", "fmode", "fshape", "ftype", "tuning", "voices", "octave",
  "bend", "fbias", "fdepth", "follow"]);

const Z = {
  V: [], zeilen: [], index: {}, sperre: [], griffe: [], gezogen: new Set(), presets: [], preset: 0, bus: -1,
  groesse: 100, dirty: true, analyse: null, balken: new Array(64).fill(0), gelernt: new Array(64).fill(0),
  ziehen: null, karte: "",
};

// ---- values

const zeile = (id) => Z.zeilen[Z.index[id]];
const wert = (id) => Z.V[Z.index[id]];
const logPos = (id, v) => { const z = zeile(id); return Math.log(v / z.min) / Math.log(z.max / z.min); };
const ausLog = (id, t) => { const z = zeile(id); return z.min * Math.pow(z.max / z.min, Math.min(1, Math.max(0, t))); };
function position(id, v) {
  const z = zeile(id);
  if (LOG.has(id)) return logPos(id, v);
  return (v - z.min) / (z.max - z.min || 1);
}
function ausPosition(id, t) {
  const z = zeile(id);
  t = Math.min(1, Math.max(0, t));
  if (LOG.has(id)) return ausLog(id, t);
  return z.min + (z.max - z.min) * t;
}
function runde(id, v) {
  const z = zeile(id);
  v = Math.min(z.max, Math.max(z.min, +v));
  if (GANZ.has(id)) return Math.round(v);
  return v === 0 ? 0 : Number(v.toPrecision(5));
}
function setze(id, v) {
  const i = Z.index[id];
  if (i === undefined || !Number.isFinite(+v)) return;
  v = runde(id, v);
  if (Z.V[i] === v) return;
  Z.V[i] = v;
  Z.sperre[i] = performance.now() + SPERRE_MS;
  rufe("qiv_set", i, v);
  Z.dirty = true;
}
function griff(id, an) {
  const i = Z.index[id];
  if (i === undefined) return;
  const vorher = Z.griffe[i] || 0, jetzt = Math.max(0, vorher + (an ? 1 : -1));
  Z.griffe[i] = jetzt;
  if (vorher === 0 && jetzt === 1) rufe("qiv_griff", i, 1);
  if (vorher === 1 && jetzt === 0) rufe("qiv_griff", i, 0);
}
function geste(id, v) { griff(id, true); setze(id, v); griff(id, false); }

// ---- texts

function zeit(v) {
  if (v < 10) return v.toFixed(1) + " ms";
  if (v < 1000) return Math.round(v) + " ms";
  return (v / 1000).toFixed(2) + " s";
}
const KNOPF_TEXT = {
  frate: (v) => v.toFixed(2) + " Hz", ksgain: (v) => v.toFixed(1) + " dB", stretch: (v) => v.toFixed(5),
  drift: (v) => v.toFixed(1) + " ct", spread: (v) => v.toFixed(2), envspeed: (v) => "x" + v.toFixed(2),
  mt1: zeit, mt2: zeit, mt3: zeit, velsens: (v) => v.toFixed(2), velcurve: (v) => v.toFixed(2),
  glide: (v) => Math.round(v) + " ms", gain: (v) => v.toFixed(1) + " dB", voices: (v) => String(Math.round(v)),
  bend: (v) => Math.round(v) + " st",
};

// ---- kernel formulas the panels draw

const geradeUngerade = (h) => (h % 2 === 0 ? 1 + Math.min(wert("evenodd"), 0) : 1 - Math.max(wert("evenodd"), 0));
const harmonische = (k) => 64 * Math.round(wert("hrange")) + k + 1;
function modell(k) {
  const h = harmonische(k);
  return -9 * Math.log2(h) + (k < 32 ? wert("hlo") : wert("hhi")) + 20 * Math.log10(Math.max(0.01, geradeUngerade(h)));
}
function filterBetrag(f) {
  const fc = Math.min(Math.max(wert("cutoff"), 20), 0.49 * 48000);
  const K = 1 / Math.tan(Math.PI * fc / 48000), d = (2 - 1.9 * wert("reso")) * K, a0 = K * K + d + 1;
  const a1 = (2 - 2 * K * K) / a0, a2 = (K * K - d + 1) / a0;
  const hp = Math.round(wert("ftype")) === 2;
  const b0 = hp ? K * K / a0 : 1 / a0, b1 = hp ? -2 * K * K / a0 : 2 / a0, b2 = b0;
  const w = 2 * Math.PI * f / 48000;
  const nr = b0 + b1 * Math.cos(w) + b2 * Math.cos(2 * w), ni = -b1 * Math.sin(w) - b2 * Math.sin(2 * w);
  const dr = 1 + a1 * Math.cos(w) + a2 * Math.cos(2 * w), di = -a1 * Math.sin(w) - a2 * Math.sin(2 * w);
  return Math.sqrt((nr * nr + ni * ni) / (dr * dr + di * di));
}

// ---- output analysis: pitch by autocorrelation, harmonic levels by FFT

function fft(re, im) {
  const n = re.length;
  for (let i = 1, j = 0; i < n; i++) {
    let b = n >> 1;
    for (; j & b; b >>= 1) j ^= b;
    j ^= b;
    if (i < j) { [re[i], re[j]] = [re[j], re[i]]; [im[i], im[j]] = [im[j], im[i]]; }
  }
  for (let l = 2; l <= n; l <<= 1) {
    const a = -2 * Math.PI / l, wr = Math.cos(a), wi = Math.sin(a);
    for (let i = 0; i < n; i += l) {
      let cr = 1, ci = 0;
      for (let k = 0; k < l / 2; k++) {
        const p = i + k, q = p + l / 2;
        const tr = re[q] * cr - im[q] * ci, ti = re[q] * ci + im[q] * cr;
        re[q] = re[p] - tr; im[q] = im[p] - ti; re[p] += tr; im[p] += ti;
        const nr = cr * wr - ci * wi; ci = cr * wi + ci * wr; cr = nr;
      }
    }
  }
}
function analysiere(x, rate) {
  rate = rate > 0 ? rate : 48000;
  const n = x.length;
  let s = 0;
  for (const v of x) s += v * v;
  const rms = n ? Math.sqrt(s / n) : 0;
  if (rms < 0.0006 || n < 1100) { Z.analyse = null; return; }
  const W = Math.min(1024, Math.floor(n / 2)), maxLag = Math.min(n - W - 1, 1000), a0 = n - W - maxLag;
  const korr = (lag) => {
    let p = 0, e0 = 0, e1 = 0;
    for (let i = 0; i < W; i++) {
      const u = x[a0 + maxLag + i], v = x[a0 + maxLag + i - lag];
      p += u * v; e0 += u * u; e1 += v * v;
    }
    return e0 > 0 && e1 > 0 ? p / Math.sqrt(e0 * e1) : 0;
  };
  const c = [];
  let best = -1;
  for (let lag = 20; lag <= maxLag; lag++) { c[lag] = korr(lag); best = Math.max(best, c[lag]); }
  let f0 = 0;
  if (best > 0.35) {
    for (let lag = 21; lag < maxLag; lag++) {
      if (c[lag] > 0.9 * best && c[lag] >= c[lag - 1] && c[lag] >= c[lag + 1]) {
        const nenner = c[lag - 1] - 2 * c[lag] + c[lag + 1];
        const off = nenner !== 0 ? Math.min(0.5, Math.max(-0.5, 0.5 * (c[lag - 1] - c[lag + 1]) / nenner)) : 0;
        f0 = rate / (lag + off);
        break;
      }
    }
  }
  const N = 2048, re = new Array(N).fill(0), im = new Array(N).fill(0);
  const m = Math.min(N, n);
  for (let i = 0; i < m; i++) re[i] = x[n - m + i] * (0.5 - 0.5 * Math.cos(2 * Math.PI * i / (m - 1)));
  fft(re, im);
  const bin = rate / N, pegel = new Array(64).fill(0);
  if (f0 > 0) {
    const w = Math.min(6, Math.max(1, Math.round(0.4 * f0 / bin)));
    for (let k = 0; k < 64; k++) {
      const f = harmonische(k) * f0;
      if (f > 0.48 * rate) continue;
      const mitte = Math.round(f / bin);
      let g = 0;
      for (let b = Math.max(0, mitte - w); b <= Math.min(N / 2, mitte + w); b++) g = Math.max(g, Math.hypot(re[b], im[b]) / (m / 4));
      pegel[k] = g;
    }
  }
  Z.analyse = { f0, pegel };
}
// One animation frame of the bars (taken as 33 ms).
function balkenSchritt() {
  const dt = 0.033, laut = Z.analyse !== null;
  const mod = [];
  for (let k = 0; k < 64; k++) mod.push(modell(k));
  const mmax = Math.max(...mod);
  let bewegt = false;
  for (let k = 0; k < 64; k++) {
    let ziel;
    if (laut) {
      const g = Z.analyse.pegel[k], db = g > 1e-6 ? 20 * Math.log10(g) : -120;
      ziel = Math.min(1, Math.max(0, (db + 72) / 66));
      if (db > -66) Z.gelernt[k] += 0.08 * (db - (mod[k] - mmax - 16) - Z.gelernt[k]);
    } else {
      ziel = Math.min(1, Math.max(0, (mod[k] - mmax - 16 + Z.gelernt[k] + 72) / 66));
    }
    const tau = ziel > Z.balken[k] ? (laut ? 0.03 : 0.12) : (laut ? 0.2 : 0.18);
    const neu = Z.balken[k] + (ziel - Z.balken[k]) * (1 - Math.exp(-dt / tau));
    if (Math.abs(neu - Z.balken[k]) > 1e-5) bewegt = true;
    Z.balken[k] = neu;
  }
  return bewegt;
}

// ---- building blocks


const panele = [];
// A drawing panel. `fasse(x, y)` answers the gesture under the pointer:
// {ids, zieh(x, y) -> {id: value}, karte() -> text}, or null.
function panel(titel, x, y, w, h, zeichne, fasse, ids) {
  for (const id of ids) bedient.add(id);
  const c = element("canvas", "flaeche", x, y, w, h);
  c.width = w;
  c.height = h;
  c.setAttribute("aria-label", titel);
  element("div", "titel", x + 8, y + 4, 0, 0, titel);
  const p = { c, w, h, zeichne };
  const lage = (ev) => {
    const r = c.getBoundingClientRect();
    return [(ev.clientX - r.left) / r.width * w, (ev.clientY - r.top) / r.height * h];
  };
  const bewege = (ev) => {
    const [px, py] = lage(ev);
    const werte = Z.ziehen.g.zieh(px, py);
    for (const id of Object.keys(werte)) {
      if (!Z.ziehen.ids.has(id)) { Z.ziehen.ids.add(id); Z.gezogen.add(id); griff(id, true); }
      setze(id, werte[id]);
    }
    Z.karte = Z.ziehen.g.karte();
    Z.dirty = true;
  };
  c.addEventListener("pointerdown", (ev) => {
    const [px, py] = lage(ev);
    const g = fasse(px, py);
    if (!g) return;
    c.setPointerCapture?.(ev.pointerId);
    Z.ziehen = { p, g, ids: new Set() };
    if (g.sofort !== false) bewege(ev);
    else Z.karte = g.karte();
  });
  c.addEventListener("pointermove", (ev) => { if (Z.ziehen && Z.ziehen.p === p) bewege(ev); });
  const ende = () => {
    if (!Z.ziehen || Z.ziehen.p !== p) return;
    for (const id of Z.ziehen.ids) { griff(id, false); Z.gezogen.delete(id); }
    Z.ziehen = null;
    Z.karte = "";
    Z.dirty = true;
  };
  c.addEventListener("pointerup", ende);
  c.addEventListener("pointercancel", ende);
  c.addEventListener("dblclick", (ev) => {
    const [px, py] = lage(ev);
    const g = fasse(px, py);
    if (g) for (const id of g.ids) geste(id, zeile(id).start);
  });
  panele.push(p);
  return p;
}

function gruppe(id, x, y, namen, versatz = 0) {
  bedient.add(id);
  const g = platziere(T.gruppe({ texte: namen, wahl: Math.round(wert(id)) - versatz, bei: (k) => geste(id, k + versatz) }), x, y);
  g.dataset.id = id;
  aktualisierer.push(() => g.setze(Math.round(wert(id)) - versatz));
}
function schalter(id, x, y, name, label) {
  bedient.add(id);
  const b = platziere(T.knopf({ text: name, label, an: wert(id) >= 0.5, bei: (an) => geste(id, an ? 1 : 0) }), x, y);
  b.dataset.id = id;
  aktualisierer.push(() => b.setze(wert(id) >= 0.5));
  return b;
}
function regler(id, x, y, name) {
  bedient.add(id);
  const text = KNOPF_TEXT[id] || ((v) => String(+v.toFixed(2)));
  const r = platziere(T.regler({
    name, wert: position(id, wert(id)), standard: position(id, zeile(id).start), weg: 200,
    anzeige: (t) => text(runde(id, ausPosition(id, t))),
    bei: (t) => setze(id, ausPosition(id, t)),
    start: () => griff(id, true), ende: () => griff(id, false),
  }), x, y);
  r.dataset.id = id;
  aktualisierer.push(() => { if (!(Z.griffe[Z.index[id]] > 0)) r.setze(position(id, wert(id))); });
}
const aktualisierer = [];
// every id some control or panel sets, for the self-check
const bedient = new Set();

// ---- header

function waehlePreset(n) {
  const anzahl = Z.presets.length;
  if (!anzahl) return;
  n = ((n % anzahl) + anzahl) % anzahl;
  if (n !== Z.preset) Z.gelernt.fill(0);
  Z.preset = n;
  rufe("qiv_preset", n);
  Z.dirty = true;
}
function kopf() {
  const kapsel = element("div", "", 28, 12);
  kapsel.id = "kapsel";
  const zurueck = T.knopf({ text: "<", label: "Previous preset", klein: true, bei: () => waehlePreset(Z.preset - 1) });
  const name = T.el("span", { id: "presetname", onclick: liste });
  name.style.font = T.font("schreib", 13);
  const vor = T.knopf({ text: ">", label: "Next preset", klein: true, bei: () => waehlePreset(Z.preset + 1) });
  kapsel.append(zurueck, name, vor);
  schalter("follow", 300, 12, "Follow", "Follow maestrel").id = "follow";
  const busName = element("div", "titel", 860, 18, 0, 0, "Bus");
  busName.id = "buslabel";
  const busKnoepfe = ["A", "B", "C", "D"].map((b, k) => {
    const e = platziere(T.knopf({ text: b, quadrat: true, bei: () => { Z.bus = k; rufe("qiv_extra", "bus", k); Z.dirty = true; } }),
      890 + 28 * k, 12);
    e.classList.add("bus");
    return e;
  });
  const groessen = [75, 100, 125, 150].map((p) =>
    platziere(T.knopf({ text: p + "%", klein: true, bei: () => groesse(p) }), 1020 + 58 * [75, 100, 125, 150].indexOf(p), 14));
  aktualisierer.push(() => {
    name.textContent = Z.presets[Z.preset] || "";
    const sichtbar = Z.bus >= 0 && Z.bus <= 3;
    busName.style.display = sichtbar ? "" : "none";
    busKnoepfe.forEach((e, k) => { e.style.display = sichtbar ? "" : "none"; e.setze(k === Z.bus); });
    groessen.forEach((e, k) => e.setze([75, 100, 125, 150][k] === Z.groesse));
  });
}
let offeneListe = null;
function liste() {
  if (offeneListe && offeneListe.offen()) { offeneListe.schliesse(); return; }
  const kat = new Map(D.presets.map((p) => [p.n, p.k]));
  offeneListe = T.liste({
    anker: document.getElementById("kapsel"), breite: 300, hoehe: 480, platzhalter: "Search presets", wahl: Z.preset,
    eintraege: Z.presets.map((n) => ({ text: n, kategorie: kat.get(n) || "" })),
    bei: (i) => waehlePreset(i),
  });
  offeneListe.element.id = "liste";
}
function groesse(p) {
  Z.groesse = p;
  rufe("qiv_size", p, BREITE, HOEHE);
  Z.dirty = true;
}

// ---- harmonics panel

const HW = 1224, HH = 372, RAIL = 22, OBEN = 44, UNTEN = HH - 10, BH = UNTEN - OBEN, BW = HW / 64;
const railX = (st) => 12 + (st + 63) / 126 * (HW - 24);
const ausRail = (x) => (x - 12) / (HW - 24) * 126 - 63;
const trimY = (db) => UNTEN - BH * (0.5 + db / 48);
const ausTrimY = (y) => ((UNTEN - y) / BH - 0.5) * 48;
const r1 = (v) => Math.round(v * 10) / 10, r2 = (v) => Math.round(v * 100) / 100;

function harmonikPanel() {
  panel("Harmonics", 28, 56, HW, HH, (g) => {
    const klingt = Z.analyse !== null;
    g.globalAlpha = klingt ? 1 : 0.62;
    for (let k = 0; k < 64; k++) {
      const h = harmonische(k), hh = Z.balken[k] * BH;
      g.fillStyle = h % 2 ? ROT : CREME;
      g.fillRect(k * BW + 2, UNTEN - hh, BW - 4, hh);
    }
    g.globalAlpha = 1;
    // trim lines with their handles
    [["hlo", 0], ["hhi", 32]].forEach(([id, k0]) => {
      const y = trimY(wert(id)), x0 = k0 * BW, x1 = (k0 + 32) * BW;
      g.strokeStyle = CREME; g.lineWidth = 2;
      g.beginPath(); g.moveTo(x0 + 4, y); g.lineTo(x1 - 4, y); g.stroke();
      g.fillStyle = ROT;
      g.beginPath(); g.arc((x0 + x1) / 2, y, 6, 0, 2 * Math.PI); g.fill();
    });
    // formant rail: square at the bias, ring at bias + depth
    const b = wert("fbias"), d = wert("fdepth"), xb = railX(b), xd = railX(Math.max(-63, Math.min(63, b + d)));
    g.strokeStyle = "#4a3a2c"; g.lineWidth = 2;
    g.beginPath(); g.moveTo(railX(-63), RAIL); g.lineTo(railX(63), RAIL); g.stroke();
    g.fillStyle = ROT;
    g.fillRect(Math.min(xb, xd), RAIL - 2, Math.abs(xd - xb), 4);
    g.fillRect(xb - 6, RAIL - 6, 12, 12);
    g.strokeStyle = CREME;
    if (Math.abs(d) < 1) g.setLineDash([3, 3]);
    g.beginPath(); g.arc(xd, RAIL, 7, 0, 2 * Math.PI); g.stroke();
    g.setLineDash([]);
  }, (x, y) => {
    const b = wert("fbias"), d = wert("fdepth");
    const xd = railX(Math.max(-63, Math.min(63, b + d))), xb = railX(b);
    if (Math.hypot(x - xd, y - RAIL) <= 15)
      return { ids: ["fdepth"], zieh: (px) => ({ fdepth: Math.max(-63, Math.min(63, Math.round(ausRail(px) - wert("fbias")))) }),
        karte: () => "Depth " + wert("fdepth") + " st" };
    if (Math.hypot(x - xb, y - RAIL) <= 15)
      return { ids: ["fbias"], zieh: (px) => ({ fbias: Math.round(ausRail(px)) }), karte: () => "Bias " + wert("fbias") + " st" };
    for (const [id, k0, name] of [["hlo", 0, "Low harms "], ["hhi", 32, "High harms "]]) {
      const ty = trimY(wert(id)), x0 = k0 * BW, x1 = (k0 + 32) * BW, mx = (x0 + x1) / 2;
      if (Math.hypot(x - mx, y - ty) <= 15 || (x >= x0 && x <= x1 && Math.abs(y - ty) <= 7))
        return { ids: [id], sofort: false, zieh: (px, py) => ({ [id]: r1(ausTrimY(py)) }), karte: () => name + wert(id).toFixed(1) + " dB" };
    }
    if (y >= OBEN && y <= UNTEN && x >= 0 && x < HW) {
      const k = Math.min(63, Math.floor(x / BW)), h = harmonische(k), start = wert("evenodd"), y0 = y;
      return { ids: ["evenodd"], sofort: false,
        zieh: (px, py) => {
          const hoch = (y0 - py) / (0.6 * HH);
          return { evenodd: r2(Math.max(-1, Math.min(1, start + (h % 2 ? -hoch : hoch)))) };
        },
        karte: () => "H" + h + "  even/odd " + wert("evenodd").toFixed(2) };
    }
    if (Math.abs(y - RAIL) <= 12)
      return { ids: ["fbias"], zieh: (px) => ({ fbias: Math.round(ausRail(px)) }), karte: () => "Bias " + wert("fbias") + " st" };
    return null;
  }, ["fbias", "fdepth", "hlo", "hhi", "evenodd"]);
}

// ---- envelope and filter panels

function huellePanel(titel, kurz, x, y, a, d, s, r) {
  const W = 400, H = 184, oben = 28, unten = H - 14;
  const punkte = () => {
    const drittel = (W - 24 - 40) / 3;
    const ax = 12 + drittel * logPos(a, wert(a));
    const dx = ax + drittel * logPos(d, wert(d));
    const sy = unten - (unten - oben) * wert(s);
    const sx = dx + 40, rx = sx + drittel * logPos(r, wert(r));
    return { drittel, pkt: [[12, unten], [ax, oben], [dx, sy], [sx, sy], [rx, unten]] };
  };
  const zeitAus = (id, t) => Math.round(ausLog(id, t) * 10) / 10;
  panel(titel, x, y, W, H, (g) => {
    const { pkt } = punkte();
    g.beginPath();
    pkt.forEach(([px, py], k) => (k ? g.lineTo(px, py) : g.moveTo(px, py)));
    g.strokeStyle = ROT; g.lineWidth = 2; g.stroke();
    g.fillStyle = CREME;
    for (const [px, py] of pkt.slice(1, 5)) { g.beginPath(); g.arc(px, py, 4, 0, 2 * Math.PI); g.fill(); }
  }, (px, py) => {
    const { drittel, pkt } = punkte();
    let best = -1, abst = 1e9;
    [1, 2, 4].forEach((i) => { const e = Math.hypot(px - pkt[i][0], py - pkt[i][1]); if (e < abst) { abst = e; best = i; } });
    if (best === 1)
      return { ids: [a], zieh: (qx) => ({ [a]: zeitAus(a, (qx - 12) / drittel) }), karte: () => kurz + " attack " + zeit(wert(a)) };
    if (best === 2)
      return { ids: [d, s], zieh: (qx, qy) => ({ [d]: zeitAus(d, (qx - punkte().pkt[1][0]) / drittel),
        [s]: r2(Math.max(0, Math.min(1, (unten - qy) / (unten - oben)))) }),
        karte: () => kurz + " decay " + zeit(wert(d)) + "  sustain " + wert(s).toFixed(2) };
    return { ids: [r], zieh: (qx) => ({ [r]: zeitAus(r, (qx - punkte().pkt[3][0]) / drittel) }),
      karte: () => kurz + " release " + zeit(wert(r)) };
  }, [a, d, s, r]);
}

function filterPanel() {
  const W = 376, H = 184;
  panel("Filter", 876, 452, W, H, (g) => {
    const aus = Math.round(wert("ftype")) === 0;
    g.beginPath();
    for (let i = 0; i <= 120; i++) {
      const f = 20 * Math.pow(1000, i / 120);
      const db = aus ? 0 : 20 * Math.log10(Math.max(1e-9, filterBetrag(f)));
      const px = i / 120 * W, py = Math.min(H, Math.max(0, (24 - db) / 64 * H));
      i ? g.lineTo(px, py) : g.moveTo(px, py);
    }
    g.strokeStyle = aus ? "#6b5d50" : ROT; g.lineWidth = 2; g.stroke();
  }, () => ({
    ids: ["cutoff", "reso"],
    zieh: (px, py) => ({ cutoff: Math.round(20 * Math.pow(1000, Math.min(1, Math.max(0, px / W))) * 10) / 10,
      reso: r2(Math.min(1, Math.max(0, 1 - py / H))) }),
    karte: () => "Cutoff " + Math.round(wert("cutoff")) + " Hz  reso " + wert("reso").toFixed(2),
  }), ["cutoff", "reso"]);
}

function zeichnePanele() {
  for (const p of panele) {
    const g = p.c.getContext("2d");
    if (!g) continue;
    g.clearRect(0, 0, p.w, p.h);
    p.zeichne(g, p.w, p.h);
    if (Z.ziehen && Z.ziehen.p === p && Z.karte) {
      g.font = T.font("grotesk", 11, 500);
      const tw = g.measureText(Z.karte).width + 12;
      g.fillStyle = "#060606";
      g.fillRect(p.w - tw - 8, p.h - 24, tw, 18);
      g.fillStyle = CREME;
      g.fillText(Z.karte, p.w - tw - 2, p.h - 11);
    }
  }
}

function bedienung() {
  gruppe("octave", 28, 646, ["-2", "-1", "0", "+1", "+2"], -2);
  gruppe("tuning", 250, 646, ["Bend", "MTS synth"]);
  gruppe("fmode", 420, 646, ["Env", "LFO"]);
  gruppe("fshape", 530, 646, ["Tri", "Saw", "Rnd"]);
  regler("frate", 690, 640, "LFO Rate");
  gruppe("ftype", 840, 646, ["Off", "LP", "HP"]);
  [["ksgain", "Key Tilt"], ["stretch", "Stretch"], ["drift", "Drift"], ["spread", "Spread"], ["envspeed", "Env Time"],
    ["mt1", "Morph T1"], ["mt2", "Morph T2"], ["mt3", "Morph T3"], ["velsens", "Vel Sens"], ["velcurve", "Vel Curve"]]
    .forEach(([id, n], k) => regler(id, 28 + 122 * k, 692, n));
  [["glide", "Glide"], ["gain", "Gain"], ["voices", "Voices"], ["bend", "Bend Range"]]
    .forEach(([id, n], k) => regler(id, 28 + 122 * k, 742, n));
  gruppe("hrange", 528, 748, ["1-64", "65-128"]);
  gruppe("loop", 690, 748, ["No loop", "Loop 1", "Loop 2"]);
  schalter("morph", 900, 748, "Morph");
  schalter("mloop", 980, 748, "Morph loop");
}

// ---- scripted self-check (?test=1): reads the page, writes nothing

function selbstTest() {
  const funde = [];
  const ids = D.params.map((p) => p.id);
  for (const id of ids) if (Z.index[id] === undefined) funde.push("no row " + id);
  if (Object.keys(Z.index).some((id) => /^tb\d+$/.test(id))) funde.push("a table row is offered");
  if (panele.length !== 4) funde.push("panels: " + panele.length);
  if (Z.balken.length !== 64) funde.push("bars: " + Z.balken.length);
  for (const id of ids) if (!bedient.has(id)) funde.push("no control for " + id);
  for (const id of bedient) if (!document.querySelector(`[data-id="${id}"]`) && !["fbias", "fdepth", "hlo", "hhi",
    "evenodd", "cutoff", "reso", "aatk", "adec", "asus", "arel", "fatk", "fdec", "fsus", "frel"].includes(id))
    funde.push("control of " + id + " not on the page");
  if (!document.getElementById("follow")?.getAttribute("aria-label")?.includes("Follow maestrel")) funde.push("follow switch label");
  if (runde("cutoff", 1234.5678) !== 1234.6) funde.push("rounding");
  if (runde("fbias", 3.4) !== 3) funde.push("whole numbers");
  if (Math.abs(ausPosition("mt1", position("mt1", 800)) - 800) > 1e-6) funde.push("log mapping");
  window.__fehler.push(...funde);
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
    a.w.forEach((v, i) => {
      if (!Z.zeilen[i] || (Z.sperre[i] || 0) > jetzt || (Z.griffe[i] || 0) > 0 || Z.gezogen.has(Z.zeilen[i].id)) return;
      if (Z.V[i] !== v) { Z.V[i] = v; Z.dirty = true; }
    });
    if (Number.isInteger(a.preset) && a.preset !== Z.preset) { Z.preset = a.preset; Z.gelernt.fill(0); Z.dirty = true; }
    if (Number.isInteger(a.bus) && a.bus !== Z.bus) { Z.bus = a.bus; Z.dirty = true; }
  }, () => { pollLaeuft = false; });
}
function scope() {
  if (scopeLaeuft) return;
  scopeLaeuft = true;
  Promise.resolve(rufe("qiv_scope", 2048)).then((a) => {
    scopeLaeuft = false;
    if (a && Array.isArray(a.aus)) analysiere(a.aus, a.rate);
  }, () => { scopeLaeuft = false; });
}
function bild() {
  const bewegt = balkenSchritt();
  if (Z.dirty || Z.analyse !== null || bewegt || Z.balken.some((b) => b > 0.002)) {
    Z.dirty = false;
    for (const a of aktualisierer) a();
    zeichnePanele();
  }
  requestAnimationFrame(bild);
}

async function start() {
  const i = await rufe("qiv_init");
  if (!i || !Array.isArray(i.params)) return;
  // only the rows the host sees
  QS.nimmInit(Z, i, (p) => {
    const d = D.params.find((r) => r.id === p.id);
    return d && !/^tb\d+$/.test(p.id) ? { ...p, enum: d.enum, art: d.art } : null;
  });
  kopf();
  harmonikPanel();
  huellePanel("Amp envelope", "Amp", 28, 452, "aatk", "adec", "asus", "arel");
  huellePanel("Formant envelope", "Formant", 452, 452, "fatk", "fdec", "fsus", "frel");
  filterPanel();
  bedienung();
  QS.nimmGroesse(Z, i, rufe, BREITE, HOEHE);
  T.skaliere(seite, BREITE, HOEHE);
  T.schriftenBereit().then(() => { Z.dirty = true; });
  setInterval(poll, 33);
  setInterval(scope, 50);
  requestAnimationFrame(bild);
  if (new URLSearchParams(location.search).get("test") === "1") setTimeout(selbstTest, 500);
}

// Tests reach the page state through this.
globalThis.HarlumeSeite = { zustand: Z, setze, waehlePreset, analysiere, modell, runde };
start();
