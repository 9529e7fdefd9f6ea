// The Nimsel editor: every parameter, the presets, the Maestrel channel and a
// live spectrum inside the filter field. Values the page sets are held
// against older polled values for a moment, and a control being dragged is
// never moved by a poll.
const D = typeof NIMSEL_DATEN !== "undefined" ? NIMSEL_DATEN : globalThis.NIMSEL_DATEN;
const BREITE = 1280, HOEHE = 780;
const SPERRE_MS = 250;
// Inside the editor the natives come through the page bridge; elsewhere the
// preview stands in for the device.
let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend)
  ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const buehne = document.getElementById("buehne");

const zustand = {
  V: [], zeilen: [], index: {}, presets: [], preset: 0, zoom: 100, bus: 0,
  sperre: [], griffe: [], scope: [],
};
const zeichner = []; // redraw callbacks, each told which indices changed

// ---- values ----

const zeileVon = (i) => zustand.zeilen[i];
const art = (id) => { const r = D.params.find((p) => p[0] === id); return r ? r[7] : 0; };
const wahlNamen = (id) => { const r = D.params.find((p) => p[0] === id); return r && r[8] ? D.enums[r[8]] : null; };

function begrenze(i, v) {
  const z = zeileVon(i);
  v = Math.min(z.max, Math.max(z.min, +v));
  return art(z.id) === 0 ? Math.round(v * 1000) / 1000 : Math.round(v);
}
function normal(i, v) {
  const z = zeileVon(i), s = z.exp > 0 ? z.exp : 1;
  const t = (v - z.min) / (z.max - z.min || 1);
  return Math.pow(Math.min(1, Math.max(0, t)), 1 / s);
}
function plain(i, t) {
  const z = zeileVon(i), s = z.exp > 0 ? z.exp : 1;
  return z.min + (z.max - z.min) * Math.pow(Math.min(1, Math.max(0, t)), s);
}

function neuGezeichnet(geaendert) { for (const z of zeichner) z(geaendert); }

function setze(id, v) {
  const i = zustand.index[id];
  if (i === undefined) return;
  v = begrenze(i, v);
  zustand.sperre[i] = performance.now() + SPERRE_MS;
  if (zustand.V[i] === v) return;
  zustand.V[i] = v;
  rufe("qiv_set", i, v);
  neuGezeichnet(new Set([i]));
}
function griff(id, an) {
  const i = zustand.index[id];
  if (i === undefined) return;
  const vorher = zustand.griffe[i] || 0;
  const jetzt = Math.max(0, vorher + (an ? 1 : -1));
  zustand.griffe[i] = jetzt;
  if (vorher === 0 && jetzt === 1) rufe("qiv_griff", i, 1);
  if (vorher === 1 && jetzt === 0) rufe("qiv_griff", i, 0);
}
const wert = (id) => zustand.V[zustand.index[id]];
const gehalten = (id) => { const i = zustand.index[id]; return i !== undefined && (zustand.griffe[i] || 0) > 0; };

// ---- texts ----

function kurz(x, stellen) { return String(+x.toFixed(stellen)); }
function text(id, v) {
  const i = zustand.index[id], z = zeileVon(i);
  const r = D.params.find((p) => p[0] === id) || [];
  const einheit = r[6] || "", namen = wahlNamen(id);
  if (namen) return namen[Math.round(v)] ?? String(v);
  if (einheit === "ms") {
    if (v < 10) return kurz(v, 1) + " ms";
    if (v < 1000) return Math.round(v) + " ms";
    return kurz(v / 1000, v < 10000 ? 2 : 1) + " s";
  }
  if (einheit === "Hz") return v < 1000 ? Math.round(v) + " Hz" : kurz(v / 1000, v < 10000 ? 2 : 1) + " kHz";
  if (einheit === "dB") return (v > 0 ? "+" : "") + kurz(v, 1) + " dB";
  if (einheit === "%") return Math.round(v * 100) + " %";
  if (art(id) === 1) return (z.min < 0 && v > 0 ? "+" : "") + Math.round(v);
  if (z.min < 0) return (v > 0 ? "+" : "") + Math.round(v * 100) + " %";
  return kurz(v, 2);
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

function schalter(eltern, x, y, beschriftung, id) {
  const b = knopf(eltern, x, y, beschriftung, () => setze(id, wert(id) >= 0.5 ? 0 : 1));
  zeichner.push(() => b.classList.toggle("an", wert(id) >= 0.5));
  return b;
}

function gruppe(eltern, x, y, id, texte, werte) {
  const knoepfe = texte.map((t, k) => knopf(eltern, x + k * 46, y, t, () => setze(id, werte ? werte[k] : k)));
  zeichner.push(() => knoepfe.forEach((b, k) => b.classList.toggle("an", wert(id) === (werte ? werte[k] : k))));
}

function auswahl(eltern, x, y, id, breite) {
  const s = el("select", "", { position: "absolute", left: px(x), top: px(y), width: px(breite || 110) }, eltern);
  (wahlNamen(id) || []).forEach((n, k) => { const o = document.createElement("option"); o.value = k; o.textContent = n; s.appendChild(o); });
  s.addEventListener("change", () => setze(id, +s.value));
  zeichner.push(() => { if (document.activeElement !== s) s.value = String(wert(id)); });
}

// A knob: 270-degree arc, vertical drag of 200 px for the whole range (five
// times finer with Shift), wheel and arrow keys, double-click to the default.
function regler(eltern, x, y, name, id) {
  const box = el("div", "regler", { left: px(x), top: px(y) }, eltern);
  box.tabIndex = 0;
  const ns = "http://www.w3.org/2000/svg";
  const svg = document.createElementNS(ns, "svg");
  svg.setAttribute("width", "44"); svg.setAttribute("height", "44");
  const bahn = document.createElementNS(ns, "path"), bogen = document.createElementNS(ns, "path");
  bahn.setAttribute("stroke", "#362c24"); bogen.setAttribute("stroke", "#ff21b6");
  for (const p of [bahn, bogen]) { p.setAttribute("fill", "none"); p.setAttribute("stroke-width", "4"); svg.appendChild(p); }
  box.appendChild(svg);
  const nm = el("div", "name", null, box); nm.textContent = name;
  const tx = el("div", "text", null, box);
  const i = () => zustand.index[id];
  const pfad = (t) => {
    const a0 = 0.75 * Math.PI, a1 = a0 + 1.5 * Math.PI * t, r = 18, c = 22;
    const p0 = [c + r * Math.cos(a0), c + r * Math.sin(a0)], p1 = [c + r * Math.cos(a1), c + r * Math.sin(a1)];
    return `M${p0[0]},${p0[1]} A${r},${r} 0 ${a1 - a0 > Math.PI ? 1 : 0} 1 ${p1[0]},${p1[1]}`;
  };
  bahn.setAttribute("d", pfad(0.9999));
  const zeige = () => {
    if (i() === undefined) return;
    bogen.setAttribute("d", pfad(Math.max(0.0001, normal(i(), wert(id)))));
    tx.textContent = text(id, wert(id));
  };
  zeichner.push((g) => { if (!g || g.has(i())) zeige(); });
  let zug = null;
  box.addEventListener("pointerdown", (e) => {
    box.setPointerCapture && box.setPointerCapture(e.pointerId);
    zug = { y: e.clientY, t: normal(i(), wert(id)) };
    griff(id, true); zeige();
  });
  box.addEventListener("pointermove", (e) => {
    if (!zug) return;
    const weg = 200 * (e.shiftKey ? 5 : 1) * zustand.zoom / 100;
    setze(id, plain(i(), zug.t + (zug.y - e.clientY) / weg));
  });
  const ende = () => { if (zug) { zug = null; griff(id, false); zeige(); } };
  box.addEventListener("pointerup", ende);
  box.addEventListener("pointercancel", ende);
  box.addEventListener("dblclick", () => setze(id, zeileVon(i()).start));
  const schritt = (d) => setze(id, plain(i(), normal(i(), wert(id)) + d));
  box.addEventListener("wheel", (e) => { e.preventDefault(); schritt(e.deltaY < 0 ? 0.01 : -0.01); }, { passive: false });
  box.addEventListener("keydown", (e) => {
    if (e.key === "ArrowUp" || e.key === "ArrowRight") schritt(e.shiftKey ? 0.002 : 0.01);
    if (e.key === "ArrowDown" || e.key === "ArrowLeft") schritt(e.shiftKey ? -0.002 : -0.01);
  });
}

// An XY pad over two parameters with the skew mapping on both axes.
function xy(eltern, x, y, b, h, nameX, idX, nameY, idY) {
  const f = el("div", "xy", { left: px(x), top: px(y), width: px(b), height: px(h) }, eltern);
  const p = el("div", "punkt", null, f);
  const t = el("div", "beschrift", { left: "4px", top: "4px" }, f);
  const zeige = () => {
    const ix = zustand.index[idX], iy = zustand.index[idY];
    if (ix === undefined || iy === undefined) return;
    // The dot stays whole inside the pad at the ends of both ranges.
    p.style.left = px(Math.min(b - 6, Math.max(6, normal(ix, wert(idX)) * b)));
    p.style.top = px(Math.min(h - 6, Math.max(6, (1 - normal(iy, wert(idY))) * h)));
    t.textContent = gehalten(idX) ? `${nameX} ${text(idX, wert(idX))} · ${nameY} ${text(idY, wert(idY))}` : `${nameX} / ${nameY}`;
  };
  zeichner.push(zeige);
  let zug = false;
  const nimm = (e) => {
    const r = f.getBoundingClientRect();
    setze(idX, plain(zustand.index[idX], (e.clientX - r.left) / r.width));
    setze(idY, plain(zustand.index[idY], 1 - (e.clientY - r.top) / r.height));
  };
  f.addEventListener("pointerdown", (e) => { f.setPointerCapture && f.setPointerCapture(e.pointerId); zug = true; griff(idX, true); griff(idY, true); nimm(e); });
  f.addEventListener("pointermove", (e) => { if (zug) nimm(e); });
  const ende = () => { if (zug) { zug = false; griff(idX, false); griff(idY, false); zeige(); } };
  f.addEventListener("pointerup", ende);
  f.addEventListener("pointercancel", ende);
  f.addEventListener("dblclick", () => { setze(idX, zeileVon(zustand.index[idX]).start); setze(idY, zeileVon(zustand.index[idY]).start); });
  return f;
}

// A bar row over several parameters of one range.
function reihe(eltern, x, y, b, h, ids, opt) {
  const z0 = D.params.find((p) => p[0] === ids[0]);
  const gegriffen = new Set(); // columns this drag has touched, each gripped once
  const r = globalThis.bahnN({
    n: ids.length, x, y, breite: b, hoehe: h, min: z0[2], max: z0[3], ganz: opt.ganz, schalter: opt.schalter,
    werte: ids.map(wert), text: (v) => text(ids[0], v),
    bei: (geaendert, w) => {
      for (const c of geaendert) {
        if (!gegriffen.has(c)) { gegriffen.add(c); griff(ids[c], true); }
        setze(ids[c], w[c]);
      }
    },
    ende: () => { for (const c of gegriffen) griff(ids[c], false); gegriffen.clear(); },
  });
  eltern.appendChild(r.el);
  if (opt.namen) opt.namen.forEach((n, k) => {
    const t = el("div", "beschrift", { left: px(x + k * b / ids.length), top: px(y + h + 2), width: px(b / ids.length), textAlign: "center" }, eltern);
    t.textContent = n;
  });
  const t = el("div", "beschrift", { left: px(x - 70), top: px(y + h / 2 - 6), width: "64px", textAlign: "right" }, eltern);
  t.textContent = opt.titel || "";
  zeichner.push(() => {
    if (!r.ziehtGerade()) r.setze(ids.map(wert));
    if (opt.blass) r.blass(opt.blass());
  });
}

// ---- layout ----

function kopf() {
  const k = el("div", "teil", { left: "28px", top: "12px", width: "1224px", height: "32px" });
  knopf(k, 0, 0, "<", () => waehlePreset(zustand.preset - 1));
  const name = knopf(k, 28, 0, "", () => oeffneListe());
  Object.assign(name.style, { width: "244px", textAlign: "left" });
  name.id = "presetname";
  knopf(k, 278, 0, ">", () => waehlePreset(zustand.preset + 1));
  const kanaele = ["A", "B", "C", "D"].map((t, c) => knopf(k, 330 + c * 32, 0, t, () => {
    zustand.bus = c; rufe("qiv_extra", "bus", String(c)); kanaeleZeigen();
  }));
  const kanaeleZeigen = () => kanaele.forEach((b, c) => b.classList.toggle("an", zustand.bus === c));
  zeichner.push(() => { name.textContent = zustand.presets[zustand.preset] || ""; kanaeleZeigen(); });
  schalter(k, 470, 0, "Follow", "follow");
  schalter(k, 540, 0, "Tuning", "tuning");
  globalThis.QivBuehne.GROESSEN.forEach((z, n) => {
    const b = knopf(k, 1000 + n * 56, 0, z + "%", () => groesse(z));
    zeichner.push(() => b.classList.toggle("an", zustand.zoom === z));
  });
}

function waehlePreset(i) {
  const n = zustand.presets.length;
  if (!n) return;
  i = ((i % n) + n) % n;
  zustand.preset = i;
  rufe("qiv_preset", i).then(() => poll(true));
  neuGezeichnet();
}

// The presets by category in the stage's searchable list, built on first opening.
let liste = null;
function oeffneListe() {
  if (!liste) {
    const eintraege = [];
    D.kategorien.forEach(([start, kat], k) => {
      const ende = k + 1 < D.kategorien.length ? D.kategorien[k + 1][0] : zustand.presets.length;
      for (let i = start; i < ende; i++) eintraege.push({ text: zustand.presets[i], gruppe: kat, wert: i });
    });
    liste = globalThis.QivBuehne.liste({ ebene: buehne }, { eintraege });
  }
  liste.oeffne(28, 46, 320, 520, zustand.preset, waehlePreset);
}

function filterFeld() {
  const b = 560, h = 312;
  const c = el("canvas", "feld", { left: "28px", top: "60px", width: px(b), height: px(h) });
  c.width = b; c.height = h;
  const g = c.getContext("2d");
  const fx = (f) => Math.log(f / 20) / Math.log(1000) * b;
  const fAus = (x) => 20 * Math.pow(1000, x / b);
  const dbY = (d) => (1 - (d + 90) / 90) * h;
  let fenster = new Float64Array(0); // the Hann window, kept while the block length stays
  const zeichne = () => {
    g.fillStyle = "#120c07"; g.fillRect(0, 0, b, h);
    g.strokeStyle = "#241e1a";
    for (const f of [100, 1000, 10000]) { g.beginPath(); g.moveTo(fx(f), 0); g.lineTo(fx(f), h); g.stroke(); }
    const fc = wert("cutoff"), res = wert("reso"), bp = wert("ftype") === 1;
    g.strokeStyle = "#ff21b6"; g.lineWidth = 2; g.beginPath();
    for (let x = 0; x <= b; x += 2) {
      const f = fAus(x);
      let d;
      if (!bp) {
        const k = 4.15 * res, w = f / fc;
        // (1 + j w)^4 + k
        let re = 1, im = 0;
        for (let n = 0; n < 4; n++) { const r2 = re - im * w, i2 = re * w + im; re = r2; im = i2; }
        d = 20 * Math.log10(Math.pow(1 + k, 0.6) / Math.hypot(re + k, im));
      } else {
        const q = 0.02 + 0.7 * Math.pow(1 - res, 2), w = f / fc;
        d = 60 * Math.log10((2 * q * w) / Math.hypot(1 - w * w, 2 * q * w));
      }
      const y = Math.min(h, Math.max(0, h * 0.35 - d * 3));
      x === 0 ? g.moveTo(x, y) : g.lineTo(x, y);
    }
    g.stroke();
    // The output spectrum: Hann window, 101 log-spaced frequencies, -90..0 dB.
    const s = zustand.scope;
    if (s.length >= 16) {
      let n = 1; while (n * 2 <= s.length && n < 2048) n *= 2;
      const x0 = s.slice(s.length - n);
      g.strokeStyle = "#00dffd"; g.lineWidth = 1; g.beginPath();
      if (fenster.length !== n) {
        fenster = new Float64Array(n);
        for (let i = 0; i < n; i++) fenster[i] = 0.5 - 0.5 * Math.cos(2 * Math.PI * i / (n - 1));
      }
      for (let i = 0; i < n; i++) x0[i] *= fenster[i];
      for (let k = 0; k <= 100; k++) {
        const f = 20 * Math.pow(1000, k / 100), w = 2 * Math.PI * f / zustand.rate;
        let re = 0, im = 0;
        for (let i = 0; i < n; i++) { re += x0[i] * Math.cos(w * i); im -= x0[i] * Math.sin(w * i); }
        const d = Math.max(-90, Math.min(0, 20 * Math.log10(Math.hypot(re, im) * 4 / n + 1e-9)));
        const x = fx(f), y = dbY(d);
        k === 0 ? g.moveTo(x, y) : g.lineTo(x, y);
      }
      g.stroke();
    }
  };
  zustand.zeichneFilter = zeichne;
  zeichner.push((geaendert) => {
    if (!geaendert || ["cutoff", "reso", "ftype"].some((id) => geaendert.has(zustand.index[id]))) zeichne();
  });
  let zug = false;
  const nimm = (e) => {
    const r = c.getBoundingClientRect();
    setze("cutoff", Math.round(fAus((e.clientX - r.left) / r.width * b)));
    setze("reso", plain(zustand.index.reso, 1 - (e.clientY - r.top) / r.height));
  };
  c.addEventListener("pointerdown", (e) => { c.setPointerCapture && c.setPointerCapture(e.pointerId); zug = true; griff("cutoff", true); griff("reso", true); nimm(e); });
  c.addEventListener("pointermove", (e) => { if (zug) nimm(e); });
  const ende = () => { if (zug) { zug = false; griff("cutoff", false); griff("reso", false); } };
  c.addEventListener("pointerup", ende);
  c.addEventListener("pointercancel", ende);
  c.addEventListener("dblclick", () => { setze("cutoff", zeileVon(zustand.index.cutoff).start); setze("reso", zeileVon(zustand.index.reso).start); });
  const innen = el("div", "teil", { left: "36px", top: "336px", width: "540px", height: "30px" });
  gruppe(innen, 0, 0, "ftype", ["LP24", "BP36"]);
  regler(buehne, 400, 290, "Keytrack", "ftrack");
  regler(buehne, 470, 290, "Tilt", "color");
}

function stimmen() {
  const t = el("div", "teil", { left: "612px", top: "58px", width: "640px", height: "360px" });
  const v = (s) => [1, 2, 3, 4, 5].map((n) => `v${n}${s}`);
  const aus = () => v("on").map((id) => wert(id) < 0.5);
  reihe(t, 80, 4, 560, 30, v("on"), { schalter: true, titel: "On", namen: ["1", "2", "3", "4", "5"] });
  v("wave").forEach((id, k) => auswahl(t, 80 + k * 112 + 2, 56, id, 106));
  reihe(t, 80, 100, 560, 70, v("lev"), { titel: "Level", blass: aus });
  reihe(t, 80, 196, 560, 60, v("oct"), { ganz: true, titel: "Octave", blass: aus });
  reihe(t, 80, 282, 560, 30, v("fifth"), { schalter: true, titel: "Fifth", blass: aus });
}

function tabs() {
  const namen = ["Osc", "Env", "Mod", "FX", "Play"];
  const panels = namen.map(() => { const p = el("div", "panel"); p.style.display = "none"; return p; });
  const knoepfe = namen.map((n, k) => {
    const b = knopf(buehne, 28 + k * 70, 424, n, () => zeige(k));
    b.classList.add("tab");
    return b;
  });
  const zeige = (k) => { panels.forEach((p, j) => { p.style.display = j === k ? "block" : "none"; knoepfe[j].classList.toggle("an", j === k); }); };
  const [osc, env, mod, fx, play] = panels;

  [["Osc Level", "osclev"], ["Sub Level", "sublev"], ["Pink Noise", "pnoise"], ["Tilt", "color"]].forEach(([n, id], k) => regler(osc, 20 + k * 76, 20, n, id));
  el("div", "beschrift", { left: "20px", top: "120px" }, osc).textContent = "Sub Octave";
  gruppe(osc, 20, 136, "suboct", ["-3", "-2", "-1"], [-3, -2, -1]);
  el("div", "beschrift", { left: "20px", top: "176px" }, osc).textContent = "Sub Shape";
  gruppe(osc, 20, 192, "subshape", wahlNamen("subshape"));
  xy(osc, 400, 20, 260, 260, "Fold", "wfold", "Phase", "pd");

  const huelle = (x, titel, p, mitUhr) => {
    const c = el("canvas", "feld", { left: px(x), top: "20px", width: "360px", height: "150px" }, env);
    c.width = 360; c.height = 150;
    const g = c.getContext("2d");
    zeichner.push(() => {
      const a = wert(p + "att"), d = wert(p + "dec"), s = wert(p + "sus"), r = wert(p + "rel");
      const summe = a + d + r + 1e-9, sk = (t) => (t / summe) * 300;
      g.fillStyle = "#120c07"; g.fillRect(0, 0, 360, 150);
      g.strokeStyle = "#a1f400"; g.lineWidth = 2; g.beginPath(); g.moveTo(0, 140);
      g.lineTo(sk(a), 10);
      for (let k = 1; k <= 30; k++) { const t = k / 30; g.lineTo(sk(a) + sk(d) * t, 140 - 130 * (s + (1 - s) * Math.exp(-4 * t))); }
      for (let k = 1; k <= 30; k++) { const t = k / 30; g.lineTo(sk(a + d) + 30 + sk(r) * t, 140 - 130 * s * Math.exp(-4 * t)); }
      g.stroke();
      g.fillStyle = "#f8eace"; g.fillText(titel, 6, 14);
    });
    regler(env, x, 176, "Attack", p + "att");
    regler(env, x + 66, 176, "Decay", p + "dec");
    regler(env, x + 132, 176, "Sustain", p + "sus");
    regler(env, x + 198, 176, "Release", p + "rel");
    regler(env, x + 264, 176, "Keytrack", p + "ktrk");
    schalter(env, x, 262, "Loop", p + "loop");
    if (mitUhr) schalter(env, x + 60, 262, "Clock", "eclk");
  };
  huelle(20, "Amplitude", "a", true);
  huelle(400, "Modulation", "m", false);
  reihe(env, 860, 30, 340, 140, ["mpd", "mcut", "mlfo", "mspr", "mfold"], { titel: "", namen: ["Phase", "Cutoff", "LFO", "Spread", "Fold"] });

  xy(mod, 20, 20, 300, 200, "Rate", "lrate", "Keytrack", "lktrk");
  el("div", "beschrift", { left: "350px", top: "20px" }, mod).textContent = "Shape";
  gruppe(mod, 350, 36, "lshape", wahlNamen("lshape"));
  el("div", "beschrift", { left: "350px", top: "80px" }, mod).textContent = "Range";
  gruppe(mod, 350, 96, "lrange", wahlNamen("lrange"));
  schalter(mod, 350, 140, "Clock", "lclk");
  reihe(mod, 660, 30, 540, 160, ["lpd", "lcut", "lrvmix", "ldrmix", "lfxamt", "lfxcol", "lspr", "lfold"],
    { titel: "", namen: ["Phase", "Cutoff", "Reverb", "Drive", "FX Amt", "FX Col", "Spread", "Fold"] });

  xy(fx, 20, 20, 200, 200, "Reverb", "rvamt", "Mix", "rvmix");
  xy(fx, 240, 20, 200, 200, "Drive", "dramt", "Mix", "drmix");
  xy(fx, 460, 20, 200, 200, "Color", "fxcol", "Spread", "spread");
  [["Drift", "drift"], ["Wow", "wow"], ["Flutter", "flutter"], ["Spark", "spark"], ["Ash", "ash"], ["Scatter", "scatter"]]
    .forEach(([n, id], k) => regler(fx, 700 + (k % 3) * 76, 20 + Math.floor(k / 3) * 96, n, id));

  el("div", "beschrift", { left: "20px", top: "20px" }, play).textContent = "Play Mode";
  auswahl(play, 20, 36, "pmode", 160);
  el("div", "beschrift", { left: "20px", top: "76px" }, play).textContent = "Mono Priority";
  gruppe(play, 20, 92, "mprio", wahlNamen("mprio"));
  regler(play, 220, 20, "Glide", "glide");
  regler(play, 296, 20, "Gain", "gain");
  el("div", "beschrift", { left: "20px", top: "140px" }, play).textContent = "Octave";
  gruppe(play, 20, 156, "octave", ["-2", "-1", "0", "+1", "+2"], [-2, -1, 0, 1, 2]);
  reihe(play, 500, 30, 300, 160, ["atpitch", "atcut", "atlfo"], { titel: "", namen: ["Aftertouch Pitch", "Aftertouch Cutoff", "Aftertouch LFO"] });

  const q = +new URLSearchParams(location.search).get("tab");
  zeige(Number.isInteger(q) && q >= 0 && q <= 4 ? q : 0);
}

// ---- size, polling, scope ----

function groesse(z) {
  zustand.zoom = z;
  buehne.style.transform = `scale(${z / 100})`;
  rufe("qiv_size", z, BREITE, HOEHE).then((e) => {
    if (typeof e === "number" && e !== z) { zustand.zoom = e; buehne.style.transform = `scale(${e / 100})`; }
    neuGezeichnet();
  });
}

let pollLaeuft = false;
function poll(sofort) {
  if (pollLaeuft) { if (sofort) zustand.nochmal = true; return; }
  pollLaeuft = true;
  rufe("qiv_poll").then((a) => {
    if (a && Array.isArray(a.w)) {
      const jetzt = performance.now(), geaendert = new Set();
      a.w.forEach((v, i) => {
        if (i >= zustand.V.length || typeof v !== "number") return;
        if ((zustand.griffe[i] || 0) > 0 || (zustand.sperre[i] || 0) > jetzt) return;
        if (zustand.V[i] !== v) { zustand.V[i] = v; geaendert.add(i); }
      });
      if (Number.isInteger(a.preset) && a.preset !== zustand.preset) { zustand.preset = a.preset; geaendert.add(-1); }
      if (Number.isInteger(a.bus) && a.bus >= 0 && a.bus !== zustand.bus) { zustand.bus = a.bus; geaendert.add(-1); }
      if (geaendert.size) neuGezeichnet(geaendert.has(-1) ? undefined : geaendert);
    }
  }).catch(() => {}).finally(() => {
    pollLaeuft = false;
    if (zustand.nochmal) { zustand.nochmal = false; poll(); }
  });
}

let scopeLaeuft = false;
function scope() {
  if (scopeLaeuft) return;
  scopeLaeuft = true;
  rufe("qiv_scope", 2048).then((a) => {
    if (a && Array.isArray(a.aus)) { zustand.scope = a.aus; zustand.rate = a.rate || 48000; zustand.zeichneFilter && zustand.zeichneFilter(); }
  }).catch(() => {}).finally(() => { scopeLaeuft = false; });
}

async function start() {
  const i = await rufe("qiv_init");
  if (!i || !Array.isArray(i.params)) return;
  zustand.zeilen = i.params;
  i.params.forEach((p, k) => { zustand.index[p.id] = k; zustand.V[k] = p.wert; });
  zustand.presets = Array.isArray(i.presets) ? i.presets : [];
  zustand.preset = Number.isInteger(i.preset) ? i.preset : 0;
  zustand.bus = Number.isInteger(i.bus) ? i.bus : 0;
  zustand.rate = 48000;
  kopf(); filterFeld(); stimmen(); tabs();
  groesse(Number.isFinite(i.groesse) ? i.groesse : 100);
  neuGezeichnet();
  setInterval(poll, 33);
  setInterval(scope, 80);
}

// Tests reach the page state through this.
globalThis.NimselSeite = { zustand, setze, waehlePreset };
start();
