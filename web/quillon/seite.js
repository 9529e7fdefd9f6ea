// The Quillon editor: drawing surfaces whose curves follow the kernel's own
// formulas (weight window, cal/sal comb, envelopes, morph times, filter
// response, morph pad), two knob rows, and a Walsh spectrum of the output.
// The page never touches the hidden slot rows.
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

const LOG = new Set(["width", "cutoff", "mt1", "mt2", "mt3", "datk", "ddec", "drel", "aatk", "adec", "arel"]);
const GANZ = new Set(["loop", "morph", "mloop", "dmode", "dshape", "engine", "ftype", "voices", "octave", "order",
  "tuning", "orbit"]);
const T = globalThis.T512;
const FARBE = T.farben;

const Z = {
  V: [], zeilen: [], index: {}, sperre: [], griffe: [], presets: [], preset: 0, bus: -1, groesse: 100,
  dirty: true, spektrum: new Array(64).fill(0), spitze: 0, ziehen: null, spur: [],
};

// ---- values

const zeile = (id) => Z.zeilen[Z.index[id]];
const wert = (id) => Z.V[Z.index[id]];
function position(id, v) {
  const z = zeile(id);
  if (LOG.has(id)) return Math.log(v / z.min) / Math.log(z.max / z.min);
  return (v - z.min) / (z.max - z.min || 1);
}
function ausPosition(id, t) {
  const z = zeile(id);
  t = Math.min(1, Math.max(0, t));
  if (LOG.has(id)) return z.min * Math.pow(z.max / z.min, t);
  return z.min + (z.max - z.min) * t;
}
function runde(id, v) {
  const z = zeile(id);
  v = Math.min(z.max, Math.max(z.min, +v));
  if (GANZ.has(id)) return Math.round(v);
  const f = z.max - z.min >= 100 ? 100 : 1000;
  return Math.round(v * f) / f;
}
function setze(id, v) {
  const i = Z.index[id];
  if (i === undefined || /^tb\d+$/.test(id)) return;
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

// ---- kernel formulas drawn by the surfaces

function fenster() {
  const c = Math.max(wert("center"), 0.01), W = Math.max(wert("width"), 0.01), tilt = wert("tilt"), cs = wert("calsal");
  const w = [0];
  for (let k = 1; k < 64; k++) {
    const g = wert("width") >= 64 ? 1 : Math.exp(-0.5 * ((k - c) / W) ** 2);
    const b = k % 2 === 0 ? 1 + Math.min(cs, 0) : 1 - Math.max(cs, 0);
    w.push(Math.pow(10, Math.log2(k / c) * tilt / 20) * g * b);
  }
  return w;
}
function bruchteil(x) { return x - Math.floor(x); }
function umkehr6(x) { let r = 0; for (let b = 0; b < 6; b++) if (x & (1 << b)) r |= 1 << (5 - b); return r; }
function ordnung(o) {
  const t = [];
  for (let k = 0; k < 64; k++) t.push(o === 0 ? umkehr6(k ^ (k >> 1)) : o === 1 ? umkehr6(k) : k);
  return t;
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

// ---- output analysis

function analysiere(x) {
  const n = x.length;
  let spitze = 0, summe = 0;
  for (const v of x) { spitze = Math.max(spitze, Math.abs(v)); summe += v * v; }
  Z.spitze = spitze;
  const rms = n ? Math.sqrt(summe / n) : 0;
  let periode = 0;
  if (rms >= 0.0006) {
    const W = Math.min(1024, Math.floor(n / 2)), maxLag = Math.min(n - W - 1, 1000);
    const a = x.slice(n - (W + maxLag));
    const korr = (lag) => {
      let s = 0, e0 = 0, e1 = 0;
      for (let i = 0; i < W; i++) { s += a[i] * a[i + lag]; e0 += a[i] * a[i]; e1 += a[i + lag] * a[i + lag]; }
      return e0 > 0 && e1 > 0 ? s / Math.sqrt(e0 * e1) : 0;
    };
    const c = [];
    let best = -1;
    for (let lag = 20; lag <= maxLag; lag++) { c[lag] = korr(lag); best = Math.max(best, c[lag]); }
    if (best > 0.35) {
      for (let lag = 21; lag < maxLag; lag++) {
        if (c[lag] >= 0.9 * best && c[lag] >= c[lag - 1] && c[lag] >= c[lag + 1]) {
          const nenner = c[lag - 1] - 2 * c[lag] + c[lag + 1];
          const off = nenner !== 0 ? Math.min(0.5, Math.max(-0.5, 0.5 * (c[lag - 1] - c[lag + 1]) / nenner)) : 0;
          periode = lag + off;
          break;
        }
      }
    }
  }
  if (periode > 0) {
    let start = -1;
    for (let i = n - 1; i > 0; i--)
      if (x[i - 1] < 0 && x[i] >= 0 && i + periode < n - 1) { start = i; break; }
    if (start < 0) start = n - Math.ceil(periode) - 3;
    const y = [];
    for (let j = 0; j < 64; j++) {
      const p = start + j * periode / 64, i = Math.floor(p), t = p - i;
      y.push(x[i] * (1 - t) + x[Math.min(n - 1, i + 1)] * t);
    }
    for (let h = 1; h < 64; h <<= 1)
      for (let i = 0; i < 64; i += 2 * h)
        for (let j = i; j < i + h; j++) { const u = y[j], v = y[j + h]; y[j] = u + v; y[j + h] = u - v; }
    const ord = ordnung(Math.round(wert("order")));
    for (let k = 1; k < 64; k++) Z.spektrum[k] += (Math.abs(y[ord[k]]) / 64 - Z.spektrum[k]) * 0.4;
  } else {
    for (let k = 0; k < 64; k++) Z.spektrum[k] *= 0.8;
  }
  Z.dirty = true;
}

// ---- texts

function zeit(v) { return v < 1000 ? Math.round(v) + " ms" : (v / 1000).toFixed(2) + " s"; }
function textVon(id) {
  const v = wert(id), z = zeile(id);
  if (z && z.enum) return z.enum[Math.round(v)];
  if (["mt1", "mt2", "mt3", "datk", "ddec", "drel", "aatk", "adec", "arel"].includes(id)) return zeit(v);
  if (id === "cutoff") return v < 1000 ? Math.round(v) + " Hz" : (v / 1000).toFixed(2) + " kHz";
  return String(+v.toFixed(2));
}

// ---- building blocks


const flaechen = [];
// A drawing surface. `ziehe(fx, fy)` answers the values the pointer sets
// ({id: value}); a drag grips every parameter it moves once, a double click
// resets the parameters under the pointer.
function flaeche(titel, x, y, w, h, zeichne, ziehe) {
  const c = element("canvas", "flaeche", x, y, w, h);
  c.width = w;
  c.height = h;
  element("div", "titel", x + 8, y + 4, 0, 0, titel);
  const f = { c, w, h, zeichne, ziehe };
  const lage = (ev) => {
    const r = c.getBoundingClientRect();
    return [Math.min(1, Math.max(0, (ev.clientX - r.left) / r.width)), Math.min(1, Math.max(0, (ev.clientY - r.top) / r.height))];
  };
  const bewege = (ev) => {
    const [fx, fy] = lage(ev);
    const werte = ziehe(fx, fy);
    for (const id of Object.keys(werte)) {
      if (!Z.ziehen.ids.has(id)) { Z.ziehen.ids.add(id); griff(id, true); }
      setze(id, werte[id]);
    }
    Z.spur.push({ x: fx * w, y: fy * h, t: performance.now(), f });
    if (Z.spur.length > 90) Z.spur.shift();
    Z.dirty = true;
  };
  c.addEventListener("pointerdown", (ev) => {
    c.setPointerCapture?.(ev.pointerId);
    Z.ziehen = { f, ids: new Set(), px: 0 };
    bewege(ev);
  });
  c.addEventListener("pointermove", (ev) => { if (Z.ziehen && Z.ziehen.f === f) bewege(ev); });
  const ende = () => {
    if (!Z.ziehen || Z.ziehen.f !== f) return;
    for (const id of Z.ziehen.ids) griff(id, false);
    Z.ziehen = null;
    Z.dirty = true;
  };
  c.addEventListener("pointerup", ende);
  c.addEventListener("pointercancel", ende);
  c.addEventListener("dblclick", (ev) => {
    const [fx, fy] = lage(ev);
    for (const id of Object.keys(ziehe(fx, fy))) geste(id, zeile(id).start);
  });
  flaechen.push(f);
  return f;
}

// A click on a choice or switch is one gesture.
function gruppe(id, x, y, namen) {
  const g = platziere(T.gruppe({ texte: namen, wahl: Math.round(wert(id)), bei: (k) => geste(id, k) }), x, y);
  g.dataset.id = id;
  aktualisierer.push(() => g.setze(Math.round(wert(id))));
}
function schalter(id, x, y, name) {
  const b = platziere(T.knopf({ text: name, an: wert(id) >= 0.5, bei: (an) => geste(id, an ? 1 : 0) }), x, y);
  b.dataset.id = id;
  aktualisierer.push(() => b.setze(wert(id) >= 0.5));
}

const KNOPF_TEXT = {
  gain: (v) => v.toFixed(1) + " dB", voices: (v) => String(Math.round(v)),
  octave: (v) => (v > 0 ? "+" : "") + Math.round(v), glide: (v) => Math.round(v) + " ms",
  bend: (v) => Math.round(v) + " st", velsens: (v) => Math.round(v * 100) + "%", velcurve: (v) => v.toFixed(2),
  envspeed: (v) => v.toFixed(2) + "×", spread: (v) => v.toFixed(1), dyad: (v) => v.toFixed(2),
  ddepth: (v) => v.toFixed(1), drate: (v) => v.toFixed(2) + " Hz",
};
const prozent = (v) => Math.round(v * 100) + "%";
// A shared knob on the parameter's 0..1 position (logarithmic for times and
// the cutoff); its drag, wheel, keys and double click each grip the
// parameter once around what they write.
function regler(id, x, y, name) {
  const text = KNOPF_TEXT[id] || prozent;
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

// ---- header

function waehlePreset(n) {
  const anzahl = Z.presets.length;
  if (!anzahl) return;
  n = ((n % anzahl) + anzahl) % anzahl;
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
  const folge = platziere(T.knopf({ text: "Follow", an: wert("follow") >= 0.5, bei: (an) => {
    geste("follow", an ? 1 : 0);
    rufe("qiv_extra", "follow", an ? 1 : 0);
  } }), 344, 12);
  folge.id = "follow";
  const busName = element("div", "titel", 860, 18, 0, 0, "Bus");
  busName.id = "buslabel";
  const busKnoepfe = ["A", "B", "C", "D"].map((b, k) => {
    const e = platziere(T.knopf({ text: b, quadrat: true, bei: () => { Z.bus = k; rufe("qiv_extra", "bus", k); Z.dirty = true; } }),
      890 + 28 * k, 12);
    e.classList.add("bus");
    return e;
  });
  const groessen = [75, 100, 125, 150].map((p, k) =>
    platziere(T.knopf({ text: p + "%", klein: true, bei: () => groesse(p) }), 1020 + 58 * k, 14));
  aktualisierer.push(() => {
    name.textContent = Z.presets[Z.preset] || "";
    folge.setze(wert("follow") >= 0.5);
    const sichtbar = Z.bus >= 0 && Z.bus <= 3;
    busName.style.display = sichtbar ? "" : "none";
    busKnoepfe.forEach((e, k) => { e.style.display = sichtbar ? "" : "none"; e.setze(k === Z.bus); });
    groessen.forEach((e, k) => e.setze([75, 100, 125, 150][k] === Z.groesse));
  });
}
// The preset list under the capsule; a second click on the name closes it.
let offeneListe = null;
function liste() {
  if (offeneListe && offeneListe.offen()) { offeneListe.schliesse(); return; }
  const kat = new Map(D.presets.map((p) => [p.n, p.k]));
  offeneListe = T.liste({
    anker: document.getElementById("kapsel"), breite: 300, hoehe: 480, platzhalter: "Search presets", wahl: Z.preset,
    eintraege: Z.presets.map((n, i) => ({ text: n, kategorie: (D.presets[i] && D.presets[i].n === n ? D.presets[i].k : kat.get(n)) || "" })),
    bei: (i) => waehlePreset(i),
  });
  offeneListe.element.id = "liste";
}
function groesse(p) {
  Z.groesse = p;
  rufe("qiv_size", p, BREITE, HOEHE);
  Z.dirty = true;
}

// ---- surfaces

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

function huelle(titel, x, y, a, d, s, r) {
  const zone = (fx) => Math.min(3, Math.floor(fx * 4));
  flaeche(titel, x, y, 392, 176, (g, w, h) => {
    const q = w / 4;
    const ax = q * position(a, wert(a)), dx = q + q * position(d, wert(d)), sy = h - 10 - (h - 30) * wert(s);
    const rx = 3 * q + q * position(r, wert(r));
    linie(g, [[0, h - 10], [ax, 20], [dx, sy], [3 * q, sy], [rx, h - 10]], FARBE.cyan, "rgba(0,223,253,0.2)", h);
  }, (fx, fy) => {
    const z = zone(fx), t = fx * 4 - z;
    if (z === 0) return { [a]: ausPosition(a, t) };
    if (z === 1) return { [d]: ausPosition(d, t), [s]: 1 - fy };
    if (z === 2) return { [s]: 1 - fy };
    return { [r]: ausPosition(r, t) };
  });
}

function flaechenBauen() {
  flaeche("Center and Width", 28, 52, 860, 210, (g, w, h) => {
    const groesst = Math.max(...Z.spektrum.slice(1), 1e-9);
    const bw = w / 63;
    g.fillStyle = "rgba(0,223,253,0.45)";
    for (let k = 1; k < 64; k++) {
      const hh = Math.pow(Z.spektrum[k] / groesst, 0.7) * h;
      g.fillRect((k - 1) * bw + 1, h - hh, bw - 2, hh);
    }
    const wf = fenster(), m = Math.max(...wf.slice(1), 1e-12), pkt = [];
    for (let k = 1; k < 64; k++) {
      // The window's top stays below the panel title.
      const yy = h - 6 - (h - 28) * wf[k] / m;
      pkt.push([(k - 1) * bw, yy], [k * bw, yy]);
    }
    // The weight window is filled, so the panel shows its shape with no sound playing.
    linie(g, pkt, FARBE.creme, "rgba(248,234,206,0.14)", h);
    // The handle stays whole inside the frame at the ends of its ranges.
    const hx = Math.min(w - 7, Math.max(7, (wert("center") - 1) / 62 * w));
    const hy = Math.min(h - 7, Math.max(7, (1 - position("width", wert("width"))) * h));
    g.fillStyle = FARBE.pink;
    g.beginPath(); g.arc(hx, hy, 6, 0, 2 * Math.PI); g.fill();
  }, (fx, fy) => ({ center: 1 + 62 * fx, width: ausPosition("width", 1 - fy) }));

  flaeche("Cal/Sal and Tilt", 916, 52, 336, 210, (g, w, h) => {
    const c = Math.max(wert("center"), 0.01), cs = wert("calsal"), bw = w / 63;
    for (let k = 1; k < 64; k++) {
      const b = k % 2 === 0 ? 1 + Math.min(cs, 0) : 1 - Math.max(cs, 0);
      const db = wert("tilt") * Math.log2(k / c) + 20 * Math.log10(Math.max(0.001, b));
      const hh = Math.min(1, Math.max(0.01, 0.5 + db / 48)) * h;
      g.fillStyle = k % 2 ? FARBE.creme : FARBE.pink;
      g.fillRect((k - 1) * bw + 0.5, h - hh, bw - 1, hh);
    }
  }, (fx, fy) => ({ calsal: -1 + 2 * fx, tilt: 12 - 24 * fy }));

  huelle("Amp envelope", 28, 286, "aatk", "adec", "asus", "arel");
  huelle("Shift envelope", 444, 286, "datk", "ddec", "dsus", "drel");

  flaeche("Morph times", 860, 286, 392, 176, (g, w, h) => {
    g.globalAlpha = wert("morph") >= 0.5 ? 1 : 0.35;
    ["mt1", "mt2", "mt3"].forEach((id, k) => {
      g.fillStyle = [FARBE.pink, FARBE.lime, FARBE.cyan][k];
      g.fillRect(k * w / 3 + 2, 24, (w / 3 - 4) * position(id, wert(id)), h - 34);
    });
    g.globalAlpha = 1;
  }, (fx) => {
    const z = Math.min(2, Math.floor(fx * 3)), id = ["mt1", "mt2", "mt3"][z];
    return { [id]: ausPosition(id, fx * 3 - z) };
  });

  flaeche("Cutoff and Resonance", 28, 494, 392, 130, (g, w, h) => {
    g.globalAlpha = Math.round(wert("ftype")) === 0 ? 0.35 : 1;
    const pkt = [];
    for (let x = 0; x <= w; x += 2) {
      const f = 20 * Math.pow(1000, x / w), db = 20 * Math.log10(Math.max(1e-9, filterBetrag(f)));
      pkt.push([x, Math.min(h, Math.max(0, (24 - db) / 60 * h))]);
    }
    linie(g, pkt, FARBE.cyan, "rgba(0,223,253,0.2)", h);
    g.globalAlpha = 1;
  }, (fx, fy) => ({ cutoff: ausPosition("cutoff", fx), reso: 1 - fy }));

  flaeche("Morph pad", 444, 494, 392, 130, (g, w, h) => {
    g.fillStyle = FARBE.cyan;
    g.beginPath(); g.arc(wert("xyx") * w, (1 - wert("xyy")) * h, 7, 0, 2 * Math.PI); g.fill();
  }, (fx, fy) => ({ xyx: fx, xyy: 1 - fy }));
}

function zeichneFlaechen() {
  const jetzt = performance.now();
  Z.spur = Z.spur.filter((p) => jetzt - p.t < 1500);
  for (const f of flaechen) {
    const g = f.c.getContext("2d");
    if (!g) continue;
    g.clearRect(0, 0, f.w, f.h);
    f.zeichne(g, f.w, f.h);
    for (const p of Z.spur) {
      if (p.f !== f) continue;
      g.fillStyle = `rgba(248,234,206,${1 - (jetzt - p.t) / 1500})`;
      g.fillRect(p.x - 1.5, p.y - 1.5, 3, 3);
    }
    if (Z.ziehen && Z.ziehen.f === f && Z.ziehen.ids.size) {
      const text = [...Z.ziehen.ids].map((id) => zeile(id).name + " " + textVon(id)).join("   ");
      const letzte = Z.spur[Z.spur.length - 1];
      const links = letzte && letzte.x > f.w / 2;
      g.font = T.font("grotesk", 11, 500);
      const tw = g.measureText(text).width + 12;
      const x = links ? 8 : f.w - tw - 8;
      g.fillStyle = "#060606";
      g.fillRect(x, f.h - 24, tw, 18);
      g.fillStyle = FARBE.cyan;
      g.fillText(text, x + 6, f.h - 11);
    }
  }
}

function bedienung() {
  gruppe("loop", 257, 298, ["Off", "Loop 1", "Loop 2"]);
  gruppe("dmode", 550, 298, ["Env", "LFO"]);
  gruppe("dshape", 640, 298, ["Tri", "Saw", "Rnd"]);
  schalter("morph", 950, 298, "Morph");
  schalter("mloop", 1016, 298, "Loop");
  gruppe("ftype", 170, 504, ["Off", "LP", "HP"]);
  schalter("orbit", 530, 504, "Orbit");
  gruppe("engine", 876, 508, ["Clean", "Raw"]);
  gruppe("order", 876, 552, ["Walsh", "Paley", "Hadamard"]);
  gruppe("tuning", 1120, 552, ["Bend", "MTS"]);
  [["gain", "Gain"], ["voices", "Voices"], ["octave", "Octave"], ["glide", "Glide"], ["bend", "Bend"],
    ["velsens", "Vel Sens"], ["velcurve", "Vel Curve"], ["envspeed", "Env Time"], ["spread", "Spread"]]
    .forEach(([id, n], k) => regler(id, 28 + 136 * k, 652, n));
  [["dyad", "Shift"], ["ddepth", "Depth"], ["drate", "Rate"], ["mbright", "Bright"], ["mmorph", "Morph"],
    ["mmove", "Move"], ["mwidth", "Width"], ["orbrate", "Orbit"], ["dicamt", "Dice"]]
    .forEach(([id, n], k) => regler(id, 28 + 136 * k, 702, n));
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
      if (!Z.zeilen[i] || (Z.sperre[i] || 0) > jetzt || (Z.griffe[i] || 0) > 0) return;
      Z.V[i] = v;
    });
    if (Number.isInteger(a.preset)) Z.preset = a.preset;
    if (Number.isInteger(a.bus)) Z.bus = a.bus;
    Z.dirty = true;
  }, () => { pollLaeuft = false; });
}
function scope() {
  if (scopeLaeuft) return;
  scopeLaeuft = true;
  Promise.resolve(rufe("qiv_scope", 2048)).then((a) => {
    scopeLaeuft = false;
    if (a && Array.isArray(a.aus)) analysiere(a.aus);
  }, () => { scopeLaeuft = false; });
}
function bild() {
  if (Z.dirty || Z.ziehen || Z.spur.length || Z.spitze > 0.0006) {
    Z.dirty = false;
    for (const a of aktualisierer) a();
    zeichneFlaechen();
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
  flaechenBauen();
  bedienung();
  QS.nimmGroesse(Z, i, rufe, BREITE, HOEHE);
  T.skaliere(seite, BREITE, HOEHE);
  T.schriftenBereit().then(() => { Z.dirty = true; });
  setInterval(poll, 33);
  setInterval(scope, 50);
  requestAnimationFrame(bild);
}

// Tests reach the page state through this.
globalThis.QuillonSeite = { zustand: Z, setze, waehlePreset, analysiere, fenster };
start();
