// The Pursel editor on a 1280 x 800 stage: the voices' tempo lines over one
// cycle with their meeting point, the 16-step line, and the switches and
// knobs. Every write goes through schreibe() inside a gesture; the page's own
// values hold off polls for 300 ms, its line for 500 ms and while drawing.
const D = window.QIV_PURSEL_DATEN;
const T = globalThis.QivSeitenteile;
const BREITE = 1280, HOEHE = 800, HALTEN_MS = 300, LINIE_HALTEN_MS = 500, RUHE = 99;
const FARBE = { grund: "#120c07", linie: "#362c24", text: "#f8eace", leise: "#b1a291", pink: "#ff21b6" };
const STIMMFARBE = ["#ff21b6", "#a1f400", "#00dffd", "#ffc936"];
const GANZ = new Set(D.params.filter((p) => p.ganz).map((p) => p.id));

let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend) ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const buehne = document.getElementById("buehne");

const zustand = { V: [], zeilen: [], index: {}, presets: [], preset: 0, bus: -1, follow: false, zoom: 100,
  halten: [], griffe: [], anz: null, linie: D.start.slice(), vorher: new Array(16).fill(0), lv: -1,
  linieRuhe: 0, zeichnet: false, licht: [0, 0, 0, 0], dreieck: [0, 0, 0, 0], zaehler: [null, null, null, null] };

// ---- values ----

const idx = (id) => zustand.index[id];
const wert = (id) => zustand.V[idx(id)];
const zeile = (id) => zustand.zeilen[idx(id)];
const ganz = (id) => Math.round(wert(id));

const { zeichner, neuZeichnen } = T.zeichnen(() => laeuft());
const { griff, geste } = T.gesten({ idx, rufe, griffe: zustand.griffe });
const poller = T.poll({ rufe, zustand, halteMs: HALTEN_MS, neuZeichnen, nimm: nimmAnzeige });

// The one write: clamped, whole-number rows rounded, the others to 0.1;
// unchanged values are not sent.
function schreibe(id, v) {
  return T.schreibeZeile({ zustand, rufe, poller, neuZeichnen }, id, v, (v) => (GANZ.has(id) ? Math.round(v) : Math.round(v * 10) / 10));
}

function sendeLinie() {
  zustand.linieRuhe = performance.now() + LINIE_HALTEN_MS;
  rufe("qiv_extra", "line", zustand.linie.join(","));
  neuZeichnen();
}

// ---- geometry of the cycle (the engine's formulas) ----

// Steps per beat f and their change a for each voice, the cycle length S.
function geometrie(w) {
  const stimmenRoh = Math.round(w.voices), N = Math.min(4, Math.max(1, stimmenRoh));
  const S = Math.min(16, Math.max(1, Math.round(w.length))) * (w.vpt || 4);
  const d0 = D.raten[Math.min(5, Math.max(0, Math.round(w.rate)))];
  const q = D.sets[Math.min(15, Math.max(0, Math.round(w.set)))].r;
  const f = [], a = [];
  for (let k = 0; k < 4; k++) {
    const r = Math.max(0.05, 1 + (w.spread / 100) * (q[k] - 1));
    f[k] = r / d0;
    const g = stimmenRoh >= 2 ? 1 - (2 * k) / (N - 1) : 0;
    a[k] = (g * (w.curve / 100) * f[k]) / (2 * S);
  }
  return { N, S, d0, q, f, a, m: w.conv / 100 };
}
// The time after the meeting point at which a voice reaches step j; null
// where its curve never gets there.
function tau(f, a, j) {
  const d = f * f + 4 * a * j;
  if (!(d > 0)) return null;
  return (2 * j) / (f + Math.sqrt(d));
}
const phase = (f, a, t) => f * t + a * t * t;
const werteJetzt = () => {
  const w = {};
  for (const p of D.params) w[p.id] = wert(p.id);
  w.vpt = zustand.anz && zustand.anz.vpt >= 1 ? zustand.anz.vpt : 4;
  return w;
};

// ---- drawing helpers ----

const { px, el, knopf, leinwand } = T.dom(buehne);
const schrift = T.schrift(FARBE.leise);
const lokal = T.lokal;
const laeuft = () => {
  const jetzt = performance.now();
  return (zustand.anz && zustand.anz.pos >= 0) || zustand.licht.some((t) => t > jetzt) || zustand.dreieck.some((t) => t > jetzt);
};

// ---- head row ----

const waehlePreset = T.presetWahl({ zustand, rufe, neuZeichnen });
const oeffneListe = T.presetListe({
  buehne, zustand, waehle: (i) => waehlePreset(i),
  eintraege: () => T.gruppiert(zustand.presets, zustand.presets.map((n) => (n.includes(" \u00b7 ") ? n.split(" \u00b7 ")[0] : ""))),
});

function kopf() {
  T.kopf({
    el, knopf, zustand, zeichner, rufe, neuZeichnen, groesse, waehle: waehlePreset, oeffne: oeffneListe,
    name: { x: 30, b: 240, weiter: 272 },
    folgen: {
      x: 1224 - 4 * 58 - 90, b: 80, text: "Follow", an: () => zustand.follow,
      schalte: T.folgeSchalter({ zustand, rufe, neuZeichnen }),
    },
    bus: { x: 330, b: 170, x0: 28, schritt: 32, knopfB: 30 },
  });
  const f = document.getElementById("folgen");
  f.setAttribute("aria-label", "Follow maestrel");
  f.title = "Follow maestrel";
}

// ---- tempo-line surface ----

const FB = 1220, FH = 376, U0 = -0.5, U1 = 1.5;
const xVon = (u) => ((u - U0) / (U1 - U0)) * FB;
const uVon = (x) => U0 + (x / FB) * (U1 - U0);

// Vertical scale: the set's fastest voice at Spread 100 reaches the top half a
// cycle from the meeting point, with a margin of 12 %.
function skala(G) {
  const jmax = Math.max(1, ((G.q[G.N - 1] / G.d0) * G.S * 0.5 * 1.12));
  return { y: (j) => FH / 2 - (j / jmax) * (FH / 2), j: (y) => ((FH / 2 - y) / (FH / 2)) * jmax };
}
// The handles at the cycle edge farther from the meeting point.
function griffe(G) {
  const ue = Math.abs(1 - G.m) >= Math.abs(G.m) ? 1 : 0, t = (ue - G.m) * G.S;
  const s = skala(G), x = xVon(ue);
  let yS = s.y(phase(G.f[G.N - 1], G.a[G.N - 1], t)), yC = s.y(phase(G.f[0], G.a[0], t));
  if (Math.abs(yS - yC) < 26) { const mitte = (yS + yC) / 2, r = yS <= yC ? -13 : 13; yS = mitte + r; yC = mitte - r; }
  return { ue, t, x, yS, yC, s };
}
const erlaubt = (seite, t) => seite === 0 || (seite === 1 ? t <= 0 : t >= 0);

function flaeche() {
  const box = el("div", "flaeche", { left: "28px", top: "52px", width: "1224px", height: "380px" });
  box.id = "flaeche";
  const { c, g } = leinwand(box, FB, FH);
  c.style.left = "2px"; c.style.top = "2px";
  let zieht = null;
  c.addEventListener("pointerdown", (e) => {
    const p = lokal(c, e, FB, FH), G = geometrie(werteJetzt());
    zieht = "conv";
    if (G.N >= 2) {
      const h = griffe(G);
      if (Math.hypot(p.x - h.x, p.y - h.yS) < 12) zieht = "spread";
      else if (Math.hypot(p.x - h.x, p.y - h.yC) < 12) zieht = "curve";
    }
    c.setPointerCapture && c.setPointerCapture(e.pointerId);
    griff([zieht], true);
    ziehe(p);
  });
  function ziehe(p) {
    const G = geometrie(werteJetzt());
    if (zieht === "conv") { schreibe("conv", Math.round(uVon(p.x) * 1000) / 10); return; }
    const h = griffe(G), j = h.s.j(p.y), t = h.t;
    if (Math.abs(t) < 1e-9) return;
    if (zieht === "spread") {
      const k = G.N - 1, gw = 1 - (2 * k) / (G.N - 1), B = t * (1 + (gw * (wert("curve") / 100) * t) / (2 * G.S));
      if (Math.abs(G.q[k] - 1) < 1e-12 || Math.abs(B) < 1e-9) return;
      schreibe("spread", (((j * G.d0) / B - 1) / (G.q[k] - 1)) * 100);
    } else {
      schreibe("curve", ((j / G.f[0] - t) * 2 * G.S / (t * t)) * 100);
    }
  }
  c.addEventListener("pointermove", (e) => { if (zieht) ziehe(lokal(c, e, FB, FH)); });
  const ende = () => { if (zieht) { griff([zieht], false); zieht = null; neuZeichnen(); } };
  c.addEventListener("pointerup", ende);
  c.addEventListener("pointercancel", ende);
  zeichner.push(() => zeichneFlaeche(g));
}

function zeichneFlaeche(g) {
  const G = geometrie(werteJetzt()), s = skala(G), seite = ganz("side"), jetzt = performance.now();
  g.clearRect(0, 0, FB, FH);
  g.fillStyle = "rgba(0,0,0,0.35)";
  g.fillRect(0, 0, xVon(0), FH);
  g.fillRect(xVon(1), 0, FB - xVon(1), FH);
  g.strokeStyle = FARBE.linie;
  g.lineWidth = 1;
  const takte = Math.max(1, Math.round(wert("length")));
  for (let b = 0; b <= takte; b++) { const x = xVon(b / takte); g.beginPath(); g.moveTo(x, 0); g.lineTo(x, FH); g.stroke(); }
  g.setLineDash([4, 4]);
  g.beginPath(); g.moveTo(0, s.y(0)); g.lineTo(FB, s.y(0)); g.stroke();
  g.beginPath(); g.moveTo(xVon(G.m), 0); g.lineTo(xVon(G.m), FH); g.stroke();
  g.setLineDash([]);
  const stufen = Math.max(2, Math.round(wert("steps")));
  for (let k = 0; k < G.N; k++) {
    const f = G.f[k], a = G.a[k];
    // The curve, faded where the Window leaves it out.
    g.lineWidth = 2;
    g.strokeStyle = STIMMFARBE[k];
    let vorig = null;
    for (let x = 0; x <= FB; x += 4) {
      const t = (uVon(x) - G.m) * G.S, y = s.y(phase(f, a, t)), an = erlaubt(seite, t);
      if (vorig) {
        g.globalAlpha = an ? 1 : 0.25;
        g.beginPath(); g.moveTo(vorig.x, vorig.y); g.lineTo(x, y); g.stroke();
      }
      vorig = { x, y };
    }
    g.globalAlpha = 1;
    g.lineWidth = 1;
    // Steps inside the cycle that pass the Window, thinned to about 6 px.
    const ta = -G.m * G.S, tb = (1 - G.m) * G.S;
    const ja = Math.max(-4000, Math.floor(Math.min(phase(f, a, ta), phase(f, a, tb), 0)));
    const jb = Math.min(4000, Math.ceil(Math.max(phase(f, a, ta), phase(f, a, tb), 0)));
    const abstand = (xVon(1) - xVon(0)) / Math.max(1, jb - ja);
    const n = Math.max(1, Math.ceil(6 / Math.max(1e-6, abstand)));
    g.fillStyle = STIMMFARBE[k];
    g.strokeStyle = STIMMFARBE[k];
    for (let j = ja; j <= jb; j++) {
      if (j % n !== 0) continue;
      const t = tau(f, a, j);
      if (t === null || t < ta || t >= tb || !erlaubt(seite, t)) continue;
      const x = xVon(G.m + t / G.S), y = s.y(j), ruhe = zustand.linie[((j % stufen) + stufen) % stufen] === RUHE;
      g.beginPath(); g.arc(x, y, j === 0 ? 4.5 : 2.5, 0, 2 * Math.PI);
      if (ruhe) g.stroke(); else g.fill();
    }
  }
  // The play position and a light per voice on its own curve.
  const A = zustand.anz;
  if (A && A.pos >= 0) {
    const x = xVon(A.pos);
    g.strokeStyle = FARBE.text;
    g.beginPath(); g.moveTo(x, 0); g.lineTo(x, FH); g.stroke();
    for (let k = 0; k < G.N; k++) {
      const y = s.y(phase(G.f[k], G.a[k], (A.pos - G.m) * G.S)), blitz = zustand.licht[k] > jetzt;
      g.fillStyle = STIMMFARBE[k];
      g.beginPath(); g.arc(x, y, blitz ? 8 : 4, 0, 2 * Math.PI); g.fill();
    }
  }
  // Handles.
  g.fillStyle = FARBE.text;
  g.strokeStyle = FARBE.grund;
  g.beginPath(); g.arc(xVon(G.m), s.y(0), 8, 0, 2 * Math.PI); g.fill(); g.stroke();
  schrift(g, "CONVERGE", xVon(G.m) + 10, s.y(0) - 10, FARBE.text);
  if (G.N >= 2) {
    const h = griffe(G), dx = h.ue === 1 ? -70 : 12;
    g.fillStyle = STIMMFARBE[G.N - 1];
    g.fillRect(h.x - 7, h.yS - 7, 14, 14);
    schrift(g, "SPREAD", h.x + dx, h.yS + 4, FARBE.text);
    g.fillStyle = STIMMFARBE[0];
    g.beginPath(); g.moveTo(h.x, h.yC - 8); g.lineTo(h.x + 8, h.yC); g.lineTo(h.x, h.yC + 8); g.lineTo(h.x - 8, h.yC); g.fill();
    schrift(g, "CURVE", h.x + dx, h.yC + 4, FARBE.text);
  }
}

// ---- line editor ----

const LB = 1220, LH = 96, OBEN = 72, SB = LB / 16;
const yWert = (v) => OBEN / 2 - (Math.max(-12, Math.min(12, v)) / 12) * (OBEN / 2 - 4);
const wertY = (y) => Math.max(-12, Math.min(12, Math.round(((OBEN / 2 - y) / (OBEN / 2 - 4)) * 12)));

function linienEditor() {
  const box = el("div", "flaeche", { left: "28px", top: "440px", width: "1224px", height: "100px" });
  box.id = "linie";
  const { c, g } = leinwand(box, LB, LH);
  c.style.left = "2px"; c.style.top = "2px";
  const zug = T.linienZug({
    c, zustand, punkt: (e) => lokal(c, e, LB, LH), spalte: (x) => Math.min(15, Math.max(0, Math.floor(x / SB))),
    inRuhe: (p) => p.y >= OBEN, wertVon: (p) => wertY(p.y), sende: sendeLinie, haltMs: LINIE_HALTEN_MS, neuZeichnen,
  });
  zeichner.push(() => {
    const jetzt = performance.now(), stufen = Math.max(2, Math.round(wert("steps")));
    g.clearRect(0, 0, LB, LH);
    g.strokeStyle = FARBE.linie;
    g.beginPath(); g.moveTo(0, OBEN); g.lineTo(LB, OBEN); g.stroke();
    g.setLineDash([3, 3]);
    g.beginPath(); g.moveTo(0, yWert(0)); g.lineTo(LB, yWert(0)); g.stroke();
    g.setLineDash([]);
    for (let i = 0; i < 16; i++) {
      const x = i * SB, v = zustand.linie[i], ruhe = v === RUHE;
      g.globalAlpha = i >= stufen ? 0.3 : 1;
      if (!ruhe) {
        g.fillStyle = FARBE.pink;
        const y = yWert(v), y0 = yWert(0);
        g.fillRect(x + 6, Math.min(y, y0), SB - 12, Math.max(2, Math.abs(y - y0)));
      }
      g.fillStyle = ruhe ? FARBE.text : FARBE.linie;
      g.fillRect(x + 6, OBEN + 6, SB - 12, LH - OBEN - 12);
      if (ruhe) schrift(g, "rest", x + SB / 2 - 10, OBEN + 16, FARBE.grund);
      g.globalAlpha = 1;
      g.strokeStyle = FARBE.linie;
      if (i > 0) { g.beginPath(); g.moveTo(x, 0); g.lineTo(x, LH); g.stroke(); }
    }
    const z = zug();
    if (z && z.ruhe === null) schrift(g, String(wertY(z.p.y)), 6, 12, FARBE.text, 11);
    // A triangle per voice at its last note's step, flashing on each new note.
    const A = zustand.anz;
    if (A && Array.isArray(A.v)) A.v.forEach((v, k) => {
      if (!Array.isArray(v) || v[0] < 0) return;
      const x = (Math.min(15, v[0]) + 0.5) * SB + (k - 1.5) * 8, blitz = zustand.dreieck[k] > jetzt;
      g.fillStyle = STIMMFARBE[k];
      g.globalAlpha = blitz ? 1 : 0.5;
      g.beginPath(); g.moveTo(x - 4, 0); g.lineTo(x + 4, 0); g.lineTo(x, 7); g.fill();
      g.globalAlpha = 1;
    });
  });
}

// ---- poll answers: display, flashes and the line ----

function nimmAnzeige(a, jetzt) {
  const A = a.anz;
  if (!A || typeof A !== "object") return;
  zustand.anz = A;
  if (Array.isArray(A.v)) A.v.forEach((v, k) => {
    if (!Array.isArray(v) || k > 3) return;
    if (zustand.zaehler[k] !== null && v[1] !== zustand.zaehler[k]) { zustand.licht[k] = jetzt + 260; zustand.dreieck[k] = jetzt + 400; }
    zustand.zaehler[k] = v[1];
  });
  T.nimmLinie(zustand, A, jetzt);
}

// ---- switches ----

function gruppe(eltern, x, y, b, id, texte, wertVon) {
  const box = el("div", "", { position: "absolute", left: px(x), top: px(y) }, eltern);
  box.id = "gruppe-" + id;
  const knoepfe = texte.map((t, k) => knopf(box, k * (b + 2), 0, b, t, () => geste([id], () => schreibe(id, wertVon ? wertVon(k) : k))));
  zeichner.push(() => knoepfe.forEach((e, n) => e.classList.toggle("an", ganz(id) === (wertVon ? wertVon(n) : n))));
  return box;
}
function etikett(eltern, x, y, t) { el("span", "beschrift", { left: px(x), top: px(y) }, eltern).textContent = t; }

const RICHTUNG = [["Fwd", "Forward"], ["Inv", "Inverted"], ["Rev", "Reversed"], ["R+I", "Reversed inverted"]];

function schalter() {
  const k = el("div", "flaeche", { left: "28px", top: "548px", width: "1224px", height: "80px" });
  k.id = "schalter";
  etikett(k, 10, 8, "Voices");
  gruppe(k, 10, 24, 28, "voices", ["1", "2", "3", "4"], (n) => n + 1);
  etikett(k, 140, 8, "Ratios");
  knopf(k, 140, 24, 24, "<", () => geste(["set"], () => schreibe("set", (ganz("set") + 15) % 16)), "Previous ratios");
  const wahl = el("select", "knopf", { left: "166px", top: "24px", width: "120px" }, k);
  wahl.id = "ratios";
  wahl.setAttribute("aria-label", "Ratios");
  D.sets.forEach((s, n) => { const o = el("option", "", null, wahl); o.value = n; o.textContent = s.n; });
  wahl.addEventListener("change", () => geste(["set"], () => schreibe("set", +wahl.value)));
  knopf(k, 288, 24, 24, ">", () => geste(["set"], () => schreibe("set", (ganz("set") + 1) % 16)), "Next ratios");
  zeichner.push(() => { wahl.value = String(ganz("set")); });
  etikett(k, 330, 8, "Rate");
  gruppe(k, 330, 24, 44, "rate", ["1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32"]);
  etikett(k, 612, 8, "Window");
  gruppe(k, 612, 24, 58, "side", ["Both", "Before", "After"]);
  for (let v = 0; v < 4; v++) {
    const id = "mode" + (v + 1), x = 804 + v * 104;
    etikett(k, x, 8, "Dir " + (v + 1));
    const s = el("select", "knopf", { left: px(x), top: "24px", width: "96px" }, k);
    s.id = "dir" + (v + 1);
    RICHTUNG.forEach((r, n) => { const o = el("option", "", null, s); o.value = n; o.textContent = r[0]; });
    s.addEventListener("change", () => geste([id], () => schreibe(id, +s.value)));
    zeichner.push(() => {
      const n = Math.min(3, Math.max(0, ganz(id)));
      s.value = String(n);
      s.setAttribute("aria-label", `Direction ${v + 1} ${RICHTUNG[n][1]}`);
      s.classList.toggle("gedimmt", v >= ganz("voices"));
    });
  }
}

// ---- knobs ----

const vz = (v) => (v > 0 ? "+" : "") + v;
function text(id, v) {
  const r = Math.round(v);
  switch (id) {
    case "curve": return vz(r) + " %";
    case "length": return r === 1 ? "1 bar" : r + " bars";
    case "off": return vz(r) + " st";
    case "vreg": case "reg": return vz(r) + " oct";
    case "spread": case "conv": case "dens": case "gate": case "vtilt": case "acc": return r + " %";
    default: return String(r);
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
}

function knopfKarten() {
  [["Spread", "Converge", "Curve", "Length", "Steps", ["spread", "conv", "curve", "length", "steps"]],
    ["Pitch", "", "", "", "", ["off", "vreg", "reg"]],
    ["Feel", "", "", "", "", ["dens", "gate", "vel", "vtilt", "acc", "seed"]]].forEach((reihe, n) => {
    const ids = reihe[5], k = el("div", "flaeche", { left: px(28 + n * 412), top: "636px", width: "400px", height: "150px" });
    k.id = "karte-" + n;
    ids.forEach((id, i) => regler(k, 10 + (i % 3) * 128, 10 + Math.floor(i / 3) * 68, id));
  });
}

// ---- size and start ----

const groesse = T.zoomer({ zustand, buehne, rufe, breite: BREITE, hoehe: HOEHE, neuZeichnen });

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
  kopf(); flaeche(); linienEditor(); schalter(); knopfKarten();
  buehne.style.transform = `scale(${(zustand.zoom = [75, 100, 125, 150].includes(i.groesse) ? i.groesse : 100) / 100})`;
  T.nimmGroesse(zustand, i, rufe, BREITE, HOEHE);
  zustand.zoom = zustand.groesse;
  neuZeichnen();
}

// Tests reach the page state and its geometry through this.
globalThis.PurselSeite = { zustand, schreibe, geometrie, tau, werteJetzt, zeichneAlles: () => zeichner.forEach((z) => z()) };
start();
