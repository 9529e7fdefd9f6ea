// The Drubb page's Pattern tab and its preset browser: the steps of the
// figure with the playing step, the figure tools and dice (run by the figure
// script), the pattern presets and the user library's presets, which the page
// applies itself. Classic script: sets window.DrubbMuster; seite.js builds it.
(function () {
  "use strict";
  const M = window.DRUBB_MUSTER;
  const STUFEN = ["Rest", "Root", "2nd", "3rd", "4th", "5th", "6th", "7th", "Oct", "Oct+5", "App-", "App+", "Learn"];
  // Steps per quarter note of the five grids.
  const PRO_VIERTEL = [2, 4, 3, 6, 4 / 3];
  const SCHRITTE = 32;
  const FELDER = ["stufe", "okt", "gate", "slide", "akz"];
  const MUSTER_IDS = ["len", "div", "swing", "fence_lo", "fence_hi", "wippe", "wippe_neu", "human", "vel_ghost",
    "vel_norm", "vel_akz", "root_note", "root_quelle", "scale_mode", "learn_neu"];
  for (let s = 1; s <= SCHRITTE; s++) for (const f of FELDER) MUSTER_IDS.push("s" + s + "_" + f);

  // Which padlock keeps a value; the page's map also keeps the weights under
  // the sound lock.
  function sperreVon(id) {
    if (/^s\d+_(stufe|okt|gate|slide|akz)$/.test(id)) return "lock_figur";
    if (id === "root_note" || id === "root_quelle" || id === "scale_mode") return "lock_key";
    if (id === "len" || id === "div" || id === "swing") return "lock_time";
    if (/^vel_/.test(id) || id === "human") return "lock_dyn";
    if (/^(fence_lo|fence_hi|wippe|wippe_neu|learn_neu)$/.test(id)) return "lock_range";
    if (/^(y_|yv_|l\d_|wt_)/.test(id)) return "lock_sound";
    return null;
  }

  // The file name the user library would give a name, for the replace question.
  function dateiName(n) {
    let s = String(n).replace(/^ +/, "").replace(/[ .]+$/, "");
    s = s.replace(/[^A-Za-z0-9 _\-\u0080-\uffff]/g, "_");
    return s.toLowerCase();
  }
  // JSON with every character above 127 as a \u escape.
  const ascii = (o) => JSON.stringify(o).replace(/[\u0080-\uffff]/g,
    (c) => "\\u" + c.charCodeAt(0).toString(16).padStart(4, "0"));

  function userListe(S, art) {
    const u = S.zustand.anz && S.zustand.anz.user;
    const l = u && Array.isArray(u[art]) ? u[art] : [];
    const aus = [];
    for (const t of l) {
      try {
        const o = typeof t === "string" ? JSON.parse(t) : t;
        if (o && typeof o.n === "string" && o.w && typeof o.w === "object") aus.push(o);
      } catch (e) { /* a damaged entry is left out */ }
    }
    return aus;
  }

  // Sets a stored preset's values through the device, padlocks honoured.
  function wendeAn(S, w) {
    const zu = (id) => { const l = sperreVon(id); return l !== null && S.wert(l) >= 0.5; };
    let k = 0;
    S.halte();
    for (const id of Object.keys(w)) {
      if (S.zustand.index[id] === undefined || typeof w[id] !== "number") continue;
      if (zu(id)) { k++; continue; }
      S.setze(id, w[id]);
    }
    return k;
  }

  function ladeUser(S, art, o) {
    if (art === "patterns") { S.zustand.muster = -1; S.zustand.userMuster = o.n; }
    const k = wendeAn(S, o.w);
    S.status("Loaded: " + o.n + (k > 0 ? " (" + k + " locked values kept)" : ""));
  }

  let offeneFrage = null;
  function speichere(S, art, name) {
    name = String(name || "");
    if (!name.trim()) return false;
    const ids = art === "patterns" ? MUSTER_IDS
      : S.zustand.zeilen.slice(0, 85).map((z) => z.id).concat(S.zustand.zeilen.map((z) => z.id).filter((id) => /^wt_/.test(id)));
    const w = {};
    for (const id of ids) if (S.zustand.index[id] !== undefined) w[id] = S.wert(id);
    const schluessel = art + "\t" + dateiName(name);
    const da = userListe(S, art).some((o) => dateiName(o.n) === dateiName(name));
    if (da && offeneFrage !== schluessel) {
      offeneFrage = schluessel;
      S.status("\"" + name + "\" exists: SAVE again to replace it.");
      return false;
    }
    offeneFrage = null;
    S.rufe("qiv_extra", "usave", art + "\t" + name + "\t" + ascii({ n: name, w }));
    S.status("Saved: " + name);
    return true;
  }

  // The favourites: {sounds: [names], patterns: [names]} as the library keeps them.
  function favoriten(S) {
    const u = S.zustand.anz && S.zustand.anz.user;
    let f = null;
    try { f = u && typeof u.fav === "string" && u.fav ? JSON.parse(u.fav) : null; } catch (e) { f = null; }
    const liste = (x) => (Array.isArray(x) ? x.filter((n) => typeof n === "string") : []);
    return { sounds: liste(f && f.sounds), patterns: liste(f && f.patterns) };
  }
  function favorit(S, art, name) {
    if (!name) return;
    const f = favoriten(S);
    const l = f[art];
    const i = l.indexOf(name);
    if (i >= 0) l.splice(i, 1); else l.push(name);
    S.rufe("qiv_extra", "ufav", ascii(f));
    S.status((i >= 0 ? "Removed from favourites: " : "Added to favourites: ") + name);
  }

  // The browser: favourites first, then the factory and user presets of one kind, grouped.
  function browser(S, art, anker) {
    S.rufe("qiv_extra", "ulist", "");
    const eintraege = [], ziele = [];
    const fav = favoriten(S)[art];
    if (art === "patterns") {
      M.presets.forEach((p, i) => { eintraege.push({ text: p.n, kategorie: p.g }); ziele.push(() => waehleMuster(S, i)); });
    } else {
      const gruppen = window.DRUBB_GRUPPEN || {};
      S.zustand.presets.forEach((n, i) => {
        eintraege.push({ text: n, kategorie: gruppen[n] || "" });
        ziele.push(() => S.waehleKlang(i));
      });
    }
    for (const o of userListe(S, art)) { eintraege.push({ text: o.n, kategorie: "User" }); ziele.push(() => ladeUser(S, art, o)); }
    const vorn = [], vornZiele = [];
    for (const name of fav) {
      const i = eintraege.findIndex((e) => e.text === name);
      if (i >= 0) { vorn.push({ text: name, kategorie: "Favourites" }); vornZiele.push(ziele[i]); }
    }
    eintraege.unshift(...vorn);
    ziele.unshift(...vornZiele);
    return T512.liste({ eintraege, anker, breite: 320, hoehe: 460, platzhalter: "Search", bei: (i) => ziele[i]() });
  }

  function waehleMuster(S, i) {
    if (!(i >= 0 && i < M.presets.length)) return;
    S.halte();
    S.zustand.muster = i;
    S.rufe("qiv_extra", "pwahl", String(i));
  }

  const NAMEN = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
  function tonName(h) {
    const r = Math.round(h);
    return NAMEN[((r % 12) + 12) % 12] + (Math.floor(r / 12) - 1);
  }

  function fn(S, name, arg) { S.rufe("qiv_extra", "fn", arg === undefined ? name : name + " " + arg); }

  // The playing step: the display's, or from the transport while it plays.
  function kopfSchritt(S) {
    const a = S.zustand.anz || {};
    const len = Math.max(1, Math.round(S.wert("len") || 8));
    if (Array.isArray(a.kopf) && a.kopf[0] >= 0) return a.kopf[0];
    if (!S.zustand.laeuft) return -1;
    const div = Math.min(4, Math.max(0, Math.round(S.wert("div") || 0)));
    return ((Math.floor((S.zustand.ppq || 0) * PRO_VIERTEL[div]) % len) + len) % len;
  }

  function baue(S, panel) {
    const el = T512.el;
    const zellen = [];
    for (let i = 0; i < SCHRITTE; i++) {
      const z = el("div", { class: "schritt", style: { left: 20 + i * 37 + "px", top: "60px" },
        onclick: () => { fn(S, "waehle", i); } });
      z.append(el("div", { class: "nr", text: String(i + 1) }), el("div", { class: "stufe" }), el("div", { class: "hoehe" }));
      panel.append(z);
      zellen.push(z);
    }
    const knopf = (x, y, text, bei) => {
      const b = T512.knopf({ text, bei });
      Object.assign(b.style, { left: x + "px", top: y + "px" });
      panel.append(b);
      return b;
    };
    const werkzeuge = [["UNDO", "rueckgaengig"], ["REDO", "wieder"], ["KEYS", "tasten"], ["DICE NOTES", "nwuerfeln"],
      ["DICE RHYTHM", "rwuerfeln"], ["REROLL", "neuwurf"], ["RANDOM SOUND", "klangwurf"], ["<<", "folge_schieben", -1],
      [">>", "folge_schieben", 1], ["REVERSE", "folge_umkehren"], ["PANIC", "panik"]];
    werkzeuge.forEach(([t, f, a], k) => knopf(20 + k * 112, 20, t, () => fn(S, f, a)));
    const musterKnopf = knopf(20, 240, "PATTERNS", () => browser(S, "patterns", musterKnopf));
    musterKnopf.id = "musterbrowser";
    const name = el("input", { class: "name", type: "text", placeholder: "Name", style: { left: "140px", top: "240px", width: "200px" } });
    panel.append(name);
    const favKnopf = knopf(460, 240, "FAV", () => {
      const p = M.presets[S.zustand.muster];
      favorit(S, "patterns", p ? p.n : S.zustand.userMuster);
    });
    favKnopf.id = "musterfav";
    const speichernKnopf = knopf(360, 240, "SAVE", () => speichere(S, "patterns", name.value));
    speichernKnopf.id = "mustersave";
    const info = el("div", { class: "beschrift", style: { left: "20px", top: "280px", width: "800px" } });
    const wurzelText = el("div", { id: "wurzel", class: "beschrift", style: { left: "860px", top: "240px" } });
    panel.append(info, wurzelText);
    const locks = [["FIGURE", "lock_figur"], ["KEY", "lock_key"], ["TIME", "lock_time"], ["DYN", "lock_dyn"],
      ["RANGE", "lock_range"], ["SOUND", "lock_sound"], ["REROLL", "lock_seed"]];
    const lockKnoepfe = locks.map(([t, id], k) => {
      const b = knopf(20 + k * 90, 320, t, () => { S.griff(id, 1); S.setze(id, S.wert(id) >= 0.5 ? 0 : 1); S.griff(id, 0); });
      return [b, id];
    });
    return function zeichne() {
      const a = S.zustand.anz || {};
      const len = Math.max(1, Math.min(SCHRITTE, Math.round(S.wert("len") || 8)));
      const kopf = kopfSchritt(S);
      const fig = Array.isArray(a.figur) ? a.figur : [];
      zellen.forEach((z, i) => {
        z.style.display = i < len ? "" : "none";
        const s = Math.round(S.wert("s" + (i + 1) + "_stufe"));
        z.children[1].textContent = STUFEN[s] ?? String(s);
        const h = fig[i + 1];
        z.children[2].textContent = typeof h === "number" && h >= 0 ? String(Math.round(h)) : "";
        z.classList.toggle("kopf", i === kopf);
        z.classList.toggle("sel", i === a.sel);
      });
      const u = Array.isArray(a.undo) ? a.undo : [0, 0];
      const w = Array.isArray(a.wurzel) ? a.wurzel.slice(1).find((x) => typeof x === "number" && x !== -1) : undefined;
      wurzelText.textContent = w === undefined ? "" : "Root " + tonName(w);
      const p = M.presets[S.zustand.muster];
      info.textContent = (p ? p.g + " \u00b7 " + p.n + ": " + p.d + "   " : "") + "Undo " + u[0] + " / Redo " + u[1] +
        "   Keys " + ["PLAY", "STEP", "ROOT"][a.keys || 0];
      for (const [b, id] of lockKnoepfe) b.setze(S.wert(id) >= 0.5);
    };
  }

  window.DrubbMuster = { STUFEN, MUSTER_IDS, sperreVon, dateiName, baue, browser, speichere, ladeUser, waehleMuster,
    kopfSchritt, favoriten, favorit };
})();
