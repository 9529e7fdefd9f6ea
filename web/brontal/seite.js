// The Brontal editor: the ring-down field of the current body's modes with
// three handles, the body and exciter tiles, two pads, eight knobs and the
// voice, eco and cabinet switches. Values the page sets hold against polled
// values for a moment; a control under the pointer is never moved by a poll.
const D = typeof BRONTAL_DATEN !== "undefined" ? BRONTAL_DATEN : globalThis.BRONTAL_DATEN;
const BREITE = 1280, HOEHE = 800;
const SPERRE_MS = 220, SPERRE_PRESET_MS = 80, SPERRE_FOLGE_MS = 400;
let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend)
  ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const buehne = document.getElementById("buehne");
const GANZ = new Set(["g_eco", "voices", "body", "exc", "cab"]);

const zustand = {
  V: [], zeilen: [], index: {}, unterZeiger: new Set(), bisZeit: 0, bus: -1, follow: -1, folgeBis: 0,
  zoom: 100, preset: 0, presets: [], pegel: 0, scope: { aus: [], noten: [], rate: 48000 }, stumm: false,
  modell: null, griffe: {},
};
const zeichner = [];
const neu = () => { if (!neu.an) { neu.an = true; requestAnimationFrame(() => { neu.an = false; for (const z of zeichner) z(); }); } };

// ---- values ----

const wert = (id) => zustand.V[zustand.index[id]];
const hat = (id) => zustand.index[id] !== undefined;
function begrenze(id, v) {
  const z = zustand.zeilen[zustand.index[id]];
  v = Math.min(z.max, Math.max(z.min, +v));
  return GANZ.has(id) ? Math.round(v) : v;
}
function setze(id, v) {
  if (!hat(id) || !Number.isFinite(+v)) return;
  const i = zustand.index[id];
  v = begrenze(id, v);
  if (zustand.V[i] === v) return;
  zustand.V[i] = v;
  rufe("qiv_set", i, v);
  neu();
}
// Every parameter a drag moves is gripped once and let go at its end.
function greife(ids) {
  for (const id of ids) {
    if (!hat(id) || zustand.unterZeiger.has(id)) continue;
    zustand.unterZeiger.add(id);
    rufe("qiv_griff", zustand.index[id], 1);
  }
}
function lasse() {
  for (const id of zustand.unterZeiger) rufe("qiv_griff", zustand.index[id], 0);
  zustand.unterZeiger.clear();
  zustand.bisZeit = performance.now() + SPERRE_MS;
  neu();
}
// A click is a gesture of its own: grip, set, let go.
function klick(id, v) {
  greife([id]);
  setze(id, v);
  lasse();
}
const normal = (id, v) => {
  const z = zustand.zeilen[zustand.index[id]], s = z.exp > 0 ? z.exp : 1;
  return Math.pow(Math.min(1, Math.max(0, (v - z.min) / (z.max - z.min || 1))), 1 / s);
};
const plain = (id, t) => {
  const z = zustand.zeilen[zustand.index[id]], s = z.exp > 0 ? z.exp : 1;
  return z.min + (z.max - z.min) * Math.pow(Math.min(1, Math.max(0, t)), s);
};

// ---- texts ----

const vorz = (v, n) => (v > 0 ? "+" : v < 0 ? "-" : "") + Math.abs(v).toFixed(n);
function text(id, v) {
  if (id === "decay") return v < 1000 ? Math.round(v) + " ms" : (v / 1000).toFixed(1) + " s";
  if (id === "vol") return vorz(v, 1) + " dB";
  if (id === "tune") return vorz(v, 1) + " st";
  return Math.round(v * 100) + " %";
}

// ---- the display model: the body slot's modes, for drawing only ----

const KAPPE = 0.45 * 48000;
function baueModell() {
  const n0 = zustand.scope.noten && zustand.scope.noten.length ? zustand.scope.noten[0][0] : 48;
  const ids = ["body", "material", "decay", "stiff", "tone", "exc", "hard", "pos", "pick", "press", "tune", "g_eco"];
  const schluessel = n0 + "|" + ids.map((id) => (+wert(id) || 0).toFixed(3)).join("|");
  if (zustand.modell && zustand.modell.key === schluessel) return zustand.modell;
  const body = Math.min(3, Math.max(0, Math.round(wert("body")))), exc = Math.min(3, Math.max(0, Math.round(wert("exc"))));
  const stiff = wert("stiff"), pos = wert("pos"), pick = wert("pick");
  const f0 = Math.min(19200, Math.max(8, 440 * Math.pow(2, (n0 + wert("tune") - 69) / 12)));
  const k = [];
  const neuM = (f, ws, wp) => k.push({ f, ws, wp, i: k.length });
  if (body === 0) {
    for (let n = 1; n <= 700; n++) {
      const f = f0 * n * Math.sqrt(1 + 0.004 * stiff * n * n);
      if (f > KAPPE) break;
      neuM(f, Math.abs(Math.sin(Math.PI * n * (0.03 + 0.47 * pos))), Math.abs(Math.sin(Math.PI * n * (0.03 + 0.47 * pick))));
    }
  } else if (body === 1) {
    const B = 0.002 * stiff;
    for (let m = 0; m <= 20; m++) for (let q = 0; q < 12; q++) {
      const r = D.bessel[m][q] / 2.404826, f = f0 * r * Math.sqrt(1 + B * r * r);
      if (f > KAPPE) continue;
      const js = bessel(m, D.bessel[m][q] * 0.92 * pos), jp = bessel(m, D.bessel[m][q] * 0.92 * pick);
      if (m === 0) neuM(f, Math.abs(js), Math.abs(jp));
      else {
        neuM(0.9994 * f, Math.abs(Math.cos(0.7 * m) * js), Math.abs(Math.cos(2 * m) * jp));
        neuM(1.0006 * f, Math.abs(Math.sin(0.7 * m) * js), Math.abs(Math.sin(2 * m) * jp));
      }
    }
  } else if (body === 2) {
    const b = 1 + 2 * stiff;
    const xs = 0.5 - 0.45 * pos * Math.cos(0.8), ys = 0.5 - 0.45 * pos * Math.sin(0.8);
    const xp = 0.5 + 0.45 * pick * Math.cos(2.2), yp = 0.5 + 0.45 * pick * Math.sin(2.2);
    for (let m = 1; m <= 24; m++) for (let n = 1; n <= 24; n++) {
      const f = f0 * (m * m + (n / b) * (n / b)) / (1 + 1 / (b * b));
      if (f > KAPPE) continue;
      neuM(f, Math.abs(Math.sin(m * Math.PI * xs) * Math.sin(n * Math.PI * ys)), Math.abs(Math.sin(m * Math.PI * xp) * Math.sin(n * Math.PI * yp)));
    }
  } else {
    for (let q = 0; q < 4; q++) D.glocke.forEach(([ratio, amp], j) => {
      const r = ratio * Math.pow(1.16, q), f = f0 * r * (1 + 0.03 * stiff * (r - 1));
      if (f > KAPPE) return;
      const w = amp * Math.pow(0.5, q);
      const ws = 0.7 * w * (0.35 + 0.65 * Math.abs(Math.sin((j + 1) * Math.PI * (0.04 + 0.46 * pos))));
      const wp = 0.35 + 0.65 * Math.abs(Math.sin((j + 1.3) * Math.PI * (0.04 + 0.46 * pick)));
      neuM(0.999 * f, ws, wp);
      neuM(1.001 * f, ws, wp);
    });
  }
  k.sort((a, b) => a.f - b.f || a.i - b.i);
  const modes = k.filter((m) => m.f > 0 && m.f <= KAPPE);
  const f1 = modes.length ? modes[0].f : f0;
  const tau1 = Math.min(12, Math.max(0.05, wert("decay") / 1000));
  const extra = exc === 2 ? 0.9 : 0;
  const tilt = 2.2 * (1 - wert("tone")) + extra;
  const hard = wert("hard"), press = wert("press");
  const fc = exc === 1 ? 200 * Math.pow(30, hard) : exc === 0 ? 300 * Math.pow(40, hard) : 300 * Math.pow(40, hard) * (0.4 + 1.2 * press);
  const hc = Math.min(1, Math.max(0.0001, 1 - Math.exp(-2 * Math.PI * Math.min(fc, KAPPE) / 48000)));
  const e = 1.6 - 1.5 * wert("material");
  let lautest = 1e-30;
  for (const m of modes) {
    const th = 2 * Math.PI * m.f / 48000;
    let h2 = hc * hc / (1 - 2 * (1 - hc) * Math.cos(th) + (1 - hc) * (1 - hc));
    if (exc === 1) h2 *= h2;
    m.tau = Math.max(0.02, tau1 * Math.pow(f1 / m.f, e));
    m.pegel = m.ws * Math.pow(m.f / f1, -tilt) * Math.sqrt(m.wp) * Math.sqrt(h2);
    lautest = Math.max(lautest, m.pegel);
  }
  for (const m of modes) m.db = 20 * Math.log10(Math.max(1e-12, m.pegel / lautest));
  const cap = Math.round(wert("g_eco")) === 1 ? 64 : 128;
  zustand.modell = { key: schluessel, modes, f0, f1, tau1, cap, count: modes.length, extra, tilt, e };
  return zustand.modell;
}

// J_m(x) by the trapezoid rule on the Bessel integral (drawing only).
function bessel(m, x) {
  let s = 0;
  for (let i = 0; i < 64; i++) { const t = Math.PI * (i + 0.5) / 64; s += Math.cos(m * t - x * Math.sin(t)); }
  return s / 64;
}

// ---- controls ----

function el(tag, klasse, stil, eltern) {
  const e = document.createElement(tag);
  if (klasse) e.className = klasse;
  if (stil) Object.assign(e.style, stil);
  (eltern || buehne).appendChild(e);
  return e;
}
const px = (v) => v + "px";
function knopf(eltern, x, y, beschriftung, bei) {
  const b = el("button", "knopf", { left: px(x), top: px(y) }, eltern);
  b.textContent = beschriftung;
  b.addEventListener("click", bei);
  return b;
}
// Pointer position in page units.
function punkt(e, ziel) {
  const r = ziel.getBoundingClientRect(), z = zustand.zoom / 100;
  return { x: (e.clientX - r.left) / z, y: (e.clientY - r.top) / z };
}

// A knob: vertical drag of 200 page units for the whole travel, t -> min + (max - min) t^exp.
function regler(x, y, name, id) {
  if (!hat(id)) return;
  const box = el("div", "regler", { left: px(x), top: px(y) });
  box.dataset.id = id;
  const ns = "http://www.w3.org/2000/svg";
  const svg = document.createElementNS(ns, "svg");
  svg.setAttribute("width", "36"); svg.setAttribute("height", "36");
  const bahn = document.createElementNS(ns, "path"), bogen = document.createElementNS(ns, "path");
  bahn.setAttribute("stroke", "#362c24"); bogen.setAttribute("stroke", "#ff21b6");
  for (const p of [bahn, bogen]) { p.setAttribute("fill", "none"); p.setAttribute("stroke-width", "4"); svg.appendChild(p); }
  box.appendChild(svg);
  const nm = el("div", "name", null, box); nm.textContent = name;
  const tx = el("div", "text", null, box);
  const pfad = (t) => {
    const a0 = 0.75 * Math.PI, a1 = a0 + 1.5 * Math.PI * t, r = 14, c = 18;
    return `M${c + r * Math.cos(a0)},${c + r * Math.sin(a0)} A${r},${r} 0 ${a1 - a0 > Math.PI ? 1 : 0} 1 ${c + r * Math.cos(a1)},${c + r * Math.sin(a1)}`;
  };
  bahn.setAttribute("d", pfad(0.9999));
  zeichner.push(() => { bogen.setAttribute("d", pfad(Math.max(0.0001, normal(id, wert(id))))); tx.textContent = text(id, wert(id)); });
  let zug = null;
  box.addEventListener("pointerdown", (e) => {
    box.setPointerCapture && box.setPointerCapture(e.pointerId);
    zug = { y: e.clientY, t: normal(id, wert(id)) };
    greife([id]);
  });
  box.addEventListener("pointermove", (e) => {
    if (zug) setze(id, plain(id, zug.t + (zug.y - e.clientY) / (200 * zustand.zoom / 100)));
  });
  const ende = () => { if (zug) { zug = null; lasse(); } };
  box.addEventListener("pointerup", ende);
  box.addEventListener("pointercancel", ende);
}

function gruppe(x, y, titel, id, texte, werte, breite) {
  const t = el("div", "teil", { left: px(x), top: px(y), height: "28px" });
  t.dataset.gruppe = titel;
  const l = el("div", "beschrift", { left: "0px", top: "6px" }, t);
  l.textContent = titel;
  const knoepfe = texte.map((s, k) => knopf(t, 64 + k * (breite || 40), 0, s, () => klick(id, werte[k])));
  zeichner.push(() => knoepfe.forEach((b, k) => b.classList.toggle("an", wert(id) === werte[k])));
}

const GLYPHEN = {
  String: (g) => { g.beginPath(); g.moveTo(6, 24); g.lineTo(58, 8); g.stroke(); },
  Membrane: (g) => { g.beginPath(); g.ellipse(32, 16, 24, 10, 0, 0, 2 * Math.PI); g.stroke(); },
  Plate: (g) => { g.strokeRect(10, 4, 44, 24); },
  Bell: (g) => { g.beginPath(); g.moveTo(14, 28); g.quadraticCurveTo(18, 2, 32, 2); g.quadraticCurveTo(46, 2, 50, 28); g.closePath(); g.stroke(); },
  Strike: (g) => { g.beginPath(); g.moveTo(10, 28); g.lineTo(40, 6); g.stroke(); g.beginPath(); g.arc(44, 6, 5, 0, 2 * Math.PI); g.stroke(); },
  Pluck: (g) => { g.beginPath(); g.moveTo(6, 16); g.lineTo(32, 26); g.lineTo(58, 16); g.stroke(); },
  Bow: (g) => { g.beginPath(); g.moveTo(4, 10); g.quadraticCurveTo(32, 30, 60, 10); g.stroke(); },
  Brush: (g) => { for (let k = 0; k < 6; k++) { g.beginPath(); g.moveTo(20 + 4 * k, 4); g.lineTo(14 + 7 * k, 28); g.stroke(); } },
};
function kacheln(x, y, id, namen) {
  namen.forEach((n, k) => {
    const b = el("button", "kachel", { left: px(x + k * 112.67), top: px(y) });
    b.dataset.kachel = n;
    const c = el("canvas", "", null, b);
    c.width = 64; c.height = 32;
    const g = c.getContext("2d");
    const l = el("div", "", null, b); l.textContent = n;
    b.addEventListener("click", () => klick(id, k));
    zeichner.push(() => {
      const an = Math.round(wert(id)) === k;
      b.classList.toggle("an", an);
      g.clearRect(0, 0, 64, 32);
      g.strokeStyle = an ? "#ff21b6" : "#b1a291"; g.lineWidth = 2;
      GLYPHEN[n](g);
    });
  });
}

function pad(x, y, titel, idX, idY) {
  const b = 213, h = 356;
  const f = el("div", "pad", { left: px(x), top: px(y), width: px(b), height: px(h) });
  f.dataset.pad = titel;
  const p = el("div", "punkt", null, f);
  const t = el("div", "beschrift", { left: "6px", top: "6px" }, f);
  t.textContent = titel;
  zeichner.push(() => {
    p.style.left = px(18 + wert(idX) * (b - 36));
    p.style.top = px(h - 18 - wert(idY) * (h - 36));
  });
  let zug = false;
  const nimm = (e) => {
    const q = punkt(e, f);
    setze(idX, (q.x - 18) / (b - 36));
    setze(idY, (h - 18 - q.y) / (h - 36));
  };
  f.addEventListener("pointerdown", (e) => { f.setPointerCapture && f.setPointerCapture(e.pointerId); zug = true; greife([idX, idY]); nimm(e); });
  f.addEventListener("pointermove", (e) => { if (zug) nimm(e); });
  const ende = () => { if (zug) { zug = false; lasse(); } };
  f.addEventListener("pointerup", ende);
  f.addEventListener("pointercancel", ende);
}

// ---- the ring-down field ----

const FB = 790, FH = 556, STREIF = 120, FHO = FH - STREIF; // strip at the bottom
const F_LO = 30, F_HI = 18000;
const fx = (f) => 24 + (FB - 48) * Math.log(f / F_LO) / Math.log(F_HI / F_LO);
const fAus = (x) => F_LO * Math.pow(F_HI / F_LO, (x - 24) / (FB - 48));
const tauY = (tau) => FHO * Math.pow(Math.min(tau, 12) / 12, 0.42);
const yTau = (y) => 12 * Math.pow(Math.min(1, Math.max(0, y / FHO)), 1 / 0.42);
const dbY = (d) => FHO + STREIF * Math.min(1, Math.max(0, -d / 54));
const yDb = (y) => -54 * Math.min(1, Math.max(0, (y - FHO) / STREIF));
const grenzeHenkel = (f1, k) => Math.max(2.5 * f1, Math.min(k * f1, 0.92 * 18000));

function henkel() {
  const m = baueModell();
  const fm = grenzeHenkel(m.f1, 10), ft = grenzeHenkel(m.f1, 16);
  const taum = Math.max(0.02, m.tau1 * Math.pow(m.f1 / fm, m.e));
  return {
    A: { x: fx(m.f1), y: tauY(m.tau1), f: m.f1 },
    B: { x: fx(fm), y: tauY(taum), f: fm },
    C: { x: fx(ft), y: dbY(-20 * m.tilt * Math.log10(ft / m.f1)), f: ft },
  };
}

function ringFeld() {
  const c = el("canvas", "feld", { left: "16px", top: "56px", width: px(FB), height: px(FH) });
  c.id = "ringfeld";
  c.width = FB; c.height = FH;
  const g = c.getContext("2d");
  const marke = el("div", "", null);
  marke.id = "marke";
  const zeichne = () => {
    const m = baueModell();
    g.fillStyle = "#120c07"; g.fillRect(0, 0, FB, FH);
    g.strokeStyle = "#241e1a"; g.lineWidth = 1; g.fillStyle = "#b1a291"; g.font = "10px sans-serif";
    for (const f of [50, 100, 200, 500, 1000, 2000, 5000, 10000]) {
      g.beginPath(); g.moveTo(fx(f), 0); g.lineTo(fx(f), FH); g.stroke();
      g.fillText(f >= 1000 ? f / 1000 + "k" : String(f), fx(f) + 2, 12);
    }
    g.beginPath(); g.moveTo(0, FHO); g.lineTo(FB, FHO); g.stroke();
    m.modes.forEach((mo, i) => {
      const hell = Math.min(1, Math.max(0, (mo.db + 54) / 54));
      g.strokeStyle = i < m.cap ? `rgba(255,33,182,${0.15 + 0.85 * hell})` : "rgba(177,162,145,0.12)";
      g.beginPath(); g.moveTo(fx(mo.f), 0); g.lineTo(fx(mo.f), tauY(mo.tau)); g.stroke();
    });
    g.setLineDash([4, 4]);
    g.strokeStyle = "#a1f400";
    for (const [n] of zustand.scope.noten || []) {
      const f = 440 * Math.pow(2, (n + wert("tune") - 69) / 12);
      g.beginPath(); g.moveTo(fx(f), 0); g.lineTo(fx(f), FHO); g.stroke();
    }
    g.strokeStyle = "#00dffd"; g.beginPath();
    for (let x = fx(m.f1); x <= FB; x += 4) {
      const f = fAus(x), y = tauY(Math.max(0.02, m.tau1 * Math.pow(m.f1 / f, m.e)));
      x === fx(m.f1) ? g.moveTo(x, y) : g.lineTo(x, y);
    }
    g.stroke();
    // the tone tilt over the strip
    g.strokeStyle = "#f8eace"; g.beginPath();
    for (let x = fx(m.f1); x <= FB; x += 4) {
      const y = dbY(-20 * m.tilt * Math.log10(fAus(x) / m.f1));
      x === fx(m.f1) ? g.moveTo(x, y) : g.lineTo(x, y);
    }
    g.stroke();
    g.setLineDash([]);
    // the live output spectrum: 110 bands, Goertzel on the Hann-windowed last samples
    const s = zustand.scope.aus || [];
    const n = Math.min(1024, s.length);
    if (n >= 16) {
      const x0 = s.slice(s.length - n);
      let summe = 0;
      for (let i = 0; i < n; i++) { const w = 0.5 - 0.5 * Math.cos(2 * Math.PI * i / (n - 1)); x0[i] *= w; summe += w; }
      g.fillStyle = "rgba(0,223,253,0.55)";
      for (let k = 0; k < 110; k++) {
        const f = F_LO * Math.pow(F_HI / F_LO, (k + 0.5) / 110);
        const co = 2 * Math.cos(2 * Math.PI * f / (zustand.scope.rate || 48000));
        let s1 = 0, s2 = 0;
        for (let i = 0; i < n; i++) { const s0 = x0[i] + co * s1 - s2; s2 = s1; s1 = s0; }
        const amp = 2 * Math.sqrt(Math.max(0, s1 * s1 + s2 * s2 - co * s1 * s2)) / summe;
        const h = Math.min(1, Math.max(0, (20 * Math.log10(amp + 1e-12) + 76) / 56));
        const xa = fx(F_LO * Math.pow(F_HI / F_LO, k / 110)), xb = fx(F_LO * Math.pow(F_HI / F_LO, (k + 1) / 110));
        g.fillRect(xa, FH - h * STREIF, Math.max(1, xb - xa - 1), h * STREIF);
      }
    }
    const hk = henkel();
    for (const [name, p] of Object.entries(hk)) {
      g.fillStyle = "#060606"; g.strokeStyle = "#ff21b6"; g.lineWidth = 2;
      g.beginPath(); g.arc(p.x, p.y, 8, 0, 2 * Math.PI); g.fill(); g.stroke();
      g.fillStyle = "#f8eace"; g.fillText(name, p.x - 3, p.y + 3);
    }
  };
  zeichner.push(zeichne);
  let zug = null;
  const zeigeMarke = (q, t) => {
    marke.textContent = t;
    Object.assign(marke.style, { display: "block", left: px(16 + Math.min(FB - 160, q.x + 14)), top: px(56 + Math.max(0, q.y - 24)) });
  };
  c.addEventListener("pointerdown", (e) => {
    c.setPointerCapture && c.setPointerCapture(e.pointerId);
    const q = punkt(e, c), hk = henkel(), m = baueModell();
    let welcher;
    if (q.y >= FHO) welcher = "C";
    else welcher = Math.hypot(q.x - hk.A.x, q.y - hk.A.y) <= Math.hypot(q.x - hk.B.x, q.y - hk.B.y) ? "A" : "B";
    zug = { welcher, tune: wert("tune"), f: m.f1, x: q.x, m };
    greife(welcher === "A" ? ["tune", "decay"] : welcher === "B" ? ["material"] : ["tone"]);
    ziehe(q);
  });
  const ziehe = (q) => {
    const m = zug.m;
    if (zug.welcher === "A") {
      const f = fAus(fx(zug.f) + (q.x - zug.x));
      setze("tune", zug.tune + 12 * Math.log2(f / zug.f));
      setze("decay", 1000 * yTau(q.y));
      zeigeMarke(q, `Decay ${text("decay", wert("decay"))} · Tune ${text("tune", wert("tune"))}`);
    } else if (zug.welcher === "B") {
      const fm = grenzeHenkel(m.f1, 10);
      const taum = Math.max(0.02, yTau(q.y));
      const e = -Math.log(taum / m.tau1) / Math.log(fm / m.f1);
      setze("material", Math.min(1, Math.max(0, (1.6 - e) / 1.5)));
      zeigeMarke(q, `Material ${text("material", wert("material"))}`);
    } else {
      const ft = grenzeHenkel(m.f1, 16);
      const d = yDb(q.y);
      const tilt = -d / (20 * Math.log10(ft / m.f1));
      setze("tone", Math.min(1, Math.max(0, 1 - (tilt - m.extra) / 2.2)));
      zeigeMarke(q, `Tone ${text("tone", wert("tone"))}`);
    }
  };
  c.addEventListener("pointermove", (e) => { if (zug) ziehe(punkt(e, c)); });
  const ende = () => { if (zug) { zug = null; marke.style.display = "none"; lasse(); } };
  c.addEventListener("pointerup", ende);
  c.addEventListener("pointercancel", ende);
}

// ---- header ----

function kopf() {
  const k = el("div", "teil", { left: "16px", top: "12px", width: "1248px", height: "32px" });
  knopf(k, 0, 0, "<", () => waehlePreset(zustand.preset - 1));
  const name = knopf(k, 28, 0, "", () => oeffneListe());
  Object.assign(name.style, { width: "244px", textAlign: "left", overflow: "hidden" });
  name.id = "presetname";
  knopf(k, 276, 0, ">", () => waehlePreset(zustand.preset + 1));
  const folge = knopf(k, 320, 0, "Follow", () => {
    zustand.follow = zustand.follow > 0 ? 0 : 1;
    zustand.folgeBis = performance.now() + SPERRE_FOLGE_MS;
    rufe("qiv_extra", "follow", String(zustand.follow));
    neu();
  });
  folge.id = "folge";
  folge.setAttribute("aria-label", "Follow maestrel");
  const busName = el("div", "beschrift", { left: "400px", top: "7px" }, k);
  busName.textContent = "Bus";
  const kanaele = ["A", "B", "C", "D"].map((t, c) => knopf(k, 428 + c * 30, 0, t, () => {
    zustand.bus = c;
    zustand.bisZeit = performance.now() + SPERRE_MS;
    rufe("qiv_extra", "bus", String(c));
    neu();
  }));
  const groessen = [75, 100, 125, 150].map((z, n) => knopf(k, 1000 + n * 62, 0, z + "%", () => groesse(z)));
  zeichner.push(() => {
    name.textContent = zustand.presets[zustand.preset] || "";
    folge.style.display = zustand.follow >= 0 ? "" : "none";
    folge.classList.toggle("an", zustand.follow > 0);
    const busDa = zustand.bus >= 0;
    busName.style.display = busDa ? "" : "none";
    kanaele.forEach((b, c) => { b.style.display = busDa ? "" : "none"; b.classList.toggle("an", zustand.bus === c); });
    groessen.forEach((b, n) => b.classList.toggle("an", zustand.zoom === [75, 100, 125, 150][n]));
  });
}

function waehlePreset(i) {
  const n = zustand.presets.length;
  if (!n) return;
  i = ((i % n) + n) % n;
  zustand.preset = i;
  zustand.bisZeit = performance.now() + SPERRE_PRESET_MS;
  rufe("qiv_preset", i);
  neu();
}

let liste = null;
function oeffneListe() {
  if (!liste) {
    const eintraege = [];
    D.kategorien.forEach(([start, kat], k) => {
      const ende = k + 1 < D.kategorien.length ? D.kategorien[k + 1][0] : zustand.presets.length;
      for (let i = start; i < ende; i++) eintraege.push({ text: zustand.presets[i], gruppe: kat, wert: i });
    });
    liste = globalThis.QivBuehne.liste({ ebene: buehne }, { eintraege });
    liste.element.querySelector("input").placeholder = "Search presets";
  }
  liste.oeffne(44, 46, 300, 480, zustand.preset, waehlePreset);
}

function groesse(z) {
  zustand.zoom = z;
  buehne.style.transform = `scale(${z / 100})`;
  rufe("qiv_size", z, BREITE, HOEHE).then((e) => {
    if (typeof e === "number" && e !== z) { zustand.zoom = e; buehne.style.transform = `scale(${e / 100})`; }
    neu();
  });
}

// ---- polling ----

let pollLaeuft = false;
function poll() {
  if (pollLaeuft) return;
  pollLaeuft = true;
  rufe("qiv_poll").then((a) => {
    if (!a || !Array.isArray(a.w)) return;
    const jetzt = performance.now(), frei = jetzt >= zustand.bisZeit;
    let geaendert = false;
    a.w.forEach((v, i) => {
      if (i >= zustand.zeilen.length || typeof v !== "number") return;
      if (!frei || zustand.unterZeiger.has(zustand.zeilen[i].id)) return;
      if (zustand.V[i] !== v) { zustand.V[i] = v; geaendert = true; }
    });
    if (frei && Number.isInteger(a.preset) && a.preset !== zustand.preset) { zustand.preset = a.preset; geaendert = true; }
    if (frei && Number.isInteger(a.bus) && a.bus !== zustand.bus) { zustand.bus = a.bus; geaendert = true; }
    if (jetzt >= zustand.folgeBis && Number.isInteger(a.follow) && a.follow !== zustand.follow) { zustand.follow = a.follow; geaendert = true; }
    if (typeof a.pegel === "number") zustand.pegel = a.pegel;
    if (geaendert) neu();
  }).catch(() => {}).finally(() => { pollLaeuft = false; });
}

let scopeLaeuft = false;
function scope() {
  if (scopeLaeuft) return;
  scopeLaeuft = true;
  rufe("qiv_scope", 2048).then((a) => {
    if (!a || !Array.isArray(a.aus)) return;
    const noten = Array.isArray(a.noten) ? a.noten : [];
    const still = noten.length === 0 && a.aus.every((v) => Math.abs(v) < 0.0001);
    if (still && zustand.stumm) return; // silent twice in a row: nothing to redraw
    zustand.stumm = still;
    zustand.scope = { aus: a.aus, noten, rate: a.rate || 48000 };
    neu();
  }).catch(() => {}).finally(() => { scopeLaeuft = false; });
}

async function start() {
  const i = await rufe("qiv_init");
  if (!i || !Array.isArray(i.params)) return;
  zustand.zeilen = i.params;
  i.params.forEach((p, k) => { zustand.index[p.id] = k; zustand.V[k] = p.wert; });
  zustand.presets = Array.isArray(i.presets) ? i.presets : [];
  zustand.preset = Number.isInteger(i.preset) ? i.preset : 0;
  zustand.bus = Number.isInteger(i.bus) ? i.bus : -1;
  zustand.follow = Number.isInteger(i.follow) ? i.follow : (i.follow === true ? 1 : -1);
  kopf();
  ringFeld();
  kacheln(822, 56, "body", ["String", "Membrane", "Plate", "Bell"]);
  kacheln(822, 156, "exc", ["Strike", "Pluck", "Bow", "Brush"]);
  pad(822, 256, "POSITION / HARDNESS", "pos", "hard");
  pad(1051, 256, "PICKUP / PRESSURE", "pick", "press");
  [["STIFFNESS", "stiff"], ["DISTANCE", "dist"], ["NOISE BED", "bed"], ["WIDTH", "width"], ["DAMP", "damp"],
    ["SNAP", "snap"], ["DRIVE", "drive"], ["VOLUME", "vol"]].forEach(([n, id], k) => regler(16 + 156 * k, 636, n, id));
  gruppe(16, 704, "Voices", "voices", ["1", "2", "3", "4", "5", "6"], [1, 2, 3, 4, 5, 6], 34);
  const eco = knopf(buehne, 300, 704, "Eco", () => klick("g_eco", wert("g_eco") >= 0.5 ? 0 : 1));
  eco.id = "eco";
  zeichner.push(() => eco.classList.toggle("an", wert("g_eco") >= 0.5));
  if (hat("cab")) gruppe(380, 704, "Cabinet", "cab", ["Off", "Wood", "Clean", "Amp"], [0, 1, 2, 3], 56);
  groesse(Number.isFinite(i.groesse) ? i.groesse : 100);
  neu();
  setInterval(poll, 33);
  setInterval(scope, 40);
}

// Tests reach the page state through this.
globalThis.BrontalSeite = { zustand, setze, waehlePreset, henkel, baueModell, FB, FH, FHO };
start();
