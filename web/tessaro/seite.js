// The Tessaro editor on a 1280 x 800 stage: the lattice as a woven band, one
// thread per voice, with its Pull, Lift and Register beside it; a tap on a
// thread lifts it, a vertical drag re-registers it, a horizontal drag pulls
// it or puts it back. Below, the cards of the tiling, time, filler, voicing
// and the coverage numbers. Every write goes through schreibe() inside a
// gesture; the page's values hold off polls for 300 ms after a write.
const D = window.QIV_TESSARO_DATEN;
const T = globalThis.QivSeitenteile;
const BREITE = 1280, HOEHE = 800, HALTEN_MS = 300;
const FARBE = { grund: "#120c07", linie: "#362c24", text: "#f8eace", leise: "#b1a291", pink: "#ff21b6", luecke: "#4a2a10" };
const STIMMFARBE = ["#ff21b6", "#a1f400", "#00dffd", "#ffc936", "#b48cff", "#ff7a3d", "#3dffa8", "#ff5a7a"];
const ARTEN = ["Round", "Canon", "Augment", "Maze"];
const RATEN = ["1/32", "1/16T", "1/16", "1/8T", "1/8", "1/4T", "1/4"];

let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend) ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const buehne = document.getElementById("buehne");

const zustand = { V: [], zeilen: [], index: {}, presets: [], preset: 0, bus: -1, follow: false, zoom: 100,
  halten: [], griffe: [], anz: null, blitz: new Array(8).fill(0), treffer: null };

const idx = (id) => zustand.index[id];
const wert = (id) => zustand.V[idx(id)];
const zeile = (id) => zustand.zeilen[idx(id)];
const ganz = (id) => Math.round(wert(id) || 0);
const tilingNr = () => Math.min(D.tilings.length - 1, Math.max(0, ganz("tiling")));
const tiling = () => D.tilings[tilingNr()];

const blitzt = () => zustand.blitz.some((b) => b > 0.01);
const { zeichner, neuZeichnen } = T.zeichnen(() => {
  zustand.blitz = zustand.blitz.map((b) => (b > 0.01 ? b * 0.82 : 0));
  return blitzt();
});
let poller = null;
const { griff, geste } = T.gesten({ idx, rufe, griffe: zustand.griffe, beiGriff: (i) => poller && poller.halte(i) });

// Whole numbers clamped to the row; unchanged values are not sent.
function schreibe(id, v) {
  return T.schreibeZeile({ zustand, rufe, poller, neuZeichnen }, id, v, Math.round);
}

const { px, el, knopf, leinwand } = T.dom(buehne);
const schrift = T.schrift(FARBE.leise);
const lokal = T.lokal;

// ---- the lattice as the page sees it ----

// The onsets of each voice: the device's display when it matches the chosen
// tiling, else the lattice computed here.
function einheit(n, i) {
  if (!n) return 1;
  const l = [], ggt = (a, b) => (b ? ggt(b, a % b) : a);
  for (let j = 1; j <= (n <= 2 ? 1 : n - 1) && l.length < 80; j++) if (ggt(j, n) === 1) l.push(j);
  if (!l.length) return 1;
  return l[(l.length + (i % l.length)) % l.length];
}
function gitter(t, weave, rot, mirror, twist) {
  const n = t.n, u = einheit(n, twist), r = ((rot % n) + n) % n;
  return t.k.map((k, v) => {
    const e = Math.floor((t.b[v] * weave + 50) / 100), zellen = new Set();
    for (const a of t.A) {
      let x = (((e + k * a) % n) + n) % n;
      if (mirror) x = (n - x) % n;
      zellen.add((r + u * x) % n);
    }
    return [...zellen].sort((p, q) => p - q);
  });
}
function saetze() {
  const A = zustand.anz, t = tiling();
  if (A && Array.isArray(A.sets) && A.n === t.n && A.nv === t.nv) return A.sets;
  return gitter(t, ganz("weave"), ganz("rot"), ganz("mirror"), ganz("twist"));
}
// Active: entered and not pulled while playing; not pulled while stopped.
function aktiv(v) {
  if (ganz("pull" + (v + 1))) return false;
  const A = zustand.anz;
  if (A && A.pos >= 0 && Number.isInteger(A.act)) return ((A.act >> v) & 1) === 1;
  return true;
}
function abdeckung() {
  const t = tiling(), s = saetze(), belegt = new Array(t.n).fill(false);
  s.forEach((reihe, v) => { if (aktiv(v)) reihe.forEach((x) => { if (x >= 0 && x < t.n) belegt[x] = true; }); });
  const luecken = belegt.filter((b) => !b).length;
  return { luecken, klingend: t.n - luecken, pulse: t.n, belegt };
}

// ---- head row ----

const waehlePreset = T.presetWahl({ zustand, rufe, neuZeichnen });
const oeffneListe = T.presetListe({
  buehne, zustand, waehle: (i) => waehlePreset(i),
  eintraege: () => T.gruppiert(zustand.presets, zustand.presets.map((_, i) => D.kat[i] || "")),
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

// ---- the weave ----

const BB = 860, BH = 340, BX = 40;
const zeilenHoehe = (nv) => Math.min(100, BH / Math.max(1, nv));

function lift(eltern, x, y, v) {
  const id = "lift" + (v + 1), h = el("div", "hub", { left: px(x), top: px(y), width: "110px" }, eltern);
  h.tabIndex = 0;
  h.setAttribute("role", "slider");
  h.setAttribute("aria-label", "Lift " + (v + 1));
  h.id = "lift-" + (v + 1);
  const fuell = el("div", "fuell", {}, h), zahl = el("span", "zahl", {}, h);
  let zug = null;
  const aus = (e) => Math.round(((e.clientX - h.getBoundingClientRect().left) / h.getBoundingClientRect().width) * 100);
  h.addEventListener("pointerdown", (e) => {
    h.setPointerCapture && h.setPointerCapture(e.pointerId);
    zug = true;
    griff([id], true);
    schreibe(id, aus(e));
  });
  h.addEventListener("pointermove", (e) => { if (zug) schreibe(id, aus(e)); });
  const los = () => { if (zug) { zug = null; griff([id], false); } };
  h.addEventListener("pointerup", los);
  h.addEventListener("pointercancel", los);
  h.addEventListener("dblclick", () => geste([id], () => schreibe(id, 0)));
  h.addEventListener("keydown", (e) => {
    const s = { ArrowUp: 1, ArrowRight: 1, ArrowDown: -1, ArrowLeft: -1 }[e.key];
    if (!s) return;
    e.preventDefault();
    geste([id], () => schreibe(id, ganz(id) + s * (e.shiftKey ? 20 : 5)));
  });
  zeichner.push(() => {
    fuell.style.width = ganz(id) + "%";
    zahl.textContent = ganz(id) + " %";
    h.setAttribute("aria-valuenow", String(ganz(id)));
  });
}

function stimmen(box) {
  for (let v = 0; v < 8; v++) {
    const reihe = el("div", "", { position: "absolute", left: px(BX + BB + 8), top: "0", width: "310px", height: "28px" }, box);
    reihe.id = "stimme-" + (v + 1);
    const pull = knopf(reihe, 0, 0, 44, "Pull", () => geste(["pull" + (v + 1)], () => schreibe("pull" + (v + 1), ganz("pull" + (v + 1)) ? 0 : 1)),
      "Pull voice " + (v + 1));
    pull.classList.add("klein");
    lift(reihe, 48, 0, v);
    const reg = [-2, -1, 0, 1, 2].map((r, k) => {
      const b = knopf(reihe, 164 + k * 28, 0, 26, (r > 0 ? "+" : r < 0 ? "\u2212" : "") + Math.abs(r),
        () => geste(["reg" + (v + 1)], () => schreibe("reg" + (v + 1), r)), "Register " + (v + 1) + " " + r);
      b.classList.add("klein");
      return b;
    });
    zeichner.push(() => {
      const nv = tiling().nv, hz = zeilenHoehe(nv);
      reihe.style.display = v < nv ? "block" : "none";
      reihe.style.top = px(14 + v * hz + Math.max(0, (hz - 22) / 2));
      pull.classList.toggle("an", ganz("pull" + (v + 1)) === 1);
      reg.forEach((b, k) => b.classList.toggle("an", ganz("reg" + (v + 1)) === k - 2));
    });
  }
}

function band() {
  const box = el("div", "flaeche", { left: "28px", top: "52px", width: "1224px", height: "370px" });
  box.id = "karte-weave";
  el("span", "beschrift", { left: "10px", top: "2px" }, box).textContent = "Weave";
  const { c, g } = leinwand(box, BB + BX, BH);
  c.style.left = "0px"; c.style.top = "14px";
  c.id = "band";
  stimmen(box);
  // The first 6 px of movement decide between a pull (sideways) and a
  // register change (up and down); less is a tap.
  let zug = null;
  c.addEventListener("pointerdown", (e) => {
    const p = lokal(c, e, BB + BX, BH), nv = tiling().nv, v = Math.floor(p.y / zeilenHoehe(nv));
    if (v < 0 || v >= nv) return;
    c.setPointerCapture && c.setPointerCapture(e.pointerId);
    zug = { v, x: e.clientX, y: e.clientY, art: null, reg: ganz("reg" + (v + 1)) };
  });
  c.addEventListener("pointermove", (e) => {
    if (!zug) return;
    const s = c.getBoundingClientRect().width / (BB + BX) || 1;
    const dx = (e.clientX - zug.x) / s, dy = (e.clientY - zug.y) / s, n = zug.v + 1;
    if (!zug.art) {
      if (Math.hypot(dx, dy) < 6) return;
      zug.art = Math.abs(dx) >= Math.abs(dy) ? "pull" : "reg";
      griff([zug.art + n], true);
    }
    if (zug.art === "reg") schreibe("reg" + n, zug.reg - Math.trunc(dy / 11));
    else if (dx > 24) schreibe("pull" + n, 1);
    else if (dx < -24) schreibe("pull" + n, 0);
  });
  const ende = () => {
    if (!zug) return;
    const n = zug.v + 1;
    if (zug.art) griff([zug.art + n], false);
    else geste(["lift" + n], () => schreibe("lift" + n, ganz("lift" + n) >= 100 ? 0 : 100));
    zug = null;
    neuZeichnen();
  };
  c.addEventListener("pointerup", ende);
  c.addEventListener("pointercancel", () => { if (zug && zug.art) griff([zug.art + (zug.v + 1)], false); zug = null; });
  zeichner.push(() => zeichneBand(g));
}

function zeichneBand(g) {
  const t = tiling(), s = saetze(), nv = t.nv, hz = zeilenHoehe(nv), sb = BB / Math.max(1, t.n), A = zustand.anz;
  const { belegt } = abdeckung();
  g.clearRect(0, 0, BB + BX, BH);
  for (let x = 0; x < t.n; x++) {
    if (belegt[x]) continue;
    g.fillStyle = FARBE.luecke;
    g.fillRect(BX + x * sb, 0, sb, nv * hz);
  }
  for (let v = 0; v < nv; v++) {
    const y0 = v * hz, mitte = y0 + hz / 2, n = v + 1, gezogen = ganz("pull" + n) === 1;
    g.strokeStyle = FARBE.linie;
    g.beginPath(); g.moveTo(0, y0 + 0.5); g.lineTo(BX + BB, y0 + 0.5); g.stroke();
    schrift(g, String(n), 12, mitte + 4, STIMMFARBE[v], 12);
    g.strokeStyle = STIMMFARBE[v];
    g.globalAlpha = 0.35;
    g.beginPath(); g.moveTo(BX, mitte); g.lineTo(BX + BB, mitte); g.stroke();
    g.globalAlpha = 1;
    const hoehe = Math.max(4, (hz - 8) * (0.35 + 0.65 * (ganz("lift" + n) / 100)) * 0.8);
    const versatz = -ganz("reg" + n) * Math.max(2, hz / 12);
    for (const x of s[v] || []) {
      const xx = BX + x * sb + 1, b = Math.max(2, sb - 2), y = mitte + versatz - hoehe / 2;
      if (gezogen) {
        g.setLineDash([3, 3]);
        g.strokeStyle = STIMMFARBE[v];
        g.globalAlpha = 0.5;
        g.strokeRect(xx + 0.5, y + 0.5, b - 1, hoehe - 1);
        g.setLineDash([]);
        g.globalAlpha = 1;
        continue;
      }
      g.fillStyle = STIMMFARBE[v];
      g.globalAlpha = 0.55 + 0.45 * zustand.blitz[v];
      g.fillRect(xx, y, b, hoehe);
      g.globalAlpha = 1;
    }
  }
  if (A && A.pos >= 0 && A.pos < t.n) {
    g.strokeStyle = FARBE.text;
    g.strokeRect(BX + A.pos * sb + 0.5, 0.5, sb - 1, nv * hz - 1);
  }
}

// ---- the tiling capsule ----

let tilingListe = null;
function oeffneTilings() {
  if (!tilingListe) {
    const eintraege = D.tilings.map((t, i) => ({ text: t.name + "  " + t.nv + " voices", gruppe: ARTEN[t.art] || "", wert: i }))
      .sort((a, b) => D.tilings[a.wert].art - D.tilings[b.wert].art || a.wert - b.wert);
    tilingListe = globalThis.QivBuehne.liste({ ebene: buehne }, { eintraege });
    const feld = tilingListe.element.querySelector("input");
    if (feld) { feld.placeholder = "Search tilings"; feld.setAttribute("aria-label", "Search tilings"); }
    tilingListe.element.id = "tilingliste";
  }
  tilingListe.oeffne(38, 470, 280, 300, tilingNr(), (i) => geste(["tiling"], () => schreibe("tiling", i)));
}

// ---- cards ----

const vz = (v) => (v > 0 ? "+" : "") + v;
function text(id, v) {
  const r = Math.round(v);
  if (id === "rot") return vz(r);
  if (id === "twist") return "#" + r;
  if (id === "rate") return RATEN[r] || String(r);
  if (id === "build") return r === 0 ? "Off" : r + (r === 1 ? " bar" : " bars");
  if (id === "fillreg" || id === "oct" || id === "walk") return vz(r);
  if (id === "seed" || id === "vel") return String(r);
  return r + " %";
}
function regler(eltern, x, y, name, id) {
  const z = zeile(id), halter = el("div", "", { position: "absolute", left: px(x), top: px(y) }, eltern);
  const spanne = Math.max(1, z.max - z.min);
  const r = globalThis.T512.regler({
    name,
    standard: () => (z.start - z.min) / spanne,
    anzeige: (t) => text(id, z.min + spanne * t),
    start: () => griff([id], true),
    ende: () => griff([id], false),
    bei: (t) => schreibe(id, z.min + spanne * t),
  });
  r.dataset.id = id;
  halter.appendChild(r);
  zeichner.push(() => r.setze((wert(id) - z.min) / spanne));
}
function gruppe(eltern, x, y, b, id, texte, klein) {
  const box = el("div", "", { position: "absolute", left: px(x), top: px(y) }, eltern);
  box.id = "gruppe-" + id;
  const knoepfe = texte.map((t, k) => knopf(box, k * (b + 2), 0, b, t, () => geste([id], () => schreibe(id, k))));
  if (klein) knoepfe.forEach((e) => e.classList.add("klein"));
  zeichner.push(() => knoepfe.forEach((e, n) => e.classList.toggle("an", ganz(id) === n)));
}
function karte(x, y, b, h, titel) {
  const k = el("div", "flaeche", { left: px(x), top: px(y), width: px(b), height: px(h) });
  k.id = "karte-" + titel.toLowerCase();
  el("span", "beschrift", { left: "10px", top: "6px" }, k).textContent = titel;
  return k;
}

// Coverage: Gaps and Sounding step the pulls, Pulses steps the tiling by n.
function gapsSchritt(s) {
  const nv = tiling().nv;
  if (s > 0) {
    for (let v = nv; v >= 1; v--) if (!ganz("pull" + v)) return geste(["pull" + v], () => schreibe("pull" + v, 1));
  } else {
    for (let v = 1; v <= nv; v++) if (ganz("pull" + v)) return geste(["pull" + v], () => schreibe("pull" + v, 0));
  }
}
function alleZurueck() {
  const ids = [];
  for (let v = 1; v <= tiling().nv; v++) if (ganz("pull" + v)) ids.push("pull" + v);
  if (ids.length) geste(ids, () => ids.forEach((id) => schreibe(id, 0)));
}
let pulsUrsprung = null;
function pulsSchritt(s) {
  const jetzt = tiling();
  const u = pulsUrsprung || (pulsUrsprung = { nv: jetzt.nv, art: jetzt.art });
  const kandidaten = D.tilings.map((t, i) => ({ t, i })).filter(({ t }) => (s > 0 ? t.n > jetzt.n : t.n < jetzt.n));
  if (!kandidaten.length) return;
  const ziel = s > 0 ? Math.min(...kandidaten.map((c) => c.t.n)) : Math.max(...kandidaten.map((c) => c.t.n));
  const rang = ({ t }) => (t.nv === u.nv && t.art === u.art ? 0 : t.nv === u.nv ? 1 : t.art === u.art ? 2 : 3);
  const beste = kandidaten.filter((c) => c.t.n === ziel).sort((a, b) => rang(a) - rang(b) || a.i - b.i)[0];
  geste(["tiling"], () => schreibe("tiling", beste.i));
}
function zahlfeld(eltern, x, y, name, id, lies, schritt, doppelt) {
  const f = el("div", "zahlfeld", { left: px(x), top: px(y) }, eltern);
  f.id = "zahl-" + id;
  f.tabIndex = 0;
  f.setAttribute("role", "spinbutton");
  f.setAttribute("aria-label", name);
  const gross = el("div", "gross", { position: "static" }, f);
  el("div", "", { position: "static", color: FARBE.leise, fontSize: "10px" }, f).textContent = name;
  let zug = null, letzteRolle = 0;
  f.addEventListener("pointerdown", (e) => {
    f.setPointerCapture && f.setPointerCapture(e.pointerId);
    zug = { y: e.clientY, schritte: 0 };
  });
  f.addEventListener("pointermove", (e) => {
    if (!zug) return;
    const s = f.getBoundingClientRect().height / (f.offsetHeight || 1) || 1;
    const soll = Math.trunc((zug.y - e.clientY) / s / 14);
    while (zug.schritte < soll) { zug.schritte++; schritt(1); }
    while (zug.schritte > soll) { zug.schritte--; schritt(-1); }
  });
  const los = () => { zug = null; pulsUrsprung = null; };
  f.addEventListener("pointerup", los);
  f.addEventListener("pointercancel", los);
  f.addEventListener("wheel", (e) => {
    e.preventDefault();
    const jetzt = performance.now();
    if (!e.deltaY || jetzt - letzteRolle < 90) return;
    letzteRolle = jetzt;
    schritt(e.deltaY < 0 ? 1 : -1);
  }, { passive: false });
  f.addEventListener("keydown", (e) => {
    const s = { ArrowUp: 1, ArrowRight: 1, ArrowDown: -1, ArrowLeft: -1 }[e.key];
    if (!s) return;
    e.preventDefault();
    schritt(s);
  });
  f.addEventListener("blur", () => { pulsUrsprung = null; });
  f.addEventListener("dblclick", () => doppelt());
  zeichner.push(() => { gross.textContent = String(lies()); });
}

function karten() {
  const Y = 432, H = 356;
  let k = karte(28, Y, 290, H, "Tiling");
  knopf(k, 10, 26, 28, "<", () => geste(["tiling"], () => schreibe("tiling", (tilingNr() + 99) % 100)), "Previous tiling");
  const name = knopf(k, 40, 26, 200, "", () => oeffneTilings());
  name.id = "tilingname";
  name.style.whiteSpace = "pre";
  knopf(k, 242, 26, 28, ">", () => geste(["tiling"], () => schreibe("tiling", (tilingNr() + 1) % 100)), "Next tiling");
  zeichner.push(() => { const t = tiling(); name.textContent = t.name + "  " + t.nv + " voices"; });
  const spiegel = knopf(k, 10, 66, 80, "Mirror", () => geste(["mirror"], () => schreibe("mirror", ganz("mirror") ? 0 : 1)));
  spiegel.id = "mirror";
  zeichner.push(() => spiegel.classList.toggle("an", ganz("mirror") === 1));
  regler(k, 10, 110, "Rotate", "rot");
  regler(k, 150, 110, "Twist", "twist");
  regler(k, 10, 180, "Weave", "weave");

  k = karte(328, Y, 290, H, "Time");
  [["Rate", "rate"], ["Length", "length"], ["Swing", "swing"], ["Human", "human"], ["Build", "build"]]
    .forEach(([n, id], i) => regler(k, 10 + (i % 2) * 140, 26 + Math.floor(i / 2) * 70, n, id));

  k = karte(628, Y, 160, H, "Filler");
  [["Fill", "fill"], ["Register", "fillreg"], ["Seed", "seed"]].forEach(([n, id], i) => regler(k, 10, 26 + i * 70, n, id));

  k = karte(798, Y, 270, H, "Voicing");
  gruppe(k, 10, 26, 48, "roles", ["Spread", "Reverse", "Root", "Shuffle", "Pairs"], true);
  gruppe(k, 10, 62, 80, "out", ["MPE", "Channels", "Single"]);
  [["Octave", "oct"], ["Velocity", "vel"], ["Accent", "accent"], ["Walk", "walk"]]
    .forEach(([n, id], i) => regler(k, 10 + (i % 2) * 130, 104 + Math.floor(i / 2) * 70, n, id));

  k = karte(1078, Y, 174, H, "Coverage");
  zahlfeld(k, 12, 26, "Gaps", "gaps", () => abdeckung().luecken, gapsSchritt, alleZurueck);
  zahlfeld(k, 12, 130, "Sounding", "sounding", () => abdeckung().klingend, (s) => gapsSchritt(-s), alleZurueck);
  zahlfeld(k, 12, 234, "Pulses", "pulses", () => tiling().n, pulsSchritt, () => {
    const w = D.preset_werte[zustand.preset];
    if (w) geste(["tiling"], () => schreibe("tiling", w[0]));
  });
}

// ---- size, polls and start ----

const groesse = T.zoomer({ zustand, buehne, rufe, breite: BREITE, hoehe: HOEHE, neuZeichnen });

// A voice's stitches flash when its hit counter moved since the last poll.
let zuletzt = "";
function nimm(a) {
  if (a.anz && typeof a.anz === "object") {
    const h = Array.isArray(a.anz.hit) ? a.anz.hit : null;
    if (h && zustand.treffer) for (let v = 0; v < 8; v++) if (h[v] !== zustand.treffer[v]) zustand.blitz[v] = 1;
    if (h) zustand.treffer = h.slice();
    zustand.anz = a.anz;
  }
  const jetzt = JSON.stringify([zustand.V, zustand.preset, zustand.bus, zustand.follow, zustand.anz]);
  if (jetzt !== zuletzt || blitzt()) { zuletzt = jetzt; neuZeichnen(); }
}

async function start() {
  const i = await rufe("qiv_init");
  if (!i || !Array.isArray(i.params)) return;
  T.nimmInit(zustand, i, (p) => ({ id: p.id, min: p.min, max: p.max, start: p.start }));
  if (!zustand.presets.length) zustand.presets = D.presets.slice();
  const f = T.folgeVon(i.follow);
  zustand.follow = f === null ? false : f;
  poller = T.poll({ rufe, zustand, halteMs: HALTEN_MS, nimm });
  kopf(); band(); karten();
  zustand.zoom = [75, 100, 125, 150].includes(i.groesse) ? i.groesse : 100;
  buehne.style.transform = `scale(${zustand.zoom / 100})`;
  T.nimmGroesse(zustand, i, rufe, BREITE, HOEHE);
  neuZeichnen();
}

// Tests reach the page state through this.
globalThis.TessaroSeite = { zustand, schreibe, abdeckung, zeichneAlles: () => zeichner.forEach((z) => z()) };
start();
