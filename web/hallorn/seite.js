// The Hallorn editor on a 1280 x 800 stage: where the four bodies sit on the
// scale, how long they ring, the voices, the knobs and the accumulator that
// climbs the scale. Every write goes through one function and is framed as a
// gesture; values the page wrote are held against polls for 250 ms.
const D = window.QIV_HALLORN_DATEN;
const BREITE = 1280, HOEHE = 800, HALTEN_MS = 250;
const FARBE = { grund: "#120c07", linie: "#362c24", text: "#f8eace", leise: "#b1a291", pink: "#ff21b6",
  gruen: "#a1f400", blau: "#00dffd", gelb: "#ffc936" };
const STIMMEN = ["va", "vb", "vc", "vd"], NAMEN = ["A", "B", "C", "D"];
const STIMMFARBE = [FARBE.pink, FARBE.gruen, FARBE.blau, FARBE.gelb];
const GANZ = new Set(["acc_range", "acc_mode", "acc_trig", "acc_rate", "acc_sens", "acc_glide", "beef", "xmod", "mix",
  "gong_bend", "gong_shim"]);
for (const s of STIMMEN) for (const t of ["type", "step", "oct", "on", "acc"]) GANZ.add(s + "_" + t);
const PROZENT = new Set(["beef", "xmod", "mix", "acc_sens", "gong_bend", "gong_shim"]);

let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend) ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const buehne = document.getElementById("buehne");

const zustand = { V: [], zeilen: [], index: {}, presets: [], preset: 0, bus: -1, follow: false, zoom: 100,
  glut: 0, anz: { cur: [0, 0, 0, 0], acc: [0, 0, 0, 0] }, halten: [], griffe: [], gewaehlt: 0 };

// ---- values ----

const idx = (id) => zustand.index[id];
const wert = (id) => zustand.V[idx(id)];
const zeile = (id) => zustand.zeilen[idx(id)];

// The one write: clamped to the row, whole-number rows rounded; unchanged
// values are not sent.
function schreibe(id, v) {
  const i = idx(id);
  if (i === undefined || !Number.isFinite(+v)) return false;
  const z = zustand.zeilen[i];
  v = Math.min(z.max, Math.max(z.min, +v));
  if (GANZ.has(id)) v = Math.round(v);
  if (v === zustand.V[i]) return false;
  zustand.V[i] = v;
  zustand.halten[i] = performance.now() + HALTEN_MS;
  rufe("qiv_set", i, v);
  neuZeichnen();
  return true;
}

const { griff, geste } = globalThis.QivSeitenteile.gesten({ idx, rufe, griffe: zustand.griffe });

function text(id, v) {
  if (id === "decay") return Math.round(v) + " ms";
  if (id === "gain") return (v > 0 ? "+" : "") + v.toFixed(1) + " dB";
  const e = PROZENT.has(id) ? " %" : id === "acc_glide" ? " ms" : "";
  return (GANZ.has(id) ? String(Math.round(v)) : v.toFixed(2)) + e;
}

// ---- drawing ----

const { zeichner, neuZeichnen } = globalThis.QivSeitenteile.zeichnen();
const { px, el, knopf, leinwand } = globalThis.QivSeitenteile.dom(buehne);
function schrift(g, t, x, y, farbe, groesse) {
  g.font = (groesse || 10) + "px 'Space Grotesk', 'Helvetica Neue', sans-serif";
  g.fillStyle = farbe || FARBE.leise;
  g.fillText(t, x, y);
}
function lokal(c, e, b, h) {
  const r = c.getBoundingClientRect();
  return { x: (e.clientX - r.left) * b / r.width, y: (e.clientY - r.top) * h / r.height };
}

// ---- head row ----

function kopf() {
  globalThis.QivSeitenteile.kopf({
    el, knopf, zustand, zeichner, rufe, neuZeichnen, groesse, waehle: waehlePreset, oeffne: oeffneListe,
    name: { x: 30, b: 240, weiter: 272 },
    folgen: {
      x: 320, b: 130, text: "Follow maestrel", an: () => zustand.follow,
      schalte: () => {
        zustand.follow = !zustand.follow;
        rufe("qiv_extra", "follow", zustand.follow ? 1 : 0);
        neuZeichnen();
      },
    },
    bus: { x: 470, b: 170, x0: 28, schritt: 32, knopfB: 30, namen: NAMEN },
  });
}

const waehlePreset = globalThis.QivSeitenteile.presetWahl({ zustand, rufe, neuZeichnen });
const oeffneListe = globalThis.QivSeitenteile.presetListe({
  buehne, zustand, waehle: (i) => waehlePreset(i),
  eintraege: () => {
    const kat = {};
    D.presets.forEach((p) => { kat[p[0]] = p[1]; });
    return zustand.presets.map((n, i) => ({ text: n, gruppe: kat[n] || "", wert: i }));
  },
});

// ---- step and octave field ----

function feld() {
  const B = 872, H = 312, sb = B / 16, sh = H / 5;
  const box = el("div", "flaeche", { left: "28px", top: "60px", width: px(B), height: px(H) });
  box.id = "feld";
  const { c, g } = leinwand(box, B, H);
  const pos = (v) => ({ x: (wert(STIMMEN[v] + "_step") - 0.5) * sb, y: (2 - wert(STIMMEN[v] + "_oct") + 0.5) * sh });
  const radius = (v) => 10 + 13 * wert(STIMMEN[v] + "_level");
  let zieht = null;
  c.addEventListener("pointerdown", (e) => {
    const p = lokal(c, e, B, H);
    let best = -1, abst = 1e9;
    for (let v = 0; v < 4; v++) {
      const q = pos(v), d = Math.hypot(q.x - p.x, q.y - p.y);
      if (d <= radius(v) + 8 && d < abst) { abst = d; best = v; }
    }
    if (best >= 0) zustand.gewaehlt = best;
    const s = STIMMEN[zustand.gewaehlt];
    zieht = [s + "_step", s + "_oct"];
    c.setPointerCapture && c.setPointerCapture(e.pointerId);
    griff(zieht, true);
    ziehe(p);
  });
  const ziehe = (p) => {
    schreibe(zieht[0], Math.floor(p.x / sb) + 1);
    schreibe(zieht[1], 2 - Math.floor(p.y / sh));
    neuZeichnen();
  };
  c.addEventListener("pointermove", (e) => { if (zieht) ziehe(lokal(c, e, B, H)); });
  const ende = () => { if (zieht) { griff(zieht, false); zieht = null; neuZeichnen(); } };
  c.addEventListener("pointerup", ende);
  c.addEventListener("pointercancel", ende);
  zeichner.push(() => {
    g.clearRect(0, 0, B, H);
    g.fillStyle = "rgba(255,255,255,0.04)";
    g.fillRect(0, 2 * sh, B, sh);
    g.strokeStyle = FARBE.linie;
    for (let k = 1; k < 16; k++) { g.beginPath(); g.moveTo(k * sb, 0); g.lineTo(k * sb, H); g.stroke(); }
    for (let r = 1; r < 5; r++) { g.beginPath(); g.moveTo(0, r * sh); g.lineTo(B, r * sh); g.stroke(); }
    const folge = [0, 1, 2, 3].filter((v) => v !== zustand.gewaehlt).concat([zustand.gewaehlt]);
    for (const v of folge) {
      const s = STIMMEN[v], q = pos(v), r = radius(v), an = wert(s + "_on") >= 0.5;
      if (an) {
        const e = Math.min(1, zustand.glut * (0.4 + wert(s + "_level")));
        g.fillStyle = STIMMFARBE[v];
        g.globalAlpha = 0.34 * e;
        g.beginPath(); g.arc(q.x, q.y, r + 3 + 16 * e, 0, 2 * Math.PI); g.fill();
      }
      g.globalAlpha = an ? 1 : 0.35;
      g.fillStyle = STIMMFARBE[v];
      g.beginPath(); g.arc(q.x, q.y, r, 0, 2 * Math.PI); g.fill();
      g.globalAlpha = 1;
      if (v === zustand.gewaehlt) { g.strokeStyle = FARBE.text; g.lineWidth = 2; g.stroke(); g.lineWidth = 1; }
      schrift(g, NAMEN[v], q.x - 3, q.y + 4, "#060606", 11);
    }
    if (zieht) {
      const o = Math.round(wert(zieht[1]));
      schrift(g, `Step ${Math.round(wert(zieht[0]))}  Oct ${o > 0 ? "+" : ""}${o}`, 8, 16, FARBE.text, 12);
    }
    schrift(g, "Step · Octave", B - 80, H - 8);
  });
}

// ---- decay and damp pad ----

function polster() {
  const B = 324, H = 312;
  const box = el("div", "flaeche", { left: "928px", top: "60px", width: px(B), height: px(H) });
  box.id = "polster";
  const { c, g } = leinwand(box, B, H);
  let zieht = false;
  const ids = ["decay", "damp"];
  const setze = (p) => {
    const u = Math.min(1, Math.max(0, p.x / B)), y = Math.min(1, Math.max(0, p.y / H));
    schreibe("decay", Math.min(4000, Math.max(30, Math.round(4000 * u * u * 10) / 10)));
    schreibe("damp", Math.round(y / 0.02) * 0.02);
  };
  c.addEventListener("pointerdown", (e) => {
    c.setPointerCapture && c.setPointerCapture(e.pointerId);
    zieht = true;
    griff(ids, true);
    setze(lokal(c, e, B, H));
  });
  c.addEventListener("pointermove", (e) => { if (zieht) setze(lokal(c, e, B, H)); });
  const ende = () => { if (zieht) { zieht = false; griff(ids, false); } };
  c.addEventListener("pointerup", ende);
  c.addEventListener("pointercancel", ende);
  c.addEventListener("dblclick", () => geste(ids, () => ids.forEach((id) => schreibe(id, zeile(id).start))));
  zeichner.push(() => {
    g.clearRect(0, 0, B, H);
    const decay = wert("decay"), damp = wert("damp");
    for (let p = 1; p <= 4; p++) {
      const t = decay / (1 + p * (0.3 + 2 * damp));
      g.strokeStyle = STIMMFARBE[p - 1];
      g.beginPath();
      for (let x = 0; x <= B; x += 4) {
        const ms = (x / B) * 4000, y = H - (H - 20) * Math.exp(-ms / Math.max(1, t)) / p;
        if (x === 0) g.moveTo(x, y); else g.lineTo(x, y);
      }
      g.stroke();
    }
    const x = Math.sqrt(decay / 4000) * B, y = damp * H;
    g.fillStyle = FARBE.pink;
    g.beginPath(); g.arc(x, y, 7, 0, 2 * Math.PI); g.fill();
    schrift(g, "Decay · Damp", 8, 16);
    schrift(g, `${text("decay", decay)}  ${text("damp", damp)}`, 8, H - 8, FARBE.text);
  });
}

// ---- voices and knobs ----

function regler(eltern, x, y, name, id, dimm) {
  const r = el("div", "regler", { left: px(x), top: px(y) }, eltern);
  r.dataset.id = id;
  const { c, g } = leinwand(r, 110, 44);
  const t = () => {
    const z = zeile(id);
    return Math.pow((wert(id) - z.min) / (z.max - z.min), 1 / (z.exp > 0 ? z.exp : 1));
  };
  let start = null;
  c.addEventListener("pointerdown", (e) => {
    c.setPointerCapture && c.setPointerCapture(e.pointerId);
    start = { y: e.clientY, t: t() };
    griff([id], true);
  });
  c.addEventListener("pointermove", (e) => {
    if (!start) return;
    const z = zeile(id), u = Math.min(1, Math.max(0, start.t + (start.y - e.clientY) / 200));
    schreibe(id, z.min + (z.max - z.min) * Math.pow(u, z.exp > 0 ? z.exp : 1));
  });
  const ende = () => { if (start) { start = null; griff([id], false); } };
  c.addEventListener("pointerup", ende);
  c.addEventListener("pointercancel", ende);
  c.addEventListener("dblclick", () => geste([id], () => schreibe(id, zeile(id).start)));
  zeichner.push(() => {
    r.classList.toggle("gedimmt", !!(dimm && dimm()));
    g.clearRect(0, 0, 110, 44);
    const a0 = 0.75 * Math.PI;
    g.lineWidth = 3;
    g.strokeStyle = FARBE.linie;
    g.beginPath(); g.arc(16, 20, 12, a0, a0 + 1.5 * Math.PI); g.stroke();
    g.strokeStyle = FARBE.pink;
    g.beginPath(); g.arc(16, 20, 12, a0, a0 + 1.5 * Math.PI * t()); g.stroke();
    g.lineWidth = 1;
    schrift(g, name, 32, 16);
    schrift(g, text(id, wert(id)), 32, 30, FARBE.gruen);
  });
  return r;
}

function wahlGruppe(eltern, x, y, b, id, texte, bei) {
  const box = el("div", "", { position: "absolute", left: px(x), top: px(y) }, eltern);
  box.id = "gruppe-" + id;
  const knoepfe = texte.map((t, k) => knopf(box, k * (b + 2), 0, b, t, () => (bei ? bei(k) : geste([id], () => schreibe(id, k)))));
  zeichner.push(() => knoepfe.forEach((k, n) => k.classList.toggle("an", Math.round(wert(id)) === n)));
  return box;
}

function karten() {
  STIMMEN.forEach((s, v) => {
    const k = el("div", "karte", { left: px(28 + 309 * v), top: "392px" });
    k.id = "stimme-" + NAMEN[v];
    const w = knopf(k, 8, 8, 30, NAMEN[v], () => { zustand.gewaehlt = v; neuZeichnen(); });
    zeichner.push(() => w.classList.toggle("an", zustand.gewaehlt === v));
    const typ = el("select", "knopf", { left: "46px", top: "8px", width: "130px" }, k);
    D.typen.forEach((t, n) => { const o = el("option", "", null, typ); o.value = n; o.textContent = t; });
    typ.addEventListener("change", () => geste([s + "_type"], () => schreibe(s + "_type", +typ.value)));
    zeichner.push(() => { typ.value = String(Math.round(wert(s + "_type"))); });
    const an = knopf(k, 186, 8, 50, "On", () => geste([s + "_on"], () => schreibe(s + "_on", wert(s + "_on") >= 0.5 ? 0 : 1)));
    zeichner.push(() => an.classList.toggle("an", wert(s + "_on") >= 0.5));
    regler(k, 8, 48, "Level", s + "_level", () => wert(s + "_on") < 0.5);
  });
}

function knopfReihe() {
  const r = el("div", "", { position: "absolute", left: "28px", top: "510px", width: "1240px", height: "44px" });
  r.id = "knoepfe";
  [["Tone", "tone"], ["Point", "point"], ["Pull", "pull"], ["Body", "body"], ["Spread", "spread"], ["Beef", "beef"],
    ["XMod", "xmod"], ["Mix", "mix"], ["Gain", "gain"], ["Bend", "gong_bend"]]
    .forEach(([n, id], i) => regler(r, 123 * i, 0, n, id));
}

// ---- accumulator ----

const aus = () => Math.round(wert("acc_trig")) === 0;
const alleNull = () => STIMMEN.every((s) => Math.round(wert(s + "_acc")) === 0);

// From Off to Hit or Grid with every step 0: each voice that is on gets +1.
function setzeTrigger(k) {
  const ids = ["acc_trig"];
  const anheben = aus() && k !== 0 && alleNull();
  if (anheben) STIMMEN.forEach((s) => { if (wert(s + "_on") >= 0.5) ids.push(s + "_acc"); });
  geste(ids, () => {
    schreibe("acc_trig", k);
    if (anheben) ids.slice(1).forEach((id) => schreibe(id, 1));
  });
}

function akkumulator() {
  const B = 520, H = 174, sb = B / 4;
  const box = el("div", "flaeche", { left: "28px", top: "596px", width: px(B), height: px(H) });
  box.id = "akku";
  const { c, g } = leinwand(box, B, H);
  globalThis.QivWand.wand({
    element: c, b: B, h: H, spalten: 4, min: -7, max: 7,
    lies: (k) => Math.round(wert(STIMMEN[k] + "_acc")),
    setze: (k, v) => {
      const id = STIMMEN[k] + "_acc";
      geste([id], () => schreibe(id, v));
      if (v !== 0 && aus()) geste(["acc_trig"], () => schreibe("acc_trig", 2));
    },
  });
  zeichner.push(() => {
    box.classList.toggle("gedimmt", aus() && alleNull());
    g.clearRect(0, 0, B, H);
    const mitte = H / 2, stufe = (H / 2 - 8) / 7, range = Math.round(wert("acc_range"));
    g.strokeStyle = FARBE.linie;
    g.beginPath(); g.moveTo(0, mitte); g.lineTo(B, mitte); g.stroke();
    STIMMEN.forEach((s, v) => {
      const x0 = v * sb, a = Math.round(wert(s + "_acc"));
      g.fillStyle = STIMMFARBE[v];
      g.globalAlpha = 0.7;
      g.fillRect(x0 + 16, a >= 0 ? mitte - a * stufe : mitte, 40, Math.abs(a) * stufe);
      g.globalAlpha = 1;
      const cur = Math.min(range, Math.max(0, Math.round(zustand.anz.cur[v] || 0)));
      const gross = wert(s + "_on") >= 0.5 && a !== 0 && !aus();
      for (let d = 0; d <= range; d++) {
        const y = H - 10 - (d / Math.max(1, range)) * (H - 20);
        g.fillStyle = d === cur ? STIMMFARBE[v] : FARBE.linie;
        g.beginPath(); g.arc(x0 + 90, y, d === cur ? (gross ? 6 : 3) : 2, 0, 2 * Math.PI); g.fill();
      }
      schrift(g, NAMEN[v] + " " + (a > 0 ? "+" : "") + a, x0 + 16, 14, FARBE.text);
    });
  });
  // Named above the panel: inside it every column holds a voice's steps.
  el("span", "beschrift", { left: "28px", top: "580px" }).textContent = "Accumulator step";
}

function akkuSteuer() {
  el("span", "beschrift", { left: "580px", top: "598px" }).textContent = "Trigger";
  wahlGruppe(null, 580, 612, 70, "acc_trig", D.enums.acc_trig, setzeTrigger);
  el("span", "beschrift", { left: "880px", top: "598px" }).textContent = "Mode";
  const modus = wahlGruppe(null, 880, 612, 80, "acc_mode", D.enums.acc_mode);
  el("span", "beschrift", { left: "580px", top: "662px" }).textContent = "Rate";
  const rate = wahlGruppe(null, 580, 676, 60, "acc_rate", D.enums.acc_rate);
  zeichner.push(() => {
    modus.classList.toggle("gedimmt", aus());
    rate.classList.toggle("gedimmt", Math.round(wert("acc_trig")) !== 2);
  });
  regler(null, 580, 722, "Range", "acc_range", aus);
  regler(null, 722, 722, "Sens", "acc_sens", () => Math.round(wert("acc_trig")) !== 1);
  regler(null, 864, 722, "Glide", "acc_glide", aus);
  regler(null, 1006, 722, "Shimmer", "gong_shim");
}

// ---- size, polls and scope ----

function groesse(z) {
  zustand.zoom = z;
  buehne.style.transform = `scale(${z / 100})`;
  rufe("qiv_size", z, BREITE, HOEHE).then((e) => {
    if (typeof e === "number" && e !== z) { zustand.zoom = e; buehne.style.transform = `scale(${e / 100})`; }
    neuZeichnen();
  });
  neuZeichnen();
}

let pollLaeuft = false;
function poll() {
  if (pollLaeuft) return;
  pollLaeuft = true;
  const ab = performance.now();
  rufe("qiv_poll").then((a) => {
    if (!a || !Array.isArray(a.w)) return;
    const jetzt = performance.now();
    a.w.forEach((v, i) => {
      if (i >= zustand.V.length || typeof v !== "number") return;
      if ((zustand.griffe[i] || 0) > 0 || (zustand.halten[i] || 0) > jetzt) return;
      zustand.V[i] = v;
    });
    if (Number.isInteger(a.preset) && !(ab <= zustand.presetGewaehlt)) zustand.preset = a.preset;
    if (a.follow !== undefined) zustand.follow = !!a.follow;
    if (Number.isInteger(a.bus)) zustand.bus = a.bus;
    if (a.anz && Array.isArray(a.anz.cur)) zustand.anz = a.anz;
    neuZeichnen();
  }).catch(() => {}).finally(() => { pollLaeuft = false; });
}

let scopeLaeuft = false;
function scope() {
  if (scopeLaeuft) return;
  scopeLaeuft = true;
  rufe("qiv_scope", 512).then((s) => {
    const x = s && Array.isArray(s.aus) ? s.aus : [];
    let q = 0;
    for (const v of x) q += v * v;
    const rms = x.length ? Math.sqrt(q / x.length) : 0;
    zustand.glut += (Math.min(1, 6 * rms) - zustand.glut) * 0.4;
  }).catch(() => {}).finally(() => { scopeLaeuft = false; });
}

async function start() {
  const i = await rufe("qiv_init");
  if (!i || !Array.isArray(i.params)) return;
  zustand.zeilen = i.params;
  i.params.forEach((p, k) => { zustand.index[p.id] = k; zustand.V[k] = p.wert; });
  zustand.presets = Array.isArray(i.presets) ? i.presets : D.presets.map((p) => p[0]);
  zustand.preset = Number.isInteger(i.preset) ? i.preset : 0;
  zustand.bus = Number.isInteger(i.bus) ? i.bus : -1;
  zustand.follow = !!i.follow;
  kopf(); feld(); polster(); karten(); knopfReihe(); akkumulator(); akkuSteuer();
  groesse(Number.isFinite(i.groesse) ? i.groesse : 100);
  neuZeichnen();
  setInterval(poll, 33);
  setInterval(scope, 60);
}

// Tests reach the page state through this.
globalThis.HallornSeite = { zustand, schreibe };
start();
