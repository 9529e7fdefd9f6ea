// The Knottel editor on a 1280 x 800 stage: the bifurcation picture of the
// map with its chaos and split handles, the 8-bit register whose cells toggle
// taps, the cobweb of the current step, the strip of the last steps or the
// captured loop, and the switches and knobs. Every write goes through
// schreibe(); polled values hold off for 300 ms after the page touched them.
// The page never unlocks by command: "lock" is a parameter like the others.
const D = window.QIV_KNOTTEL_DATEN;
const T = globalThis.QivSeitenteile;
const BREITE = 1280, HOEHE = 800, HALTEN_MS = 300;
const FARBE = { grund: "#120c07", linie: "#362c24", text: "#f8eace", leise: "#b1a291", pink: "#ff21b6",
  lime: "#a1f400", cyan: "#00dffd", tinte: "#060606" };
const GANZ = new Set(D.params.filter((p) => p.ganz).map((p) => p.id));
const klemme = (v, a, b) => Math.min(b, Math.max(a, v));

let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend) ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const buehne = document.getElementById("buehne");

const zustand = { V: [], zeilen: [], index: {}, presets: [], preset: 0, bus: -1, follow: false, zoom: 100,
  halten: [], griffe: [], anz: null };

const idx = (id) => zustand.index[id];
const wert = (id) => zustand.V[idx(id)];
const zeile = (id) => zustand.zeilen[idx(id)];
const ganz = (id) => Math.round(wert(id));

const { zeichner, neuZeichnen } = T.zeichnen();
let poller = null;
const { griff, geste } = T.gesten({ idx, rufe, griffe: zustand.griffe, beiGriff: (i) => poller && poller.halte(i) });

// Clamped, whole-number rows rounded, chaos to three decimals, the others to
// one; unchanged values are not sent.
function schreibe(id, v) {
  return T.schreibeZeile({ zustand, rufe, poller, neuZeichnen }, id, v, (v) => (GANZ.has(id) ? Math.round(v) : id === "chaos" ? Math.round(v * 1000) / 1000 : Math.round(v * 10) / 10));
}
// A single change as its own gesture.
const einmal = (id, v) => geste([id], () => schreibe(id, v));

const { px, el, knopf, leinwand } = T.dom(buehne);
const lokal = T.lokal;
const schrift = T.schrift(FARBE.leise);

// ---- head row ----

const waehlePreset = T.presetWahl({ zustand, rufe, neuZeichnen });
const oeffneListe = T.presetListe({
  buehne, zustand, waehle: (i) => waehlePreset(i),
  eintraege: () => {
    const teile = zustand.presets.map((n) => (n.includes(" \u00b7 ") ? n.split(" \u00b7 ") : ["", n]));
    return T.gruppiert(teile.map((t) => t[1]), teile.map((t) => t[0]));
  },
});

function kopf() {
  const k = T.kopf({
    el, knopf, zustand, zeichner, rufe, neuZeichnen, groesse, waehle: waehlePreset, oeffne: oeffneListe,
    name: { x: 30, b: 240, weiter: 272 },
    folgen: {
      x: 1224 - 80, b: 80, text: "Follow", an: () => zustand.follow,
      schalte: T.folgeSchalter({ zustand, rufe, neuZeichnen }),
    },
    bus: { x: 330, b: 170, x0: 28, schritt: 32, knopfB: 30 },
    zoom: { x: 1224 - 90 - 4 * 58, schritt: 58, b: 56 },
  });
  k.style.top = "14px";
  const f = document.getElementById("folgen");
  f.setAttribute("aria-label", "Follow maestrel");
  f.title = "Follow maestrel";
}

// ---- main surface: bifurcation, register, cobweb ----

const FB = 1220, FH = 376, R0 = 2.5, R1 = 4, PX0 = 26, PX1 = 756, PY0 = 346, PY1 = 18, FANG = 24;
const CHAOS_Y = 362;
const REG_X = 800, REG_SCHRITT = 50, REG_B = 44, REG_O = 40, REG_U = 92;
const WX0 = 812, WX1 = 1190, WY0 = 152, WY1 = 350;
const xVonR = (r) => PX0 + ((r - R0) / (R1 - R0)) * (PX1 - PX0);
const rVonX = (x) => R0 + ((x - PX0) / (PX1 - PX0)) * (R1 - R0);
const yVonWert = (v) => PY0 - v * (PY0 - PY1);
const wertVonY = (y) => (PY0 - y) / (PY0 - PY1);
const webX = (u) => WX0 + u * (WX1 - WX0);
const webY = (v) => WY1 - v * (WY1 - WY0);
// Chaos from a height in the cobweb area: 2.5 at the bottom quarter, 4 at the top.
const chaosVonWebY = (y) => 4 * klemme((WY1 - y) / (WY1 - WY0), 0.625, 1);

function griffe() {
  return [{ art: "chaos", x: xVonR(wert("chaos")), y: CHAOS_Y },
    { art: "split", x: PX1, y: yVonWert(wert("thr") / 100) }];
}
// The register cell under a point: its bit (7 for the first cell), or -1.
function zelleBei(p) {
  if (p.y < REG_O || p.y > REG_U) return -1;
  const j = Math.floor((p.x - REG_X) / REG_SCHRITT);
  if (j < 0 || j > 7 || p.x - REG_X - j * REG_SCHRITT > REG_B) return -1;
  return 7 - j;
}
// The settled values at r, one per distinct value to 1/400.
function attraktor(r) {
  let x = 0.31;
  for (let i = 0; i < 400; i++) x = r * x * (1 - x);
  const aus = new Map();
  for (let i = 0; i < 64; i++) {
    x = r * x * (1 - x);
    aus.set(Math.round(x * 400), x);
  }
  return [...aus.values()];
}

// The bifurcation points drawn once, bright and dimmed; each frame shows the
// bright part left of r.
let punkte = null;
function punkteBild() {
  if (punkte) return punkte;
  const mache = (farbe) => {
    const c = document.createElement("canvas");
    c.width = FB * 2; c.height = FH * 2;
    const g = c.getContext("2d");
    g.scale(2, 2);
    g.fillStyle = farbe;
    for (const z of D.bif) {
      const x = xVonR(z[0]);
      for (let k = 1; k < z.length; k++) g.fillRect(x - 1.2, yVonWert(z[k]) - 1.2, 2.4, 2.4);
    }
    return c;
  };
  punkte = { hell: mache(FARBE.lime), matt: mache("rgba(161,244,0,0.22)") };
  return punkte;
}

function flaeche() {
  const box = el("div", "flaeche", { left: "28px", top: "56px", width: "1224px", height: "380px" });
  box.id = "karte";
  const { c, g } = leinwand(box, FB, FH);
  c.style.left = "2px"; c.style.top = "2px";
  let zug = null;
  c.addEventListener("pointerdown", (e) => {
    if (e.button !== undefined && e.button !== 0) return;
    const p = lokal(c, e, FB, FH);
    let best = null, d = FANG;
    for (const h of griffe()) {
      const a = Math.hypot(p.x - h.x, p.y - h.y);
      if (a <= d) { d = a; best = h; }
    }
    const bit = best ? -1 : zelleBei(p);
    if (bit >= 0) { einmal("taps", ganz("taps") ^ (1 << bit)); return; }
    if (best) zug = best.art === "chaos" ? { art: "chaos", id: "chaos" } : { art: "split", id: "thr" };
    else if (p.x >= WX0 && p.x <= WX1 && p.y >= WY0 && p.y <= WY1) zug = { art: "web", id: "chaos" };
    else if (p.x <= PX1) zug = { art: "chaos", id: "chaos" };
    else return;
    c.setPointerCapture && c.setPointerCapture(e.pointerId);
    griff([zug.id], true);
    ziehe(p);
  });
  function ziehe(p) {
    if (zug.art === "chaos") schreibe("chaos", rVonX(p.x));
    else if (zug.art === "web") schreibe("chaos", chaosVonWebY(p.y));
    else schreibe("thr", klemme(wertVonY(p.y), 0.1, 0.9) * 100);
  }
  c.addEventListener("pointermove", (e) => { if (zug) ziehe(lokal(c, e, FB, FH)); });
  const ende = () => { if (zug) { griff([zug.id], false); zug = null; neuZeichnen(); } };
  c.addEventListener("pointerup", ende);
  c.addEventListener("pointercancel", ende);
  leinwaende.push(() => zeichneFlaeche(g));
}

function zeichneFlaeche(g) {
  const A = zustand.anz || {};
  const r = klemme(wert("chaos"), R0, R1), split = wert("thr") / 100, xr = xVonR(r);
  const stufen = Math.max(1, ganz("steps")), taps = ganz("taps") & 255, reg = (A.reg | 0) & 255;
  const x = Number.isFinite(A.x) ? A.x : 0.5;
  g.clearRect(0, 0, FB, FH);
  // Degree boundaries across the plot.
  g.strokeStyle = FARBE.linie;
  g.lineWidth = 1;
  for (let k = 0; k <= stufen; k++) {
    const y = yVonWert(k / stufen);
    g.beginPath(); g.moveTo(PX0, y); g.lineTo(PX1, y); g.stroke();
  }
  const P = punkteBild();
  g.drawImage(P.hell, 0, 0, xr * 2 + 2, FH * 2, 0, 0, xr + 1, FH);
  g.drawImage(P.matt, xr * 2 + 2, 0, (FB - xr - 1) * 2, FH * 2, xr + 1, 0, FB - xr - 1, FH);
  // Split, the r marker, the attractor at r and the walk's x.
  const ys = yVonWert(split);
  g.setLineDash([6, 5]);
  g.strokeStyle = FARBE.pink;
  g.beginPath(); g.moveTo(PX0, ys); g.lineTo(PX1, ys); g.stroke();
  g.setLineDash([]);
  g.strokeStyle = FARBE.text;
  g.beginPath(); g.moveTo(xr, PY1); g.lineTo(xr, PY0); g.stroke();
  g.strokeStyle = FARBE.cyan;
  g.lineWidth = 1.5;
  for (const v of attraktor(r)) { g.beginPath(); g.arc(xr, yVonWert(v), 5, 0, 2 * Math.PI); g.stroke(); }
  g.lineWidth = 1;
  g.fillStyle = FARBE.pink;
  g.beginPath(); g.arc(xr, yVonWert(klemme(x, 0, 1)), 4, 0, 2 * Math.PI); g.fill();
  // Handles.
  g.fillStyle = FARBE.text;
  g.strokeStyle = FARBE.grund;
  g.beginPath(); g.arc(xr, CHAOS_Y, 7, 0, 2 * Math.PI); g.fill(); g.stroke();
  schrift(g, "CHAOS " + wert("chaos").toFixed(3), Math.min(xr + 12, PX1 - 70), CHAOS_Y + 4, FARBE.text);
  g.fillStyle = FARBE.pink;
  g.fillRect(PX1 - 7, ys - 7, 14, 14);
  schrift(g, "SPLIT", PX1 + 12, ys + 4, FARBE.text);
  // Register: bit 7 first; filled when set, heavy with a bar when a tap.
  schrift(g, "TAPS", REG_X, REG_O - 10, FARBE.leise);
  for (let j = 0; j < 8; j++) {
    const bit = 7 - j, x0 = REG_X + j * REG_SCHRITT, tap = ((taps >> bit) & 1) === 1;
    if (((reg >> bit) & 1) === 1) { g.fillStyle = FARBE.lime; g.fillRect(x0, REG_O, REG_B, REG_U - REG_O); }
    g.strokeStyle = tap ? FARBE.pink : FARBE.linie;
    g.lineWidth = tap ? 3 : 1;
    g.strokeRect(x0, REG_O, REG_B, REG_U - REG_O);
    if (tap) { g.fillStyle = FARBE.pink; g.fillRect(x0, REG_U + 6, REG_B, 4); }
  }
  g.lineWidth = 1;
  // Cobweb: the parabola, the diagonal, the current step and the split.
  g.strokeStyle = FARBE.linie;
  g.strokeRect(WX0, WY0, WX1 - WX0, WY1 - WY0);
  g.beginPath(); g.moveTo(webX(0), webY(0)); g.lineTo(webX(1), webY(1)); g.stroke();
  g.strokeStyle = FARBE.lime;
  g.beginPath();
  for (let i = 0; i <= 64; i++) {
    const u = i / 64, y = webY(r * u * (1 - u));
    if (i === 0) g.moveTo(webX(u), y); else g.lineTo(webX(u), y);
  }
  g.stroke();
  const fx = r * x * (1 - x);
  g.strokeStyle = FARBE.text;
  g.beginPath(); g.moveTo(webX(x), webY(x)); g.lineTo(webX(x), webY(fx)); g.lineTo(webX(fx), webY(fx)); g.stroke();
  g.setLineDash([4, 4]);
  g.strokeStyle = FARBE.pink;
  g.beginPath(); g.moveTo(webX(split), WY0); g.lineTo(webX(split), WY1); g.stroke();
  g.setLineDash([]);
}

// ---- strip: the last steps, or the captured loop ----

const SB = 1220, SH = 96, SPALTEN = 32, SPB = SB / SPALTEN;

// What each of the 32 columns shows: a value, -1 for a rest, null for none;
// and the columns of loop boundaries and of the loop position.
function streifen() {
  const A = zustand.anz || {};
  const L = A.L | 0, spalten = new Array(SPALTEN).fill(null), grenzen = [], hell = [];
  if (ganz("lock") === 1 && L > 0 && Array.isArray(A.cap)) {
    const pos = (((A.idx | 0) % L) + L) % L;
    for (let i = 0; i < SPALTEN; i++) {
      spalten[i] = Number.isFinite(A.cap[i % L]) ? A.cap[i % L] : null;
      if (i % L === 0) grenzen.push(i);
      if (i % L === pos) hell.push(i);
    }
  } else if (Array.isArray(A.hist)) {
    const h = A.hist.slice(-SPALTEN);
    h.forEach((v, k) => { spalten[SPALTEN - h.length + k] = Number.isFinite(v) ? v : null; });
  }
  return { spalten, grenzen, hell };
}

function streifenKarte() {
  const box = el("div", "flaeche", { left: "28px", top: "456px", width: "1224px", height: "100px" });
  box.id = "streifen";
  const { c, g } = leinwand(box, SB, SH);
  c.style.left = "2px"; c.style.top = "2px";
  c.addEventListener("pointerdown", (e) => {
    if (e.button !== undefined && e.button !== 0) return;
    einmal("lock", ganz("lock") === 1 ? 0 : 1);
  });
  leinwaende.push(() => {
    const S = streifen(), hoch = Math.max(1, ganz("steps") * (ganz("octs") + 1) - 1);
    g.clearRect(0, 0, SB, SH);
    for (const i of S.hell) { g.fillStyle = "rgba(248,234,206,0.12)"; g.fillRect(i * SPB, 0, SPB, SH); }
    S.spalten.forEach((v, i) => {
      if (v === null) return;
      const x = i * SPB;
      if (v < 0) { g.fillStyle = FARBE.leise; g.fillRect(x + 6, SH - 6, SPB - 12, 3); return; }
      const h = klemme(v / hoch, 0, 1) * (SH - 12);
      g.fillStyle = ganz("lock") === 1 ? FARBE.pink : FARBE.lime;
      g.fillRect(x + 4, SH - 4 - Math.max(2, h), SPB - 8, Math.max(2, h));
    });
    g.strokeStyle = FARBE.text;
    g.lineWidth = 2;
    for (const i of S.grenzen) { g.beginPath(); g.moveTo(i * SPB + 1, 0); g.lineTo(i * SPB + 1, SH); g.stroke(); }
    g.lineWidth = 1;
  });
}

// ---- switches ----

function gruppe(eltern, x, y, b, id, texte) {
  const box = el("div", "", { position: "absolute", left: px(x), top: px(y) }, eltern);
  box.id = "gruppe-" + id;
  const knoepfe = texte.map((t, k) => knopf(box, k * (b + 2), 0, b, t, () => einmal(id, k)));
  zeichner.push(() => knoepfe.forEach((e, n) => e.classList.toggle("an", ganz(id) === n)));
  return box;
}
function etikett(eltern, x, y, t) { el("span", "beschrift", { left: px(x), top: px(y) }, eltern).textContent = t; }

function schalter() {
  const k = el("div", "flaeche", { left: "28px", top: "576px", width: "1224px", height: "80px" });
  k.id = "schalter";
  etikett(k, 12, 12, "Clock");
  gruppe(k, 12, 30, 50, "sync", ["Sync", "Free"]);
  etikett(k, 134, 12, "Rate");
  const rate = gruppe(k, 134, 30, 50, "rate", D.rate);
  zeichner.push(() => rate.classList.toggle("gedimmt", ganz("sync") === 1));
  // Beat: a drop-down over the labels with arrows paging through them.
  etikett(k, 568, 12, "Beat");
  knopf(k, 568, 30, 28, "<", () => einmal("beat", (ganz("beat") + D.beat.length - 1) % D.beat.length), "Previous beat");
  const wahl = el("select", "knopf", { left: "598px", top: "30px", width: "80px" }, k);
  wahl.id = "beat";
  wahl.setAttribute("aria-label", "Beat");
  D.beat.forEach((t, n) => { const o = el("option", "", null, wahl); o.value = n; o.textContent = t; });
  wahl.addEventListener("change", () => einmal("beat", +wahl.value));
  knopf(k, 680, 30, 28, ">", () => einmal("beat", (ganz("beat") + 1) % D.beat.length), "Next beat");
  zeichner.push(() => { wahl.value = String(klemme(ganz("beat"), 0, D.beat.length - 1)); });
  const sperre = knopf(k, 1224 - 12 - 180, 16, 180, "Lock", () => einmal("lock", ganz("lock") === 1 ? 0 : 1),
    "Lock the pattern as a loop");
  sperre.id = "lockKnopf";
  Object.assign(sperre.style, { height: "46px", fontSize: "18px", letterSpacing: "0.08em" });
  zeichner.push(() => {
    const an = ganz("lock") === 1;
    sperre.textContent = an ? "Locked" : "Lock";
    sperre.classList.toggle("an", an);
  });
}

// ---- knobs ----

const vz = (v) => (v > 0 ? "+" : "") + v;
function text(id, v) {
  const r = Math.round(v);
  switch (id) {
    case "chaos": return (Math.round(v * 1000) / 1000).toFixed(3);
    case "off": return vz(r) + " deg";
    case "reg": return vz(r) + " oct";
    case "span": return r + (r === 1 ? " bar" : " bars");
    case "loop": return r + " steps";
    case "free": return (Math.round(v * 10) / 10).toFixed(1) + " Hz";
    default: return D.params.find((p) => p.id === id).einheit === "%" ? r + " %" : String(r);
  }
}

function regler(eltern, x, y, id) {
  const z = zeile(id), halter = el("div", "", { position: "absolute", left: px(x), top: px(y) }, eltern);
  const r = globalThis.T512.regler({
    name: D.params.find((p) => p.id === id).name,
    standard: () => (z.start - z.min) / (z.max - z.min),
    anzeige: (t) => text(id, z.min + (z.max - z.min) * t),
    start: () => griff([id], true),
    ende: () => griff([id], false),
    bei: (t) => schreibe(id, z.min + (z.max - z.min) * t),
  });
  r.dataset.id = id;
  halter.appendChild(r);
  zeichner.push(() => r.setze((wert(id) - z.min) / (z.max - z.min)));
  return halter;
}

function knopfKarten() {
  [[28, 396, 3, ["chaos", "thr", "taps", "steps", "seed"]],
    [444, 396, 3, ["off", "octs", "reg", "span", "renew"]],
    [860, 392, 3, ["dens", "gate", "vel", "acc", "loop", "free"]]].forEach(([x, b, spalten, ids], n) => {
    const k = el("div", "flaeche", { left: px(x), top: "676px", width: px(b), height: "100px" });
    k.id = "knoepfe-" + n;
    const schritt = Math.floor((b - 12) / spalten);
    ids.forEach((id, i) => {
      const h = regler(k, 10 + (i % spalten) * schritt, 4 + Math.floor(i / spalten) * 48, id);
      if (id === "free") zeichner.push(() => h.classList.toggle("gedimmt", ganz("sync") !== 1));
    });
  });
}

// ---- size, polls and start ----

const groesse = T.zoomer({ zustand, buehne, rufe, breite: BREITE, hoehe: HOEHE, neuZeichnen });

// The cards update when a poll changed something; the canvases every frame.
let zuletzt = "";
function nimm(a) {
  if (!Number.isInteger(a.bus)) zustand.bus = -1;
  if (a.anz && typeof a.anz === "object") zustand.anz = a.anz;
  const jetzt = JSON.stringify([zustand.V, zustand.preset, zustand.bus, zustand.follow]);
  if (jetzt !== zuletzt) { zuletzt = jetzt; neuZeichnen(); }
}

const leinwaende = [];
function jedesBild() {
  for (const z of leinwaende) z();
  requestAnimationFrame(jedesBild);
}

async function start() {
  const i = await rufe("qiv_init");
  if (!i || !Array.isArray(i.params)) return;
  T.nimmInit(zustand, i, (p) => {
    const d = D.params.find((r) => r.id === p.id) || {};
    return { id: p.id, min: Number.isFinite(p.min) ? p.min : d.min, max: Number.isFinite(p.max) ? p.max : d.max,
      start: Number.isFinite(p.start) ? p.start : d.start };
  });
  if (!zustand.presets.length) zustand.presets = D.namen.slice();
  const f = T.folgeVon(i.follow);
  zustand.follow = f === null ? false : f;
  poller = T.poll({ rufe, zustand, halteMs: HALTEN_MS, nimm });
  kopf(); flaeche(); streifenKarte(); schalter(); knopfKarten();
  zustand.zoom = [75, 100, 125, 150].includes(i.groesse) ? i.groesse : 100;
  buehne.style.transform = `scale(${zustand.zoom / 100})`;
  T.nimmGroesse(zustand, i, rufe, BREITE, HOEHE);
  neuZeichnen();
  requestAnimationFrame(jedesBild);
}

// Tests reach the page state and its geometry through this.
globalThis.KnottelSeite = { zustand, schreibe, griffe, streifen, xVonR, yVonWert,
  zeichneAlles: () => { zeichner.forEach((z) => z()); leinwaende.forEach((z) => z()); } };
start();
