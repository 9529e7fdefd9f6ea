// The Scrivel editor on a 1280 x 780 stage: the selected cell's curve with
// its time rail, all 32 cells as a heat image with their mask bars, the edit
// tools, filter and envelope panels and two rows of rotaries. Table edits go
// to the device as queued command texts; the table comes back through the
// display poll only when its revision changed.
const D = window.QIV_SCRIVEL_DATEN || { kategorien: [], preset: {} };
const BREITE = 1280, HOEHE = 780, HALTEN_MS = 250, TAKT_MS = 22, NEU_FRAGEN_MS = 400, RUHE_MS = 600;
const FARBE = { grund: "#0d0c0b", linie: "#3a332b", text: "#efe6d4", leise: "#a69c8a", akzent: "#e0b872", rot: [214, 64, 48] };
const KEINE = new Set(["tuning", "cmd", "ca0", "ca1", "ca2", "ca3", "ca4", "ca5", "ca6", "cseq", "werk"]);
const DREH = [["speed", "blend", "veldual", "harm", "beat", "tilt", "parts", "spread", "velsens"],
  ["vrate", "vdepth", "srate", "sdepth", "glide", "gain", "octave", "ahop", "kammerton"]];
// The rotaries' labels: the device's own parameter names.
const NAMEN = { speed: "Speed", blend: "Blend A-B", veldual: "Vel > B", harm: "Harmonic", beat: "Beating", tilt: "Tilt",
  parts: "Cells", spread: "Spread", velsens: "Velocity", vrate: "Vibrato Rate", vdepth: "Vibrato Depth",
  srate: "Scan Rate", sdepth: "Scan Depth", glide: "Glide", gain: "Gain", octave: "Octave", ahop: "Frame",
  kammerton: "Concert Pitch" };

let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend) ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const buehne = document.getElementById("buehne");

const zustand = {
  V: [], zeilen: [], index: {}, halten: [], griffe: [], presets: [], preset: 0, bus: 0, follow: false, hatFolge: false,
  zoom: 100,
  // the shown table: T 0 A / 1 B, A 0 level / 1 ratio
  T: 0, A: 0, zelle: 0, werkzeug: 0, stift: 1, snap: false,
  daten: null, rev: -1, nfr: 1, fms: 10, nc: 2, masken: Array(32).fill(0), pos: 0, nv: 0, busy: 0, st: "", stn: -1,
  letzteFrage: -1e9, ruheBis: 0, zeichnet: false, kopieVon: -1, sicher: -1e9,
  schlange: [], gesendet: [], pollLaeuft: false,
};

// ---- values ----

const idx = (id) => zustand.index[id];
const wert = (id) => zustand.V[idx(id)];

function schreibe(id, v) {
  const i = idx(id);
  if (i === undefined || !Number.isFinite(+v)) return false;
  const z = zustand.zeilen[i];
  v = Math.min(z.max, Math.max(z.min, +v));
  if (v === zustand.V[i]) return false;
  zustand.V[i] = v;
  zustand.halten[i] = performance.now() + HALTEN_MS;
  rufe("qiv_set", i, v);
  zeichne();
  return true;
}
function geste(ids, f) {
  const is = ids.map(idx).filter((i) => i !== undefined);
  for (const i of is) if ((zustand.griffe[i] = (zustand.griffe[i] || 0) + 1) === 1) rufe("qiv_griff", i, 1);
  try { f(); } finally { for (const i of is) if (--zustand.griffe[i] === 0) rufe("qiv_griff", i, 0); }
}

// ---- command queue: one text every 22 ms, never the same one twice in a row ----

// A chain of timeouts, not an interval: a tick that comes late is not made
// up by a short one after it, so two texts are always 22 ms apart or more.
let taktLaeuft = false;
function takt() {
  const t = zustand.schlange.shift();
  if (t === undefined) {
    taktLaeuft = false;
    return;
  }
  zustand.gesendet.push(t);
  rufe("qiv_extra", "cmd", t);
  setTimeout(takt, TAKT_MS);
}
function befehl(text) {
  const q = zustand.schlange;
  if (q.length && q[q.length - 1] === text) return;
  q.push(text);
  zustand.ruheBis = performance.now() + RUHE_MS;
  if (!taktLaeuft) {
    taktLaeuft = true;
    setTimeout(takt, 0);
  }
}

const f4 = (x) => (+x).toFixed(4);

// ---- the table copy ----

function sicht() {
  zustand.letzteFrage = performance.now();
  rufe("qiv_extra", "sicht", "1 " + zustand.T + " " + zustand.A);
}
function zelleWerte(q) {
  const d = zustand.daten;
  if (!d || !d[q]) return [];
  const s = d[q], r = [];
  for (let i = 0; i + 1 < s.length; i += 2) r.push(parseInt(s.substr(i, 2), 16));
  return r;
}
// Page value of a byte and back.
const ausByte = (b) => (zustand.A ? (b === 0 ? 0 : Math.pow(2, (b - 1) / 25.4) / 16) : b / 255);
const zuByte = (v) => (zustand.A ? (v < 0.0005 ? 0 : Math.max(0, Math.min(255, Math.round(1 + 25.4 * Math.log2(Math.max(v, 0.0625) * 16)))))
  : Math.max(0, Math.min(255, Math.round(v * 255))));

function anzeigeNehmen(a) {
  if (!a || typeof a !== "object") return;
  if (a.od && zustand.ordner) zustand.ordner.setze({ pos: a.od.pos, n: a.od.n, name: a.od.nm, dir: a.od.dir, sucht: a.od.su, grenze: a.od.bg });
  if (typeof a.pos === "number") zustand.pos = a.pos;
  if (typeof a.nv === "number") zustand.nv = a.nv;
  if (typeof a.busy === "number") zustand.busy = a.busy;
  if (typeof a.st === "string") zustand.st = a.st;
  if (a.rev === undefined) return;
  const jetzt = performance.now();
  if (!a.gleich && a.k === zustand.T && a.art === zustand.A && Array.isArray(a.d)) {
    zustand.daten = a.d.slice();
    zustand.rev = a.rev;
    zustand.nfr = a.nfr; zustand.fms = a.fms; zustand.nc = a.nc;
    if (Array.isArray(a.mask)) zustand.masken = a.mask.slice();
  } else if ((zustand.daten === null || a.rev !== zustand.rev) && !zustand.zeichnet && jetzt >= zustand.ruheBis
             && jetzt - zustand.letzteFrage >= NEU_FRAGEN_MS) {
    sicht();
  }
  zeichne();
}

// ---- drawing helpers ----

const px = (v) => v + "px";
function el(tag, klasse, stil, eltern) {
  const e = document.createElement(tag);
  if (klasse) e.className = klasse;
  if (stil) Object.assign(e.style, stil);
  (eltern || buehne).appendChild(e);
  return e;
}
function leinwand(eltern, b, h) {
  const c = document.createElement("canvas");
  c.width = b * 2; c.height = h * 2;
  c.style.width = px(b); c.style.height = px(h);
  eltern.appendChild(c);
  const g = c.getContext("2d");
  g.scale(2, 2);
  return { c, g };
}
function knopf(x, y, b, text, bei, titel, eltern) {
  const k = el("button", "knopf", { left: px(x), top: px(y), width: px(b) }, eltern);
  k.textContent = text;
  if (titel) k.setAttribute("aria-label", titel);
  k.addEventListener("click", bei);
  return k;
}
function lokal(c, e, b, h) {
  const r = c.getBoundingClientRect();
  return { x: (e.clientX - r.left) * b / r.width, y: (e.clientY - r.top) * h / r.height };
}
const zeichner = [];
let angefordert = false;
function zeichne() {
  if (angefordert) return;
  angefordert = true;
  requestAnimationFrame(() => { angefordert = false; for (const z of zeichner) z(); });
}

// ---- header: presets, follow, buses, zoom ----

function kopf() {
  knopf(28, 12, 26, "<", () => waehlePreset(zustand.preset - 1), "Previous preset");
  const name = knopf(56, 12, 220, "", () => liste(), "Preset list");
  name.id = "presetname";
  knopf(278, 12, 26, ">", () => waehlePreset(zustand.preset + 1), "Next preset");
  const folge = knopf(320, 12, 64, "Follow", () => rufe("qiv_extra", "follow", zustand.follow ? "0" : "1"));
  const busse = ["A", "B", "C", "D"].map((n, i) => knopf(392 + i * 30, 12, 28, n, () => rufe("qiv_extra", "bus", String(i))));
  const zooms = [75, 100, 125, 150].map((z, i) => knopf(1040 + i * 54, 12, 52, z + "%", () => groesse(z)));
  zeichner.push(() => {
    name.textContent = zustand.presets[zustand.preset] || "";
    folge.style.display = zustand.hatFolge ? "" : "none";
    folge.classList.toggle("an", zustand.follow);
    busse.forEach((b, i) => b.classList.toggle("an", zustand.bus === i));
    zooms.forEach((b, i) => b.classList.toggle("an", zustand.zoom === [75, 100, 125, 150][i]));
  });
  const l = el("div", "", {}, buehne);
  l.id = "liste";
  const such = el("input", "", {}, l);
  such.placeholder = "Search";
  const inhalt = el("div", "", {}, l);
  function fuellen() {
    inhalt.textContent = "";
    const f = such.value.toLowerCase();
    const gruppen = [...D.kategorien, "Other"];
    for (const g of gruppen) {
      const drin = zustand.presets.map((n, i) => [n, i]).filter(([n]) => (D.preset[n] || "Other") === g && n.toLowerCase().includes(f));
      if (!drin.length) continue;
      el("div", "gruppe", {}, inhalt).textContent = g;
      for (const [n, i] of drin) {
        const e = el("div", "eintrag", {}, inhalt);
        e.textContent = n;
        e.addEventListener("click", () => { l.style.display = "none"; waehlePreset(i); });
      }
    }
  }
  such.addEventListener("input", fuellen);
  function liste() {
    const auf = l.style.display !== "block";
    l.style.display = auf ? "block" : "none";
    if (auf) { such.value = ""; fuellen(); such.focus(); }
  }
}
function waehlePreset(i) {
  const n = zustand.presets.length;
  if (!n) return;
  i = ((i % n) + n) % n;
  zustand.preset = i;
  rufe("qiv_preset", i);
  zustand.daten = null;
  zeichne();
}

// ---- cell curve with its time rail ----

const KX = 28, KY = 64, KB = 700, KH = 340, SCHIENE = 18;
function kurve() {
  const f = el("div", "flaeche", { left: px(KX), top: px(KY), width: px(KB), height: px(KH) });
  f.id = "kurve";
  const { c, g } = leinwand(f, KB, KH);
  const hoch = KH - SCHIENE;
  const yZuWert = (y) => Math.max(0, Math.min(1, 1 - (y - SCHIENE) / hoch));
  const frame = (x) => Math.max(0, Math.min(zustand.nfr - 1, Math.round(x / KB * (zustand.nfr - 1))));
  // Pen level: a share of full level, or of the cell's natural ratio.
  const stiftWert = () => (zustand.A ? (zustand.zelle + 1) * zustand.stift : zustand.stift);
  function wertBei(y) {
    let v = yZuWert(y);
    if (zustand.A) {
      v = v * 64;
      if (zustand.snap) v = v < 0.5 ? 0 : Math.round(v);
    }
    return zustand.werkzeug === 2 ? (zustand.A ? zustand.zelle + 1 : 0) : v;
  }
  function lokalSetzen(von, bis, a, b) {
    const d = zustand.daten;
    if (!d) return;
    const nc = zustand.nc, q = zustand.zelle, z = zelleWerte(q);
    for (let k = 0; k < nc; k++) {
      const fr = zustand.nfr >= 2 ? Math.round(k * (zustand.nfr - 1) / (nc - 1)) : 0;
      if (fr < Math.min(von, bis) || fr > Math.max(von, bis)) continue;
      const t = bis === von ? 0 : (fr - von) / (bis - von);
      z[k] = zuByte(a + (b - a) * t);
    }
    d[q] = z.map((x) => x.toString(16).padStart(2, "0")).join("");
  }
  function stueck(von, a, bis, b) {
    if (bis < von) { [von, bis] = [bis, von]; [a, b] = [b, a]; }
    befehl(["1", zustand.T, zustand.A, zustand.zelle, von, bis, f4(a), f4(b)].join(" "));
    lokalSetzen(von, bis, a, b);
    zeichne();
  }
  let griff = null, schieneGriff = null;
  c.addEventListener("pointerdown", (e) => {
    const p = lokal(c, e, KB, KH);
    c.setPointerCapture(e.pointerId);
    if (p.y < SCHIENE) { schieneGriff = schieneWahl(p.x); return; }
    zustand.zeichnet = true;
    befehl("5");
    const fr = frame(p.x), v = zustand.werkzeug === 0 && e.shiftKey ? stiftWert() : wertBei(p.y);
    griff = { fr, v };
    if (zustand.werkzeug !== 1) stueck(fr, v, fr, v);
  });
  c.addEventListener("pointermove", (e) => {
    const p = lokal(c, e, KB, KH);
    if (schieneGriff) { schieneZiehen(schieneGriff, p.x); return; }
    if (!griff || zustand.werkzeug === 1) return;
    const fr = frame(p.x), v = wertBei(p.y);
    if (fr === griff.fr && v === griff.v) return;
    stueck(griff.fr, griff.v, fr, v);
    griff = { fr, v };
  });
  const los = (e) => {
    if (schieneGriff) { rufe("qiv_griff", idx(schieneGriff), 0); schieneGriff = null; return; }
    if (!griff) return;
    const p = lokal(c, e, KB, KH);
    if (zustand.werkzeug === 1) stueck(griff.fr, griff.v, frame(p.x), wertBei(p.y));
    griff = null;
    zustand.zeichnet = false;
    zustand.ruheBis = performance.now() + RUHE_MS;
  };
  c.addEventListener("pointerup", los);
  c.addEventListener("pointercancel", los);
  c.addEventListener("wheel", (e) => {
    e.preventDefault();
    zustand.zelle = Math.max(0, Math.min(31, zustand.zelle + (e.deltaY > 0 ? 1 : -1)));
    zeichne();
  }, { passive: false });
  c.addEventListener("dblclick", () => { befehl("5"); befehl(["9", zustand.T, zustand.A, zustand.zelle].join(" ")); });
  function schieneWahl(x) {
    const t = x / KB;
    let best = "start", abst = 1e9;
    for (const id of ["start", "lstart", "lend"]) {
      const d = Math.abs((wert(id) || 0) - t);
      if (d < abst) { abst = d; best = id; }
    }
    const s = Math.abs(Math.abs(t - (wert("start") || 0)) - (wert("sdepth") || 0));
    if (s < abst && s < 0.02) best = "sdepth";
    rufe("qiv_griff", idx(best), 1);
    return best;
  }
  function schieneZiehen(id, x) {
    const t = Math.max(0, Math.min(1, x / KB));
    schreibe(id, id === "sdepth" ? Math.abs(t - (wert("start") || 0)) : t);
  }
  zeichner.push(() => {
    g.clearRect(0, 0, KB, KH);
    g.fillStyle = "#17140f"; g.fillRect(0, 0, KB, SCHIENE);
    for (const [id, farbe] of [["start", FARBE.akzent], ["lstart", FARBE.leise], ["lend", FARBE.leise]]) {
      const x = (wert(id) || 0) * KB;
      g.fillStyle = farbe; g.fillRect(x - 2, 2, 4, SCHIENE - 4);
    }
    const s = (wert("sdepth") || 0) * KB, x0 = (wert("start") || 0) * KB;
    g.fillStyle = "rgba(224,184,114,0.25)"; g.fillRect(x0 - s, 6, 2 * s, SCHIENE - 12);
    const z = zelleWerte(zustand.zelle);
    g.strokeStyle = FARBE.akzent; g.lineWidth = 1.5; g.beginPath();
    z.forEach((b, k) => {
      const x = z.length > 1 ? k / (z.length - 1) * KB : 0;
      const v = ausByte(b) / (zustand.A ? 64 : 1);
      const y = SCHIENE + (1 - Math.min(1, v)) * hoch;
      if (k) g.lineTo(x, y); else g.moveTo(x, y);
    });
    g.stroke();
    if (zustand.nv > 0 && zustand.nfr > 1) {
      const x = zustand.pos / (zustand.nfr - 1) * KB;
      g.fillStyle = FARBE.text; g.fillRect(x, SCHIENE, 1, hoch);
    }
    g.font = "10px sans-serif"; g.fillStyle = FARBE.leise;
    g.fillText("Cell " + (zustand.zelle + 1) + " · " + (zustand.T ? "B" : "A") + " · " + (zustand.A ? "Ratio" : "Level"), 6, SCHIENE + 14);
  });
}

// ---- all cells: heat image and mask bars ----

const ZX = 744, ZB = 508, BALKEN = 80;
function zellen() {
  const f = el("div", "flaeche", { left: px(ZX), top: px(KY), width: px(ZB), height: px(KH) });
  f.id = "zellen";
  const { c, g } = leinwand(f, ZB, KH);
  const bildB = ZB - BALKEN - 4, zh = KH / 32;
  let maskeGriff = -1;
  c.addEventListener("pointerdown", (e) => {
    const p = lokal(c, e, ZB, KH);
    const q = Math.max(0, Math.min(31, Math.floor(p.y / zh)));
    if (p.x < bildB) {
      if (zustand.kopieVon >= 0) {
        befehl("5");
        befehl(["10", zustand.T, zustand.kopieVon, zustand.T, q].join(" "));
        zustand.kopieVon = -1;
      }
      zustand.zelle = q;
      zeichne();
      return;
    }
    c.setPointerCapture(e.pointerId);
    befehl("5");
    maskeGriff = q;
    maske(q, p.x);
  });
  c.addEventListener("pointermove", (e) => { if (maskeGriff >= 0) maske(maskeGriff, lokal(c, e, ZB, KH).x); });
  const los = () => { maskeGriff = -1; zustand.ruheBis = performance.now() + RUHE_MS; };
  c.addEventListener("pointerup", los);
  c.addEventListener("pointercancel", los);
  function maske(q, x) {
    let m = (x - bildB - 4) / BALKEN;
    m = m < 0.08 ? 0 : m > 0.92 ? 1 : m;
    zustand.masken[q] = Math.round(m * 100);
    befehl(["2", q, m.toFixed(2)].join(" "));
    zeichne();
  }
  zeichner.push(() => {
    g.clearRect(0, 0, ZB, KH);
    const d = zustand.daten;
    for (let q = 0; q < 32 && d; q++) {
      const z = zelleWerte(q), n = z.length || 1, w = bildB / n;
      z.forEach((b, k) => {
        const t = Math.pow(b / 255, 0.7);
        g.fillStyle = `rgb(${Math.round(13 + (FARBE.rot[0] - 13) * t)},${Math.round(12 + (FARBE.rot[1] - 12) * t)},${Math.round(11 + (FARBE.rot[2] - 11) * t)})`;
        g.fillRect(k * w, q * zh, w + 0.5, zh);
      });
      g.fillStyle = "#2a251f"; g.fillRect(bildB + 4, q * zh + 1, BALKEN, zh - 2);
      g.fillStyle = FARBE.akzent; g.fillRect(bildB + 4, q * zh + 1, BALKEN * (zustand.masken[q] || 0) / 100, zh - 2);
    }
    g.strokeStyle = FARBE.text; g.lineWidth = 1;
    g.strokeRect(0.5, zustand.zelle * zh + 0.5, bildB - 1, zh - 1);
  });
}

// ---- tool rows ----

function werkzeuge() {
  const reihe1 = 414, reihe2 = 450;
  let x = 28;
  const platz = (b) => { const r = x; x += b + 4; return r; };
  const tA = knopf(platz(30), reihe1, 30, "A", () => zeige(0, zustand.A));
  const tB = knopf(platz(30), reihe1, 30, "B", () => zeige(1, zustand.A));
  const kL = knopf(platz(50), reihe1, 50, "Level", () => zeige(zustand.T, 0));
  const kR = knopf(platz(50), reihe1, 50, "Ratio", () => zeige(zustand.T, 1));
  tA.id = "tabA"; tB.id = "tabB"; kL.id = "artL"; kR.id = "artR";
  const wz = ["Pen", "Line", "Erase"].map((n, i) => knopf(platz(48), reihe1, 48, n, () => { zustand.werkzeug = i; zeichne(); }));
  const stifte = [100, 80, 60, 40, 20].map((p) => knopf(platz(38), reihe1, 38, p + "", () => { zustand.stift = p / 100; zeichne(); }));
  const snap = knopf(platz(44), reihe1, 44, "Snap", () => { zustand.snap = !zustand.snap; zeichne(); });
  ["All", "None", "Odd", "Even"].forEach((n, i) => knopf(platz(44), reihe1, 44, n, () => {
    befehl("5"); befehl("2 -1 0 " + i);
    for (let q = 0; q < 32; q++) zustand.masken[q] = i === 0 ? 100 : i === 1 ? 0 : (q % 2 === (i === 2 ? 0 : 1) ? 100 : 0);
    zeichne();
  }));
  const modi = ["Off", "Forward", "Pendulum"].map((n, i) => knopf(platz(62), reihe1, 62, n, () => geste(["lmode"], () => schreibe("lmode", i))));
  x = 28;
  const zell = () => [zustand.T, zustand.A, zustand.zelle];
  knopf(platz(60), reihe2, 60, "Smooth", () => { befehl("5"); befehl(["7", ...zell(), 0, zustand.nfr - 1].join(" ")); });
  knopf(platz(60), reihe2, 60, "Mirror", () => { befehl("5"); befehl(["8", ...zell(), 0, zustand.nfr - 1].join(" ")); });
  const kopie = knopf(platz(76), reihe2, 76, "Copy Cell", () => { zustand.kopieVon = zustand.zelle; zeichne(); });
  knopf(platz(70), reihe2, 70, "Clear Cell", () => { befehl("5"); befehl(["9", ...zell()].join(" ")); });
  const leeren = knopf(platz(80), reihe2, 80, "Clear Table", () => {
    const jetzt = performance.now();
    if (jetzt - zustand.sicher <= 2500) {
      zustand.sicher = -1e9;
      befehl("5"); befehl("4 " + zustand.T);
    } else {
      zustand.sicher = jetzt;
      setTimeout(zeichne, 2600);
    }
    zeichne();
  });
  const ab = knopf(platz(50), reihe2, 50, "A > B", () => { befehl("5"); befehl("3 " + zustand.T); });
  knopf(platz(50), reihe2, 50, "Undo", () => befehl("6"));
  knopf(platz(80), reihe2, 80, "Example <", () => befehl("11 " + zustand.T + " -1"));
  knopf(platz(80), reihe2, 80, "Example >", () => befehl("11 " + zustand.T + " 1"));
  zeichner.push(() => {
    tA.classList.toggle("an", zustand.T === 0); tB.classList.toggle("an", zustand.T === 1);
    kL.classList.toggle("an", zustand.A === 0); kR.classList.toggle("an", zustand.A === 1);
    wz.forEach((b, i) => b.classList.toggle("an", zustand.werkzeug === i));
    stifte.forEach((b, i) => b.classList.toggle("an", Math.abs(zustand.stift - [1, 0.8, 0.6, 0.4, 0.2][i]) < 1e-9));
    snap.classList.toggle("an", zustand.snap);
    modi.forEach((b, i) => b.classList.toggle("an", Math.round(wert("lmode") || 0) === i));
    kopie.classList.toggle("an", zustand.kopieVon >= 0);
    leeren.textContent = performance.now() - zustand.sicher <= 2500 ? "Sure?" : "Clear Table";
    ab.textContent = zustand.T ? "B > A" : "A > B";
  });
}
function zeige(T, A) {
  if (T === zustand.T && A === zustand.A) return;
  zustand.T = T; zustand.A = A;
  zustand.daten = null;
  sicht();
  zeichne();
}

// ---- filter and envelope ----

const PY = 492, PH = 140;
const logAchse = (x, b) => (x >= b * 0.985 ? 20000 : 20 * Math.pow(1000, x / (b * 0.985)));
const achseLog = (hz, b) => (hz >= 19999 ? b : Math.log(hz / 20) / Math.log(1000) * b * 0.985);
function filter() {
  const B = 340;
  const f = el("div", "flaeche", { left: "28px", top: px(PY), width: px(B), height: px(PH) });
  f.id = "filter";
  const { c, g } = leinwand(f, B, PH);
  let zieht = false;
  c.addEventListener("pointerdown", (e) => { zieht = true; c.setPointerCapture(e.pointerId); rufe("qiv_griff", idx("cutoff"), 1); rufe("qiv_griff", idx("reso"), 1); setze(e); });
  c.addEventListener("pointermove", (e) => { if (zieht) setze(e); });
  const los = () => { if (!zieht) return; zieht = false; rufe("qiv_griff", idx("cutoff"), 0); rufe("qiv_griff", idx("reso"), 0); };
  c.addEventListener("pointerup", los);
  c.addEventListener("pointercancel", los);
  function setze(e) {
    const p = lokal(c, e, B, PH);
    schreibe("cutoff", logAchse(Math.max(0, p.x), B));
    const dB = Math.max(0, (PH / 2 - p.y) / (PH / 2) * 24);
    schreibe("reso", Math.max(0, Math.min(1, Math.log(2 * Math.pow(10, dB / 20)) / Math.log(24))));
  }
  zeichner.push(() => {
    g.clearRect(0, 0, B, PH);
    const fc = wert("cutoff") || 20000, q = 0.5 * Math.pow(24, wert("reso") || 0);
    g.strokeStyle = FARBE.akzent; g.beginPath();
    for (let x = 0; x <= B; x += 2) {
      let dB = 0;
      if (fc < 19999) {
        const w = logAchse(x, B) / fc;
        dB = -10 * Math.log10((1 - w * w) ** 2 + (w / q) ** 2);
      }
      const y = PH / 2 - dB / 24 * (PH / 2);
      if (x) g.lineTo(x, y); else g.moveTo(x, y);
    }
    g.stroke();
    g.fillStyle = FARBE.leise; g.font = "10px sans-serif"; g.fillText("Filter", 6, 12);
  });
}
function huelle() {
  const X = 380, B = 340;
  const f = el("div", "flaeche", { left: px(X), top: px(PY), width: px(B), height: px(PH) });
  f.id = "huelle";
  const { c, g } = leinwand(f, B, PH);
  const teil = B / 3;
  const zeitX = (ms, max) => Math.pow(Math.min(1, ms / max), 0.4) * teil;
  const xZeit = (x, max) => Math.pow(Math.max(0, Math.min(1, x / teil)), 1 / 0.4) * max;
  const punkte = () => [zeitX(wert("aatk") || 0, 5000), teil + zeitX(wert("adec") || 0, 5000), 2 * teil + zeitX(wert("arel") || 0, 10000)];
  let griff = -1;
  c.addEventListener("pointerdown", (e) => {
    const p = lokal(c, e, B, PH);
    const pk = punkte();
    griff = pk.reduce((b, x, i) => (Math.abs(x - p.x) < Math.abs(pk[b] - p.x) ? i : b), 0);
    c.setPointerCapture(e.pointerId);
    for (const id of ids(griff)) rufe("qiv_griff", idx(id), 1);
  });
  const ids = (k) => (k === 0 ? ["aatk"] : k === 1 ? ["adec", "asus"] : ["arel"]);
  c.addEventListener("pointermove", (e) => {
    if (griff < 0) return;
    const p = lokal(c, e, B, PH);
    if (griff === 0) schreibe("aatk", xZeit(p.x, 5000));
    if (griff === 1) { schreibe("adec", xZeit(p.x - teil, 5000)); schreibe("asus", Math.max(0, Math.min(1, 1 - (p.y - 10) / (PH - 20)))); }
    if (griff === 2) schreibe("arel", xZeit(p.x - 2 * teil, 10000));
  });
  const los = () => { if (griff >= 0) for (const id of ids(griff)) rufe("qiv_griff", idx(id), 0); griff = -1; };
  c.addEventListener("pointerup", los);
  c.addEventListener("pointercancel", los);
  zeichner.push(() => {
    g.clearRect(0, 0, B, PH);
    const [a, d, r] = punkte(), s = 10 + (1 - (wert("asus") || 0)) * (PH - 20);
    g.strokeStyle = FARBE.akzent; g.beginPath();
    g.moveTo(0, PH - 10); g.lineTo(a, 10); g.lineTo(d, s); g.lineTo(2 * teil, s); g.lineTo(r, PH - 10); g.stroke();
    g.fillStyle = FARBE.leise; g.font = "10px sans-serif"; g.fillText("Envelope", 6, 12);
  });
}

// ---- analysis, import, mod, folder ----

function rechts() {
  const X = 740;
  const modi = ["Harmonic", "Free"].map((n, i) => knopf(X + i * 84, PY, 80, n, () => geste(["amode"], () => schreibe("amode", i))));
  const imp = knopf(X, PY + 34, 164, "Import Sample", () => rufe("qiv_datei", "sample"));
  imp.id = "import";
  const status = el("div", "beschrift", { left: px(X), top: px(PY + 66), width: "500px" });
  status.id = "status";
  el("div", "beschrift", { left: px(X + 180), top: px(PY + 4) }).textContent = "Mod";
  const mod = el("input", "", { position: "absolute", left: px(X + 210), top: px(PY), width: "200px" });
  mod.type = "range"; mod.min = "0"; mod.max = "100"; mod.value = "0"; mod.id = "mod";
  mod.addEventListener("input", () => rufe("qiv_extra", "mod", (mod.value / 100).toFixed(3)));
  const halter = el("div", "", { position: "absolute", left: px(X), top: px(PY + 96), width: "500px" });
  if (window.QivOrdner && window.T512) {
    zustand.ordner = window.QivOrdner.bau({ N: bruecke, slot: 0 });
    halter.appendChild(zustand.ordner.el);
  }
  zeichner.push(() => {
    modi.forEach((b, i) => b.classList.toggle("an", Math.round(wert("amode") || 0) === i));
    imp.classList.toggle("an", zustand.busy === 1);
    status.textContent = zustand.st;
  });
}

// ---- rotaries ----

function drehregler() {
  DREH.forEach((reihe, r) => reihe.forEach((id, k) => {
    const i = idx(id);
    if (i === undefined) return;
    const z = zustand.zeilen[i];
    const e = el("div", "regler", { left: px(28 + k * 136), top: px(648 + r * 66) });
    e.dataset.id = id;
    const { c, g } = leinwand(e, 40, 40);
    const t = el("div", "", {}, e);
    let start = null;
    e.addEventListener("pointerdown", (ev) => {
      e.setPointerCapture(ev.pointerId);
      start = { y: ev.clientY, v: zustand.V[i] };
      rufe("qiv_griff", i, 1);
    });
    e.addEventListener("pointermove", (ev) => {
      if (!start) return;
      const anteil = (start.y - ev.clientY) / 200;
      schreibe(id, start.v + anteil * (z.max - z.min));
    });
    const los = () => { if (start) rufe("qiv_griff", i, 0); start = null; };
    e.addEventListener("pointerup", los);
    e.addEventListener("pointercancel", los);
    zeichner.push(() => {
      const v = zustand.V[i], a = (v - z.min) / ((z.max - z.min) || 1);
      g.clearRect(0, 0, 40, 40);
      g.strokeStyle = FARBE.linie; g.lineWidth = 3; g.beginPath(); g.arc(20, 20, 15, 0.75 * Math.PI, 2.25 * Math.PI); g.stroke();
      g.strokeStyle = FARBE.akzent; g.beginPath(); g.arc(20, 20, 15, 0.75 * Math.PI, (0.75 + 1.5 * a) * Math.PI); g.stroke();
      t.textContent = (NAMEN[id] || id) + " " + (Math.abs(v) >= 100 ? Math.round(v) : (+v).toFixed(2));
    });
  }));
}

// ---- size, poll, start ----

function groesse(z) {
  zustand.zoom = z;
  buehne.style.transform = `scale(${z / 100})`;
  rufe("qiv_size", z, BREITE, HOEHE).then((e) => {
    if (typeof e === "number" && e !== z) { zustand.zoom = e; buehne.style.transform = `scale(${e / 100})`; }
    zeichne();
  }).catch(() => {});
}

function poll() {
  if (zustand.pollLaeuft) return;
  zustand.pollLaeuft = true;
  rufe("qiv_poll").then((a) => {
    if (!a) return;
    if (Array.isArray(a.w)) {
      const jetzt = performance.now();
      a.w.forEach((v, i) => {
        if (i >= zustand.V.length || typeof v !== "number") return;
        if ((zustand.griffe[i] || 0) > 0 || (zustand.halten[i] || 0) > jetzt) return;
        zustand.V[i] = v;
      });
    }
    if (Number.isInteger(a.preset) && a.preset !== zustand.preset) { zustand.preset = a.preset; zustand.daten = null; }
    if (Number.isInteger(a.bus)) zustand.bus = a.bus;
    zustand.follow = a.follow === 1;
    anzeigeNehmen(a.anz);
    zeichne();
  }).catch(() => {}).finally(() => { zustand.pollLaeuft = false; });
}

async function start() {
  const i = await rufe("qiv_init");
  if (!i || !Array.isArray(i.params)) return;
  zustand.zeilen = i.params;
  i.params.forEach((p, k) => { zustand.index[p.id] = k; zustand.V[k] = p.wert; });
  zustand.presets = Array.isArray(i.presets) ? i.presets : [];
  zustand.preset = Number.isInteger(i.preset) ? i.preset : 0;
  zustand.hatFolge = i.follow !== undefined && i.follow !== null;
  zustand.follow = !!i.follow;
  kopf(); kurve(); zellen(); werkzeuge(); filter(); huelle(); rechts(); drehregler();
  groesse(Number.isFinite(i.groesse) ? i.groesse : 100);
  sicht();
  zeichne();
  setInterval(poll, 33);
  if (window.QivStart) {
    window.QivStart.bau({
      N: bruecke, titel: "Load samples", leer: "Start empty",
      eintraege: [
        { text: "Choose folder", bei: () => rufe("qiv_datei", "zirkov_dir").then((p) => {
          if (typeof p === "string" && p) rufe("qiv_extra", "ordner", "scan\x1f0\x1f" + p);
        }) },
        { text: "Load sample", bei: () => rufe("qiv_datei", "sample") },
      ],
    });
  }
}

// Tests reach the page state and its tools through this.
globalThis.ScrivelSeite = { zustand, schreibe, befehl, zeige, waehlePreset, KEINE };
start();
