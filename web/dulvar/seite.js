// The Dulvar editor: three surfaces dragged directly (TAIL: decay, bloom and
// the tone line; PLATE: tune and shape; STRIKE: spot and hardness), seven
// dials, the Eco switch and the header. A grabbed value is never moved by a
// poll, and polls wait a moment after a release or a preset change.
const D = typeof DULVAR_DATEN !== "undefined" ? DULVAR_DATEN : globalThis.DULVAR_DATEN;
const BREITE = 1280, HOEHE = 800;
const HALT_LOSLASSEN = 220, HALT_PRESET = 80;
let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend)
  ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);
// Writes and grab brackets go out one after the other, so that every bridge
// delivers them in the order the page made them; polls need no order.
const GEORDNET = new Set(["qiv_size", "qiv_set", "qiv_griff", "qiv_preset", "qiv_extra"]);
let kette = Promise.resolve();
function rufe(name, ...a) {
  if (!GEORDNET.has(name)) return bruecke.rufe(name, ...a);
  const p = kette.then(() => bruecke.rufe(name, ...a));
  kette = p.catch(() => {});
  return p;
}
const buehne = document.getElementById("buehne");
const F = globalThis.T512 ? globalThis.T512.farben : { grund: "#120c07", creme: "#f8eace", pink: "#ff21b6", lime: "#a1f400", cyan: "#00dffd", leise: "#b1a291", linie: "#362c24" };

const zustand = {
  V: [], zeilen: [], index: {}, presets: [], kategorien: [], preset: 0, bus: -1, zoom: 100,
  griffe: [], sperreBis: 0, pegel: 0, scope: [], rate: 48000, noten: new Set(), ringe: [],
};
const zeichner = [];
const neu = () => { for (const z of zeichner) z(); };

// ---- values ----

const idx = (id) => zustand.index[id];
const wert = (id) => zustand.V[idx(id)];
function begrenze(i, v) {
  const z = zustand.zeilen[i];
  v = Math.min(z.max, Math.max(z.min, +v));
  return z.id === "eco" ? Math.round(v) : v;
}
function normal(id, v) {
  const z = zustand.zeilen[idx(id)], s = z.exp > 0 ? z.exp : 1;
  return Math.pow(Math.min(1, Math.max(0, (v - z.min) / (z.max - z.min))), 1 / s);
}
function plain(id, t) {
  const z = zustand.zeilen[idx(id)], s = z.exp > 0 ? z.exp : 1;
  return z.min + (z.max - z.min) * Math.pow(Math.min(1, Math.max(0, t)), s);
}
function setze(id, v) {
  const i = idx(id);
  if (i === undefined || !Number.isFinite(+v)) return;
  v = begrenze(i, v);
  if (zustand.V[i] === v) return;
  zustand.V[i] = v;
  rufe("qiv_set", i, v);
  neu();
}
function griff(id, an) {
  const i = idx(id);
  if (i === undefined) return;
  const vorher = zustand.griffe[i] || 0, jetzt = Math.max(0, vorher + (an ? 1 : -1));
  zustand.griffe[i] = jetzt;
  if (vorher === 0 && jetzt === 1) rufe("qiv_griff", i, 1);
  if (vorher === 1 && jetzt === 0) {
    rufe("qiv_griff", i, 0);
    zustand.losgelassen = performance.now();
    zustand.sperreBis = Math.max(zustand.sperreBis, zustand.losgelassen + HALT_LOSLASSEN);
  }
}

// ---- texts ----

function text(id, v) {
  const r = D.params.find((p) => p[0] === id) || [];
  const einheit = r[6] || "";
  if (einheit === "%") return Math.round(v * 100) + " %";
  if (einheit === "Hz") return (v < 100 ? v.toFixed(1) : String(Math.round(v))) + " Hz";
  if (einheit === "ms") return v >= 1000 ? (v / 1000).toFixed(1) + " s" : Math.round(v) + " ms";
  if (einheit === "dB") return (v > 0.05 ? "+" : "") + (Math.abs(v) < 0.05 ? "0.0" : v.toFixed(1)) + " dB";
  return v >= 0.5 ? "On" : "Off";
}

// ---- geometry of the surfaces, in their own coordinates ----

const LN_ZEIT = Math.log(1 + 70 / 0.3);
const tail = {
  x: (s) => 46 + Math.log(1 + s / 0.3) / LN_ZEIT * 656,
  s: (x) => 0.3 * (Math.exp((x - 46) / 656 * LN_ZEIT) - 1),
  y: (f) => 406 - Math.log(f / 60) / Math.log(200) * 392,
  f: (y) => 60 * Math.pow(200, (406 - y) / 392),
  griff: () => ({ x: tail.x(wert("decay") / 1000), y: 402 - wert("bloom") * 388 }),
  tonY: () => tail.y(400 * Math.pow(22, wert("tone"))),
};
const platte = {
  griff: () => ({ x: 20 + (wert("tune") - 40) / 70 * 444, y: 396 - wert("shape") * 376 }),
};
const schlag = {
  x: (n) => 20 + (n - 24) / 96 * 1180,
  n: (x) => 24 + (x - 20) / 1180 * 96,
  randTaste: () => Math.min(120, 48 + 72 * wert("spot")),
  griff: () => ({ x: schlag.x(schlag.randTaste()), y: 160 - wert("hard") * 144 }),
};

// ---- elements ----

const px = (v) => v + "px";
function el(tag, klasse, stil, eltern) {
  const e = document.createElement(tag);
  if (klasse) e.className = klasse;
  if (stil) Object.assign(e.style, stil);
  (eltern || buehne).appendChild(e);
  return e;
}
function knopf(eltern, x, y, beschriftung, bei, titel) {
  const b = el("button", "knopf", { left: px(x), top: px(y) }, eltern);
  b.textContent = beschriftung;
  if (titel) { b.title = titel; b.setAttribute("aria-label", titel); }
  b.addEventListener("click", bei);
  return b;
}

// A surface: a framed canvas whose pixels are its own coordinates.
function flaeche(name, x, y, w, h) {
  const rahmen = el("div", "flaeche", { left: px(x), top: px(y), width: px(w - 4), height: px(h - 4) });
  rahmen.dataset.flaeche = name;
  const c = el("canvas", "", {}, rahmen);
  c.width = w - 4; c.height = h - 4;
  c.style.width = px(w - 4); c.style.height = px(h - 4);
  el("div", "titel", {}, rahmen).textContent = name;
  const anzeige = el("div", "anzeige", {}, rahmen);
  const punkt = (e) => {
    const r = c.getBoundingClientRect();
    return { x: (e.clientX - r.left) * c.width / r.width, y: (e.clientY - r.top) * c.height / r.height };
  };
  return { rahmen, c, g: c.getContext("2d"), anzeige, punkt };
}

// Pointer dragging over a surface: `start` returns the parameter ids it grabs.
function ziehen(f, start, bewege) {
  let ids = null;
  f.c.addEventListener("pointerdown", (e) => {
    if (e.button !== 0) return;
    f.c.setPointerCapture && f.c.setPointerCapture(e.pointerId);
    const p = f.punkt(e);
    ids = start(p);
    for (const id of ids) griff(id, true);
    bewege(p, ids);
  });
  f.c.addEventListener("pointermove", (e) => { if (ids) bewege(f.punkt(e), ids); });
  const ende = () => {
    if (!ids) return;
    for (const id of ids) griff(id, false);
    ids = null;
    f.anzeige.textContent = "";
  };
  f.c.addEventListener("pointerup", ende);
  f.c.addEventListener("pointercancel", ende);
}

function kreis(g, x, y, r, farbe) {
  g.beginPath(); g.arc(x, y, r, 0, 2 * Math.PI); g.fillStyle = farbe; g.fill();
  g.lineWidth = 2; g.strokeStyle = F.grund; g.stroke();
}

// ---- TAIL ----

function goertzel(x, f, rate, fenster, summe) {
  const w = 2 * Math.PI * f / rate, k = 2 * Math.cos(w);
  let s1 = 0, s2 = 0;
  for (let i = 0; i < x.length; i++) { const s0 = x[i] * fenster[i] + k * s1 - s2; s2 = s1; s1 = s0; }
  const re = s1 - s2 * Math.cos(w), im = s2 * Math.sin(w);
  return Math.hypot(re, im) * 2 / summe;
}

function baueTail() {
  const f = flaeche("TAIL", 16, 56, 720, 420);
  const g = f.g;
  let fenster = null, fensterSumme = 1;
  const baender = Array.from({ length: 30 }, (_, k) => 60 * Math.pow(200, (k + 0.5) / 30));
  const zeichne = () => {
    g.fillStyle = F.grund; g.fillRect(0, 0, 716, 416);
    const decayS = wert("decay") / 1000, bloom = wert("bloom"), tone = wert("tone");
    const hard = wert("hard"), mute = wert("mute");
    const fc = 400 * Math.pow(22, tone) * (0.6 + 0.8 * hard);
    for (let b = 0; b < 30; b++) {
      const fm = baender[b], fn = Math.log(fm / 60) / Math.log(200);
      const yo = tail.y(60 * Math.pow(200, (b + 1) / 30)), yu = tail.y(60 * Math.pow(200, b / 30));
      const a0 = Math.exp(-Math.pow(fm / fc, 1.3)) * (1 + 1.4 * bloom * fn);
      const tau = Math.max(0.05, decayS * (1 - 0.9 * mute) / (1 + 2.5 * fn));
      const ta = bloom * (0.15 + 0.06 * decayS) * Math.pow(fn, 1.1) + 0.015;
      for (let k = 0; k < 90; k++) {
        const xl = 46 + k / 90 * 656, xr = 46 + (k + 1) / 90 * 656;
        const t = tail.s((xl + xr) / 2);
        const e = a0 * (1 - Math.exp(-t / ta)) * Math.exp(-t / tau);
        const v = Math.min(1, Math.max(0, 1.1 * e));
        if (v < 0.02) continue;
        g.fillStyle = `rgba(255,33,182,${v.toFixed(3)})`;
        g.fillRect(xl, yo, xr - xl + 0.5, yu - yo + 0.5);
      }
    }
    // The live spectrum of the last scope block in the left margin.
    const s = zustand.scope;
    if (s.length >= 16) {
      const n = Math.min(1024, s.length), x = s.slice(s.length - n);
      if (!fenster || fenster.length !== n) {
        fenster = new Float64Array(n);
        fensterSumme = 0;
        for (let i = 0; i < n; i++) { fenster[i] = 0.5 - 0.5 * Math.cos(2 * Math.PI * i / (n - 1)); fensterSumme += fenster[i]; }
      }
      for (let b = 0; b < 30; b++) {
        const amp = goertzel(x, baender[b], zustand.rate, fenster, fensterSumme);
        const pegel = Math.min(1, Math.max(0, (20 * Math.log10(amp + 1e-9) + 76) / 56));
        const yo = tail.y(60 * Math.pow(200, (b + 1) / 30)), yu = tail.y(60 * Math.pow(200, b / 30));
        g.fillStyle = F.cyan; g.fillRect(4, yo + 1, pegel * 38, Math.max(1, yu - yo - 2));
      }
    }
    // Tone line and handle.
    const yl = tail.tonY();
    g.setLineDash([6, 5]); g.strokeStyle = F.lime; g.lineWidth = 1.5;
    g.beginPath(); g.moveTo(46, yl); g.lineTo(702, yl); g.stroke(); g.setLineDash([]);
    const h = tail.griff();
    kreis(g, h.x, h.y, 9, F.creme);
  };
  zustand.zeichneTail = zeichne;
  zeichner.push(zeichne);
  ziehen(f, (p) => {
    const h = tail.griff();
    const zumGriff = Math.hypot(p.x - h.x, p.y - h.y);
    return Math.abs(p.y - tail.tonY()) <= 12 && zumGriff > 18 ? ["tone"] : ["decay", "bloom"];
  }, (p, ids) => {
    if (ids[0] === "tone") {
      setze("tone", Math.log(tail.f(p.y) / 400) / Math.log(22));
      f.anzeige.textContent = text("tone", wert("tone"));
    } else {
      setze("decay", tail.s(p.x) * 1000);
      setze("bloom", 1 - (p.y - 14) / 388);
      f.anzeige.textContent = text("decay", wert("decay")) + "   " + text("bloom", wert("bloom"));
    }
  });
}

// ---- PLATE ----

function bauePlatte() {
  const f = flaeche("PLATE", 752, 56, 488, 420);
  const g = f.g;
  zeichner.push(() => {
    g.fillStyle = F.grund; g.fillRect(0, 0, 484, 416);
    const u = (wert("tune") - 40) / 70, r = 1 + 0.43 * wert("shape");
    const skala = 1.18 - 0.62 * u, hoch = 228 * skala / Math.sqrt(r), breit = hoch * r;
    const cx = 242, cy = 200, rand = 3 + 15 * wert("profile");
    g.fillStyle = "#8a7a66"; g.fillRect(cx - breit / 2, cy - hoch / 2, breit, hoch);
    g.fillStyle = "#c9b79c"; g.fillRect(cx - breit / 2 + rand, cy - hoch / 2 + rand, Math.max(0, breit - 2 * rand), Math.max(0, hoch - 2 * rand));
    const h = platte.griff();
    kreis(g, h.x, h.y, 9, F.cyan);
  });
  ziehen(f, () => ["tune", "shape"], (p) => {
    setze("tune", 40 + 70 * (p.x - 20) / 444);
    setze("shape", (396 - p.y) / 376);
    f.anzeige.textContent = text("tune", wert("tune")) + "   " + text("shape", wert("shape"));
  });
}

// ---- STRIKE ----

function baueSchlag() {
  const f = flaeche("STRIKE", 16, 492, 1224, 180);
  const g = f.g;
  let laeuft = false;
  const zeichne = () => {
    g.fillStyle = F.grund; g.fillRect(0, 0, 1220, 176);
    for (let n = 24; n <= 120; n++) {
      const schwarz = [1, 3, 6, 8, 10].includes(n % 12);
      g.fillStyle = schwarz ? "#241e1a" : "#2e261f";
      g.fillRect(schlag.x(n) - 5, 150, 10, 22);
    }
    const rand = schlag.randTaste(), xr = schlag.x(rand);
    g.fillStyle = F.pink; g.fillRect(xr - 2, 8, 4, 160);
    const jetzt = performance.now();
    zustand.ringe = zustand.ringe.filter((ring) => jetzt - ring.t0 < 1100);
    for (const ring of zustand.ringe) {
      const a = (jetzt - ring.t0) / 1100;
      g.strokeStyle = `rgba(161,244,0,${(1 - a).toFixed(3)})`; g.lineWidth = 2;
      g.beginPath(); g.arc(ring.x, 88, 8 + (ring.max - 8) * a, 0, 2 * Math.PI); g.stroke();
    }
    const h = schlag.griff();
    kreis(g, h.x, h.y, 9, F.creme);
    if (zustand.ringe.length && !laeuft) {
      laeuft = true;
      requestAnimationFrame(() => { laeuft = false; zeichne(); });
    }
  };
  zustand.zeichneSchlag = zeichne;
  zeichner.push(zeichne);
  ziehen(f, () => ["spot", "hard"], (p) => {
    setze("spot", (schlag.n(p.x) - 48) / 72);
    setze("hard", (160 - p.y) / 144);
    f.anzeige.textContent = text("spot", wert("spot")) + "   " + text("hard", wert("hard"));
  });
}

// Notes newly present in the scope's list start a ring.
function neueNoten(noten) {
  const jetzt = new Set();
  for (const n of noten) {
    if (!Array.isArray(n)) continue;
    const [hoehe, staerke] = n;
    jetzt.add(hoehe);
    if (!zustand.noten.has(hoehe))
      zustand.ringe.push({ x: schlag.x(Math.min(hoehe, schlag.randTaste())), max: 8 + 30 + 60 * staerke / 127, t0: performance.now() });
  }
  zustand.noten = jetzt;
}

// ---- dials and Eco ----

function regler(x, y, beschriftung, id) {
  const r = el("div", "regler", { left: px(x), top: px(y) });
  r.dataset.id = id;
  const ns = "http://www.w3.org/2000/svg";
  const svg = document.createElementNS(ns, "svg");
  svg.setAttribute("width", "48"); svg.setAttribute("height", "48");
  // The track and the pointer show at every value, the minimum included.
  const a0 = 0.75 * Math.PI;
  const p = (a, r = 18) => `${(24 + r * Math.cos(a)).toFixed(2)} ${(24 + r * Math.sin(a)).toFixed(2)}`;
  const spur = document.createElementNS(ns, "path");
  spur.setAttribute("fill", "none"); spur.setAttribute("stroke", F.linie); spur.setAttribute("stroke-width", "4");
  spur.setAttribute("d", `M ${p(a0)} A 18 18 0 1 1 ${p(a0 + 1.5 * Math.PI)}`);
  const bahn = document.createElementNS(ns, "path");
  bahn.setAttribute("fill", "none"); bahn.setAttribute("stroke", F.pink); bahn.setAttribute("stroke-width", "4");
  const zeiger = document.createElementNS(ns, "line");
  zeiger.setAttribute("x1", "24"); zeiger.setAttribute("y1", "24");
  zeiger.setAttribute("stroke", F.creme); zeiger.setAttribute("stroke-width", "2"); zeiger.setAttribute("stroke-linecap", "round");
  svg.append(spur, bahn, zeiger);
  r.appendChild(svg);
  el("div", "name", {}, r).textContent = beschriftung;
  const t = el("div", "text", {}, r);
  zeichner.push(() => {
    const v = normal(id, wert(id)), a1 = a0 + v * 1.5 * Math.PI;
    bahn.setAttribute("d", v > 0.001 ? `M ${p(a0)} A 18 18 0 ${v > 2 / 3 ? 1 : 0} 1 ${p(a1)}` : "");
    const [x, y] = p(a1, 14).split(" ");
    zeiger.setAttribute("x2", x); zeiger.setAttribute("y2", y);
    t.textContent = text(id, wert(id));
  });
  let start = null;
  r.addEventListener("pointerdown", (e) => {
    r.setPointerCapture && r.setPointerCapture(e.pointerId);
    start = { y: e.clientY, t: normal(id, wert(id)) };
    griff(id, true);
  });
  r.addEventListener("pointermove", (e) => {
    if (!start) return;
    const s = zustand.zoom / 100;
    setze(id, plain(id, start.t + (start.y - e.clientY) / s / 150));
  });
  const ende = () => { if (start) { start = null; griff(id, false); } };
  r.addEventListener("pointerup", ende);
  r.addEventListener("pointercancel", ende);
}

function baueRegler() {
  [["Profile", "profile"], ["Roll", "roll"], ["Rub", "rub"], ["Mute", "mute"], ["Variation", "vary"], ["Width", "width"], ["Volume", "vol"]]
    .forEach(([n, id], k) => regler(16 + k * 156, 708, n, id));
  const eco = knopf(buehne, 16 + 7 * 156, 726, "Eco", () => {
    griff("eco", true);
    setze("eco", 1 - wert("eco"));
    griff("eco", false);
  });
  eco.id = "eco";
  zeichner.push(() => eco.classList.toggle("an", wert("eco") >= 0.5));
}

// ---- header ----

let liste = null;
function waehlePreset(i) {
  const n = zustand.presets.length;
  if (!n) return;
  i = ((i % n) + n) % n;
  zustand.preset = i;
  zustand.sperreBis = Math.max(zustand.sperreBis, performance.now() + HALT_PRESET);
  rufe("qiv_preset", i);
  neu();
}
function oeffneListe() {
  if (!liste) {
    const eintraege = zustand.presets.map((name, i) => ({ text: name, gruppe: zustand.kategorien[i] || "", wert: i }));
    liste = globalThis.QivBuehne.liste({ ebene: buehne }, { eintraege });
    const feld = liste.element.querySelector("input");
    if (feld) feld.placeholder = "Search presets";
  }
  liste.oeffne(16, 44, 300, 480, zustand.preset, waehlePreset);
}
function baueKopf() {
  const k = el("div", "teil", { left: "16px", top: "12px", width: "1224px", height: "32px" });
  knopf(k, 0, 0, "<", () => waehlePreset(zustand.preset - 1), "Previous preset");
  const name = knopf(k, 28, 0, "", () => oeffneListe());
  Object.assign(name.style, { width: "244px", textAlign: "left", overflow: "hidden", whiteSpace: "nowrap" });
  name.id = "presetname";
  knopf(k, 278, 0, ">", () => waehlePreset(zustand.preset + 1), "Next preset");
  const busTeil = el("div", "teil", { left: "330px", top: "0px", width: "200px", height: "32px" }, k);
  el("div", "beschrift", { left: "0px", top: "5px" }, busTeil).textContent = "Bus";
  const kanaele = ["A", "B", "C", "D"].map((t, c) => knopf(busTeil, 32 + c * 32, 0, t, () => {
    zustand.bus = c; rufe("qiv_extra", "bus", String(c)); neu();
  }));
  zeichner.push(() => {
    name.textContent = zustand.presets[zustand.preset] || "";
    busTeil.style.display = zustand.bus >= 0 ? "block" : "none";
    kanaele.forEach((b, c) => b.classList.toggle("an", zustand.bus === c));
  });
  globalThis.QivBuehne.GROESSEN.forEach((z, n) => {
    const b = knopf(k, 1000 + n * 56, 0, z + "%", () => groesse(z));
    zeichner.push(() => b.classList.toggle("an", zustand.zoom === z));
  });
}

// ---- size, polling, scope ----

function groesse(z) {
  zustand.zoom = z;
  buehne.style.transform = `scale(${z / 100})`;
  rufe("qiv_size", z, BREITE, HOEHE).then((e) => {
    if (typeof e === "number" && e !== z) { zustand.zoom = e; buehne.style.transform = `scale(${e / 100})`; }
    neu();
  });
}

let pollLaeuft = false;
function poll() {
  if (pollLaeuft) return;
  pollLaeuft = true;
  rufe("qiv_poll").then((a) => {
    if (!a || !Array.isArray(a.w)) return;
    const jetzt = performance.now();
    let anders = false;
    if (jetzt >= zustand.sperreBis) {
      a.w.forEach((v, i) => {
        if (i >= zustand.V.length || typeof v !== "number" || (zustand.griffe[i] || 0) > 0) return;
        if (zustand.V[i] !== v) { zustand.V[i] = v; anders = true; }
      });
      if (Number.isInteger(a.preset) && a.preset !== zustand.preset) { zustand.preset = a.preset; anders = true; }
    }
    if (Number.isInteger(a.bus) && a.bus !== zustand.bus) { zustand.bus = a.bus; anders = true; }
    if (typeof a.pegel === "number" && Math.abs(a.pegel - zustand.pegel) > 2e-4) { zustand.pegel = a.pegel; anders = true; }
    if (anders) neu();
  }).catch(() => {}).finally(() => { pollLaeuft = false; });
}

let scopeLaeuft = false;
function scope() {
  if (scopeLaeuft) return;
  scopeLaeuft = true;
  rufe("qiv_scope", 2048).then((a) => {
    if (!a || !Array.isArray(a.aus)) return;
    zustand.scope = a.aus;
    zustand.rate = a.rate || 48000;
    neueNoten(Array.isArray(a.noten) ? a.noten : []);
    zustand.zeichneTail && zustand.zeichneTail();
    zustand.zeichneSchlag && zustand.zeichneSchlag();
  }).catch(() => {}).finally(() => { scopeLaeuft = false; });
}

async function start() {
  const i = await rufe("qiv_init");
  if (!i || !Array.isArray(i.params)) return;
  zustand.zeilen = i.params;
  i.params.forEach((p, k) => { zustand.index[p.id] = k; zustand.V[k] = p.wert; });
  zustand.presets = Array.isArray(i.presets) ? i.presets : [];
  const kat = new Map(D.presets.map((p) => [p[0], p[1]]));
  zustand.kategorien = zustand.presets.map((n) => kat.get(n) || "");
  zustand.preset = Number.isInteger(i.preset) ? i.preset : 0;
  zustand.bus = Number.isInteger(i.bus) ? i.bus : -1;
  baueKopf(); baueTail(); bauePlatte(); baueSchlag(); baueRegler();
  groesse(Number.isFinite(i.groesse) ? i.groesse : 100);
  neu();
  setInterval(poll, 33);
  setInterval(scope, 40);
}

// Tests reach the page state and geometry through this.
// geliefert() resolves once every write made so far has reached the device.
globalThis.DulvarSeite = { zustand, setze, text, waehlePreset, tail, platte, schlag, geliefert: () => kette };
start();
