// The Hazz editor on a 1280 x 800 stage: the field pad (Freeze across, Grid
// up) over the input's spectrum with the tracks and the key's degrees, the
// cloud pad (Spread across, Density up) and a row of controls. Every change
// goes through one write function; values the page wrote or is dragging are
// held against polled values.
const D = QIV_HAZZ_DATEN;
const BREITE = 1280, HOEHE = 800;
const HALTEN_MS = 300, PRESET_RUHE_MS = 500, SPUR_MS = 1800;
const FARBE = { grund: "#120c07", linie: "#362c24", text: "#f8eace", leise: "#b1a291", blau: "#00dffd",
  pink: "#ff21b6", gruen: "#a1f400", gelb: "#ffc936" };
// Cut to the range, then rounded: whole numbers, Level to 0.1.
const GANZ = ["frost", "raster", "glide", "nebel", "dichte", "mix", "octave", "lock", "hold", "stumm"];
const F_LO = 50, F_HI = 8000, DB_LO = -92, DB_HI = -14;
const C4 = 261.6256;

let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend) ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const buehne = document.getElementById("buehne");

const zustand = {
  V: [], zeilen: [], index: {}, presets: [], preset: -1, bus: -1, zoom: 100,
  halten: [], griffe: [], gemerkt: [], presetRuhe: 0,
  anz: null, spektrum: null, scopeSpitze: 0, zieht: 0,
};

// ---- values ----

const idx = (id) => zustand.index[id];
const wert = (id) => zustand.V[idx(id)];
const zeile = (id) => zustand.zeilen[idx(id)];

function runde(id, v) {
  const z = zeile(id);
  v = Math.min(z.max, Math.max(z.min, +v));
  if (GANZ.includes(id)) return Math.round(v);
  if (id === "pegel") return Math.round(v * 10) / 10;
  return v;
}

// The one write: an unchanged value is not sent; a sent one is held for a
// moment against the poll.
function schreibe(id, v) {
  const i = idx(id);
  if (i === undefined || !Number.isFinite(+v)) return false;
  v = runde(id, v);
  if (v === zustand.V[i]) return false;
  zustand.V[i] = v;
  zustand.halten[i] = performance.now() + HALTEN_MS;
  rufe("qiv_set", i, v);
  neuZeichnen();
  return true;
}

const { griff, geste } = globalThis.QivSeitenteile.gesten({ idx, rufe, griffe: zustand.griffe, beiLos: nimmGemerkte });

function nimmGemerkte(i) {
  if (zustand.gemerkt[i] === undefined) return;
  if ((zustand.griffe[i] || 0) > 0 || (zustand.halten[i] || 0) > performance.now()) return;
  const v = zustand.gemerkt[i];
  zustand.gemerkt[i] = undefined;
  if (zustand.V[i] !== v) { zustand.V[i] = v; neuZeichnen(); }
}

// ---- texts ----

function text(id, v) {
  if (id === "glide") return Math.round(v) + " ms";
  if (id === "pegel") return v.toFixed(1) + " dB";
  if (id === "mix") return Math.round(v) + " %";
  return String(Math.round(v));
}

// ---- redraw: once per change, continuously while something moves ----

const { zeichner, neuZeichnen } = globalThis.QivSeitenteile.zeichnen(() => bewegt());
const spuren = [];
function bewegt() {
  const jetzt = performance.now();
  while (spuren.length && jetzt - spuren[0].t > SPUR_MS) spuren.shift();
  return zustand.zieht > 0 || spuren.length > 0 || zustand.scopeSpitze > 0.0006 || aktiveSpuren() > 0;
}
function aktiveSpuren() {
  const l = zustand.anz && Array.isArray(zustand.anz.l) ? zustand.anz.l : [];
  let n = 0;
  for (let j = 1; j < l.length; j += 4) if (l[j] > 0.0001) n++;
  return n;
}

// ---- DOM helpers ----

const { px, el, knopf, leinwand } = globalThis.QivSeitenteile.dom(buehne);
function beschrifte(g, t, x, y, farbe, groesse) {
  g.font = (groesse || 10) + "px 'Space Grotesk', 'Helvetica Neue', sans-serif";
  g.fillStyle = farbe || FARBE.leise;
  g.fillText(t, x, y);
}
const logX = (f, b) => b * Math.log(f / F_LO) / Math.log(F_HI / F_LO);

// ---- pads: two parameters under the pointer ----

const RAND_X = 14, RAND_Y = 36;

// opt: { name, x, y, b, h, idX, idY, nameX, nameY, zeichne(g) }
function pad(opt) {
  const box = el("div", "flaeche", { left: px(opt.x), top: px(opt.y), width: px(opt.b), height: px(opt.h) });
  box.dataset.name = opt.name;
  const { c, g } = leinwand(box, opt.b, opt.h);
  const ids = [opt.idX, opt.idY];
  const anteil = (v, a, b) => Math.min(1, Math.max(0, (v - a) / (b - a)));
  const setze = (p) => {
    const zx = zeile(opt.idX), zy = zeile(opt.idY);
    schreibe(opt.idX, zx.min + (zx.max - zx.min) * anteil(p.x, RAND_X, opt.b - RAND_X));
    schreibe(opt.idY, zy.min + (zy.max - zy.min) * (1 - anteil(p.y, RAND_Y, opt.h - RAND_Y)));
  };
  const lage = () => {
    const zx = zeile(opt.idX), zy = zeile(opt.idY);
    return { x: RAND_X + (opt.b - 2 * RAND_X) * (wert(opt.idX) - zx.min) / (zx.max - zx.min),
      y: opt.h - RAND_Y - (opt.h - 2 * RAND_Y) * (wert(opt.idY) - zy.min) / (zy.max - zy.min) };
  };
  const lokal = (e) => {
    const r = c.getBoundingClientRect();
    return { x: (e.clientX - r.left) * opt.b / r.width, y: (e.clientY - r.top) * opt.h / r.height };
  };
  let zieht = false;
  const spur = [];
  c.addEventListener("pointerdown", (e) => {
    if (e.button !== 0) return;
    c.setPointerCapture && c.setPointerCapture(e.pointerId);
    zieht = true;
    zustand.zieht++;
    griff(ids, true);
    setze(lokal(e));
    spur.push({ ...lage(), t: performance.now() });
    neuZeichnen();
  });
  c.addEventListener("pointermove", (e) => {
    if (!zieht) return;
    setze(lokal(e));
    const t = performance.now();
    spur.push({ ...lage(), t });
    spuren.push({ t });
  });
  const ende = () => {
    if (!zieht) return;
    zieht = false;
    zustand.zieht--;
    griff(ids, false);
    spuren.push({ t: performance.now() });
    neuZeichnen();
  };
  c.addEventListener("pointerup", ende);
  c.addEventListener("pointercancel", ende);
  c.addEventListener("dblclick", () => geste(ids, () => ids.forEach((id) => schreibe(id, zeile(id).start))));
  zeichner.push(() => {
    g.clearRect(0, 0, opt.b, opt.h);
    opt.zeichne(g);
    const jetzt = performance.now();
    while (spur.length && jetzt - spur[0].t > SPUR_MS) spur.shift();
    for (let i = 1; i < spur.length; i++) {
      const a = 1 - (jetzt - spur[i].t) / SPUR_MS;
      g.strokeStyle = `rgba(0,223,253,${0.6 * a})`;
      g.lineWidth = 2;
      g.beginPath(); g.moveTo(spur[i - 1].x, spur[i - 1].y); g.lineTo(spur[i].x, spur[i].y); g.stroke();
    }
    const p = lage();
    g.beginPath();
    g.arc(p.x, p.y, zieht ? 9 : 7, 0, 2 * Math.PI);
    g.fillStyle = FARBE.blau;
    g.fill();
    g.strokeStyle = "#060606";
    g.lineWidth = 2;
    g.stroke();
    if (zieht) {
      const t = `${opt.nameX} ${Math.round(wert(opt.idX))}  ${opt.nameY} ${Math.round(wert(opt.idY))}`;
      beschrifte(g, t, Math.min(p.x + 12, opt.b - 150), Math.max(p.y - 12, 14), FARBE.text, 11);
    }
    beschrifte(g, opt.nameX + " \u2192", opt.b - 70, opt.h - 10);
    beschrifte(g, "\u2191 " + opt.nameY, 8, 16);
  });
  return box;
}

// The key to show: root 0..11, period and steps from the display data.
function tonart() {
  const a = zustand.anz;
  const root = a && Number.isFinite(a.root) ? a.root : 0;
  const per = a && a.per > 1 ? a.per : 1200;
  const st = a && Array.isArray(a.st) ? a.st : [200, 400, 500, 700, 900, 1100];
  return { root, per, st };
}

function feld() {
  const B = 840, H = 580, boden = H - RAND_Y, oben = RAND_Y;
  const hoehe = boden - oben;
  pad({
    name: "feld", x: 28, y: 64, b: B, h: H, idX: "frost", idY: "raster", nameX: "Freeze", nameY: "Grid",
    zeichne: (g) => {
      // input spectrum, a faint silhouette
      const s = zustand.spektrum;
      if (s) {
        g.beginPath();
        g.moveTo(0, boden);
        for (let x = 0; x <= B; x += 3) {
          const f = F_LO * Math.pow(F_HI / F_LO, x / B);
          const k = Math.min(s.length - 1, Math.max(1, Math.round(f / (48000 / 2048))));
          const db = Math.min(DB_HI, Math.max(DB_LO, s[k]));
          g.lineTo(x, boden - hoehe * (db - DB_LO) / (DB_HI - DB_LO));
        }
        g.lineTo(B, boden);
        g.closePath();
        g.fillStyle = "rgba(248,234,206,0.07)";
        g.fill();
      }
      // degree ticks of the shown key along the floor, the root longer
      const k = tonart();
      for (let o = -8; o <= 8; o++) {
        for (const c of [0].concat(k.st)) {
          const f = C4 * Math.pow(2, (k.root * 100 + c + o * k.per) / 1200);
          if (f < F_LO || f > F_HI) continue;
          const x = logX(f, B);
          g.fillStyle = c === 0 ? FARBE.gelb : FARBE.leise;
          g.fillRect(x - 0.5, boden + (c === 0 ? 4 : 8), 1, c === 0 ? 20 : 12);
          // the root's line up the field and level lines across it, so the
          // field reads as pitch against level before any sound arrives
          if (c === 0) { g.fillStyle = "rgba(248,234,206,0.08)"; g.fillRect(x - 0.5, oben, 1, hoehe); }
        }
      }
      g.fillStyle = "rgba(248,234,206,0.06)";
      for (let q = 1; q < 6; q++) g.fillRect(0, Math.round(oben + q * hoehe / 6), B, 1);
      // tracks: a bar at the output pitch, a thread from the free pitch
      const a = zustand.anz;
      if (!a || !Array.isArray(a.l)) return;
      const oktave = Math.round(wert("octave") || 0), pegel = wert("pegel") || 0;
      const stumm = wert("stumm") >= 0.5;
      g.globalAlpha = stumm ? 0.3 : 1;
      for (let j = 0; j + 3 < a.l.length; j += 4) {
        const lv = a.l[j + 1];
        if (!(lv > 0.0001)) continue;
        const fo = C4 * Math.pow(2, a.l[j] / 1200 + oktave), ff = C4 * Math.pow(2, a.l[j + 3] / 1200 + oktave);
        const x = logX(fo, B), xf = logX(ff, B);
        const t = Math.min(1, Math.max(0.04, (20 * Math.log10(lv) + pegel + 60) / 60));
        const y = boden - hoehe * t;
        g.strokeStyle = "rgba(161,244,0,0.5)";
        g.lineWidth = 1;
        g.beginPath(); g.moveTo(xf, boden); g.lineTo(x, y); g.stroke();
        g.fillStyle = a.fr ? FARBE.blau : FARBE.pink;
        g.fillRect(x - 2, y, 4, boden - y);
      }
      g.globalAlpha = 1;
    },
  });
}

function wolke() {
  const B = 356, H = 580;
  pad({
    name: "wolke", x: 896, y: 64, b: B, h: H, idX: "nebel", idY: "dichte", nameX: "Spread", nameY: "Density",
    zeichne: (g) => {
      const n = Math.round((wert("dichte") / 100) * 44);
      const spread = (wert("nebel") || 0) / 100, t = performance.now() / 1000;
      for (let i = 0; i < n; i++) {
        // an even two-dimensional spread (additive recurrence on the plastic number)
        const bx = RAND_X + ((0.5 + i * 0.7548777) % 1) * (B - 2 * RAND_X);
        const by = RAND_Y + ((0.5 + i * 0.5698403) % 1) * (H - 2 * RAND_Y);
        const x = bx + spread * 18 * Math.sin(t * 0.7 + i * 1.3), y = by + spread * 18 * Math.cos(t * 0.5 + i * 0.9);
        const r = 3 + spread * 9;
        const v = g.createRadialGradient(x, y, 0, x, y, r);
        v.addColorStop(0, "rgba(0,223,253,0.8)");
        v.addColorStop(1, "rgba(0,223,253,0)");
        g.fillStyle = v;
        g.beginPath(); g.arc(x, y, r, 0, 2 * Math.PI); g.fill();
      }
    },
  });
}

// ---- header ----

function kopf() {
  globalThis.QivSeitenteile.kopf({
    el, knopf, zustand, zeichner, rufe, neuZeichnen, groesse, waehle: waehlePreset, oeffne: oeffneListe,
    name: { x: 28, b: 244, weiter: 272, mitte: true, leer: "\u2014" },
    folgen: {
      x: 320, b: 70, an: () => wert("folgen") >= 0.5,
      schalte: () => {
        const an = wert("folgen") >= 0.5 ? 0 : 1;
        geste(["folgen"], () => schreibe("folgen", an));
        rufe("qiv_extra", "follow", an);
      },
    },
    bus: { x: 410, b: 170, x0: 28, schritt: 34, knopfB: 32 },
  });
}

const waehlePreset = globalThis.QivSeitenteile.presetWahl({ zustand, rufe, neuZeichnen, ruheMs: PRESET_RUHE_MS });
const oeffneListe = globalThis.QivSeitenteile.presetListe({
  buehne, zustand, waehle: (i) => waehlePreset(i), eintraege: () => globalThis.QivSeitenteile.gruppiert(D.namen, D.kat),
});

// ---- control row ----

// A knob: vertical drag across the range, double click to the default.
function regler(eltern, x, name, id) {
  const box = el("div", "regler", { left: px(x), top: "0" }, eltern);
  box.dataset.id = id;
  const { g } = leinwand(box, 96, 48);
  const u = () => { const z = zeile(id); return (wert(id) - z.min) / (z.max - z.min); };
  let zug = null;
  box.addEventListener("pointerdown", (e) => {
    box.setPointerCapture && box.setPointerCapture(e.pointerId);
    zug = { y: e.clientY, u: u() };
    griff([id], true);
  });
  box.addEventListener("pointermove", (e) => {
    if (!zug) return;
    const z = zeile(id);
    const t = Math.min(1, Math.max(0, zug.u + (zug.y - e.clientY) / (150 * zustand.zoom / 100)));
    schreibe(id, z.min + t * (z.max - z.min));
  });
  const ende = () => { if (zug) { zug = null; griff([id], false); neuZeichnen(); } };
  box.addEventListener("pointerup", ende);
  box.addEventListener("pointercancel", ende);
  box.addEventListener("dblclick", () => geste([id], () => schreibe(id, zeile(id).start)));
  zeichner.push(() => {
    g.clearRect(0, 0, 96, 48);
    const a0 = 0.75 * Math.PI;
    g.lineWidth = 3;
    g.strokeStyle = FARBE.linie;
    g.beginPath(); g.arc(18, 22, 13, a0, a0 + 1.5 * Math.PI); g.stroke();
    g.strokeStyle = FARBE.blau;
    g.beginPath(); g.arc(18, 22, 13, a0, a0 + 1.5 * Math.PI * Math.min(1, Math.max(0, u()))); g.stroke();
    beschrifte(g, name, 36, 18);
    beschrifte(g, text(id, wert(id)), 36, 32, FARBE.gruen);
  });
  return box;
}

function schalter(eltern, x, b, beschriftung, id) {
  const k = knopf(eltern, x, 10, b, beschriftung, () => geste([id], () => schreibe(id, wert(id) >= 0.5 ? 0 : 1)));
  k.dataset.id = id;
  zeichner.push(() => k.classList.toggle("an", wert(id) >= 0.5));
  return k;
}

function steuerReihe() {
  const r = el("div", "", { position: "absolute", left: "28px", top: "690px", width: "1224px", height: "48px" });
  r.id = "steuerung";
  regler(r, 0, "Glide", "glide");
  regler(r, 110, "Level", "pegel");
  regler(r, 220, "Dry/Wet", "mix");
  schalter(r, 350, 100, "Freeze hold", "hold");
  schalter(r, 460, 100, "Phase-Lock", "lock");
  schalter(r, 570, 70, "Mute", "stumm");
  el("span", "beschrift", { left: "670px", top: "0" }, r).textContent = "Octave";
  for (let o = -3; o <= 3; o++) {
    const b = knopf(r, 670 + (o + 3) * 42, 14, 40, o > 0 ? "+" + o : String(o),
      () => geste(["octave"], () => schreibe("octave", o)));
    b.classList.add("oktave");
    zeichner.push(() => b.classList.toggle("an", Math.round(wert("octave")) === o));
  }
}

// ---- spectra of the scope blocks ----

// Magnitude in dB of a Hann-windowed block of 2048 samples (radix-2 FFT).
function spektrum(x) {
  const n = 2048;
  if (!Array.isArray(x) || x.length < n) return null;
  const re = new Float64Array(n), im = new Float64Array(n);
  let summe = 0;
  for (let i = 0; i < n; i++) {
    const w = 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / (n - 1));
    summe += w;
    re[i] = (+x[i] || 0) * w;
  }
  for (let i = 1, j = 0; i < n; i++) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) { [re[i], re[j]] = [re[j], re[i]]; [im[i], im[j]] = [im[j], im[i]]; }
  }
  for (let len = 2; len <= n; len <<= 1) {
    const a = (-2 * Math.PI) / len, wr = Math.cos(a), wi = Math.sin(a);
    for (let i = 0; i < n; i += len) {
      let cr = 1, ci = 0;
      for (let k = 0; k < len / 2; k++) {
        const p = i + k, q = p + len / 2;
        const tr = re[q] * cr - im[q] * ci, ti = re[q] * ci + im[q] * cr;
        re[q] = re[p] - tr; im[q] = im[p] - ti;
        re[p] += tr; im[p] += ti;
        const nr = cr * wr - ci * wi;
        ci = cr * wi + ci * wr; cr = nr;
      }
    }
  }
  const db = new Float64Array(n / 2);
  for (let k = 0; k < n / 2; k++) db[k] = 20 * Math.log10((2 * Math.hypot(re[k], im[k])) / summe + 1e-12);
  return db;
}

let scopeLaeuft = false;
function scope() {
  if (scopeLaeuft) return;
  scopeLaeuft = true;
  rufe("qiv_scope", 2048).then((s) => {
    if (!s || !Array.isArray(s.ein)) return;
    let spitze = 0;
    for (const v of s.ein) spitze = Math.max(spitze, Math.abs(+v || 0));
    if (Array.isArray(s.aus)) for (const v of s.aus) spitze = Math.max(spitze, Math.abs(+v || 0));
    const vorher = zustand.scopeSpitze;
    zustand.scopeSpitze = spitze;
    zustand.spektrum = spitze > 0.0006 ? spektrum(s.ein) : null;
    if (spitze > 0.0006 || vorher > 0.0006) neuZeichnen();
  }).catch(() => {}).finally(() => { scopeLaeuft = false; });
}

// ---- size and polling ----

function groesse(z) {
  zustand.zoom = z;
  buehne.style.transform = `scale(${z / 100})`;
  rufe("qiv_size", z, BREITE, HOEHE).catch(() => {});
  neuZeichnen();
}

let pollLaeuft = false;
function poll() {
  if (pollLaeuft) return;
  pollLaeuft = true;
  rufe("qiv_poll").then((a) => {
    if (!a || !Array.isArray(a.w)) return;
    const jetzt = performance.now();
    let anders = false;
    a.w.forEach((v, i) => {
      if (i >= zustand.V.length || typeof v !== "number") return;
      if ((zustand.griffe[i] || 0) > 0 || (zustand.halten[i] || 0) > jetzt) {
        if (v !== zustand.V[i]) zustand.gemerkt[i] = v;
        return;
      }
      zustand.gemerkt[i] = undefined;
      if (zustand.V[i] !== v) { zustand.V[i] = v; anders = true; }
    });
    if (jetzt > zustand.presetRuhe && Number.isInteger(a.preset) && a.preset !== zustand.preset) {
      zustand.preset = a.preset;
      anders = true;
    }
    const bus = Number.isInteger(a.bus) ? a.bus : -1;
    if (bus !== zustand.bus) { zustand.bus = bus; anders = true; }
    const vorher = aktiveSpuren();
    zustand.anz = a.anz && typeof a.anz === "object" ? a.anz : null;
    if (anders || vorher > 0 || aktiveSpuren() > 0) neuZeichnen();
  }).catch(() => {}).finally(() => { pollLaeuft = false; });
}

// ---- self-test of the page's own controls (?test=1): reads, writes nothing ----

function selbsttest() {
  const melde = (ok, was) => window.__fehler.push((ok ? "info test ok: " : "test failed: ") + was);
  const pruefe = (bed, was) => { try { melde(!!bed(), was); } catch (e) { melde(false, was + " (" + e + ")"); } };
  for (const id of ["frost", "raster", "glide", "nebel", "dichte", "pegel", "mix", "lock", "hold", "stumm", "octave", "folgen"])
    pruefe(() => idx(id) !== undefined, "parameter " + id);
  pruefe(() => document.querySelectorAll(".flaeche canvas").length === 2, "two pads");
  for (const id of ["glide", "pegel", "mix"]) pruefe(() => document.querySelector(`.regler[data-id="${id}"]`), "knob " + id);
  for (const t of ["Freeze hold", "Phase-Lock", "Mute", "Follow"])
    pruefe(() => [...document.querySelectorAll("button")].some((b) => b.textContent === t), "switch " + t);
  pruefe(() => document.querySelectorAll("button.oktave").length === 7, "seven octave buttons");
  pruefe(() => runde("pegel", 1.234) === 1.2 && runde("glide", 299.6) === 300 && runde("glide", 5000) === 2000,
    "values cut and rounded");
  pruefe(() => text("glide", 300.4) === "300 ms" && text("pegel", -3.26) === "-3.3 dB" && text("mix", 99.6) === "100 %",
    "knob texts");
  pruefe(() => document.getElementById("presetname").textContent.length > 0, "preset name shown");
  pruefe(() => logX(F_LO, 840) === 0 && Math.abs(logX(F_HI, 840) - 840) < 1e-9, "frequency axis");
}

async function start() {
  const i = await rufe("qiv_init");
  if (!i || !Array.isArray(i.params)) return;
  zustand.zeilen = i.params;
  i.params.forEach((p, k) => { zustand.index[p.id] = k; zustand.V[k] = p.wert; });
  zustand.presets = Array.isArray(i.presets) ? i.presets : D.namen.slice();
  zustand.preset = Number.isInteger(i.preset) ? i.preset : -1;
  zustand.bus = Number.isInteger(i.bus) ? i.bus : -1;
  kopf(); feld(); wolke(); steuerReihe();
  groesse(Number.isFinite(i.groesse) ? i.groesse : 100);
  neuZeichnen();
  setInterval(poll, 33);
  setInterval(scope, 50);
  if (new URLSearchParams(location.search).get("test") === "1") setTimeout(selbsttest, 300);
}

// Tests reach the page state through this.
globalThis.HazzSeite = { zustand, schreibe, runde };
start();
