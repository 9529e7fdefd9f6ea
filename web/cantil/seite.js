// The Cantil editor: the vowel field with the sounding voices, the voice sets
// of layers A and B, the import, and every parameter in four tabs. Opening
// writes nothing; values the user sets are held against older polls for a
// moment and while a control is being held.
const D = typeof CANTIL_DATEN !== "undefined" ? CANTIL_DATEN : null;
const T = window.T512;
const BREITE = 1280, HOEHE = 780;
const SPERRE_MS = 250, POLL_MS = 33, NEEDS_MS = 1800;
const VOKALE = ["U", "O", "A", "E", "I"];
const PUNKTE = [[84, 100], [166, 170], [318, 292], [520, 216], [676, 96]];
const GROESSEN = [75, 100, 125, 150];

let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend) ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = window.QivBuehne.verbinde(getNativeFunction, window.QIV_NACHBAU);
const rufe = (name, ...a) => bruecke.rufe(name, ...a);
const seite = document.getElementById("seite");

const Z = {
  V: [], index: {}, sperre: [], griffe: [], anz: null, pegel: 0, preset: 0, presets: [], zoom: 100,
  zaehler0: null, udaErst: null, tab: 0, meldungBis: 0, meldung: "", abwurf: false,
};
const zeichner = [];
const neu = (geaendert) => { for (const z of zeichner) z(geaendert); };

// ---- values ----

const zeile = (id) => D.params[Z.index[id]];
const wert = (id) => Z.V[Z.index[id]];
const namenVon = (id) => zeile(id).en || null;
function position(id, v = wert(id)) {
  const p = zeile(id), e = p.exp > 0 ? p.exp : 1;
  const t = (v - p.min) / (p.max - p.min || 1);
  return Math.pow(Math.min(1, Math.max(0, t)), 1 / e);
}
function rohAus(id, t) {
  const p = zeile(id), e = p.exp > 0 ? p.exp : 1;
  let v = p.min + (p.max - p.min) * Math.pow(Math.min(1, Math.max(0, t)), e);
  v = p.art === 0 ? Math.round(v * 100) / 100 : Math.round(v);
  return Math.min(p.max, Math.max(p.min, v));
}
function begrenze(id, v) {
  const p = zeile(id);
  v = Math.min(p.max, Math.max(p.min, +v));
  return p.art === 0 ? Math.round(v * 100) / 100 : Math.round(v);
}

function setze(id, v) {
  const i = Z.index[id];
  if (i === undefined || !Number.isFinite(+v)) return;
  v = begrenze(id, v);
  if (Z.V[i] === v) return;
  Z.V[i] = v;
  Z.sperre[i] = performance.now() + SPERRE_MS;
  rufe("qiv_set", i, v);
  neu(new Set([i]));
}
function griff(id, an) {
  const i = Z.index[id];
  if (i === undefined) return;
  const vorher = Z.griffe[i] || 0, jetzt = Math.max(0, vorher + (an ? 1 : -1));
  Z.griffe[i] = jetzt;
  if (vorher === 0 && jetzt === 1) rufe("qiv_griff", i, 1);
  if (vorher === 1 && jetzt === 0) rufe("qiv_griff", i, 0);
}
// A click that writes: one gesture around it.
function klick(ids, f) {
  ids.forEach((id) => griff(id, true));
  try { f(); } finally { ids.forEach((id) => griff(id, false)); }
}

// ---- value texts ----

const kurz = (x, n) => String(+(+x).toFixed(n));
function text(id, v = wert(id)) {
  const p = zeile(id);
  if (p.art === 2) return (p.en || [])[Math.round(v)] ?? String(v);
  if (p.u === "ms") return v < 1000 ? Math.round(v) + " ms" : kurz(v / 1000, v < 10000 ? 2 : 1) + " s";
  if (p.u === "Hz") {
    if (v < 10) return kurz(v, 2) + " Hz";
    if (v < 1000) return Math.round(v) + " Hz";
    return kurz(v / 1000, v < 10000 ? 2 : 1) + " kHz";
  }
  if (p.u === "dB") return (v > 0 ? "+" : "") + kurz(v, 1) + " dB";
  if (p.u === "%") return Math.round(v) + " %";
  if (p.art === 1) return String(Math.round(v));
  return kurz(v, 2);
}

// ---- building blocks ----

const px = (v) => v + "px";
function kasten(eltern, x, y, w, h, klasse = "ct-abs") {
  const e = T.el("div", { class: klasse, style: { left: px(x), top: px(y), width: w ? px(w) : undefined, height: h ? px(h) : undefined } });
  eltern.append(e);
  return e;
}
function beschrift(eltern, x, y, t) { const e = kasten(eltern, x, y); e.classList.add("ct-klein"); e.textContent = t; return e; }

// A knob on one parameter; blass() dims it.
function knob(eltern, x, y, name, id, blass) {
  const r = T.regler({
    name, standard: () => position(id, zeile(id).start), wert: position(id), anzeige: () => text(id),
    start: () => griff(id, true), ende: () => griff(id, false), bei: (t) => setze(id, rohAus(id, t)),
  });
  r.dataset.p = id;
  const h = kasten(eltern, x, y);
  h.append(r);
  zeichner.push((g) => {
    if (!g || g.has(Z.index[id])) r.setze(position(id));
    if (blass) r.classList.toggle("ct-matt", !!blass());
  });
  return r;
}
function wahlGruppe(eltern, x, y, id, texte, werte, blass) {
  const namen = texte || namenVon(id);
  const g = T.gruppe({ texte: namen, wahl: -1, bei: (k) => klick([id], () => setze(id, werte ? werte[k] : k)) });
  g.dataset.p = id;
  kasten(eltern, x, y).append(g);
  zeichner.push(() => {
    const v = wert(id);
    g.setze(werte ? werte.indexOf(v) : v);
    if (blass) g.classList.toggle("ct-matt", !!blass());
  });
  return g;
}
function wahlListe(eltern, x, y, id, breite) {
  const s = T.auswahl({ texte: namenVon(id), breite: breite || 110, bei: (k) => klick([id], () => setze(id, k)) });
  s.dataset.p = id;
  kasten(eltern, x, y).append(s);
  zeichner.push(() => { if (document.activeElement !== s) s.setze(wert(id)); });
  return s;
}
function schalter(eltern, x, y, name, id) {
  const b = T.knopf({ text: name, an: false, bei: (an) => klick([id], () => setze(id, an ? 1 : 0)) });
  b.dataset.p = id;
  kasten(eltern, x, y).append(b);
  zeichner.push(() => b.setze(wert(id) >= 0.5));
  return b;
}

// A canvas field whose pointer drags call zug(x, y, art) in field pixels:
// art "wahl" picks the handle (no write; may answer {ids}), then "an" and
// "zug" write. Gestures on those ids enclose every drag.
function feld(eltern, x, y, w, h, ids, zug, doppel) {
  const c = T.el("canvas", { class: "ct-feld", width: w, height: h, style: { left: px(x), top: px(y), width: px(w), height: px(h) } });
  c.dataset.p = ids.join(" ");
  eltern.append(c);
  let aktiv = null;
  const lage = (e) => {
    const r = c.getBoundingClientRect();
    return [(e.clientX - r.left) * w / (r.width || w), (e.clientY - r.top) * h / (r.height || h)];
  };
  c.addEventListener("pointerdown", (e) => {
    if (e.button !== undefined && e.button !== 0) return;
    c.setPointerCapture && c.setPointerCapture(e.pointerId);
    const [lx, ly] = lage(e);
    // which handle is taken decides the gesture, which opens before any write
    const wahl = zug(lx, ly, "wahl");
    aktiv = (wahl && wahl.ids) || ids;
    aktiv.forEach((id) => griff(id, true));
    zug(lx, ly, "an");
    e.preventDefault();
  });
  c.addEventListener("pointermove", (e) => { if (aktiv) { const [lx, ly] = lage(e); zug(lx, ly, "zug"); } });
  const los = () => { if (aktiv) { const a = aktiv; aktiv = null; a.forEach((id) => griff(id, false)); } };
  c.addEventListener("pointerup", los);
  c.addEventListener("pointercancel", los);
  if (doppel) c.addEventListener("dblclick", () => klick(ids, doppel));
  return c.getContext("2d");
}
const klemme = (v) => Math.min(1, Math.max(0, v));

// ---- the vowel field ----

// Catmull-Rom through the five vowel points; s from 0 (U) to 4 (I).
function pfadPunkt(s) {
  s = Math.min(4, Math.max(0, s));
  const k = Math.min(3, Math.floor(s)), t = s - k;
  const p = (i) => PUNKTE[Math.min(4, Math.max(0, i))];
  const [p0, p1, p2, p3] = [p(k - 1), p(k), p(k + 1), p(k + 2)];
  const f = (a, b, c, d) => 0.5 * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t * t + (-a + 3 * b - 3 * c + d) * t * t * t);
  return [f(p0[0], p1[0], p2[0], p3[0]), f(p0[1], p1[1], p2[1], p3[1])];
}
const PROBEN = Array.from({ length: 201 }, (_, k) => { const s = k * 4 / 200; return [s, ...pfadPunkt(s)]; });
function naechstes(x, y) {
  let best = PROBEN[0], d = Infinity;
  for (const p of PROBEN) { const e = (p[1] - x) ** 2 + (p[2] - y) ** 2; if (e < d) { d = e; best = p; } }
  return best[0];
}
function vokalMitte() { const v = wert("vowel"); return v >= 0.5 ? v - 1 : 2; }
function band() {
  const c = vokalMitte(), d = wert("ldepth") / 100;
  return [Math.max(0, Math.min(4, c - 2 * d)), Math.max(0, Math.min(4, c + 2 * d))];
}
function glutPunkte() {
  const a = Z.anz;
  if (!a || !(a.vokal >= 1)) return [];
  const tasten = Array.isArray(a.tasten) ? a.tasten : [], liste = Array.isArray(a.band) ? a.band : [];
  const n = Math.min(14, tasten.length || Math.max(0, a.gehalten | 0));
  const aus = [];
  for (let k = 0; k < n; k++) {
    const e = tasten[k] ? liste[tasten[k][1]] : null;
    const g = e ? e[4] | 0 : k;
    const s = a.vokal - 1 + (((g * 37) % 7) - 3) * 0.045;
    const [x, y] = pfadPunkt(s), [x2, y2] = pfadPunkt(Math.min(4, s + 0.01));
    const l = Math.hypot(x2 - x, y2 - y) || 1, seite = (g + k) % 2 ? 1 : -1, weit = 22 + (g % 3) * 7;
    aus.push([x - (y2 - y) / l * weit * seite, y + (x2 - x) / l * weit * seite]);
  }
  return aus;
}
function vokalFeld() {
  let ende = false;
  const g = feld(seite, 28, 64, 752, 356, ["vowel"], (x, y, art) => {
    const s = naechstes(x, y);
    if (art === "wahl") {
      // a tape end within reach drags the depth, anywhere else the vowel
      const [a, b] = band(), [ax, ay] = pfadPunkt(a), [bx, by] = pfadPunkt(b);
      ende = b > a && Math.min(Math.hypot(ax - x, ay - y), Math.hypot(bx - x, by - y)) < 14;
      return { ids: ende ? ["ldepth"] : ["vowel"] };
    }
    if (ende) setze("ldepth", Math.round(Math.min(Math.abs(s - vokalMitte()) / 2, 1) * 100));
    else setze("vowel", Math.round((1 + s) * 100) / 100);
  }, () => setze("vowel", 0));
  g.canvas.dataset.p = "vowel ldepth";
  const zeichne = () => {
    g.clearRect(0, 0, 752, 356);
    const strich = (von, bis, farbe, breite) => {
      g.strokeStyle = farbe; g.lineWidth = breite; g.lineCap = "round"; g.beginPath();
      for (let s = von; s <= bis + 1e-9; s += 0.02) { const [x, y] = pfadPunkt(s); s === von ? g.moveTo(x, y) : g.lineTo(x, y); }
      g.stroke();
    };
    strich(0, 4, T.farben.linie, 18);
    const [a, b] = band();
    if (b > a) strich(a, b, T.farben.tape, 12);
    g.font = "20px " + T.schriften.marker;
    PUNKTE.forEach(([x, y], k) => { g.fillStyle = T.farben.creme; g.beginPath(); g.arc(x, y, 6, 0, 7); g.fill(); g.fillText(VOKALE[k], x - 7, y - 14); });
    if (wert("vowel") >= 0.5) { const [x, y] = pfadPunkt(vokalMitte()); g.strokeStyle = T.farben.pink; g.lineWidth = 3; g.beginPath(); g.arc(x, y, 10, 0, 7); g.stroke(); }
    for (const [x, y] of glutPunkte()) {
      const r = g.createRadialGradient(x, y, 0, x, y, 12);
      r.addColorStop(0, "rgba(0,223,253,0.95)"); r.addColorStop(1, "rgba(0,223,253,0)");
      g.fillStyle = r; g.beginPath(); g.arc(x, y, 12, 0, 7); g.fill();
    }
  };
  Z.zeichneVokal = zeichne;
  zeichner.push(zeichne);
  const leiste = kasten(seite, 40, 384);
  [...VOKALE, "ANY"].forEach((t, k) => {
    const b = T.knopf({ text: t, klein: true, bei: () => klick(["vowel"], () => setze("vowel", k < 5 ? k + 1 : 0)) });
    b.dataset.p = "vowel";
    b.style.marginRight = "6px";
    leiste.append(b);
  });
}

// ---- header and presets ----

const SET_SPALTE = { 0: 0, 4: 0, 2: 1, 3: 2, 5: 3, 6: 4, 7: 5, 8: 6, 9: 7 };
const geladen = (s) => !!(Z.anz && Array.isArray(Z.anz.geladen) && Z.anz.geladen[s]);
function fehlendesSet(k) {
  const a = Z.anz, p = D.presets[k];
  if (!a || a.werk !== 1 || !p) return "";
  const satz = p.w[Z.index.satz], spmix = p.w[Z.index.spmix];
  if (satz === 9 && !geladen(7)) return "World";
  if (spmix > 0 && !geladen(8) && (satz === 9 || spmix >= 50)) return "Speech";
  return "";
}
function waehlePreset(k) {
  if (!(k >= 0 && k < D.presets.length)) return;
  const fehlt = fehlendesSet(k);
  if (fehlt) { Z.meldung = "Needs " + fehlt + " set"; Z.meldungBis = performance.now() + NEEDS_MS; neu(); setTimeout(() => neu(), NEEDS_MS + 20); return; }
  Z.sperre = [];
  Z.preset = k;
  rufe("qiv_preset", k).then(() => poll(true));
  neu();
}
function schritt(r) {
  const n = D.presets.length;
  for (let s = 1; s <= n; s++) {
    const k = (((Z.preset + r * s) % n) + n) % n;
    if (!fehlendesSet(k)) return waehlePreset(k);
  }
}
function kopf() {
  const k = kasten(seite, 28, 12, 1224, 40);
  const zurueck = T.knopf({ text: "<", klein: true, label: "Previous preset", bei: () => schritt(-1) });
  const name = T.knopf({ text: "", label: "Preset" });
  name.style.minWidth = "260px";
  const vor = T.knopf({ text: ">", klein: true, label: "Next preset", bei: () => schritt(1) });
  name.addEventListener("click", () => {
    T.liste({
      anker: name, breite: 320, hoehe: 480, wahl: Z.preset, platzhalter: "Search " + D.presets.length + " presets",
      eintraege: D.presets.map((p, i) => ({ text: p.n + (fehlendesSet(i) ? "  (set missing)" : ""), kategorie: D.kat[Math.floor(i / 10)] })),
      bei: (i) => waehlePreset(i),
    });
  });
  const titel = T.el("span", { class: "ct-titel", text: "CANTIL", style: { marginRight: "18px" } });
  k.append(titel, zurueck, name, vor);
  const g = T.el("span", { style: { position: "absolute", right: "0", top: "0" } });
  GROESSEN.forEach((z) => g.append(T.knopf({ text: z + "%", klein: true, bei: () => groesse(z) })));
  k.append(g);
  zeichner.push(() => {
    name.textContent = performance.now() < Z.meldungBis ? Z.meldung : (Z.presets[Z.preset] ?? D.presets[Z.preset]?.n ?? "");
  });
}
function groesse(z) {
  Z.zoom = z;
  rufe("qiv_size", z, BREITE, HOEHE).then((e) => { if (typeof e === "number") Z.zoom = e; }).catch(() => {});
}

// ---- right column: folder, sets, blend, layers ----

function ordnerStarten() {
  const a = Z.anz && Z.anz.imp;
  if (a && a.aktiv === 1) rufe("qiv_extra", "importstop", 1);
  else rufe("qiv_datei", "import");
}
function rechts() {
  const o = kasten(seite, 812, 64, 440, 88, "ct-karte ct-ordner");
  o.setAttribute("role", "button");
  o.setAttribute("aria-label", "Folder");
  const titel = kasten(o, 12, 8); titel.classList.add("ct-titel");
  const zeileE = kasten(o, 12, 40, 416); zeileE.classList.add("ct-klein");
  const balken = T.el("div", { class: "ct-balken" }); o.append(balken);
  o.addEventListener("click", ordnerStarten);
  Z.ordner = o;
  zeichner.push(() => {
    const i = (Z.anz && Z.anz.imp) || null;
    const laeuft = !!i && i.aktiv === 1;
    titel.textContent = laeuft ? "Stop" : "Folder";
    zeileE.classList.remove("ct-rot");
    balken.style.display = laeuft ? "block" : "none";
    if (laeuft) {
      zeileE.textContent = i.zeile || "importing";
      balken.style.width = px(Math.max(2, 440 * Math.min(Math.max(+i.anteil || 0, 0), 1)));
    } else if (i && i.fehler) {
      zeileE.textContent = i.fehler;
      zeileE.classList.add("ct-rot");
    } else if (i && i.zaehler > 0 && i.fertig > 0) {
      zeileE.textContent = "imported into user " + i.fertig + (i.zeile ? " - " + i.zeile : "");
    } else {
      zeileE.textContent = "click or drop a folder of your vocals";
    }
    o.classList.toggle("hell", Z.abwurf);
  });

  const namen = namenVon("satz");
  ["satz", "setb"].forEach((id, k) => {
    const s = kasten(seite, 812 + k * 234, 164, 206, 64, "ct-sticker");
    s.dataset.p = id;
    s.setAttribute("role", "button");
    const b = T.el("span", { class: "buchstabe", text: k ? "B" : "A" });
    const n = T.el("span", { class: "ct-titel" });
    s.append(b, n);
    s.addEventListener("click", () => T.liste({
      anker: s, breite: 240, hoehe: 360, wahl: wert(id), platzhalter: "Search sets", eintraege: namen,
      bei: (i) => klick([id], () => setze(id, i)),
    }));
    zeichner.push(() => {
      const v = wert(id);
      n.textContent = namen[v] ?? "";
      const spalte = SET_SPALTE[v] ?? 0;
      s.classList.toggle("matt", !geladen(spalte));
    });
  });

  beschrift(seite, 812, 240, "Blend");
  let vorschau = null;
  const g = feld(seite, 812, 256, 440, 34, ["blend"], (x, y, art) => {
    if (art === "wahl") return;
    setze("blend", rohAus("blend", klemme(x / 440)));
    vorschau.style.display = "block";
  }, () => setze("blend", zeile("blend").start));
  vorschau = kasten(seite, 1190, 236); vorschau.classList.add("ct-vorschau");
  g.canvas.addEventListener("pointerup", () => { vorschau.style.display = "none"; });
  zeichner.push(() => {
    g.clearRect(0, 0, 440, 34);
    g.fillStyle = T.farben.pink; g.fillRect(0, 0, 440 * position("blend"), 34);
    vorschau.textContent = text("blend");
  });

  beschrift(seite, 812, 302, "Layers");
  wahlGruppe(seite, 812, 318, "choir", ["1", "2", "3", "4"], [1, 2, 3, 4]);
  beschrift(seite, 990, 302, "Mode");
  wahlGruppe(seite, 990, 318, "mode");
  beschrift(seite, 812, 360, "Walk");
  wahlGruppe(seite, 812, 376, "walk");
  knob(seite, 1120, 350, "Glide", "lglide");
}

// ---- tabs ----

function huelleFeld(p) {
  // attack, decay with sustain, release as three handles over a fixed width
  const W = 420, H = 200;
  const xs = () => {
    const a = position("attack") * 120, d = a + position("decay") * 120;
    return [a, d, d + 60 + position("release") * 120];
  };
  let fass = 0;
  const g = feld(p, 0, 20, W, H, ["attack", "decay", "sustain", "release"], (x, y, art) => {
    const [a, d, r] = xs();
    if (art === "wahl") {
      const ab = [a, d, r].map((h) => Math.abs(h - x));
      fass = ab.indexOf(Math.min(...ab));
      return { ids: [["attack"], ["decay", "sustain"], ["release"]][fass] };
    }
    if (fass === 0) setze("attack", rohAus("attack", klemme(x / 120)));
    else if (fass === 1) { setze("decay", rohAus("decay", klemme((x - a) / 120))); setze("sustain", rohAus("sustain", klemme(1 - y / H))); }
    else setze("release", rohAus("release", klemme((x - d - 60) / 120)));
  });
  zeichner.push(() => {
    const [a, d, r] = xs(), s = H - position("sustain") * (H - 10);
    g.clearRect(0, 0, W, H);
    g.strokeStyle = T.farben.lime; g.lineWidth = 2; g.beginPath();
    g.moveTo(0, H); g.lineTo(a, 10); g.lineTo(d, s); g.lineTo(d + 60, s); g.lineTo(r, H); g.stroke();
    g.fillStyle = T.farben.pink;
    // The handles stay whole inside the field at the ends of their ranges.
    const innen = (v, n) => Math.min(n - 7, Math.max(7, v));
    for (const [x, y] of [[a, 10], [d, s], [r, H - 4]]) { g.beginPath(); g.arc(innen(x, W), innen(y, H), 6, 0, 7); g.fill(); }
  });
  beschrift(p, 0, 4, "Envelope");
}
function filterFeld(p) {
  const W = 300, H = 200;
  const g = feld(p, 450, 20, W, H, ["cutoff", "reso"], (x, y, art) => {
    if (art === "wahl") return;
    setze("cutoff", rohAus("cutoff", klemme(x / W)));
    setze("reso", rohAus("reso", klemme(1 - y / H)));
  });
  zeichner.push(() => {
    const x = position("cutoff") * W, y = H - position("reso") * H;
    g.clearRect(0, 0, W, H);
    g.strokeStyle = T.farben.cyan; g.lineWidth = 2; g.beginPath(); g.moveTo(0, H * 0.5);
    g.quadraticCurveTo(x, Math.max(4, y - 30), Math.min(W, x + 30), H); g.stroke();
    g.fillStyle = T.farben.pink; g.beginPath();
    g.arc(Math.min(W - 7, Math.max(7, x)), Math.min(H - 7, Math.max(7, y)), 6, 0, 7); g.fill();
  });
  beschrift(p, 450, 4, "Filter");
  wahlGruppe(p, 450, 226, "ftype");
  knob(p, 790, 110, "Env Amt", "envamt");
}
function pegelMesser(p, x, y) {
  const g = feld(p, x, y, 30, 240, ["vol"], (lx, ly, art) => art !== "wahl" && setze("vol", rohAus("vol", klemme(1 - ly / 240))), () => setze("vol", zeile("vol").start));
  g.canvas.setAttribute("aria-label", "Volume");
  const m = T.el("canvas", { class: "ct-abs", width: 14, height: 240, style: { left: px(x + 36), top: px(y), width: "14px", height: "240px" } });
  p.append(m);
  const mg = m.getContext("2d");
  Z.zeichneMesser = () => {
    const L = 20 * Math.log10(Math.max(0.00001, +Z.pegel || 0));
    mg.clearRect(0, 0, 14, 240);
    for (let q = 0; q < 24; q++) {
      const an = L >= -48 + (q + 1) * 54 / 24;
      mg.fillStyle = !an ? T.farben.gedaempft : q >= 20 ? T.farben.cyan : T.farben.lime;
      mg.fillRect(0, 240 - (q + 1) * 10 + 1, 14, 8);
    }
  };
  zeichner.push(() => {
    g.clearRect(0, 0, 30, 240);
    const h = position("vol") * 240;
    g.fillStyle = T.farben.pink; g.fillRect(4, 240 - h, 22, h);
    Z.zeichneMesser();
  });
  beschrift(p, x, y - 16, "Volume");
}
// 40 dots from the seed, the same for the same seed.
function punkteFuer(zusatz) {
  let q = ((Math.round(wert("seed")) * 7919 + 17 + zusatz) >>> 0);
  const aus = [];
  const n = () => { q = (Math.imul(q, 1664525) + 1013904223) >>> 0; return q / 4294967296; };
  for (let k = 0; k < 40; k++) aus.push([n(), n()]);
  return aus;
}
function streuFeld(p, x, quer, hoch, zusatz) {
  const W = 260, H = 200;
  const g = feld(p, x, 20, W, H, [quer, hoch], (lx, ly, art) => { if (art === "wahl") return; setze(quer, rohAus(quer, klemme(lx / W))); setze(hoch, rohAus(hoch, klemme(1 - ly / H))); });
  zeichner.push(() => {
    g.clearRect(0, 0, W, H);
    const sx = position(quer), sy = position(hoch), ax = 0.15 + 0.85 * sx, ay = 0.15 + 0.85 * sy;
    g.fillStyle = T.farben.creme;
    for (const [a, b] of punkteFuer(zusatz)) { g.beginPath(); g.arc(W / 2 + (a - 0.5) * W * ax, H / 2 + (b - 0.5) * H * ay, 2.5, 0, 7); g.fill(); }
    g.fillStyle = T.farben.pink; g.beginPath(); g.arc(sx * W, H - sy * H, 6, 0, 7); g.fill();
  });
  beschrift(p, x, 4, zeile(quer).n + " / " + zeile(hoch).n);
}
function lfoFeld(p) {
  const W = 420, H = 200;
  const g = feld(p, 0, 20, W, H, ["ldepth", "lrate"], (x, y, art) => {
    if (art === "wahl") return;
    setze("ldepth", rohAus("ldepth", klemme(1 - y / H)));
    if (wert("lsync") === 0) setze("lrate", rohAus("lrate", klemme(x / W)));
  });
  zeichner.push(() => {
    g.clearRect(0, 0, W, H);
    const d = position("ldepth"), zyklen = 1 + position("lrate") * 6, form = wert("lshape");
    g.strokeStyle = T.farben.lime; g.lineWidth = 2; g.beginPath();
    for (let x = 0; x <= W; x += 2) {
      const ph = (x / W * zyklen) % 1;
      const w = [Math.sin(ph * 2 * Math.PI), 1 - 4 * Math.abs(ph - 0.5), 2 * ph - 1, ph < 0.5 ? 1 : -1, Math.sin(ph * 2 * Math.PI) ** 3][form] ?? 0;
      const y = H / 2 - w * d * (H / 2 - 8);
      x === 0 ? g.moveTo(x, y) : g.lineTo(x, y);
    }
    g.stroke();
    g.fillStyle = T.farben.pink; g.beginPath(); g.arc(position("lrate") * W, H - d * H, 6, 0, 7); g.fill();
  });
  beschrift(p, 0, 4, "LFO");
}
function spracheFeld(p) {
  const W = 420, H = 200;
  let fass = 0;
  const g = feld(p, 0, 20, W, H, ["spmix", "sprate", "spdecay"], (x, y, art) => {
    const ax = wert("spsync") === 0 ? position("sprate") * (W - 40) : W / 3, ay = H - position("spmix") * H;
    const dx = 40 + position("spdecay") * (W - 60);
    if (art === "wahl") {
      fass = Math.hypot(ax - x, ay - y) <= Math.abs(dx - x) ? 0 : 1;
      return { ids: fass === 0 ? ["spmix", "sprate"] : ["spdecay"] };
    }
    if (fass === 0) {
      setze("spmix", rohAus("spmix", klemme(1 - y / H)));
      if (wert("spsync") === 0) setze("sprate", rohAus("sprate", klemme(x / (W - 40))));
    } else setze("spdecay", rohAus("spdecay", klemme((x - 40) / (W - 60))));
  });
  zeichner.push(() => {
    g.clearRect(0, 0, W, H);
    const m = position("spmix"), dauer = 10 + position("spdecay") * 80;
    g.strokeStyle = T.farben.cyan; g.lineWidth = 2;
    for (let s = 0; s < 5; s++) {
      g.beginPath();
      for (let k = 0; k <= 40; k++) { const x = s * 84 + k * dauer / 40, y = H - m * (H - 10) * Math.exp(-3 * k / 40); k ? g.lineTo(x, y) : g.moveTo(x, y); }
      g.stroke();
    }
    const ax = wert("spsync") === 0 ? position("sprate") * (W - 40) : W / 3;
    g.fillStyle = T.farben.pink;
    g.beginPath(); g.arc(ax, H - m * H, 6, 0, 7); g.fill();
    g.beginPath(); g.arc(40 + position("spdecay") * (W - 60), H / 2, 6, 0, 7); g.fill();
  });
  beschrift(p, 0, 4, "Syllables");
}
function sprachTabDa() {
  const a = Z.anz;
  if (!a) return false;
  return geladen(7) || geladen(8) || (a.uda | 0) > 0 || a.uan === 1;
}
function tabs() {
  const namen = ["Sound", "Scatter", "LFO", "Speech"];
  const leiste = kasten(seite, 28, 440);
  const panels = namen.map(() => kasten(seite, 28, 490, 1224, 280, "ct-panel"));
  const knoepfe = namen.map((n, k) => {
    const b = T.knopf({ text: n, bei: () => zeige(k) });
    b.classList.add("ct-tab");
    leiste.append(b);
    return b;
  });
  const zeige = (k) => {
    Z.tab = k;
    panels.forEach((p, j) => p.classList.toggle("an", j === k));
    knoepfe.forEach((b, j) => b.classList.toggle("an", j === k));
  };
  Z.zeigeTab = zeige;
  const [klang, streu, lfo, sprache] = panels;

  huelleFeld(klang);
  filterFeld(klang);
  [["Size", "size"], ["Damping", "damp"], ["Predelay", "predelay"], ["Mix", "mix"]].forEach(([n, id], k) => knob(klang, 910 + (k % 2) * 105, 20 + Math.floor(k / 2) * 90, n, id));
  pegelMesser(klang, 1130, 24);

  streuFeld(streu, 0, "scatter", "sloppy", 0);
  streuFeld(streu, 280, "span", "jump", 4242);
  beschrift(streu, 560, 4, "Jump Interval");
  wahlGruppe(streu, 560, 20, "jmode");
  [["Start", "sstart"], ["Reverse", "rev"], ["Drop", "drop"], ["Level", "lvl"], ["Seed", "seed"]].forEach(([n, id], k) => knob(streu, 560 + k * 100, 70, n, id));
  schalter(streu, 560, 170, "Seed Lock", "lock");
  schalter(streu, 660, 170, "Reroll", "reroll");
  beschrift(streu, 800, 154, "Scatter Mode");
  wahlGruppe(streu, 800, 170, "smode");

  lfoFeld(lfo);
  beschrift(lfo, 450, 4, "Shape"); wahlListe(lfo, 450, 20, "lshape");
  beschrift(lfo, 580, 4, "Sync"); wahlListe(lfo, 580, 20, "lsync");
  beschrift(lfo, 710, 4, "Retrigger"); wahlListe(lfo, 710, 20, "lretrig");
  knob(lfo, 450, 70, "Rate", "lrate", () => wert("lsync") !== 0);
  knob(lfo, 540, 70, "Depth", "ldepth");
  knob(lfo, 630, 70, "Spread", "lspread");

  spracheFeld(sprache);
  beschrift(sprache, 450, 4, "Source"); wahlGruppe(sprache, 450, 20, "spsrc");
  beschrift(sprache, 450, 60, "Cons Group"); wahlGruppe(sprache, 450, 76, "spcons", null, null, () => wert("spsrc") !== 4);
  beschrift(sprache, 450, 116, "Sync"); wahlListe(sprache, 450, 132, "spsync");
  schalter(sprache, 600, 130, "Filter", "spfilt");
  [["Mix", "spmix"], ["Rate", "sprate"], ["Decay", "spdecay"], ["Release", "sprelease"]].forEach(([n, id], k) =>
    knob(sprache, 450 + k * 100, 180, n, id, id === "sprate" ? () => wert("spsync") !== 0 : null));

  zeichner.push(() => {
    const da = sprachTabDa();
    knoepfe[3].style.display = da ? "" : "none";
    if (!da && Z.tab === 3) zeige(0);
  });
  const q = +new URLSearchParams(location.search).get("tab");
  zeige(Number.isInteger(q) && q >= 0 && q <= 3 ? q : 0);
}

// ---- polling ----

let pollLaeuft = false, nochmal = false;
// drawing time of each poll's redraw, for the page benchmark
const bildZeiten = [];
function nachImport(a) {
  const i = a && a.imp;
  if (!i) return;
  if (Z.zaehler0 === null) { Z.zaehler0 = i.zaehler | 0; return; }
  if ((i.zaehler | 0) > Z.zaehler0 && i.aktiv === 0 && !i.fehler) {
    Z.zaehler0 = i.zaehler | 0;
    const wahl = i.fertig === 1 ? 1 : i.fertig >= 2 && i.fertig <= 4 ? i.fertig + 8 : -1;
    if (wahl >= 0 && wert("satz") !== wahl) klick(["satz"], () => setze("satz", wahl));
  }
}
function poll(sofort) {
  if (pollLaeuft) { if (sofort) nochmal = true; return; }
  pollLaeuft = true;
  rufe("qiv_poll").then((a) => {
    if (!a) return;
    const jetzt = performance.now(), geaendert = new Set();
    if (Array.isArray(a.w)) a.w.forEach((v, i) => {
      if (i >= Z.V.length || typeof v !== "number") return;
      if ((Z.griffe[i] || 0) > 0 || (Z.sperre[i] || 0) > jetzt) return;
      if (Z.V[i] !== v) { Z.V[i] = v; geaendert.add(i); }
    });
    Z.anz = a.anz && typeof a.anz === "object" ? a.anz : null;
    Z.pegel = +a.pegel || 0;
    if (Number.isInteger(a.preset) && a.preset !== Z.preset) { Z.preset = a.preset; geaendert.add(-1); }
    if (Z.anz) {
      if (Z.udaErst === null) { Z.udaErst = Z.anz.uda | 0; if (Z.karteBauen) Z.karteBauen(); }
      nachImport(Z.anz);
    }
    const t0 = performance.now();
    neu(geaendert.size && !geaendert.has(-1) ? geaendert : undefined);
    bildZeiten.push(performance.now() - t0);
    if (bildZeiten.length > 2000) bildZeiten.splice(0, 1000);
  }).catch((e) => { window.__fehler.push("poll: " + (e && e.message ? e.message : e)); })
    .finally(() => { pollLaeuft = false; if (nochmal) { nochmal = false; poll(); } });
}

// ---- start card, drop ----

function karte() {
  Z.karteBauen = () => {
    Z.karteBauen = null;
    const eintraege = [
      { text: "Factory voices", bei: () => rufe("qiv_extra", "werk", "").then(() => true) },
      { text: "Import your own", bei: () => rufe("qiv_datei", "import") },
    ];
    if (Z.udaErst > 0) eintraege.push({ text: "My voices", bei: () => {
      rufe("qiv_extra", "meine", "");
      const s = wert("satz");
      if ([1, 10, 11, 12].includes(s)) return true;
      const uda = (Z.anz && Z.anz.uda) | 0 || Z.udaErst;
      for (let n = 1; n <= 4; n++) if (uda & (1 << (n - 1))) { klick(["satz"], () => setze("satz", n === 1 ? 1 : n + 8)); break; }
      return true;
    } });
    window.QivStart.bau({ N: bruecke, titel: "Load voices", leer: "Not now", eintraege });
  };
}
function abwurf() {
  const vorher = window.qivAbwurf;
  window.qivAbwurf = (an) => { Z.abwurf = !!an; neu(); if (typeof vorher === "function") vorher(an); };
  window.addEventListener("dragover", (e) => { e.preventDefault(); if (!Z.abwurf) { Z.abwurf = true; neu(); } });
  window.addEventListener("dragleave", () => { Z.abwurf = false; neu(); });
  window.addEventListener("drop", (e) => {
    e.preventDefault();
    Z.abwurf = false;
    const f = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
    const name = f ? f.name : "";
    if (name) rufe("qiv_extra", "importname", name);
    neu();
  });
}

// ---- self-check ----

function selbsttest() {
  const zeilen = [];
  const pruefe = (name, ok) => zeilen.push("info test " + name + (ok ? " ok" : " FAILED"));
  pruefe("params", D.params.length === 48 && D.params.every((p, i) => Z.index[p.id] === i));
  pruefe("presets", D.presets.length === 70 && D.presets.every((p) => p.w.length === 48));
  pruefe("mapping", D.params.every((p) => p.art === 0 || rohAus(p.id, position(p.id, p.start)) === p.start));
  pruefe("texts", text("attack", 250) === "250 ms" && text("decay", 1500) === "1.5 s" && text("vol", 3) === "+3 dB" && text("cutoff", 12000) === "12 kHz");
  pruefe("path", Math.abs(naechstes(...PUNKTE[2]) - 2) < 1e-9 && PROBEN.length === 201);
  pruefe("controls", D.params.every((p) => document.querySelector(`[data-p~="${p.id}"]`)));
  for (const z of zeilen) window.__fehler.push(z);
}

async function start() {
  const i = await rufe("qiv_init");
  if (!D || !i || !Array.isArray(i.params)) { window.__fehler.push("init: no parameters"); return; }
  D.params.forEach((p, k) => { Z.index[p.id] = k; Z.V[k] = p.start; });
  i.params.forEach((p, k) => { if (k < Z.V.length && typeof p.wert === "number") Z.V[k] = p.wert; });
  Z.presets = Array.isArray(i.presets) ? i.presets.map((p) => (typeof p === "string" ? p : p && p.n)) : [];
  Z.preset = Number.isInteger(i.preset) ? i.preset : 0;
  kopf(); vokalFeld(); rechts(); tabs(); karte(); abwurf();
  T.skaliere(seite, BREITE, HOEHE);
  groesse(Number.isFinite(i.groesse) ? i.groesse : 100);
  neu();
  setInterval(poll, POLL_MS);
  poll();
  if (/[?&]test=1(&|$)/.test(location.search))
    T.schriftenBereit().then(() => setTimeout(selbsttest, 600));
  window.CantilSeite.fertig = true;
}

window.CantilSeite = { Z, setze, waehlePreset, fehlendesSet, text, rohAus, position, pfadPunkt, naechstes, glutPunkte, punkteFuer, bildZeiten, fertig: false };
start().catch((e) => window.__fehler.push("start: " + (e && e.message ? e.message : e)));
