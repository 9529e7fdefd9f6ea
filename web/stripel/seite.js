// The Stripel editor: ten band levels painted over the live band envelopes,
// a pad for spectral shift and LFO depth, a pad for carrier pitch and noise
// mix, and choices, toggles and knobs for the rest, on a 1280 x 800 stage.
// Every change goes through one write; written or dragged values are held
// against polled ones.
const D = window.QIV_STRIPEL_DATEN;
const BREITE = 1280, HOEHE = 800;
const HALTEN_MS = 300;
const FARBE = { grund: "#120c07", linie: "#362c24", text: "#f8eace", leise: "#b1a291", pink: "#ff21b6",
  creme: "#f8eace", geist: "#4a2a3c" };
const GESTUFT = new Set(["vmode", "hiss", "hld", "cwave", "csrc", "vcam", "ptrig", "scal", "skind", "sstep",
  "chord", "root", "ext", "g_folgen"]);

let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend) ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const buehne = document.getElementById("buehne");

const zustand = {
  V: [], zeilen: [], index: {}, halten: [], griffe: [], presets: [], preset: 0, bus: -1, zoom: 100,
  anz: null, schmutzig: true, ziehen: 0,
};

// ---- values ----

const idx = (id) => zustand.index[id];
const wert = (id) => zustand.V[idx(id)];
const zeile = (id) => zustand.zeilen[idx(id)];
const skew = (z) => (z && z.exp > 0 ? z.exp : 1);
const zuT = (id, v) => {
  const z = zeile(id);
  return Math.pow(Math.min(1, Math.max(0, ((v ?? wert(id)) - z.min) / (z.max - z.min))), 1 / skew(z));
};
const ausT = (id, t) => {
  const z = zeile(id);
  return z.min + (z.max - z.min) * Math.pow(Math.min(1, Math.max(0, t)), skew(z));
};

function neuZeichnen() { zustand.schmutzig = true; }

// The one write: clamped, stepped rows to whole numbers, others to 4 decimals;
// no call for a change within 1/10000 of the range.
function schreibe(id, v) {
  const i = idx(id);
  if (i === undefined || !Number.isFinite(+v)) return false;
  const z = zustand.zeilen[i];
  v = Math.min(z.max, Math.max(z.min, +v));
  if (GESTUFT.has(id)) {
    v = Math.round(v);
    if (v === zustand.V[i]) return false;
  } else {
    v = Math.round(v * 10000) / 10000;
    if (Math.abs(v - zustand.V[i]) <= (z.max - z.min) / 10000) return false;
  }
  zustand.V[i] = v;
  zustand.halten[i] = performance.now() + HALTEN_MS;
  rufe("qiv_set", i, v);
  neuZeichnen();
  return true;
}

// A grab also holds the value against the poll for a moment.
const gesten = globalThis.QivSeitenteile.gesten({
  idx, rufe, griffe: zustand.griffe, beiGriff: (i) => { zustand.halten[i] = performance.now() + HALTEN_MS; },
});
const griff = (id, an) => gesten.griff([id], an);
const geste = gesten.geste;

// ---- texts ----

const vorz = (v, n) => (v > 0 ? "+" : v < 0 ? "-" : "") + Math.abs(v).toFixed(n);
const FORMAT = {
  pgain: (v) => vorz(v, 1) + " dB", vol: (v) => vorz(v, 1) + " dB", resp: (v) => v.toFixed(1) + " ms",
  vdec: (v) => Math.round(v) + " ms", reso: (v) => Math.round(v * 100) + " %", unv: (v) => Math.round(v * 100) + " %",
  spread: (v) => Math.round(v * 100) + " %", drywet: (v) => Math.round(v * 100) + " %",
  lforate: (v) => v.toFixed(2) + " Hz", cpw: (v) => Math.round(v * 100) + " %",
  sstep: (v) => (v > 0 ? "+" : "") + Math.round(v),
};
const hz = (f) => (f >= 1000 ? (f / 1000).toFixed(1) + " kHz" : Math.round(f) + " Hz");

// ---- DOM and canvas helpers ----

const { px, el, knopf, leinwand } = globalThis.QivSeitenteile.dom(buehne);
function schreibeText(g, t, x, y, farbe, ausr) {
  g.font = "10px 'Space Grotesk', 'Helvetica Neue', sans-serif";
  g.fillStyle = farbe || FARBE.leise;
  g.textAlign = ausr || "left";
  g.fillText(t, x, y);
  g.textAlign = "left";
}
// Pointer position in the canvas's own units, at any zoom.
function lokal(l, e) {
  const r = l.c.getBoundingClientRect();
  return { x: (e.clientX - r.left) * l.b / r.width, y: (e.clientY - r.top) * l.h / r.height };
}

const zeichner = [];

// A choice group: each press sets min + its position, as one gesture.
function wahl(eltern, x, y, id, texte, breiten) {
  let links = x;
  const knoepfe = texte.map((t, k) => {
    const b = breiten[k];
    const kn = knopf(eltern, links, y, b, t, () => geste([id], () => schreibe(id, zeile(id).min + k)));
    kn.dataset.id = id;
    links += b + 2;
    return kn;
  });
  zeichner.push(() => knoepfe.forEach((kn, k) => kn.classList.toggle("an", Math.round(wert(id) - zeile(id).min) === k)));
  return links;
}
function schalter(eltern, x, y, b, t, id) {
  const k = knopf(eltern, x, y, b, t, () => geste([id], () => schreibe(id, wert(id) >= 0.5 ? 0 : 1)));
  k.dataset.id = id;
  zeichner.push(() => k.classList.toggle("an", wert(id) >= 0.5));
  return x + b;
}

// ---- header ----

function kopf() {
  const zoomX = 1224 - 4 * 48 + 2;
  const busX = zoomX - 16 - (32 + 4 * 30);
  globalThis.QivSeitenteile.kopf({
    el, knopf, zustand, zeichner, rufe, neuZeichnen, groesse, waehle: waehlePreset, oeffne: oeffneListe,
    name: { x: 28, b: 244, weiter: 272 },
    folgen: {
      x: busX - 16 - 70, b: 70, an: () => wert("g_folgen") >= 0.5,
      schalte: () => {
        const an = wert("g_folgen") >= 0.5 ? 0 : 1;
        geste(["g_folgen"], () => schreibe("g_folgen", an));
        rufe("qiv_extra", "follow", an);
      },
    },
    bus: {
      x: busX, b: 32 + 4 * 30, x0: 32, schritt: 30, knopfB: 28,
      etikett: (box) => el("span", "", { position: "absolute", left: "0", top: "7px", fontSize: "10px", color: FARBE.leise }, box),
    },
    zoom: { x: zoomX, schritt: 48, b: 46 },
  });
}

const waehlePreset = globalThis.QivSeitenteile.presetWahl({ zustand, rufe, neuZeichnen });
const oeffneListe = globalThis.QivSeitenteile.presetListe({
  buehne, zustand, waehle: (i) => waehlePreset(i), eintraege: () => globalThis.QivSeitenteile.gruppiert(zustand.presets, D.kat),
});

// ---- pads ----

function pad(name, titel, x, y, b, h) {
  const box = el("div", "pad", { left: px(x), top: px(y), width: px(b), height: px(h) });
  box.dataset.name = name;
  el("div", "titel", {}, box).textContent = titel;
  const l = leinwand(box, b - 2, h - 2);
  const tipp = el("div", "tipp", {}, box);
  return { box, l, tipp };
}
function zeigeTipp(tipp, text, x, y) {
  tipp.textContent = text;
  tipp.style.display = "block";
  tipp.style.left = px(x + 12);
  tipp.style.top = px(Math.max(0, y - 26));
}

const LV = Array.from({ length: 10 }, (_, k) => "lv" + (k + 1));

function baender() {
  const { box, l, tipp } = pad("bands", "Band levels", 28, 64, 820, 340);
  const B = l.b, H = l.h, rand = 14, oben = 18, unten = 16;
  const spalte = (B - 2 * rand) / 10;
  const yVonDb = (db) => oben + (1 - (db + 60) / 60) * (H - oben - unten);
  const dbVonY = (y) => -60 + 60 * Math.min(1, Math.max(0, 1 - (y - oben) / (H - 34)));
  const spalteBei = (x) => Math.min(9, Math.max(0, Math.floor((x - rand) / spalte)));
  let zug = null;

  // Each touched band opens its own gesture, held until release; a band is
  // written only when it moves by more than 0.036 dB.
  const male = (k, db) => {
    const id = LV[k];
    if (!zug.offen.has(id)) { zug.offen.add(id); griff(id, true); }
    if (Math.abs(db - wert(id)) > 0.036) schreibe(id, db);
  };
  const tippZeigen = (k, p) => {
    const f = zustand.anz && Array.isArray(zustand.anz.af) ? zustand.anz.af[k] : undefined;
    let t = "Band " + (k + 1) + "  " + wert(LV[k]).toFixed(1) + " dB";
    if (Number.isFinite(f) && f > 0) t += "  " + hz(f);
    zeigeTipp(tipp, t, p.x, p.y);
  };
  l.c.addEventListener("pointerdown", (e) => {
    if (e.button !== 0) return;
    l.c.setPointerCapture && l.c.setPointerCapture(e.pointerId);
    const p = lokal(l, e);
    const k = spalteBei(p.x), db = dbVonY(p.y);
    zug = { k, db, offen: new Set() };
    zustand.ziehen++;
    male(k, db);
    tippZeigen(k, p);
    neuZeichnen();
  });
  l.c.addEventListener("pointermove", (e) => {
    if (!zug) return;
    const p = lokal(l, e);
    const k = spalteBei(p.x), db = dbVonY(p.y);
    const schritte = Math.abs(k - zug.k);
    for (let s = 1; s < schritte; s++) {
      const kk = zug.k + Math.sign(k - zug.k) * s;
      male(kk, zug.db + (db - zug.db) * s / schritte);
    }
    male(k, db);
    zug.k = k; zug.db = db;
    tippZeigen(k, p);
    neuZeichnen();
  });
  const ende = () => {
    if (!zug) return;
    const offen = zug.offen;
    zug = null;
    zustand.ziehen--;
    offen.forEach((id) => griff(id, false));
    tipp.style.display = "none";
    neuZeichnen();
  };
  l.c.addEventListener("pointerup", ende);
  l.c.addEventListener("pointercancel", ende);
  l.c.addEventListener("dblclick", (e) => {
    const id = LV[spalteBei(lokal(l, e).x)];
    geste([id], () => schreibe(id, zeile(id).start));
  });

  zeichner.push(() => {
    const g = l.g;
    g.clearRect(0, 0, B, H);
    g.strokeStyle = FARBE.linie;
    g.lineWidth = 1;
    for (const db of [-12, -24, -36, -48]) {
      g.beginPath(); g.moveTo(rand, yVonDb(db)); g.lineTo(B - rand, yVonDb(db)); g.stroke();
    }
    // Ghost bars: the live envelopes.
    const env = zustand.anz && Array.isArray(zustand.anz.env) ? zustand.anz.env : null;
    if (env) {
      g.fillStyle = FARBE.geist;
      for (let k = 0; k < 10; k++) {
        const e = +env[k];
        const db = e > 0.00001 ? 20 * Math.log10(e) : -100;
        const t = Math.min(1, Math.max(0, (db + 60) / 60));
        if (t <= 0) continue;
        const y = oben + (1 - t) * (H - oben - unten);
        g.fillRect(rand + (k + 0.5) * spalte - 13, y, 26, H - unten - y);
      }
    }
    // The levels: one stepped area with a cream outline.
    g.beginPath();
    g.moveTo(rand, H - unten);
    for (let k = 0; k < 10; k++) {
      const y = yVonDb(wert(LV[k]));
      g.lineTo(rand + k * spalte, y);
      g.lineTo(rand + (k + 1) * spalte, y);
    }
    g.lineTo(B - rand, H - unten);
    g.closePath();
    g.fillStyle = "rgba(255, 33, 182, 0.55)";
    g.fill();
    g.strokeStyle = FARBE.creme;
    g.lineWidth = 1.5;
    g.stroke();
    // A dark gap between neighbouring bands, so equal levels still read as ten bands.
    g.strokeStyle = "#120c07";
    g.lineWidth = 3;
    for (let k = 1; k < 10; k++) {
      const y = Math.max(yVonDb(wert(LV[k - 1])), yVonDb(wert(LV[k])));
      g.beginPath(); g.moveTo(rand + k * spalte, y + 2); g.lineTo(rand + k * spalte, H - unten - 1); g.stroke();
    }
    for (let k = 0; k < 10; k++) schreibeText(g, String(k + 1), rand + (k + 0.5) * spalte, H - 4, FARBE.leise, "center");
    if (zug) {
      g.setLineDash([4, 3]);
      g.strokeStyle = FARBE.creme;
      g.strokeRect(rand + zug.k * spalte + 1, oben, spalte - 2, H - oben - unten);
      g.setLineDash([]);
    }
  });
  return box;
}

// A pad over two parameters: x sets `idX`, y (up) sets `idY`.
function zweiPad(name, titel, x, y, b, h, idX, idY, mx, my, tippText, zeichne) {
  const { box, l, tipp } = pad(name, titel, x, y, b, h);
  const B = l.b, H = l.h;
  let zieht = false;
  const setze = (p) => {
    const tx = Math.min(1, Math.max(0, (p.x - mx) / (B - 2 * mx)));
    const ty = Math.min(1, Math.max(0, 1 - (p.y - my) / (H - 2 * my)));
    schreibe(idX, ausT(idX, tx));
    schreibe(idY, ausT(idY, ty));
    zeigeTipp(tipp, tippText(), Math.min(B - 120, Math.max(mx, p.x)), Math.min(H - my, Math.max(my, p.y)));
  };
  l.c.addEventListener("pointerdown", (e) => {
    if (e.button !== 0) return;
    l.c.setPointerCapture && l.c.setPointerCapture(e.pointerId);
    zieht = true;
    zustand.ziehen++;
    griff(idX, true); griff(idY, true);
    setze(lokal(l, e));
  });
  l.c.addEventListener("pointermove", (e) => { if (zieht) setze(lokal(l, e)); });
  const ende = () => {
    if (!zieht) return;
    zieht = false;
    zustand.ziehen--;
    griff(idX, false); griff(idY, false);
    tipp.style.display = "none";
    neuZeichnen();
  };
  l.c.addEventListener("pointerup", ende);
  l.c.addEventListener("pointercancel", ende);
  l.c.addEventListener("dblclick", () => geste([idX, idY], () => {
    schreibe(idX, zeile(idX).start);
    schreibe(idY, zeile(idY).start);
  }));
  const rahmen = { B, H, mx, my, xVon: (t) => mx + t * (B - 2 * mx), yVon: (t) => my + (1 - t) * (H - 2 * my) };
  zeichner.push(() => { l.g.clearRect(0, 0, B, H); zeichne(l.g, rahmen); });
  return box;
}

const startZeit = performance.now();

function verschiebung() {
  return zweiPad("shift", "Spectral shift and LFO amount", 872, 64, 380, 340, "shft", "lfoamt", 22, 36,
    () => "Shift " + vorz(wert("shft"), 1) + " st  LFO " + wert("lfoamt").toFixed(1) + " st", (g, r) => {
      const xSt = (st) => r.xVon((st + 36) / 72);
      g.strokeStyle = FARBE.linie;
      g.lineWidth = 1;
      for (const st of [-24, -12, 12, 24]) {
        g.beginPath(); g.moveTo(xSt(st), r.my); g.lineTo(xSt(st), r.H - r.my); g.stroke();
        schreibeText(g, (st > 0 ? "+" : "") + st, xSt(st), r.H - r.my + 14, FARBE.leise, "center");
      }
      g.setLineDash([4, 4]);
      g.strokeStyle = FARBE.leise;
      g.beginPath(); g.moveTo(xSt(0), r.my); g.lineTo(xSt(0), r.H - r.my); g.stroke();
      g.setLineDash([]);
      const s = wert("shft"), a = wert("lfoamt");
      g.fillStyle = "rgba(255, 33, 182, 0.25)";
      g.fillRect(Math.min(xSt(0), xSt(s)), r.my, Math.abs(xSt(s) - xSt(0)), r.H - 2 * r.my);
      const y = r.yVon(a / 36);
      const x0 = xSt(Math.max(-36, s - a)), x1 = xSt(Math.min(36, s + a));
      g.fillStyle = FARBE.pink;
      g.fillRect(x0, y - 3, Math.max(2, x1 - x0), 6);
      const f = Math.min(wert("lforate"), 6);
      const t = (performance.now() - startZeit) / 1000;
      const xd = xSt(Math.min(36, Math.max(-36, s + a * Math.sin(2 * Math.PI * f * t))));
      g.beginPath(); g.arc(xd, y, 6, 0, 2 * Math.PI);
      g.fillStyle = FARBE.creme; g.fill();
      schreibeText(g, "LFO", 6, 14);
      schreibeText(g, "Shift", r.B - 6, r.H - 6, FARBE.leise, "right");
    });
}

function traeger() {
  return zweiPad("carrier", "Carrier pitch and mix", 28, 440, 400, 300, "cfreq", "cmix", 22, 30,
    () => "Pitch " + hz(wert("cfreq")) + "  Mix " + Math.round(wert("cmix") * 100) + " %", (g, r) => {
      const tf = zuT("cfreq"), tm = zuT("cmix");
      const zyklen = 2 + 12 * tf;
      const amp = Math.max(3, tm * (r.H / 2 - r.my));
      const puls = wert("cwave") >= 0.5, pw = wert("cpw");
      const lauf = 0.35 * (performance.now() - startZeit) / 1000;
      const mitte = r.H / 2, breite = r.B - 2 * r.mx;
      g.beginPath();
      for (let i = 0; i <= breite; i++) {
        const ph = ((i / breite) * zyklen + lauf) % 1;
        const v = puls ? (ph < pw ? 1 : -1) : 1 - 2 * ph;
        const yy = mitte - amp * v;
        i === 0 ? g.moveTo(r.mx + i, yy) : g.lineTo(r.mx + i, yy);
      }
      g.strokeStyle = FARBE.pink;
      g.lineWidth = 2;
      g.stroke();
      g.beginPath(); g.arc(r.xVon(tf), r.yVon(tm), 6, 0, 2 * Math.PI);
      g.fillStyle = FARBE.creme; g.fill();
      schreibeText(g, "Mix", 6, 14);
      schreibeText(g, "Pitch", r.B - 6, r.H - 6, FARBE.leise, "right");
    });
}

// ---- switches and knobs ----

function reihen() {
  const a = el("div", "", { position: "absolute", left: "456px", top: "442px", width: "800px", height: "28px" });
  a.id = "reihe1";
  let x = 0;
  x = wahl(a, x, 0, "vmode", ["Filter bank", "Vocoder"], [88, 70]) + 22;
  x = wahl(a, x, 0, "cwave", ["Saw", "Pulse"], [44, 50]) + 22;
  x = wahl(a, x, 0, "csrc", ["Osc", "Self"], [44, 44]) + 22;
  wahl(a, x, 0, "hiss", ["Top buzz", "Top hiss"], [70, 70]);

  const b = el("div", "", { position: "absolute", left: "456px", top: "486px", width: "800px", height: "28px" });
  b.id = "reihe2";
  x = 0;
  x = schalter(b, x, 0, 52, "Hold", "hld") + 22;
  x = schalter(b, x, 0, 76, "Prog trig", "ptrig") + 22;
  x = schalter(b, x, 0, 70, "VCA env", "vcam") + 22;
  x = wahl(b, x, 0, "scal", ["Fixed", "Scale"], [50, 50]) + 22;
  wahl(b, x, 0, "chord", ["Off", "Triad", "7th"], [40, 48, 40]);
}

const KNOEPFE = [["Prog gain", "pgain"], ["Response", "resp"], ["Decay", "vdec"], ["Resonance", "reso"],
  ["Unvoiced", "unv"], ["Width", "spread"], ["Volume", "vol"], ["Dry/Wet", "drywet"], ["LFO rate", "lforate"],
  ["Pulse width", "cpw"], ["Scale step", "sstep"]];
const MATT = { cpw: () => wert("cwave") < 0.5, sstep: () => wert("scal") < 0.5 };

// A knob: a vertical drag of 200 px crosses the whole range.
function regler(i, name, id) {
  const box = el("div", "regler", { left: px(456 + (i % 6) * 132), top: px(580 + Math.floor(i / 6) * 84) });
  box.dataset.id = id;
  const l = leinwand(box, 136, 72);
  let zug = null;
  box.addEventListener("pointerdown", (e) => {
    if (e.button !== 0) return;
    box.setPointerCapture && box.setPointerCapture(e.pointerId);
    zug = { y: e.clientY, t: zuT(id) };
    griff(id, true);
  });
  box.addEventListener("pointermove", (e) => {
    if (!zug) return;
    schreibe(id, ausT(id, zug.t + (zug.y - e.clientY) / (200 * zustand.zoom / 100)));
  });
  const ende = () => { if (zug) { zug = null; griff(id, false); neuZeichnen(); } };
  box.addEventListener("pointerup", ende);
  box.addEventListener("pointercancel", ende);
  box.addEventListener("dblclick", () => geste([id], () => schreibe(id, zeile(id).start)));
  zeichner.push(() => {
    const g = l.g;
    g.clearRect(0, 0, 136, 72);
    box.classList.toggle("matt", !!(MATT[id] && MATT[id]()));
    const a0 = 0.75 * Math.PI, a1 = a0 + 1.5 * Math.PI * zuT(id);
    g.lineWidth = 4;
    g.strokeStyle = FARBE.linie;
    g.beginPath(); g.arc(24, 30, 18, a0, a0 + 1.5 * Math.PI); g.stroke();
    g.strokeStyle = FARBE.pink;
    g.beginPath(); g.arc(24, 30, 18, a0, a1); g.stroke();
    schreibeText(g, name, 50, 26, FARBE.leise);
    schreibeText(g, FORMAT[id](wert(id)), 50, 42, FARBE.text);
  });
}

// ---- size, drawing loop and polling ----

function groesse(z) {
  zustand.zoom = z;
  buehne.style.transform = `scale(${z / 100})`;
  rufe("qiv_size", z, BREITE, HOEHE).then((e) => {
    if (typeof e === "number" && e !== z) { zustand.zoom = e; buehne.style.transform = `scale(${e / 100})`; }
    neuZeichnen();
  });
  neuZeichnen();
}

// Redraws only what changed, and keeps going while something moves.
function schleife() {
  const hatEnv = !!(zustand.anz && Array.isArray(zustand.anz.env));
  if (zustand.schmutzig || zustand.ziehen > 0 || wert("lfoamt") > 0) {
    zustand.schmutzig = false;
    for (const z of zeichner) z();
  }
  if (hatEnv) zustand.schmutzig = true;
  requestAnimationFrame(schleife);
}

let pollLaeuft = false;
function poll() {
  if (pollLaeuft) return;
  pollLaeuft = true;
  const ab = performance.now();
  rufe("qiv_poll").then((a) => {
    if (!a) return;
    const jetzt = performance.now();
    if (Array.isArray(a.w) && zustand.ziehen === 0) {
      a.w.forEach((v, i) => {
        if (i >= zustand.V.length || typeof v !== "number") return;
        if ((zustand.griffe[i] || 0) > 0 || (zustand.halten[i] || 0) > jetzt) return;
        if (zustand.V[i] !== v) { zustand.V[i] = v; zustand.schmutzig = true; }
      });
    }
    if (a.anz && typeof a.anz === "object") zustand.anz = a.anz;
    if (Number.isInteger(a.preset) && !(ab <= zustand.presetGewaehlt) && a.preset !== zustand.preset) { zustand.preset = a.preset; zustand.schmutzig = true; }
    const bus = Number.isInteger(a.bus) ? a.bus : -1;
    if (bus !== zustand.bus) { zustand.bus = bus; zustand.schmutzig = true; }
  }).catch(() => {}).finally(() => { pollLaeuft = false; });
}

async function start() {
  const i = await rufe("qiv_init");
  if (!i || !Array.isArray(i.params)) return;
  zustand.zeilen = i.params;
  i.params.forEach((p, k) => { zustand.index[p.id] = k; zustand.V[k] = p.wert; });
  zustand.presets = Array.isArray(i.presets) ? i.presets : D.namen.slice();
  zustand.preset = Number.isInteger(i.preset) ? i.preset : 0;
  zustand.bus = Number.isInteger(i.bus) ? i.bus : -1;
  kopf(); baender(); verschiebung(); traeger(); reihen();
  KNOEPFE.forEach(([name, id], k) => regler(k, name, id));
  groesse(Number.isFinite(i.groesse) ? i.groesse : 100);
  requestAnimationFrame(schleife);
  setInterval(poll, 33);
}

// Tests reach the page state through this.
globalThis.StripelSeite = { zustand, schreibe, waehlePreset };
start();
