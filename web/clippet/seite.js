// The Clippet editor: five file slots with folder bars, zone A's waveform with
// its stage markers, and the tabs. The page offers zone A only (the kernel
// plays zone A); it writes parameters and sends commands, and draws what the
// display object of every poll says.
const K = window.CLIPPET_KAT;
const B = window.T512;
const BREITE = 1280, HOEHE = 780;
const WB = 1224, WH = 260, MARKE_Y = 36, MARKE_NAH = 17;
const HALTEN_MS = 250, POLL_MS = 33, SICHER_MS = 3000;
const SLOTS = ["Sample", "Drums", "Bass", "Vocals", "Rest"];
const FEHLER = { 3: "missing", 4: "unreadable", 5: "too large" };
const TABS = ["Sequence", "Sound", "Modulation", "Global", "Locks", "Find"];

let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend) ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = window.QivBuehne.verbinde(getNativeFunction, window.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const extra = (key, wert) => rufe("qiv_extra", key, wert === undefined ? "" : String(wert));

const Z = {
  index: {}, kat: {}, V: [], gesetzt: [], gehalten: new Set(), preset: 0, namen: K.presets.map((p) => p.n),
  anz: null, sel: 0, zoom: 100, pollFehler: [], ringe: [], hn: null, feld: "vel",
};
K.zeilen.forEach((z) => { Z.kat[z.id] = z; });

// ---- values ----

const wert = (id) => { const i = Z.index[id]; return i === undefined ? Z.kat[id]?.st ?? 0 : Z.V[i]; };
const rund1 = (v) => Math.round(v * 10) / 10;

// The text a control shows for a value of row id.
function text(id, v) {
  const z = Z.kat[id];
  if (!z) return String(v);
  if (z.a === 2 && z.e >= 0) return K.listen[z.e][Math.round(v - z.mn)] ?? String(Math.round(v));
  if (z.u === "ms") return Math.round(v) + " ms";
  if (z.u === "%") return Math.round(v) + " %";
  const ganz = Math.round(v);
  if (/semi|pitch/.test(id)) return (ganz > 0 ? "+" : "") + ganz + " st";
  if (id === "octave") return (ganz > 0 ? "+" : "") + ganz;
  if (z.a === 1) return String(ganz);
  return String(rund1(v));
}
// A control position 0..1 as a value of row id, and back.
function abbild(id, t) {
  const z = Z.kat[id];
  const v = z.mn + (z.mx - z.mn) * t;
  return z.a === 0 ? Math.round(v * 100) / 100 : Math.round(v);
}
const lage = (id, v) => { const z = Z.kat[id]; return z.mx > z.mn ? (v - z.mn) / (z.mx - z.mn) : 0; };

function setze(id, v) {
  const i = Z.index[id];
  const z = Z.kat[id];
  if (i === undefined || !z || !Number.isFinite(+v)) return;
  v = Math.min(z.mx, Math.max(z.mn, +v));
  if (Z.V[i] === v) return;
  Z.V[i] = v;
  Z.gesetzt[i] = performance.now();
  rufe("qiv_set", i, v);
  zeigeWerte();
}
function griff(id, an) {
  const i = Z.index[id];
  if (i === undefined) return;
  if (an) { if (Z.gehalten.has(i)) return; Z.gehalten.add(i); } else { if (!Z.gehalten.delete(i)) return; Z.gesetzt[i] = performance.now(); }
  rufe("qiv_griff", i, an ? 1 : 0);
}

// ---- controls bound to rows ----

const bindungen = [];
const box = (cls, ...kinder) => B.el("div", { class: cls }, ...kinder);
const feld = (titel, inhalt) => B.el("div", { class: "cp-feld" }, B.el("div", "cp-klein", titel), inhalt);

function regler(id, name) {
  const r = B.regler({ name, standard: () => lage(id, Z.kat[id].st), anzeige: (t) => text(id, abbild(id, t)),
    start: () => griff(id, true), ende: () => griff(id, false), bei: (t) => setze(id, abbild(id, t)) });
  r.dataset.id = id;
  bindungen.push(() => r.setze(lage(id, wert(id))));
  return r;
}
function wahl(id, texte) {
  const z = Z.kat[id];
  const g = B.gruppe({ texte: texte || K.listen[z.e], bei: (i) => setze(id, z.mn + i) });
  g.dataset.id = id;
  bindungen.push(() => g.setze(Math.round(wert(id) - z.mn)));
  return g;
}
function schalter(id, name) {
  const b = B.knopf({ text: name, an: false, bei: (an) => setze(id, an ? 1 : 0) });
  b.dataset.id = id;
  bindungen.push(() => b.setze(wert(id) >= 0.5));
  return b;
}
function zeigeWerte() {
  for (const f of bindungen) f();
  for (const f of dimmer) f();
  zeichneSpur();
}
const dimmer = [];

// ---- layout ----

const flaeche = document.getElementById("flaeche");

// header
const kopf = B.el("div", "cp-kopf");
const presetName = B.knopf({ text: "", label: "Choose preset", bei: () => oeffnePresets() });
presetName.classList.add("cp-preset");
const presetSchritt = (d) => waehlePreset((Z.preset + d + Z.namen.length) % Z.namen.length);
const startKnopf = B.knopf({ text: "Start set", bei: () => startSetDruck() });
let sicherBis = 0, sicherUhr = null;
function startSetDruck() {
  const jetzt = performance.now();
  if (jetzt < sicherBis) {
    sicherBis = 0;
    clearTimeout(sicherUhr);
    startKnopf.textContent = "Start set";
    extra("startset");
    return;
  }
  sicherBis = jetzt + SICHER_MS;
  startKnopf.textContent = "Sure?";
  clearTimeout(sicherUhr);
  sicherUhr = setTimeout(() => { sicherBis = 0; startKnopf.textContent = "Start set"; }, SICHER_MS);
}
const zoomKnoepfe = [75, 100, 125, 150].map((p) => B.knopf({ text: p + "%", klein: true, bei: () => zoom(p) }));
kopf.append(B.el("div", "cp-titel", "CLIPPET"),
  B.knopf({ text: "<", label: "Previous preset", quadrat: true, bei: () => presetSchritt(-1) }), presetName,
  B.knopf({ text: ">", label: "Next preset", quadrat: true, bei: () => presetSchritt(1) }),
  B.knopf({ text: "Undo", bei: () => extra("undo") }), startKnopf, B.knopf({ text: "Match", bei: () => extra("passend") }),
  regler("g_vol", "Master"), B.el("div", "cp-luecke"), ...zoomKnoepfe);

function oeffnePresets() {
  B.liste({ anker: presetName, eintraege: Z.namen, wahl: Z.preset, platzhalter: "Search " + Z.namen.length + " presets",
    bei: (i) => waehlePreset(i) });
}
function waehlePreset(i) {
  Z.preset = i;
  presetName.textContent = Z.namen[i] || "";
  rufe("qiv_preset", i).then(() => poll());
}
function zoom(p) {
  Z.zoom = p;
  zoomKnoepfe.forEach((b, k) => b.setze([75, 100, 125, 150][k] === p));
  return rufe("qiv_size", p, BREITE, HOEHE);
}

// file slots
const slotTeile = SLOTS.map((name, k) => {
  const datei = B.el("div", { class: "cp-datei", title: "Load a file", onclick: () => rufe("qiv_datei", "slot" + k) });
  const weg = B.knopf({ text: "x", klein: true, label: "Unload " + name, bei: () => extra("slotclear" + k) });
  const leiste = window.QivOrdner.bau({ B, N: bruecke, slot: k, kompakt: true });
  const karte = box("cp-slot", box("cp-slotkopf", B.el("div", "cp-slotname", name), datei, weg), leiste.el);
  return { karte, datei, weg, leiste };
});
const slots = box("cp-slots", ...slotTeile.map((s) => s.karte));

function zeigeSlots() {
  const sl = Z.anz && Array.isArray(Z.anz.sl) ? Z.anz.sl : [];
  slotTeile.forEach((t, k) => {
    const e = sl[k] || { s: 0, n: "" };
    const s = +e.s || 0;
    t.datei.classList.toggle("geladen", s === 2);
    t.datei.classList.toggle("laedt", s === 1);
    t.datei.classList.toggle("fehler", s >= 3);
    t.datei.textContent = s >= 3 ? FEHLER[s] || "unreadable" : e.n || (s === 0 ? "Load..." : "");
    t.datei.title = e.p || e.n || "Load a file";
    t.weg.style.visibility = s !== 0 ? "visible" : "hidden";
    const o = k === 0 ? Z.anz?.od : Z.anz?.ods?.[k - 1];
    t.leiste.setze(o ? { pos: o.pos, n: o.n, sucht: o.su, grenze: o.bg, name: o.nm, dir: o.dir } : { pos: 0, n: 0 });
  });
}

// waveform
const welle = B.el("canvas", { class: "cp-welle", width: WB, height: WH });
const g2 = welle.getContext("2d");
const F = B.farben;
const stufenPos = () => [1, 2, 3, 4, 5, 6, 7, 8].map((s) => wert(`a0_s${s}_pos`));
const laenge = () => Math.round(wert("a0_len"));

function zeichneWelle() {
  const a = Z.anz?.a?.[0];
  g2.fillStyle = F.karte;
  g2.fillRect(0, 0, WB, WH);
  const mitte = WH / 2;
  const pe = a && Array.isArray(a.pe) ? a.pe : [];
  const n = pe.length;
  // slices or the grain window
  const pos = stufenPos(), len = laenge();
  if (a && a.f) {
    if (Math.round(wert("a0_mode")) === 0) {
      const aktiv = pos.slice(0, len).map((p, k) => ({ p, k })).sort((x, y) => x.p - y.p);
      aktiv.forEach((s, i) => {
        const x0 = s.p / 100 * WB, x1 = i + 1 < aktiv.length ? aktiv[i + 1].p / 100 * WB : WB;
        g2.fillStyle = s.k === Z.sel ? "rgba(161,244,0,0.18)" : i % 2 ? "rgba(255,255,255,0.03)" : "rgba(255,255,255,0.06)";
        g2.fillRect(x0, 0, Math.max(1, x1 - x0), WH);
      });
    } else {
      const d = Math.max(+a.d || 0, 1e-3) * 1000;
      const breite = Math.max(4, (wert("a0_gsize") + 2 * wert("a0_gsprO")) / d * WB);
      const x = pos[Z.sel] / 100 * WB;
      g2.fillStyle = "rgba(0,223,253,0.18)";
      g2.fillRect(x - breite / 2 + wert("a0_gsize") / d * WB / 2, 0, breite, WH);
    }
  }
  // peaks mirrored around the centre line
  if (n > 0) {
    g2.fillStyle = F.creme;
    g2.beginPath();
    g2.moveTo(0, mitte);
    for (let i = 0; i < n; i++) g2.lineTo(i / Math.max(1, n - 1) * WB, mitte - pe[i] / 255 * (mitte - 6));
    for (let i = n - 1; i >= 0; i--) g2.lineTo(i / Math.max(1, n - 1) * WB, mitte + pe[i] / 255 * (mitte - 6));
    g2.closePath();
    g2.globalAlpha = 0.75;
    g2.fill();
    g2.globalAlpha = 1;
  }
  g2.fillStyle = F.linie;
  g2.fillRect(0, mitte, WB, 1);
  // onset ticks
  g2.fillStyle = F.cyan;
  for (const b of a && Array.isArray(a.bt) ? a.bt : []) g2.fillRect(Math.round(b * WB), WH - 10, 1, 10);
  // stage markers
  pos.forEach((p, k) => {
    const x = p / 100 * WB;
    g2.globalAlpha = k < len ? 1 : 0.3;
    g2.fillStyle = k === Z.sel ? F.lime : a && a.st === k + 1 ? F.pink : F.leise;
    g2.fillRect(x, 0, 1, WH);
    // A marker at either end keeps its numbered badge whole inside the wave.
    const bx = Math.min(Math.max(x, 10), WB - 10);
    g2.beginPath();
    g2.arc(bx, 14, 10, 0, 2 * Math.PI);
    g2.fill();
    g2.fillStyle = F.tinte;
    g2.font = "bold 11px 'Space Grotesk', sans-serif";
    g2.textAlign = "center";
    g2.fillText(String(k + 1), bx, 18);
    g2.globalAlpha = 1;
  });
  // play line
  if (a && a.c >= 0) {
    g2.fillStyle = F.pink;
    g2.fillRect(Math.round(a.c * WB), 0, 2, WH);
  }
  // trigger rings
  const jetzt = performance.now();
  Z.ringe = Z.ringe.filter((r) => jetzt - r.t < 400);
  for (const r of Z.ringe) {
    const f = (jetzt - r.t) / 400;
    g2.strokeStyle = `rgba(255,33,182,${1 - f})`;
    g2.lineWidth = 2;
    g2.beginPath();
    g2.arc(r.x, mitte, 6 + 40 * f, 0, 2 * Math.PI);
    g2.stroke();
  }
}

// Pointer on the waveform: a marker near the top selects its stage and can be
// dragged; every press auditions the pressed place.
let zug = null;
const ortVon = (e) => {
  const r = welle.getBoundingClientRect();
  return { x: (e.clientX - r.left) * WB / r.width, y: (e.clientY - r.top) * WH / r.height };
};
welle.addEventListener("pointerdown", (e) => {
  const { x, y } = ortVon(e);
  const p = Math.min(100, Math.max(0, x / WB * 100));
  if (y < MARKE_Y) {
    const pos = stufenPos();
    let best = -1, abst = MARKE_NAH + 1;
    pos.forEach((q, k) => { const d = Math.abs(q / 100 * WB - x); if (d <= MARKE_NAH && d < abst) { abst = d; best = k; } });
    if (best >= 0) {
      Z.sel = best;
      extra("stage", "0:" + best);
      zug = { id: `a0_s${best + 1}_pos`, offen: false };
      welle.setPointerCapture && welle.setPointerCapture(e.pointerId);
      zeigeWerte();
    }
  }
  extra("preview", "0:" + p.toFixed(1));
  e.preventDefault();
});
welle.addEventListener("pointermove", (e) => {
  if (!zug) return;
  const { x } = ortVon(e);
  const p = rund1(Math.min(100, Math.max(0, x / WB * 100)));
  if (!zug.offen) { zug.offen = true; griff(zug.id, true); }
  setze(zug.id, p);
});
const zugEnde = () => { if (zug && zug.offen) griff(zug.id, false); zug = null; };
welle.addEventListener("pointerup", zugEnde);
welle.addEventListener("pointercancel", zugEnde);

// tabs
const seiten = TABS.map(() => B.el("div", "cp-tab"));
const reiter = B.gruppe({ texte: TABS, bei: (i) => zeigeTab(i) });
reiter.classList.add("cp-reiter");
function zeigeTab(i) {
  seiten.forEach((s, k) => s.classList.toggle("an", k === i));
  reiter.setze(i);
}

// Sequence: one stage property at a time as eight bars.
const FELDER = [["Vel", "vel"], ["Pitch", "pitch"], ["Prob", "prob"], ["Pulse", "pulse"], ["Ratch", "ratchet"],
  ["Gate", "gate"], ["Stem", "stem"], ["Rev", "rev"], ["Skip", "skip"]];
const spur = B.el("canvas", { width: 960, height: 240 });
const sg = spur.getContext("2d");
const feldWahl = B.gruppe({ texte: FELDER.map((f) => f[0]), bei: (i) => { Z.feld = FELDER[i][1]; zeichneSpur(); } });
feldWahl.style.width = "620px";
const spurId = (k) => (Z.feld.startsWith("m_") ? `m_s${k + 1}` : `a0_s${k + 1}_${Z.feld}`);
function zeichneSpurAuf(c, g, idVon, anzahl) {
  g.fillStyle = F.karte;
  g.fillRect(0, 0, c.width, c.height);
  const b = c.width / 8;
  for (let k = 0; k < 8; k++) {
    const id = idVon(k), z = Z.kat[id];
    if (!z) continue;
    const t = lage(id, wert(id));
    g.globalAlpha = k < anzahl ? 1 : 0.3;
    g.fillStyle = F.gedaempft;
    g.fillRect(k * b + 4, 0, b - 8, c.height - 18);
    g.fillStyle = F.lime;
    const h = (c.height - 18) * t;
    g.fillRect(k * b + 4, c.height - 18 - h, b - 8, h);
    g.fillStyle = F.creme;
    g.font = "11px 'Special Elite', monospace";
    g.textAlign = "center";
    g.fillText(text(id, wert(id)), k * b + b / 2, c.height - 4);
    g.globalAlpha = 1;
  }
}
function spurZiehen(c, idVon) {
  let offen = null;
  const stelle = (e) => {
    const r = c.getBoundingClientRect();
    const x = (e.clientX - r.left) * c.width / r.width, y = (e.clientY - r.top) * c.height / r.height;
    const k = Math.min(7, Math.max(0, Math.floor(x / (c.width / 8))));
    const id = idVon(k);
    if (offen !== id) { if (offen) griff(offen, false); offen = id; griff(id, true); }
    setze(id, abbild(id, Math.min(1, Math.max(0, 1 - y / (c.height - 18)))));
  };
  c.addEventListener("pointerdown", (e) => { c.setPointerCapture && c.setPointerCapture(e.pointerId); c.__zieht = true; stelle(e); });
  c.addEventListener("pointermove", (e) => { if (c.__zieht) stelle(e); });
  const ende = () => { c.__zieht = false; if (offen) griff(offen, false); offen = null; };
  c.addEventListener("pointerup", ende);
  c.addEventListener("pointercancel", ende);
}
spurZiehen(spur, spurId);
seiten[0].append(box("cp-zeile", feldWahl), spur);

// Sound
const kornZeile = box("cp-zeile", feld("Size", regler("a0_gsize", "Size")), feld("Density", regler("a0_gdens", "Density")),
  feld("Spread", regler("a0_gsprO", "Spread")), feld("Scatter", regler("a0_gsprT", "Scatter")),
  feld("Envelope", wahl("a0_genv")), feld("Direction", wahl("a0_gdir")));
dimmer.push(() => kornZeile.classList.toggle("cp-gedimmt", Math.round(wert("a0_mode")) === 0));
seiten[1].append(
  box("cp-zeile", regler("a0_vol", "Level"), regler("a0_semi", "Pitch"), schalter("a0_mute", "Mute"),
    schalter("a0_solo", "Solo"), feld("Mode", wahl("a0_mode"))),
  kornZeile,
  box("cp-zeile", feld("Auto slice", wahl("a0_auto")), schalter("a0_snap", "Snap"), feld("Order", wahl("a0_order")),
    regler("a0_len", "Length"), feld("Rate", wahl("a0_div"))));

// Modulation
const modZiel = (() => {
  const z = Z.kat.m_dest;
  const s = B.auswahl({ texte: K.listen[z.e], bei: (i) => setze("m_dest", i) });
  s.dataset.id = "m_dest";
  bindungen.push(() => s.setze(Math.round(wert("m_dest"))));
  return s;
})();
const modSpur = B.el("canvas", { width: 960, height: 180 });
const mg = modSpur.getContext("2d");
spurZiehen(modSpur, (k) => `m_s${k + 1}`);
const modTeil = B.el("div", {}, modSpur);
dimmer.push(() => modTeil.classList.toggle("cp-gedimmt", Math.round(wert("m_dest")) === 0));
seiten[2].append(box("cp-zeile", feld("Target", modZiel), feld("Area", wahl("m_area")), regler("m_len", "Length"),
  regler("m_div", "Rate"), schalter("m_ramp", "Ramp")), modTeil);

// Global
seiten[3].append(box("cp-zeile", regler("g_decay", "Decay"), regler("g_swing", "Swing"), regler("octave", "Octave"),
  feld("Step", wahl("g_teiler")), feld("Tuning", wahl("tuning")), schalter("g_tasten", "Keys")));

// Locks
seiten[4].append(box("cp-zeile", schalter("schloss0", "Everything"), schalter("sperre_sound0", "Sound"),
  schalter("sperre_steps0", "Steps"), schalter("sperre_global", "Global")));

// Find
const ROLLEN = [[["Any", "frei"], ["Bass", "bass"], ["Pad", "flaeche"], ["Loop", "loop"], ["Drums", "schlag"],
  ["Drum loop", "drumloop"]], [["Hit", "hit"], ["Vocal", "stimme"], ["Acapella", "acapella"], ["Vocal cut", "schnipsel"],
  ["Tone", "einzelton"]]];
const rollenKnoepfe = [];
const rollenZeilen = ROLLEN.map((zeile) => box("cp-zeile", ...zeile.map(([t, id]) => {
  const b = B.knopf({ text: t, bei: () => extra("kind", id) });
  b.dataset.rolle = id;
  rollenKnoepfe.push(b);
  return b;
})));
const scanKnopf = B.knopf({ text: "Scan", bei: () => extra(scanLaeuft() ? "scanstop" : "scanstart") });
const balken = box("cp-balken", B.el("div", {}));
const pool = B.el("div", "cp-pool");
const meldung = B.el("div", "cp-meldung", "");
const scanLaeuft = () => { const ph = +Z.anz?.sc?.ph || 0; return ph >= 1 && ph <= 3; };
const ordnerWahl = () => rufe("qiv_datei", "zirkov_dir").then((p) => (typeof p === "string" && p !== "" ? p : null));
seiten[5].append(
  box("cp-zeile", B.knopf({ text: "Add folder", bei: () => ordnerWahl().then((p) => { if (p) extra("scanadd", p); }) }),
    scanKnopf, balken, B.knopf({ text: "Match now", bei: () => extra("passend") })),
  pool, ...rollenZeilen, meldung);
let poolText = "";
function zeigeSuche() {
  const sc = Z.anz?.sc || {};
  scanKnopf.textContent = scanLaeuft() ? "Stop" : "Scan";
  balken.firstChild.style.width = (+sc.g > 0 ? Math.min(100, 100 * (+sc.f || 0) / +sc.g) : 0) + "%";
  const liste = Array.isArray(sc.pool) ? sc.pool : [];
  const neu = JSON.stringify(liste);
  if (neu !== poolText) {
    poolText = neu;
    pool.textContent = "";
    liste.forEach((p, i) => {
      const teile = String(p).split("/").filter(Boolean);
      pool.append(B.el("div", {}, B.el("span", { title: p, text: teile.slice(-2).join("/") }),
        B.knopf({ text: "x", klein: true, label: "Remove folder", bei: () => extra("scanremove", i) })));
    });
  }
  for (const b of rollenKnoepfe) b.setze(b.dataset.rolle === sc.art);
  const ph = +sc.ph || 0;
  meldung.textContent = +sc.av === 0 ? "Scanning needs macOS" : ph === 5 || ph === 6 ? sc.m || "" : "";
  meldung.classList.toggle("rot", +sc.av !== 0 && ph === 6);
}

flaeche.append(kopf, slots, welle, reiter, ...seiten);

function zeichneSpur() {
  zeichneSpurAuf(spur, sg, spurId, laenge());
  zeichneSpurAuf(modSpur, mg, (k) => `m_s${k + 1}`, 8);
}

// ---- polls ----

function nimmPoll(p) {
  if (!p || typeof p !== "object") return;
  const jetzt = performance.now();
  let anders = false;
  if (Array.isArray(p.w)) {
    p.w.forEach((v, i) => {
      if (i >= Z.V.length || Z.gehalten.has(i) || jetzt - (Z.gesetzt[i] || -1e9) < HALTEN_MS) return;
      if (Z.V[i] !== +v) { Z.V[i] = +v; anders = true; }
    });
  }
  if (p.anz && typeof p.anz === "object") {
    Z.anz = p.anz;
    const a = Z.anz.a?.[0];
    if (a && Z.hn !== null && a.hn !== Z.hn) Z.ringe.push({ x: (+a.h?.[0] || 0) / 100 * WB, t: jetzt });
    if (a) Z.hn = a.hn;
  }
  if (Number.isFinite(+p.preset) && +p.preset !== Z.preset) {
    Z.preset = +p.preset;
    presetName.textContent = Z.namen[Z.preset] || "";
  }
  if (anders) zeigeWerte();
  zeigeSlots();
  zeigeSuche();
}
let laeuft = false;
function poll() {
  if (laeuft) return Promise.resolve();
  laeuft = true;
  return rufe("qiv_poll").then(nimmPoll, (e) => { Z.pollFehler.push(String(e)); })
    .finally(() => { laeuft = false; });
}

// Drawing time per frame, kept for the frame-time benchmark.
const bildZeiten = [];
function bild() {
  const t = performance.now();
  zeichneWelle();
  bildZeiten.push(performance.now() - t);
  if (bildZeiten.length > 600) bildZeiten.splice(0, 300);
  requestAnimationFrame(bild);
}

// ---- start ----

const init = (await rufe("qiv_init")) || {};
(Array.isArray(init.params) ? init.params : []).forEach((p, i) => { Z.index[p.id] = i; Z.V[i] = +p.wert; });
if (Array.isArray(init.presets) && init.presets.length) Z.namen = init.presets.map(String);
if (Number.isFinite(+init.preset)) Z.preset = +init.preset;
presetName.textContent = Z.namen[Z.preset] || "";
Z.zoom = Number(init.groesse) > 0 ? Number(init.groesse) : 100;

B.skaliere(flaeche, BREITE, HOEHE);
zoom(Z.zoom);
const gefragt = new URLSearchParams(location.search).get("reiter");
const tabNr = TABS.findIndex((t) => t.toLowerCase() === String(gefragt || "").toLowerCase());
zeigeTab(tabNr >= 0 ? tabNr : /^\d+$/.test(gefragt || "") && +gefragt < TABS.length ? +gefragt : 0);
zeigeWerte();
await poll();
const uhr = setInterval(poll, POLL_MS);
requestAnimationFrame(bild);

window.QivStart.bau({
  N: bruecke, titel: "Load samples", leer: "Start empty",
  eintraege: [
    { text: "Add folder", bei: () => ordnerWahl().then((p) => {
      if (!p) return null;
      extra("scanadd", p);
      extra("scanstart");
      zeigeTab(5);
      return p;
    }) },
    { text: "Load sample", bei: () => rufe("qiv_datei", "slot0") },
    { text: "Start set", bei: () => { extra("startset"); return 1; } },
  ],
});

const halt = () => clearInterval(uhr);
window.ClippetSeite = { Z, text, abbild, setze, griff, nimmPoll, zeigeTab, poll, halt, zeichneWelle, bildZeiten, fertig: true };
