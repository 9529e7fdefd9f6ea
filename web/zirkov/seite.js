// The Zirkov editor: the drum circle, the four maps, the tabs and the sample
// slots. The page is a view only: the drum-circle script holds the pattern,
// the page sends it commands and draws what its display messages say.
const D = window.ZIRKOV_D;
const B = window.T512;
const US = "\x1f";
const BREITE = 1280, HOEHE = 800;
const CX = 318, CY = 318, RAD = 298;
const RINGE = [0.25, 0.5, 1, 1.5, 2, 3, 4, 6, 8];
const SPUR_MAX = 18, SPRUNG = 0.4 * RAD;
const HALTEN_MS = 250, MUSTER_RUHE_MS = 120;

let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend) ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = window.QivBuehne.verbinde(getNativeFunction, window.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);

const Z = {
  zeilen: [], V: [], index: {}, gesetzt: [], preset: 0, presetGepollt: null, musterZeit: -1e9, frzZeit: -1e9,
  namen: D.muster.slice(), klangNamen: D.klangNamen.slice(), zoom: 100, laeuft: false, pegel: 0,
  punkte: [], sel: 0, markiert: [], live: {}, spuren: {}, blitze: {},
  karten: [0, 1, 2, 3].map(() => new Float32Array(4096)), glob: Object.assign({}, D.glob),
  lauf: 0, info: "", ab: { a: 0, b: 0, modus: "-", pos: { a: [], b: [] } }, ks: new Array(8).fill(0), kc: 0,
  spin: [0, 0, 0, 0], rot: [0, 0, 0, 0], rotZiel: [0, 0, 0, 0], frz: 0, fein: 1, hoerer: [],
  slots: [0, 1, 2, 3].map(() => ({ zustand: "", name: "", start: 0, ende: 1, dauer: 0 })),
  ordner: [0, 1, 2, 3].map(() => ({ pos: 0, n: 0, name: "", ordner: "", sucht: 0 })),
  browser: { ziel: "", ordner: "", liste: [], wahl: -1, spielt: "", offen: false },
  gemerkt: "",
};

// ---- sending ----

const befehl = (...w) => rufe("qiv_extra", "zirkovBefehl", w.map(String).join(US));
const dateiBefehl = (...w) => rufe("qiv_extra", "zirkovDatei", w.map(String).join(US));
const ordnerBefehl = (cmd, slot, arg) => befehl("__ordner", cmd, ...(slot === undefined ? [] : [slot, arg ?? ""]));
const nimmPfad = (p) => (typeof p === "string" && p !== "" ? p : null);

function setzeParam(id, v) {
  const i = Z.index[id];
  if (i === undefined || !Number.isFinite(+v)) return;
  const z = Z.zeilen[i];
  v = Math.min(z.max, Math.max(z.min, Math.round(+v)));
  Z.V[i] = v;
  Z.gesetzt[i] = performance.now();
  rufe("qiv_set", i, v);
  zeigeWerte();
}
const wert = (id) => Z.V[Z.index[id]];

// ---- display messages ----

const { dec, blank, json, flach, zeitgeber } = window.QivKreis;

function anzeigeListe(liste) {
  for (const m of flach(liste)) {
    if (m[0] === "__datei") { dateiBefehl("write", m[1], m[2] ?? ""); continue; }
    try { anzeige(m); } catch (e) { window.__fehler.push("display " + m[0] + ": " + e); }
  }
  neu();
}

function browserWort(w, a) {
  const b = Z.browser;
  if (w === "ziel") b.ziel = blank(a[0]);
  else if (w === "ordner") b.ordner = dec(a[0]);
  else if (w === "lstart") b.liste = [];
  else if (w === "lteil") for (let i = 0; i + 1 < a.length; i += 2) b.liste.push([dec(a[i]), +a[i + 1] === 1]);
  else if (w === "wahl") b.wahl = +a[0];
  else if (w === "spielt") b.spielt = +a[0] ? dec(a[1]) : "";
  zeigeBrowser();
}

function anzeige(m) {
  const [obj, w, ...a] = m;
  if (obj === "browser") return browserWort(w, a);
  if (obj === "zirkovordner") {
    if (w !== "ordnerEin") return;
    const s = Math.round(+a[0]);
    if (!(s >= 0 && s < 4)) return;
    Z.ordner[s] = { pos: +a[1] || 0, n: +a[2] || 0, name: String(a[3] ?? ""), ordner: String(a[4] ?? ""), sucht: +a[5] ? 1 : 0 };
    return zeigeSlots();
  }
  // Every word also goes to the small view ("mini"); the editor's own copy is enough.
  if (obj === "mini") return;
  const v = a;
  switch (w) {
    case "pts": {
      Z.sel = +v[0] || 0;
      const l = json(v[1], null);
      if (!Array.isArray(l)) return;
      Z.punkte = l;
      const ids = new Set(l.map((p) => p.id));
      for (const k of Object.keys(Z.live)) if (!ids.has(+k)) { delete Z.live[k]; delete Z.spuren[k]; }
      Z.markiert = Z.markiert.filter((id) => ids.has(id));
      return zeigePunkt();
    }
    case "sel": Z.sel = +v[0] || 0; return zeigePunkt();
    case "dyn":
      for (let i = 0; i + 4 < v.length; i += 5) {
        const id = +v[i], th = +v[i + 1], r = +v[i + 2];
        if (!Number.isFinite(th) || !Number.isFinite(r)) continue;
        const [x, y] = ort(th, r), s = Z.spuren[id] || (Z.spuren[id] = []);
        const l = s[s.length - 1];
        if (l && Math.hypot(l[0] - x, l[1] - y) > SPRUNG) s.length = 0;
        s.push([x, y]);
        if (s.length > SPUR_MAX) s.splice(0, s.length - SPUR_MAX);
        Z.live[id] = { th, r, ph: +v[i + 3], w: +v[i + 4] };
      }
      return;
    case "fl": Z.blitze[+v[0]] = Math.min(1, Math.max(0.05, +v[1] || 0)); return;
    case "karte": {
      const k = Math.round(+v[0]);
      if (!(k >= 0 && k < 4)) return;
      window.QivKreis.karteAusRle(json(v[1], []), Z.karten[k], 127);
      return zeigeKarte(k);
    }
    case "glob": ["raster", "motion", "char", "brush"].forEach((k, i) => { if (Number.isFinite(+v[i])) Z.glob[k] = +v[i]; }); return zeigeWerte();
    case "lauf": Z.lauf = +v[0] ? 1 : 0; return;
    case "info": Z.info = blank(v.join(" ")); return zeigeInfo();
    case "ab": Z.ab = { a: +v[0], b: +v[1], modus: String(v[2]), pos: json(v[3], { a: [], b: [] }) }; return zeigeMix();
    case "pst": Z.namen = String(v[0]).split("_|_").map(blank); return zeigeMuster();
    case "kpn": Z.klangNamen = String(v[0]).split("_|_").map(blank); return zeigePunkt();
    case "ks": Z.ks = v.slice(0, 8).map((x) => (+x ? 1 : 0)); return zeigePunkt();
    case "kc": Z.kc = +v[0] ? 1 : 0; return zeigePunkt();
    case "spin": Z.spin = v.slice(0, 4).map((x) => +x || 0); return zeigeKarten();
    case "rot": Z.rotZiel = v.slice(0, 4).map((x) => +x || 0); return;
    case "frz": Z.frz = +v[0] ? 1 : 0; return zeigeWerte();
    case "fein": Z.fein = +v[0] ? 1 : 0; return zeigeWerte();
    case "hoerer": { const l = json(v[0], []); Z.hoerer = Array.isArray(l) ? l : []; return zeigeUhr(); }
    case "slot": {
      const s = Math.round(+v[0]);
      if (!(s >= 0 && s < 4)) return;
      Z.slots[s] = { zustand: String(v[1] ?? ""), name: dec(v[2]), start: +v[4] || 0, ende: Number.isFinite(+v[5]) ? +v[5] : 1, dauer: +v[6] || 0 };
      return zeigeSlots();
    }
    default: return;
  }
}

// ---- dialogs ----

function dialog(d) {
  const w = Array.isArray(d) ? d[0] : d;
  if (w === "save") return rufe("qiv_datei", "zirkov_save").then((p) => { if (nimmPfad(p)) return dateiBefehl("save", p); });
  if (w === "open") return rufe("qiv_datei", "zirkov_open").then((p) => { if (nimmPfad(p)) return dateiBefehl("open", p); });
  if (w === "sopen") return rufe("qiv_datei", "zirkov_open").then((p) => { if (nimmPfad(p)) return befehl("u_spfad", p); });
  if (w === "bfold") return rufe("qiv_datei", "zirkov_dir").then((p) => { if (nimmPfad(p)) return befehl("u_bdir", p); });
  if (w === "bopen" || w === "bclose") { Z.browser.offen = w === "bopen"; zeigeBrowser(); }
  return null;
}
function dialogListe(liste) {
  for (const d of flach(liste)) Promise.resolve(dialog(d)).catch((e) => window.__fehler.push("dialog: " + e));
}

// ---- polls ----

function wertePoll(p, jetzt = performance.now()) {
  if (!p || !Array.isArray(p.w)) return;
  p.w.forEach((v, i) => {
    if (i >= Z.zeilen.length || !Number.isFinite(+v)) return;
    if (jetzt - (Z.gesetzt[i] ?? -1e9) < HALTEN_MS) return;
    Z.V[i] = +v;
  });
  const ruhig = jetzt - Z.musterZeit >= MUSTER_RUHE_MS;
  if (Number.isFinite(+p.preset) && +p.preset !== Z.presetGepollt) {
    Z.presetGepollt = +p.preset;
    if (ruhig) Z.preset = +p.preset;
  }
  const f = Z.index.o_freeze;
  if (jetzt - Z.frzZeit >= MUSTER_RUHE_MS && f !== undefined && Number.isFinite(+p.w[f])) Z.frz = +p.w[f] >= 0.5 ? 1 : 0;
  Z.laeuft = !!p.laeuft;
  Z.pegel = +p.pegel || 0;
  zeigeWerte();
  zeigeMuster();
}

// ---- geometry ----

const { abstand, ort, polar } = window.QivKreis.geometrie(CX, CY, RAD);
const ringRadius = (h) => Math.log(h / 0.25) / Math.log(32);
const rund = (v) => Math.round(v * 10000) / 10000;

// ---- the stage ----

const buehne = document.getElementById("buehne");
buehne.classList.add("flaeche", "scratch");
const el = (tag, stil, eltern, text) => {
  const e = document.createElement(tag);
  if (stil) Object.assign(e.style, stil);
  if (text !== undefined) e.textContent = text;
  (eltern || buehne).append(e);
  return e;
};
const an = (e, x, y, w, h) => { e.classList.add("zk-abs"); Object.assign(e.style, { left: x + "px", top: y + "px" }); if (w) e.style.width = w + "px"; if (h) e.style.height = h + "px"; return e; };
const knopf = (eltern, text, bei, label) => { const b = B.knopf({ text, label: label || text, bei }); b.classList.add("klein"); eltern.append(b); return b; };

const kreis = an(el("canvas"), 0, 0);
kreis.width = 636; kreis.height = 636;
kreis.style.touchAction = "none";
const kx = kreis.getContext("2d");

// Under the circle: pattern stepping, status line, the global values.
const unten = an(el("div"), 8, 644, 624, 150);
const musterZeile = el("div", null, unten); musterZeile.className = "zk-zeile";
knopf(musterZeile, "<", () => musterSchritt(-1), "Previous pattern");
const musterName = el("span", null, musterZeile, ""); musterName.className = "zk-name"; musterName.id = "muster";
knopf(musterZeile, ">", () => musterSchritt(1), "Next pattern");
const laufPunkt = el("span", { width: "10px", height: "10px", borderRadius: "5px", background: "#362c24" }, musterZeile);
const infoZeile = el("div", { height: "18px", overflow: "hidden", whiteSpace: "nowrap" }, unten, ""); infoZeile.id = "info"; infoZeile.className = "zk-klein";
const globZeile = el("div", null, unten); globZeile.className = "zk-zeile";
const regler = {};
function paramRegler(eltern, id, name, anzeigeText) {
  // The row is looked up on use: some knobs are built before the device's rows arrive.
  const zeile = () => Z.zeilen[Z.index[id]] || { min: 0, max: 1, start: 0 };
  const pos = (v) => { const z = zeile(); return (v - z.min) / (z.max - z.min || 1); };
  const r = B.regler({ name, standard: () => pos(zeile().start), wert: pos(zeile().start),
    anzeige: (t) => { const z = zeile(); const v = z.min + t * (z.max - z.min); return anzeigeText ? anzeigeText(v) : String(Math.round(v)); },
    bei: (t) => {
      // whole-number values: a small turn still moves one step
      const z = zeile();
      const alt = wert(id);
      let v = Math.round(z.min + t * (z.max - z.min));
      if (v === alt && Math.abs(t - pos(alt)) > 1e-6) v = alt + Math.sign(t - pos(alt));
      setzeParam(id, v);
    } });
  r.dataset.id = id;
  r.zeige = () => { if (Z.index[id] !== undefined) r.setze(pos(wert(id))); };
  eltern.append(r);
  regler[id] = r;
  return r;
}

// Right: header, tabs.
const kopf = an(el("div"), 648, 6, 624, 30); kopf.classList.add("zk-zeile");
el("span", { fontFamily: B.schriften.titel, fontSize: "20px", marginRight: "12px" }, kopf, "ZIRKOV");
const zoomKnoepfe = window.QivBuehne.GROESSEN.map((p) => knopf(kopf, p + "%", () => zoom(p), "Zoom " + p + "%"));
const frzKnopf = knopf(kopf, "Freeze", () => { Z.frz = Z.frz ? 0 : 1; Z.frzZeit = performance.now(); befehl("u_freeze", Z.frz); zeigeWerte(); });
const feinKnopf = knopf(kopf, "Fine", () => befehl("u_fein", Z.fein ? 0 : 1));
knopf(kopf, "Export", () => befehl("u_export"), "Export pattern");
knopf(kopf, "Import", () => befehl("u_import"), "Import pattern");

const TABS = ["Point", "Sound", "Samples", "Clock", "Mix"];
const tafel = an(el("div"), 648, 40, 624, 496); tafel.className = "zk-karte";
const tabs = B.gruppe({ texte: TABS, wahl: 0, bei: (i) => zeigeTab(i) });
an(tabs, 8, 6); tafel.append(tabs);
const seiten = TABS.map((t) => { const s = el("div", null, tafel); s.className = "zk-tab"; s.dataset.tab = t; return s; });
let tab = 0;
function zeigeTab(i) { tab = i; tabs.setze(i); seiten.forEach((s, k) => s.classList.toggle("an", k === i)); }

function zoom(p) {
  return rufe("qiv_size", p, BREITE, HOEHE).then((a) => { Z.zoom = Number(a) > 0 ? Number(a) : p; zeigeZoom(); });
}
function zeigeZoom() { zoomKnoepfe.forEach((b, i) => b.setze(window.QivBuehne.GROESSEN[i] === Z.zoom)); }

function musterSchritt(d) {
  const n = Math.max(1, Z.namen.length);
  Z.preset = ((Z.preset + d) % n + n) % n;
  Z.musterZeit = performance.now();
  befehl("u_preset", Z.preset);
  zeigeMuster();
}
function zeigeMuster() { musterName.textContent = Z.namen[Z.preset] ?? String(Z.preset + 1); laufPunkt.style.background = Z.lauf || Z.laeuft ? "#a1f400" : "#362c24"; }
function zeigeInfo() { infoZeile.textContent = Z.info; }

// ---- Point tab ----

const punktSeite = seiten[0];
const punktKopf = el("div", null, punktSeite, ""); punktKopf.className = "zk-zeile";
const punktRegler = el("div", null, punktSeite); punktRegler.className = "zk-zeile";
const rhythmusRegler = el("div", null, punktSeite); rhythmusRegler.className = "zk-zeile";
const algoZeile = el("div", null, punktSeite); algoZeile.className = "zk-zeile";
const zielIds = () => (Z.markiert.length ? Z.markiert.slice() : Z.sel ? [Z.sel] : []);
function setzeFeld(key, v) {
  const ids = zielIds();
  if (!ids.length) return;
  if (ids.length === 1) befehl("u_set", ids[0], key, v); else befehl("u_setm", key, v, ...ids);
}
function feldRegler(eltern, [key, name, min, max, schritt]) {
  const r = B.regler({ name, anzeige: (t) => String(rund(min + t * (max - min))),
    bei: (t) => setzeFeld(key, Math.round((min + t * (max - min)) / schritt) * schritt) });
  r.dataset.feld = key;
  r.zeige = (p) => { if (p && Number.isFinite(+p[key])) r.setze((+p[key] - min) / (max - min)); };
  eltern.append(r);
  return r;
}
const feldRegelr = [...D.punkt.map((z) => feldRegler(punktRegler, z)), ...D.rhythmus.map((z) => feldRegler(rhythmusRegler, z))];
const algo = B.gruppe({ texte: D.algorithmen, wahl: 0, bei: (i) => setzeFeld("alg", i) });
algoZeile.append(algo);
const uhrKnopf = knopf(algoZeile, "Clock", () => { if (Z.sel) befehl("u_clk", Z.sel); }, "Point sends clock");
knopf(algoZeile, "Delete", () => { for (const id of zielIds()) befehl("u_del", id); }, "Delete point");
const selPunkt = () => Z.punkte.find((p) => p.id === Z.sel);

// ---- Sound tab ----

const klangSeite = seiten[1];
const klangKopf = el("div", null, klangSeite); klangKopf.className = "zk-zeile";
const klangWahl = B.auswahl({ texte: ["(neutral)"], bei: (i) => { for (const id of zielIds()) befehl("u_klang", id, i - 1); } });
klangKopf.append(klangWahl);
knopf(klangKopf, "Copy", () => { if (Z.sel) befehl("u_kopier", Z.sel); }, "Copy sound");
const einfuegKnopf = knopf(klangKopf, "Paste", () => { for (const id of zielIds()) befehl("u_einfueg", id); }, "Paste sound");
knopf(klangKopf, "Zone", () => { if (Z.sel) befehl("u_zone", Z.sel); }, "Sound to the whole zone");
knopf(klangKopf, "Save", () => { if (Z.sel) befehl("u_kexport", Z.sel); }, "Export sound");
knopf(klangKopf, "Load", () => { const ids = zielIds(); if (ids.length) befehl("u_kimport", ...ids); }, "Import sound");
const blockRegler = [];
const blockStumm = [];
for (const [name, bit, felder] of D.klang) {
  const z = el("div", null, klangSeite); z.className = "zk-zeile";
  el("span", { width: "44px" }, z, name).className = "zk-klein";
  blockStumm.push([bit, knopf(z, "Mute", () => { const p = selPunkt(); if (p) setzeFeld("smu", (p.smu | 0) ^ bit); }, "Mute " + name)]);
  for (const [key, label] of felder) blockRegler.push(feldRegler(z, [key, label, -1, 1, 0.01]));
}
const slotZeile = el("div", null, klangSeite); slotZeile.className = "zk-zeile";
const slotKnoepfe = [];
for (let n = 1; n <= 8; n++) {
  const b = knopf(slotZeile, String(n), (e) => {
    if (!Z.sel) return;
    if (e && e.shiftKey || !Z.ks[n - 1]) befehl("u_ksave", Z.sel, n); else befehl("u_krecall", Z.sel, n);
  }, "Sound slot " + n);
  slotKnoepfe.push(b);
}
el("span", null, slotZeile, "click: recall, Shift: store").className = "zk-klein";

function zeigePunkt() {
  const p = selPunkt();
  punktKopf.textContent = p ? "Point " + p.id + (Z.markiert.length > 1 ? " (+" + (Z.markiert.length - 1) + " marked)" : "") : "No point selected";
  for (const r of [...feldRegelr, ...blockRegler]) r.zeige(p);
  if (p) algo.setze(p.alg | 0);
  uhrKnopf.setze(!!(p && p.clk));
  while (klangWahl.options.length - 1 < Z.klangNamen.length) klangWahl.append(new Option(""));
  Z.klangNamen.forEach((n, i) => { klangWahl.options[i + 1].textContent = n; });
  klangWahl.setze(p && p.kn >= 0 ? p.kn + 1 : 0);
  einfuegKnopf.disabled = !Z.kc;
  slotKnoepfe.forEach((b, i) => b.setze(!!Z.ks[i]));
  for (const [bit, b] of blockStumm) b.setze(!!(p && (p.smu | 0) & bit));
}

// ---- Samples tab ----

const sampleSeite = seiten[2];
const slotTeile = [0, 1, 2, 3].map((d) => {
  const k = el("div", { borderBottom: "1px solid #362c24", paddingBottom: "4px" }, sampleSeite);
  const z1 = el("div", null, k); z1.className = "zk-zeile";
  el("span", { width: "44px", color: D.zonen[d][1] }, z1, D.zonen[d][0]);
  const name = el("span", null, z1, "(built-in)"); name.className = "zk-name";
  const stand = el("span", null, z1, ""); stand.className = "zk-klein";
  knopf(z1, "Load sample", () => befehl("u_sopen", d), "Load sample " + D.zonen[d][0]);
  knopf(z1, "Browse", () => befehl("u_bgo", d), "Browse samples " + D.zonen[d][0]);
  knopf(z1, "Clear", () => befehl("u_sclear", d), "Clear " + D.zonen[d][0]);
  const z2 = el("div", null, k); z2.className = "zk-zeile";
  knopf(z2, "<", () => ordnerBefehl("step", d, -1), "Previous sample " + D.zonen[d][0]);
  const zaehler = el("span", { minWidth: "50px", textAlign: "center" }, z2, "0/0");
  knopf(z2, ">", () => ordnerBefehl("step", d, 1), "Next sample " + D.zonen[d][0]);
  knopf(z2, "Random", () => ordnerBefehl("rand", d, ""), "Random sample " + D.zonen[d][0]);
  knopf(z2, "Folder", () => ordnerWahl(d), "Folder " + D.zonen[d][0]);
  const ordnerZeile = el("span", null, z2, ""); ordnerZeile.className = "zk-klein zk-name"; ordnerZeile.dataset.ordner = d;
  const z3 = el("div", null, k); z3.className = "zk-zeile";
  const trim = (welche) => B.regler({ name: welche ? "End" : "Start", wert: welche,
    bei: (t) => { const s = Z.slots[d]; if (welche) s.ende = t; else s.start = t; befehl("u_strim", d, rund(s.start), rund(s.ende)); } });
  const start = trim(0), ende = trim(1);
  z3.append(start, ende);
  paramRegler(z3, "o_sb" + d, "Blend", (v) => Math.round(v) + "%");
  paramRegler(z3, "o_st" + d, "Tune", (v) => (v > 0 ? "+" : "") + Math.round(v) + " st");
  paramRegler(z3, "o_sd" + d, "Decay", (v) => Math.round(v) + "%");
  return { name, stand, zaehler, ordnerZeile, start, ende };
});
function ordnerWahl(d) {
  return rufe("qiv_datei", "zirkov_dir").then((p) => { if (nimmPfad(p)) { ordnerBefehl("scan", d, p); return p; } return null; });
}
function zeigeSlots() {
  slotTeile.forEach((t, d) => {
    const s = Z.slots[d], o = Z.ordner[d];
    t.name.textContent = s.name && s.name !== "-" ? s.name : "(built-in)";
    t.stand.textContent = s.zustand + (s.dauer ? " " + (+s.dauer).toFixed(2) + " s" : "");
    t.start.setze(s.start); t.ende.setze(s.ende);
    t.zaehler.textContent = o.sucht ? "..." : o.pos + "/" + o.n;
    t.ordnerZeile.textContent = o.ordner ? o.ordner + (o.name ? ": " + o.name : "") : "";
  });
}

// ---- Clock and Mix tabs ----

const uhrSeite = seiten[3];
const uhrKopf = el("div", null, uhrSeite); uhrKopf.className = "zk-zeile";
const hoererListe = el("div", null, uhrSeite);
function zeigeUhr() {
  hoererListe.textContent = "";
  if (!Z.hoerer.length) el("div", null, hoererListe, "No clock listeners").className = "zk-klein";
  for (const row of Z.hoerer) {
    if (!Array.isArray(row)) continue;
    const [key, name, ein] = row;
    const z = el("div", null, hoererListe); z.className = "zk-zeile";
    const b = B.knopf({ text: String(name ?? key), an: !!ein, label: "Listener " + name, bei: (on) => befehl("u_hoerer", key, on ? 1 : 0) });
    b.classList.add("klein");
    z.append(b);
  }
}
const mixSeite = seiten[4];
const mixZeile = el("div", null, mixSeite); mixZeile.className = "zk-zeile";
const schalterZeile = el("div", null, mixSeite); schalterZeile.className = "zk-zeile";
const abZeile = el("div", null, mixSeite); abZeile.className = "zk-zeile";
const schalter = {};
function paramSchalter(eltern, id, text) {
  const b = B.knopf({ text, an: false, label: text, bei: (on) => setzeParam(id, on ? 1 : 0) });
  b.classList.add("klein");
  b.zeige = () => b.setze(wert(id) >= 0.5);
  eltern.append(b);
  schalter[id] = b;
}
const abA = knopf(abZeile, "Store A", () => befehl("u_ab", "A"));
const abB = knopf(abZeile, "Store B", () => befehl("u_ab", "B"));
const abText = el("span", null, abZeile, ""); abText.className = "zk-klein";
function zeigeMix() { abA.setze(!!Z.ab.a); abB.setze(!!Z.ab.b); abText.textContent = "Morph " + Z.ab.modus; }

// ---- the maps ----

const kartenTeile = [0, 1, 2, 3].map((k) => {
  const c = an(el("div"), 648 + k * 156, 544, 150, 250); c.className = "zk-karte";
  el("div", { padding: "3px 6px" }, c, D.karten[k]).className = "zk-klein";
  const cv = el("canvas", { margin: "0 10px", touchAction: "none", cursor: "crosshair" }, c);
  cv.width = 128; cv.height = 128; cv.dataset.karte = k;
  const z = el("div", { padding: "0 6px" }, c); z.className = "zk-zeile";
  const loesch = B.knopf({ text: "Erase", an: false, label: "Erase " + D.karten[k] });
  loesch.classList.add("klein"); z.append(loesch);
  knopf(z, "Clear", () => befehl("u_clear", k), "Clear " + D.karten[k]);
  const z2 = el("div", { padding: "0 6px" }, c); z2.className = "zk-zeile";
  knopf(z2, "-", () => befehl("u_spin", k, Math.max(-6, Z.spin[k] - 1)), "Spin down " + D.karten[k]);
  const spin = el("span", { minWidth: "40px", textAlign: "center" }, z2, "0");
  knopf(z2, "+", () => befehl("u_spin", k, Math.min(6, Z.spin[k] + 1)), "Spin up " + D.karten[k]);
  let malt = null;
  const zelle = (e) => { const r = cv.getBoundingClientRect(); return [((e.clientX - r.left) / r.width) * 2 - 1, 1 - ((e.clientY - r.top) / r.height) * 2]; };
  const strich = (e) => {
    const [x, y] = zelle(e);
    const menge = malt.loesch ? -0.06 : 0.06;
    befehl("u_paint", k, rund(x), rund(y), menge);
  };
  cv.addEventListener("pointerdown", (e) => {
    malt = { loesch: e.button === 2 || loesch.classList.contains("an") };
    try { cv.setPointerCapture(e.pointerId); } catch (err) { /* gone */ }
    strich(e);
    e.preventDefault();
  });
  cv.addEventListener("pointermove", (e) => { if (malt) strich(e); });
  const los = () => { malt = null; };
  cv.addEventListener("pointerup", los); cv.addEventListener("pointercancel", los);
  cv.addEventListener("contextmenu", (e) => e.preventDefault());
  const klein = document.createElement("canvas");
  klein.width = 64; klein.height = 64;
  return { cv, cx: cv.getContext("2d"), spin, klein, kleinCx: klein.getContext("2d"), bild: null };
});
function zeigeKarte(k) {
  const t = kartenTeile[k], g = t.bild || (t.bild = t.kleinCx.createImageData(64, 64)), m = Z.karten[k];
  const [r, gg, b] = [1, 3, 5].map((i) => parseInt(D.zonen[k][1].slice(i, i + 2), 16));
  for (let iy = 0; iy < 64; iy++) for (let ix = 0; ix < 64; ix++) {
    const v = m[iy * 64 + ix], o = ((63 - iy) * 64 + ix) * 4;
    const a = Math.abs(v);
    g.data[o] = v >= 0 ? r * a + 46 * (1 - a) : 46 + 194 * a;
    g.data[o + 1] = v >= 0 ? gg * a + 36 * (1 - a) : 36 * (1 - a);
    g.data[o + 2] = v >= 0 ? b * a + 28 * (1 - a) : 28 + 52 * a;
    g.data[o + 3] = 255;
  }
  t.kleinCx.putImageData(g, 0, 0);
  t.cx.imageSmoothingEnabled = false;
  t.cx.drawImage(t.klein, 0, 0, 128, 128);
}
function zeigeKarten() { kartenTeile.forEach((t, k) => { t.spin.textContent = (Z.spin[k] > 0 ? "+" : "") + Z.spin[k]; }); }

// ---- the browser card ----

const browserKarte = el("div"); browserKarte.className = "zk-karte zk-browser"; browserKarte.id = "browser";
const bKopf = el("div", { padding: "6px" }, browserKarte); bKopf.className = "zk-zeile";
const bTitel = el("span", { fontWeight: "700" }, bKopf, "");
knopf(bKopf, "Up", () => befehl("u_bup"), "Folder up");
knopf(bKopf, "Home", () => befehl("u_bhome"), "Home folder");
knopf(bKopf, "Back", () => befehl("u_bprev"), "Previous folder");
knopf(bKopf, "Folder", () => befehl("u_bfold"), "Choose browser folder");
knopf(bKopf, "Show", () => befehl("u_bfinder"), "Show in file manager");
knopf(bKopf, "Stop", () => befehl("u_bstop"), "Stop preview");
knopf(bKopf, "Close", () => befehl("u_bclose"), "Close browser");
const bOrdner = el("div", { padding: "0 6px" }, browserKarte, ""); bOrdner.className = "zk-klein";
const bListe = el("div", { position: "absolute", left: "6px", right: "6px", top: "64px", bottom: "6px", overflow: "auto" }, browserKarte);
function zeigeBrowser() {
  const b = Z.browser;
  browserKarte.classList.toggle("an", b.offen);
  bTitel.textContent = b.ziel;
  bOrdner.textContent = b.ordner + (b.spielt ? "  (playing " + b.spielt + ")" : "");
  bListe.textContent = "";
  b.liste.forEach(([name, istOrdner], i) => {
    const e = el("div", null, bListe, (istOrdner ? "[" + name + "]" : name));
    e.className = "zk-eintrag" + (istOrdner ? " ordner" : "") + (i === b.wahl ? " wahl" : "");
    e.addEventListener("click", () => {
      if (istOrdner) befehl("u_bdir", b.ordner.replace(/\/+$/, "") + "/" + name);
      else befehl("u_bpick", name);
    });
  });
}

// ---- the circle ----

let zug = null, neuAngefordert = true, letzt = 0;
const neu = () => { neuAngefordert = true; };
function punktBei(x, y) {
  let best = null, bd = 14;
  for (const p of Z.punkte) {
    const l = Z.live[p.id], [px, py] = ort(l ? l.th : p.th, l ? l.r : p.r), d = Math.hypot(px - x, py - y);
    if (d < bd) { bd = d; best = p; }
  }
  return best;
}
const logisch = (e) => { const r = kreis.getBoundingClientRect(); return [(e.clientX - r.left) * 636 / r.width, (e.clientY - r.top) * 636 / r.height]; };
kreis.addEventListener("contextmenu", (e) => e.preventDefault());
kreis.addEventListener("pointerdown", (e) => {
  const [x, y] = logisch(e), p = punktBei(x, y);
  e.preventDefault();
  if (e.button === 2) { if (p) befehl("u_del", p.id); return; }
  try { kreis.setPointerCapture(e.pointerId); } catch (err) { /* gone */ }
  if (p) {
    const gruppe = Z.markiert.includes(p.id) ? Z.markiert.slice() : [p.id];
    if (!Z.markiert.includes(p.id)) Z.markiert = [];
    if (Z.sel !== p.id) { Z.sel = p.id; befehl("u_sel", p.id); zeigePunkt(); }
    const start = gruppe.map((id) => { const q = Z.punkte.find((u) => u.id === id); return [id, q.th, q.r]; });
    zug = { art: "punkt", x, y, gruppe, start, bewegt: false };
    befehl("u_halt", ...gruppe);
  } else {
    zug = { art: "marke", x, y, x2: x, y2: y };
  }
  neu();
});
kreis.addEventListener("pointermove", (e) => {
  if (!zug) return;
  const [x, y] = logisch(e);
  if (zug.art === "marke") { zug.x2 = x; zug.y2 = y; return neu(); }
  if (Math.hypot(x - zug.x, y - zug.y) < 2 && !zug.bewegt) return;
  zug.bewegt = true;
  const [th0, r0] = polar(zug.x, zug.y), [th1, r1] = polar(x, y);
  const neuOrt = zug.start.map(([id, th, r]) => [id, rund(((th + th1 - th0) % (2 * Math.PI) + 2 * Math.PI) % (2 * Math.PI)), rund(Math.min(1, Math.max(0, r + r1 - r0)))]);
  for (const [id, th, r] of neuOrt) { const q = Z.punkte.find((u) => u.id === id); if (q) { q.th = th; q.r = r; } delete Z.live[id]; }
  if (neuOrt.length === 1) befehl("u_move", ...neuOrt[0]); else befehl("u_movem", ...neuOrt.flat());
  neu();
});
const loslassen = (e) => {
  if (!zug) return;
  const z = zug;
  zug = null;
  if (z.art === "punkt") befehl("u_halt");
  else {
    const [x, y] = e ? logisch(e) : [z.x2, z.y2];
    if (Math.hypot(x - z.x, y - z.y) < 4) {
      Z.markiert = [];
      if (Math.hypot(x - CX, y - CY) <= RAD) { const [th, r] = polar(x, y); befehl("u_add", rund(th), rund(r)); }
    } else {
      const [a, b, c, d] = [Math.min(z.x, x), Math.max(z.x, x), Math.min(z.y, y), Math.max(z.y, y)];
      Z.markiert = Z.punkte.filter((p) => { const [px, py] = ort(p.th, p.r); return px >= a && px <= b && py >= c && py <= d; }).map((p) => p.id);
      zeigePunkt();
    }
  }
  neu();
};
kreis.addEventListener("pointerup", loslassen);
kreis.addEventListener("pointercancel", () => loslassen(null));
kreis.addEventListener("dblclick", (e) => { const [x, y] = logisch(e), p = punktBei(x, y); if (p) befehl("u_del", p.id); });
kreis.addEventListener("wheel", (e) => {
  const [x, y] = logisch(e), p = punktBei(x, y);
  if (!p) return;
  e.preventDefault();
  const s = e.deltaY < 0 ? 1 : -1;
  if (e.shiftKey) befehl("u_wheel", p.id, 0, s); else befehl("u_wheel", p.id, s, 0);
}, { passive: false });

function zeichneKreis(dt) {
  const c = kx;
  c.setTransform(1, 0, 0, 1, 0, 0);
  c.fillStyle = B.farben.grund;
  c.fillRect(0, 0, 636, 636);
  // zone quarters
  for (let z = 0; z < 4; z++) {
    const mitte = Math.PI / 2 + z * Math.PI / 2;
    c.beginPath(); c.moveTo(CX, CY);
    c.arc(CX, CY, RAD, -(mitte + Math.PI / 4), -(mitte - Math.PI / 4));
    c.closePath(); c.fillStyle = D.zonen[z][1] + "14"; c.fill();
    const [lx, ly] = ort(mitte, 1.04);
    c.fillStyle = D.zonen[z][1]; c.font = B.font("marker", 14); c.textAlign = "center"; c.textBaseline = "middle";
    c.fillText(D.zonen[z][0], lx, Math.min(630, Math.max(8, ly)));
  }
  c.strokeStyle = B.farben.linie; c.lineWidth = 1;
  for (const h of RINGE) { c.beginPath(); c.arc(CX, CY, abstand(ringRadius(h)), 0, 2 * Math.PI); c.stroke(); }
  let bewegt = false;
  for (let k = 0; k < 4; k++) { const d = Z.rotZiel[k] - Z.rot[k]; if (Math.abs(d) > 1e-4) { Z.rot[k] += d * Math.min(1, dt * 10); bewegt = true; } }
  for (const p of Z.punkte) {
    const l = Z.live[p.id], th = l ? l.th : p.th, r = l ? l.r : p.r;
    const farbe = D.zonen[Math.round(((th - Math.PI / 2) / (Math.PI / 2) % 4 + 4) % 4) % 4][1];
    const s = Z.spuren[p.id];
    if (s && s.length > 1) {
      c.strokeStyle = farbe + "55"; c.lineWidth = 2; c.beginPath();
      s.forEach(([x, y], i) => (i ? c.lineTo(x, y) : c.moveTo(x, y))); c.stroke();
    }
    const [x, y] = ort(th, r);
    const f = Z.blitze[p.id] || 0;
    if (f > 0) { c.fillStyle = farbe; c.globalAlpha = f * 0.6; c.beginPath(); c.arc(x, y, 8 + 14 * f, 0, 2 * Math.PI); c.fill(); c.globalAlpha = 1; Z.blitze[p.id] = f > 0.05 ? f * Math.exp(-dt * 6) : 0; bewegt = true; }
    c.fillStyle = farbe; c.beginPath(); c.arc(x, y, 4 + 6 * (p.vel ?? 0.7), 0, 2 * Math.PI); c.fill();
    if (p.id === Z.sel || Z.markiert.includes(p.id)) { c.strokeStyle = p.id === Z.sel ? B.farben.creme : B.farben.cyan; c.lineWidth = 2; c.beginPath(); c.arc(x, y, 14, 0, 2 * Math.PI); c.stroke(); }
  }
  if (zug && zug.art === "marke") { c.strokeStyle = B.farben.cyan; c.setLineDash([4, 4]); c.strokeRect(zug.x, zug.y, zug.x2 - zug.x, zug.y2 - zug.y); c.setLineDash([]); }
  return bewegt || Object.keys(Z.live).length > 0;
}
// The last drawing times in ms, for the frame benchmark.
const bildZeiten = [];
function bild(t) {
  const dt = letzt ? Math.min(0.1, (t - letzt) / 1000) : 0;
  letzt = t;
  if (neuAngefordert) {
    neuAngefordert = false;
    const a = performance.now();
    if (zeichneKreis(dt)) neuAngefordert = true;
    bildZeiten.push(performance.now() - a);
    if (bildZeiten.length > 600) bildZeiten.splice(0, 300);
  }
  requestAnimationFrame(bild);
}

// ---- values on screen ----

function zeigeWerte() {
  for (const r of Object.values(regler)) r.zeige();
  for (const b of Object.values(schalter)) b.zeige();
  frzKnopf.setze(!!Z.frz);
  feinKnopf.setze(!!Z.fein);
  if (globRegler.brush) globRegler.brush.setze((Z.glob.brush - 0.05) / 0.55);
}
const globRegler = {};

// ---- start ----

const init = (await rufe("qiv_init")) || {};
Z.zeilen = (Array.isArray(init.params) ? init.params : []).map((p) => ({ id: p.id, min: +p.min, max: +p.max, start: +p.start }));
Z.V = (init.params || []).map((p) => +p.wert);
Z.zeilen.forEach((z, i) => { Z.index[z.id] = i; });
if (Number.isFinite(+init.preset)) { Z.preset = +init.preset; Z.presetGepollt = +init.preset; }
if (Array.isArray(init.presets) && init.presets.length) Z.namen = init.presets.map(String);
Z.zoom = Number(init.groesse) > 0 ? Number(init.groesse) : 100;

paramRegler(globZeile, "o_raster", "Raster", (v) => Math.round(v) + "%");
paramRegler(globZeile, "o_motion", "Motion", (v) => Math.round(v) + "%");
paramRegler(globZeile, "o_char", "Character", (v) => Math.round(v) + "%");
globRegler.brush = B.regler({ name: "Brush", wert: (Z.glob.brush - 0.05) / 0.55, anzeige: (t) => (0.05 + t * 0.55).toFixed(2),
  bei: (t) => befehl("u_brush", rund(0.05 + t * 0.55)) });
globZeile.append(globRegler.brush);
paramRegler(mixZeile, "o_vol", "Volume", (v) => Math.round(v) + " dB");
paramRegler(mixZeile, "o_rev", "Reverb", (v) => Math.round(v) + "%");
paramRegler(mixZeile, "o_morph", "Morph", (v) => Math.round(v) + "%");
paramSchalter(schalterZeile, "o_layer", "Layering");
paramSchalter(schalterZeile, "o_scale", "Scale");
paramSchalter(schalterZeile, "o_folgen", "Follow");
paramSchalter(schalterZeile, "o_stumm", "Mute");
paramSchalter(uhrKopf, "o_takt", "Send clock");

B.skaliere(buehne, BREITE, HOEHE);
zoom(Z.zoom);
zeigeTab(0);
befehl("editoroffen");
ordnerBefehl("sync");
const uhren = [
  zeitgeber(25, () => rufe("qiv_hole", 0).then(anzeigeListe)),
  zeitgeber(25, () => rufe("qiv_hole", 1).then(dialogListe)),
  zeitgeber(33, () => rufe("qiv_poll").then((p) => wertePoll(p))),
  setInterval(() => befehl("editorlebt"), 1000),
];
zeigeWerte(); zeigeMuster(); zeigePunkt(); zeigeSlots(); zeigeUhr(); zeigeMix(); zeigeKarten();
for (let k = 0; k < 4; k++) zeigeKarte(k);
requestAnimationFrame(bild);

// The start card: a folder chosen or remembered is scanned into the first slot without one.
const freierSlot = () => { const i = Z.ordner.findIndex((o) => !o.ordner); return i < 0 ? 0 : i; };
Promise.resolve(rufe("qiv_hole", 4)).then((g) => {
  Z.gemerkt = typeof g === "string" ? g : "";
  const eintraege = [{ text: "Choose folder", bei: () => ordnerWahl(freierSlot()) }];
  if (Z.gemerkt.charAt(0) === "/") eintraege.push({ text: "Last folder", label: "Last folder " + Z.gemerkt, bei: () => { ordnerBefehl("scan", freierSlot(), Z.gemerkt); return Z.gemerkt; } });
  window.QivStart.bau({ N: bruecke, titel: "Load samples", leer: "Start empty", eintraege });
});

// ---- self-test ----

function selbsttest() {
  const f = (ok, was) => { if (!ok) window.__fehler.push("self-test: " + was); };
  for (let i = TABS.length - 1; i >= 0; i--) {
    tabs.knoepfe[i].click();
    f(seiten[i].classList.contains("an") && seiten.filter((s) => s.classList.contains("an")).length === 1, "tab " + TABS[i]);
  }
  for (const [th, r] of [[0, 0], [1, 0.5], [3, 1], [6, 0.25]]) {
    const [x, y] = ort(th, r), [t2, r2] = polar(x, y);
    f(Math.abs(t2 - th) < 1e-6 && Math.abs(r2 - r) < 1e-6, "circle geometry " + th + " " + r);
  }
  f(Math.abs(abstand(ringRadius(8)) - RAD) < 1e-6 && Math.abs(abstand(ringRadius(0.25)) - 0.12 * RAD) < 1e-6, "rings");
  f(dec("n" + encodeURIComponent("Kick é_1")) === "Kick é_1" && blank("a_b") === "a b", "texts");
  f(flach([[["a", 1], ["b", 2]], ["c", 3]]).length === 3, "flatten");
  f(zoomKnoepfe.length === 4 && zoomKnoepfe.some((b) => b.classList.contains("an")), "zoom buttons");
  f(Z.zeilen.length === D.params.length && D.params.every(([id], i) => Z.zeilen[i].id === id), "parameter rows");
  f(kartenTeile.length === 4 && slotTeile.length === 4, "maps and slots");
  f(document.title === "zirkov", "title");
  zeigeTab(0);
}
if (/[?&]test=1(&|$)/.test(location.search)) B.schriftenBereit().then(() => setTimeout(selbsttest, 1200));

// Stops every timer (tests drive the polls by hand then).
const halt = () => uhren.forEach((u) => clearInterval(u));
window.ZirkovSeite = { Z, anzeigeListe, dialogListe, wertePoll, ort, polar, setzeParam, befehl, zeigeTab, halt, bildZeiten, fertig: true };
