// The Wexen editor: two drawing pads over the model's output, the filter
// bank, knobs, switches and the 16 snapshot slots. Values the page writes
// are held against older polled values for 300 ms, and a control being held
// is never moved by a poll.
const BREITE = 1280, HOEHE = 800;
const SPERRE_MS = 300;
let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend)
  ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const buehne = document.getElementById("buehne");

const GANZ = new Set(["csg_run", "csg_setall", "csg_p8", "csg_p9", "csg_p10", "csg_p11", "csg_p12", "csg_p13",
  "csg_p14", "csg_p15", "csg_p16", "csg_p18", "csg_p19", "csg_p21", "csg_p24", "csg_pitch", "csg_mode", "csg_cmd"]);
const FILTER = ["csg_p8", "csg_p9", "csg_p10", "csg_p11", "csg_p12", "csg_p13", "csg_p14", "csg_p15"];

// The counter starts from the clock, so that a reopened page does not repeat
// the previous page's last command value (the engine ignores a repeat).
const startZaehler = (Date.now() + Math.floor(Math.random() * 262000)) % 262000;
const zustand = {
  zeilen: [], index: {}, V: [], sperre: [], griffe: [], maske: 0, auswahl: -1, speichern: false,
  presets: [], preset: 0, bus: -1, zoom: 100, scope: [], rate: 48000, spitze: 0,
  zaehler: startZaehler === 0 ? 1 : startZaehler, ziehen: null,
};
const zeichner = [];
let neuAngefordert = false;
function neuZeichnen() {
  if (neuAngefordert) return;
  neuAngefordert = true;
  requestAnimationFrame(() => { neuAngefordert = false; for (const z of zeichner) z(); });
}

// ---- values ----
const zeile = (id) => zustand.zeilen[zustand.index[id]];
const wert = (id) => zustand.V[zustand.index[id]];
function begrenze(id, v) {
  const z = zeile(id);
  v = Math.min(z.max, Math.max(z.min, +v));
  return GANZ.has(id) ? Math.round(v) : Math.round(v * 1000) / 1000;
}
function setze(id, v) {
  const i = zustand.index[id];
  if (i === undefined) return;
  v = begrenze(id, v);
  zustand.sperre[i] = performance.now() + SPERRE_MS;
  if (zustand.V[i] === v) return;
  zustand.V[i] = v;
  rufe("qiv_set", i, v);
  neuZeichnen();
}
function griff(id, an) {
  const i = zustand.index[id];
  if (i === undefined) return;
  const vorher = zustand.griffe[i] || 0, jetzt = Math.max(0, vorher + (an ? 1 : -1));
  zustand.griffe[i] = jetzt;
  if (!an) zustand.sperre[i] = performance.now() + SPERRE_MS;
  if (vorher === 0 && jetzt === 1) rufe("qiv_griff", i, 1);
  if (vorher === 1 && jetzt === 0) rufe("qiv_griff", i, 0);
}
const geste = (ids, f) => { ids.forEach((id) => griff(id, true)); f(); ids.forEach((id) => griff(id, false)); };
function normal(id, v) {
  const z = zeile(id), s = z.exp > 0 ? z.exp : 1;
  return Math.pow(Math.min(1, Math.max(0, (v - z.min) / (z.max - z.min || 1))), 1 / s);
}
function plain(id, t) {
  const z = zeile(id), s = z.exp > 0 ? z.exp : 1;
  return z.min + (z.max - z.min) * Math.pow(Math.min(1, Math.max(0, t)), s);
}

// Commands: counter x 64 + code, back to 0 after 120 ms.
function befehl(code) {
  zustand.zaehler = (zustand.zaehler + 1) % 262000;
  if (zustand.zaehler === 0) zustand.zaehler = 1;
  geste(["csg_cmd"], () => setze("csg_cmd", zustand.zaehler * 64 + code));
  setTimeout(() => geste(["csg_cmd"], () => setze("csg_cmd", 0)), 120);
}

// ---- texts ----
const prozent = (v) => Math.round(v * 100) + " %";
const dezibel = (v) => (v <= -69.9 ? "-inf dB" : (v > 0 ? "+" : "") + v.toFixed(1) + " dB");
const rate = (v) => (v < 100 ? v.toFixed(2) + " Hz" : v <= 1000 ? v.toFixed(1) + " Hz" : (v / 1000).toFixed(2) + " kHz");
const vorzeichen = (v, n) => (v > 0 ? "+" : "") + v.toFixed(n);

// ---- elements ----
function el(tag, klasse, stil, eltern) {
  const e = document.createElement(tag);
  if (klasse) e.className = klasse;
  Object.assign(e.style, stil || {});
  (eltern || buehne).appendChild(e);
  return e;
}
const px = (v) => v + "px";
function knopf(eltern, x, y, t, bei) {
  const b = el("button", "knopf", { left: px(x), top: px(y) }, eltern);
  b.textContent = t;
  b.addEventListener("click", bei);
  return b;
}

function kopf() {
  const k = el("div", "teil", { left: "28px", top: "12px", width: "1224px", height: "32px" });
  const kapsel = knopf(k, 0, 0, "", () => {});
  kapsel.id = "presetkapsel";
  Object.assign(kapsel.style, { width: "244px" });
  const busTitel = el("div", "beschrift", { left: "330px", top: "6px" }, k);
  busTitel.textContent = "Bus";
  busTitel.id = "bustitel";
  const kanaele = ["A", "B", "C", "D"].map((t, c) => knopf(k, 360 + c * 32, 0, t, () => {
    zustand.bus = c; rufe("qiv_extra", "bus", String(c)); neuZeichnen();
  }));
  zeichner.push(() => {
    kapsel.style.display = zustand.presets.length ? "" : "none";
    kapsel.textContent = zustand.presets[zustand.preset] || "";
    const sichtbar = zustand.bus >= 0;
    busTitel.style.display = sichtbar ? "" : "none";
    kanaele.forEach((b, c) => { b.style.display = sichtbar ? "" : "none"; b.classList.toggle("an", zustand.bus === c); });
  });
  globalThis.QivBuehne.GROESSEN.forEach((z, n) => {
    const b = knopf(k, 1000 + n * 56, 0, z + "%", () => groesse(z));
    zeichner.push(() => b.classList.toggle("an", zustand.zoom === z));
  });
}

function groesse(z) {
  rufe("qiv_size", z, BREITE, HOEHE).then((g) => { if (typeof g === "number") zustand.zoom = g; neuZeichnen(); });
}

// A pad over two parameters; `zeichne` paints the sound behind the handle.
function pad(x, y, b, h, rx, ry, idX, idY, namen, textX, textY, zeichne) {
  const c = el("canvas", "pad", { left: px(x), top: px(y), width: px(b), height: px(h) });
  c.width = b; c.height = h;
  const g = c.getContext("2d");
  const spur = [];
  const zuWert = (e) => {
    const r = c.getBoundingClientRect(), s = r.width / b;
    const tx = ((e.clientX - r.left) / s - rx) / (b - 2 * rx), ty = 1 - ((e.clientY - r.top) / s - ry) / (h - 2 * ry);
    setze(idX, plain(idX, tx));
    setze(idY, plain(idY, ty));
    spur.push([performance.now(), (e.clientX - r.left) / s, (e.clientY - r.top) / s]);
    if (spur.length > 90) spur.shift();
  };
  c.addEventListener("pointerdown", (e) => {
    c.setPointerCapture(e.pointerId);
    zustand.ziehen = [idX, idY];
    griff(idX, true); griff(idY, true);
    zuWert(e);
  });
  c.addEventListener("pointermove", (e) => { if (zustand.ziehen) zuWert(e); });
  const los = () => { if (!zustand.ziehen) return; zustand.ziehen = null; griff(idX, false); griff(idY, false); neuZeichnen(); };
  c.addEventListener("pointerup", los);
  c.addEventListener("pointercancel", los);
  c.addEventListener("dblclick", () => geste([idX, idY], () => { setze(idX, zeile(idX).start); setze(idY, zeile(idY).start); }));
  zeichner.push(() => {
    g.clearRect(0, 0, b, h);
    zeichne(g, b, h);
    const hx = rx + normal(idX, wert(idX)) * (b - 2 * rx), hy = ry + (1 - normal(idY, wert(idY))) * (h - 2 * ry);
    g.strokeStyle = "rgba(248,234,206,0.25)";
    g.beginPath(); g.moveTo(hx, 0); g.lineTo(hx, h); g.moveTo(0, hy); g.lineTo(b, hy); g.stroke();
    const jetzt = performance.now();
    while (spur.length && jetzt - spur[0][0] > 1800) spur.shift();
    spur.forEach(([t0, sx, sy]) => { g.fillStyle = `rgba(0,223,253,${0.5 * (1 - (jetzt - t0) / 1800)})`; g.fillRect(sx - 2, sy - 2, 4, 4); });
    g.strokeStyle = "#00dffd";
    g.strokeRect(hx - 8, hy - 8, 16, 16);
    if (zustand.ziehen && zustand.ziehen[0] === idX) {
      g.fillStyle = "#f8eace";
      g.fillText(namen[0] + " " + textX(wert(idX)) + "  " + namen[1] + " " + textY(wert(idY)), 8, 14);
    }
    if (spur.length) neuZeichnen();
  });
}

// The attractor: the output against itself a quarter period later.
const attraktor = { amp: 0.05, periode: 100 };
function zeichneAttraktor(g, b, h) {
  const s = zustand.scope;
  let spitze = 0;
  for (let i = 0; i < s.length; i += 2) spitze = Math.max(spitze, Math.abs(s[i]));
  if (s.length < 64 || spitze < 0.0001) return;
  attraktor.amp += (Math.max(0.05, 1.05 * spitze) - attraktor.amp) * 0.5;
  const kreuzungen = [];
  for (let i = 1; i < s.length; i++) if (s[i - 1] < 0 && s[i] >= 0) kreuzungen.push(i);
  if (kreuzungen.length > 1) {
    const p = (kreuzungen[kreuzungen.length - 1] - kreuzungen[0]) / (kreuzungen.length - 1);
    attraktor.periode += (p - attraktor.periode) * 0.2;
  }
  const tau = Math.min(400, Math.max(6, Math.round(attraktor.periode / 4)));
  const r = Math.min(b, h) / 2 - 36, k = 0.92 * r / attraktor.amp, n = s.length - tau;
  const drittel = Math.floor(n / 3);
  [[0.18, 1], [0.4, 1], [0.95, 2]].forEach(([deck, dicke], d) => {
    g.strokeStyle = `rgba(255,33,182,${deck})`;
    g.lineWidth = dicke;
    g.beginPath();
    for (let i = d * drittel; i < (d === 2 ? n : (d + 1) * drittel); i++) {
      const px0 = b / 2 + s[i] * k, py0 = h / 2 - s[i + tau] * k;
      if (i === d * drittel) g.moveTo(px0, py0); else g.lineTo(px0, py0);
    }
    g.stroke();
  });
  g.lineWidth = 1;
  g.fillStyle = "#f8eace";
  g.fillRect(b / 2 + s[n - 1] * k - 3, h / 2 - s[n - 1 + tau] * k - 3, 6, 6);
}
function zeichneWelle(g, b, h) {
  const s = zustand.scope.slice(-1024);
  if (!s.length) return;
  const halb = h / 2, m = Math.max(0.2, attraktor.amp);
  g.strokeStyle = "#a1f400";
  g.beginPath();
  s.forEach((v, i) => {
    const x = 20 + (i / Math.max(1, s.length - 1)) * (b - 40);
    const y = halb - Math.max(-1.4, Math.min(1.4, v / m)) * (halb - 28);
    if (i === 0) g.moveTo(x, y); else g.lineTo(x, y);
  });
  g.stroke();
}

function filterbank() {
  const x = 756, y = 300, b = 500, h = 276, breite = b / 8;
  const c = el("canvas", "pad", { left: px(x), top: px(y), width: px(b), height: px(h) });
  c.id = "filterbank";
  c.width = b; c.height = h;
  const g = c.getContext("2d");
  let zieht = false;
  const setzeBei = (e) => {
    const r = c.getBoundingClientRect(), s = r.width / b;
    const k = Math.floor(((e.clientX - r.left) / s) / breite);
    if (k < 0 || k > 7) return;
    setze(FILTER[k], 1 + Math.round((1 - ((e.clientY - r.top) / s) / h) * 19));
  };
  c.addEventListener("pointerdown", (e) => { c.setPointerCapture(e.pointerId); zieht = true; FILTER.forEach((id) => griff(id, true)); setzeBei(e); });
  c.addEventListener("pointermove", (e) => { if (zieht) setzeBei(e); });
  const los = () => { if (!zieht) return; zieht = false; FILTER.forEach((id) => griff(id, false)); };
  c.addEventListener("pointerup", los);
  c.addEventListener("pointercancel", los);
  zeichner.push(() => {
    g.clearRect(0, 0, b, h);
    FILTER.forEach((id, k) => {
      const v = wert(id) || 1, hh = (v / 20) * (h - 20);
      g.fillStyle = "#ff21b6";
      g.fillRect(k * breite + 6, h - hh, breite - 12, hh);
      g.fillStyle = "#f8eace";
      g.fillText(String(v), k * breite + breite / 2 - 6, h - hh - 4);
    });
  });
}

const KNOEPFE = [
  ["Freq", "csg_p2", (v) => (v / (2 * Math.PI)).toFixed(1) + " Hz"], ["Interact", "csg_p7", prozent],
  ["Gain", "csg_p5", (v) => v.toFixed(2)], ["Smooth", "csg_p6", (v) => v.toFixed(2)],
  ["Set all", "csg_setall", (v) => String(Math.round(v))], ["In gain", "csg_p17", dezibel],
  ["Amount", "csg_p20", prozent], ["Rate", "csg_p22", rate], ["Depth", "csg_p23", prozent], ["Output", "csg_output", dezibel],
];
const BLASS = {
  csg_p17: () => wert("csg_p16") < 0.5, csg_p20: () => wert("csg_p19") < 0.5,
  csg_p22: () => wert("csg_p21") < 0.5, csg_p23: () => wert("csg_p21") < 0.5,
};

function setzeKnopf(id, v) {
  if (id !== "csg_setall") { setze(id, v); return; }
  setze(id, v);
  const w = begrenze(id, v);
  FILTER.forEach((f) => { if (wert(f) !== w) setze(f, w); });
}

function knopfReihe() {
  KNOEPFE.forEach(([name, id, zeig], n) => {
    const ids = id === "csg_setall" ? ["csg_setall", ...FILTER] : [id];
    const r = el("div", "regler", { left: px(28 + n * 122), top: "600px" });
    r.dataset.id = id;
    const kreis = el("div", "", { width: "40px", height: "40px", margin: "0 auto", borderRadius: "50%", border: "2px solid #362c24", position: "relative" }, r);
    const zeiger = el("div", "", { position: "absolute", left: "19px", top: "2px", width: "2px", height: "16px", background: "#ff21b6", transformOrigin: "1px 18px" }, kreis);
    const t = el("div", "text", {}, r);
    el("div", "name", {}, r).textContent = name;
    let start = null;
    r.addEventListener("pointerdown", (e) => {
      r.setPointerCapture(e.pointerId);
      start = [e.clientY, normal(id, wert(id))];
      ids.forEach((i) => griff(i, true));
    });
    r.addEventListener("pointermove", (e) => {
      if (!start) return;
      const s = r.getBoundingClientRect().width / 96;
      setzeKnopf(id, plain(id, start[1] + (start[0] - e.clientY) / s / 200));
    });
    const los = () => { if (!start) return; start = null; ids.forEach((i) => griff(i, false)); };
    r.addEventListener("pointerup", los);
    r.addEventListener("pointercancel", los);
    r.addEventListener("dblclick", () => geste(ids, () => setzeKnopf(id, zeile(id).start)));
    zeichner.push(() => {
      const v = wert(id);
      t.textContent = zeig(v);
      zeiger.style.transform = `rotate(${-135 + 270 * normal(id, v)}deg)`;
      r.classList.toggle("blass", !!(BLASS[id] && BLASS[id]()));
    });
  });
}

function schalterReihe() {
  let x = 28;
  const schalter = (t, id) => {
    const b = knopf(buehne, x, 680, t, () => geste([id], () => setze(id, wert(id) >= 0.5 ? 0 : 1)));
    b.dataset.id = id;
    x += 90;
    zeichner.push(() => b.classList.toggle("an", wert(id) >= 0.5));
    return b;
  };
  const gruppe = (namen, id, blass) => {
    namen.forEach((t, k) => {
      const b = knopf(buehne, x, 680, t, () => geste([id], () => setze(id, k)));
      b.dataset.id = id;
      x += 64;
      zeichner.push(() => { b.classList.toggle("an", Math.round(wert(id)) === k); b.classList.toggle("blass", !!(blass && blass())); });
    });
    x += 26;
  };
  schalter("Run", "csg_run");
  schalter("Freeze", "csg_p24");
  schalter("Pitch track", "csg_pitch");
  gruppe(["Drone", "Keyed"], "csg_mode");
  schalter("Ext in", "csg_p16");
  gruppe(["Stereo", "Sum"], "csg_p18", () => wert("csg_p16") < 0.5);
  schalter("Space", "csg_p19");
  schalter("CSPU", "csg_p21");
}

function slotReihe() {
  const store = knopf(buehne, 28, 736, "Store", () => { zustand.speichern = !zustand.speichern; neuZeichnen(); });
  store.id = "store";
  const reset = knopf(buehne, 96, 736, "Reset", () => { befehl(1); zustand.auswahl = -1; neuZeichnen(); });
  reset.id = "reset";
  for (let k = 1; k <= 16; k++) {
    const b = knopf(buehne, 170 + (k - 1) * 44, 736, String(k), () => {
      const bit = 1 << (k - 1);
      if (zustand.speichern) {
        befehl(1 + k);
        zustand.maske |= bit;
        zustand.auswahl = k;
        zustand.speichern = false;
      } else if (zustand.maske & bit) {
        befehl(17 + k);
        zustand.auswahl = k;
      }
      neuZeichnen();
    });
    b.dataset.slot = String(k);
    zeichner.push(() => {
      const voll = (zustand.maske & (1 << (k - 1))) !== 0;
      b.classList.toggle("voll", voll);
      b.classList.toggle("leer", !voll && !zustand.speichern);
      b.classList.toggle("gedrueckt", voll && zustand.auswahl === k);
    });
  }
  zeichner.push(() => store.classList.toggle("an", zustand.speichern));
}

// ---- polling ----
let pollLaeuft = false, scopeLaeuft = false;
function poll() {
  if (pollLaeuft) return;
  pollLaeuft = true;
  rufe("qiv_poll").then((p) => {
    pollLaeuft = false;
    if (!p) return;
    const jetzt = performance.now();
    let anders = false;
    (p.w || []).forEach((v, i) => {
      const id = zustand.zeilen[i] && zustand.zeilen[i].id;
      if (id === undefined || (zustand.griffe[i] || 0) > 0 || (zustand.sperre[i] || 0) > jetzt) return;
      if (zustand.ziehen && zustand.ziehen.includes(id)) return;
      if (zustand.V[i] !== v) { zustand.V[i] = v; anders = true; }
    });
    if (p.anz && typeof p.anz.mask === "number" && p.anz.mask !== zustand.maske) { zustand.maske = p.anz.mask; anders = true; }
    if (typeof p.preset === "number") zustand.preset = p.preset;
    if (typeof p.bus === "number" && p.bus !== zustand.bus) { zustand.bus = p.bus; anders = true; }
    if (anders) neuZeichnen();
  }, () => { pollLaeuft = false; });
}
function scope() {
  if (scopeLaeuft) return;
  scopeLaeuft = true;
  rufe("qiv_scope", 2048).then((s) => {
    scopeLaeuft = false;
    if (!s || !Array.isArray(s.aus)) return;
    zustand.scope = s.aus;
    zustand.rate = s.rate || 48000;
    let sp = 0;
    for (let i = 0; i < s.aus.length; i += 4) sp = Math.max(sp, Math.abs(s.aus[i]));
    zustand.spitze = sp;
    if (sp > 0.0006) neuZeichnen();
  }, () => { scopeLaeuft = false; });
}

// ---- start ----
const init = await rufe("qiv_init");
if (init) {
  zustand.zeilen = init.params || [];
  zustand.zeilen.forEach((z, i) => { zustand.index[z.id] = i; zustand.V[i] = z.wert; });
  zustand.presets = init.presets || [];
  zustand.preset = init.preset || 0;
  zustand.bus = typeof init.bus === "number" ? init.bus : -1;
  zustand.zoom = init.groesse || 100;
}
kopf();
// Each panel names itself and what its axes set; the title lets pointers through to the pad.
function titel(x, y, text) {
  const t = el("div", "beschrift titel", { left: px(x + 8), top: px(y + 5), pointerEvents: "none" });
  t.textContent = text;
  return t;
}
pad(28, 64, 700, 512, 22, 22, "csg_p0", "csg_p1", ["Damping", "Forcing"], prozent, prozent, zeichneAttraktor);
pad(756, 64, 496, 200, 18, 22, "csg_p4", "csg_p3", ["Freq", "Q"], (v) => vorzeichen(v, 2), (v) => v.toFixed(1), zeichneWelle);
filterbank();
titel(28, 64, "Attractor · Damping / Forcing");
titel(756, 64, "Bandpass · Freq / Q");
titel(756, 300, "Filter bank");
knopfReihe();
schalterReihe();
slotReihe();
rufe("qiv_size", zustand.zoom, BREITE, HOEHE);
setInterval(poll, 33);
setInterval(scope, 50);
neuZeichnen();
globalThis.WEXEN_SEITE = { zustand, setze, setzeKnopf };
