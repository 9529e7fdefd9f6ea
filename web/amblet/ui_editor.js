// The Amblet editor, drawn with the mgraphics emulation: the basic editor
// (the stages and the main controls) and, at Level on, the full editor with
// presets, dice, locks, tiles, scale list, scale and chord sequences, the
// modulation lane and the quick-start card. Controls write through "bset";
// commands go out as [name, words..] after the command table has checked
// their words. Classic script.
(function () {
  "use strict";

  const F = {
    grund: [0.09, 0.09, 0.11, 1], feld: [0.16, 0.16, 0.19, 1], rand: [0.3, 0.3, 0.35, 1], text: [0.88, 0.88, 0.9, 1],
    blass: [0.55, 0.55, 0.6, 1], akzent: [1, 0.42, 0.62, 1], lauf: [0.35, 0.9, 0.55, 1], wahl: [0.45, 0.7, 1, 1],
    warn: [1, 0.8, 0.3, 1], dunkel: [0.05, 0.05, 0.06, 1],
  };
  const NOTEN = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"];
  const klemm = (x, a, b) => Math.max(a, Math.min(b, x));
  const ZEILEN = 19; // scale rows shown at once
  const STUFE_FELDER = [["stufe", "Degree", 40], ["gate", "Gate", 24], ["pulse", "Pulses", 24], ["vel", "Velocity", 24],
    ["chance", "Chance", 24], ["skip", "Skip", 20]];

  function baue(o) {
    const D = o.daten, voll = !!o.voll, W = o.breite, H = o.hoehe;
    const aus = (worte) => o.ausgang(0, worte);
    // Values through the interface objects the adapter serves per control.
    const wert = (id) => Number(o.objekt ? o.objekt(id).getvalueof() : o.wert(id)) || 0;
    const bereich = (id) => D.BEREICH[id] || [0, 1, 0, 0];
    const z = {
      pos: [0, -1, 1, 500], laeuft: 0, bpm: 120, vox: new Map(), zeilen: new Map(), akku: new Map(), mod: -1, folge: -1,
      link: 0, slim: null, undo: [0, 0], einsp: 0, sel: 0, klang: "-", afplatz: [0, 0, 0], afnamen: [], hinweis: "",
      qs: null, gruppe: 0, menue: false, kat: -1, suche: "", zuletzt: [], rollen: 0, reihe: 1, tippen: null, gewaehlt: -1,
    };
    const felder = [];
    let gezogen = null;

    // A command whose words the table fixes; anything else is refused here.
    function befehl(name, ...worte) {
      const t = D.BEFEHLE[name];
      if (!t || t.length !== worte.length) return false;
      aus([name, ...worte]);
      return true;
    }
    function setze(id, v) {
      const b = bereich(id);
      let n = klemm(Number(v), b[0], b[1]);
      if (!isFinite(n)) return false;
      if (b[3] !== 0 || /_skala$/.test(id)) n = Math.round(n);
      if (n === wert(id)) return false;
      aus(["bset", id, n]);
      return true;
    }
    const anzeige = (id) => {
      const b = bereich(id), v = wert(id);
      if (b[4]) return String(b[4][klemm(Math.round(v), b[0], b[1]) - b[0]] ?? v);
      if (/_skala$/.test(id)) return skalaName(v);
      return b[3] === 0 ? v.toFixed(2) : String(Math.round(v));
    };
    const namen = new Map(D.KATALOG.map((k) => [k[0], k[2]]));
    const skalaName = (i) => namen.get(Math.round(i)) ?? "#" + Math.round(i);
    const schritte = () => klemm(Math.round(wert("a_len")), 1, 16);

    // ---- layout ----
    const regler = (id, x, y, w, h, titel) => felder.push({ art: "regler", id, x, y, w, h, titel });
    const taste = (titel, x, y, w, h, tu, an) => felder.push({ art: "taste", titel, x, y, w, h, tu, an });
    const eigen = (x, y, w, h, mal, tu) => felder.push({ art: "eigen", x, y, w, h, mal, tu });

    const oben = voll ? 40 : 0;
    regler("a_len", 10, oben + 40, 120, 30, "Steps");
    regler("a_teiler", 10, oben + 78, 120, 30, "Pulse");
    regler("a_ordnung", 10, oben + 116, 120, 30, "Order");
    regler("g_skala", 10, oben + 154, 120, 30, "Scale");
    regler("g_root", 10, oben + 192, 58, 30, "Root");
    regler("g_okt", 72, oben + 192, 58, 30, "Oct");
    regler("g_level", 10, oben + 230, 120, 30, "Level");

    const spalten = voll ? 16 : klemm(schritte() + 4, 8, 16);
    for (let i = 0; i < spalten; i++) {
      const x = 140 + 85 * i;
      eigen(x, oben + 8, 81, 22, (mg, f) => stufeKopf(mg, f, i), () => { befehl("waehle", i); z.sel = i; });
      let y = oben + 34;
      for (const [feld, titel, h] of STUFE_FELDER) {
        felder.push({ art: "regler", id: "s" + (i + 1) + "_" + feld, x, y, w: 81, h, titel, stufe: i });
        y += h + 4;
      }
      // One titled field: the stage's chord, its run shown along the field's foot.
      eigen(x, y, 81, 74, (mg, f) => {
        akkordBild(mg, f, i);
        laufBalken(mg, { x: f.x + 4, y: f.y + f.h - 6, w: f.w - 8, h: 3 }, i);
      }, null);
    }
    if (!voll) taste("+ Step", 10, 266, 120, 20, () => befehl("schritt_mehr", 1), () => schritte() < 16);

    if (voll) {
      let x = 150;
      const reihe = (titel, w, tu, an) => { taste(titel, x, 8, w, 24, tu, an); x += w + 6; };
      eigen(x, 8, 150, 24, (mg, f) => kasten(mg, f, gruppeName(), F.feld), () => {
        z.gruppe = (z.gruppe + 1) % D.GRUPPEN.length; befehl("pgruppe", z.gruppe);
      });
      x += 156;
      reihe("◀", 26, () => befehl("pschritt", -1));
      eigen(x, 8, 210, 24, (mg, f) => kasten(mg, f, presetName(), z.menue ? F.rand : F.feld), () => { z.menue = !z.menue; });
      x += 216;
      reihe("▶", 26, () => befehl("pschritt", 1));
      reihe("Save", 50, () => { z.tippen = { ziel: "name", text: "" }; });
      reihe("Delete", 60, () => befehl("ploeschen", presetIndex()), () => presetIndex() >= werkAnzahl());
      reihe("Undo", 70, () => befehl("rueckgaengig"), () => z.undo[0] > 0);
      reihe("Redo", 70, () => befehl("wieder"), () => z.undo[1] > 0);
      for (const [t, c] of [["Melody", "mwuerfeln"], ["Notes", "nwuerfeln"], ["Rhythm", "rwuerfeln"], ["Velocity", "avwuerfeln"], ["Scale", "skwuerfel"]])
        reihe("Dice " + t, 82, () => befehl(c));
      reihe("Step Input", 84, () => befehl("einsp_kipp"));
      eigen(x, 8, 110, 24, (mg, f) => kasten(mg, f, "Link: " + anzeige("g_sync"), F.feld), () => {
        befehl("vwahl", [3, 0, 1, 2][klemm(Math.round(wert("g_sync")), 0, 3)]);
      });
      x += 116;
      reihe("Panic", 56, () => befehl("panik"));

      // Stage tools under the stages.
      let tx = 150;
      const werkzeug = (titel, w, tu) => { taste(titel, tx, 336, w, 22, tu); tx += w + 6; };
      werkzeug("Copy → next", 96, () => befehl("stage_kopieren", z.sel + 1, z.sel % 16 + 2));
      werkzeug("Shift ◀", 70, () => befehl("folge_schieben", -1));
      werkzeug("Shift ▶", 70, () => befehl("folge_schieben", 1));
      werkzeug("Reverse", 70, () => befehl("folge_umkehren"));
      werkzeug("Listen", 60, () => befehl("hoer", z.sel));
      werkzeug("Silence", 64, () => befehl("hoerlos"));
      tx += 20;
      D.SCHLOESSER.forEach(([sid, titel, p]) => {
        eigen(tx, 336, 96, 22, (mg, f) => kasten(mg, f, (wert(p) ? "● " : "○ ") + titel, wert(p) ? F.rand : F.feld), () => befehl("schloss", sid));
        tx += 100;
      });

      // Chord tiles of the selected stage and the palette.
      eigen(150, 372, 550, 150, (mg, f) => kachelBild(mg, f), null);
      for (let n = 0; n < 12; n++)
        taste("Tile " + (n + 1), 160 + (n % 6) * 88, 448 + Math.floor(n / 6) * 30, 82, 24, () => befehl("kdrop", z.sel, n));
      taste("Reset tile", 160, 510, 100, 22, () => befehl("kreset", z.sel));
      regler("g_schraeg", 270, 510, 130, 22, "Slanted");
      regler("g_leiterwahl", 410, 510, 130, 22, "Chords by");

      // Modulation lane.
      regler("m1_dest", 150, 560, 130, 28, "Lane target");
      regler("m1_len", 286, 560, 70, 28, "Length");
      regler("m1_div", 362, 560, 70, 28, "Rate");
      regler("m1_ramp", 438, 560, 70, 28, "Ramp");
      for (let s = 0; s < 8; s++) felder.push({ art: "regler", id: "m1s" + (s + 1), x: 150 + s * 68, y: 600, w: 64, h: 120, titel: String(s + 1), balken: true, modSchritt: s });

      // Scale list.
      eigen(710, 372, 390, 24, (mg, f) => kasten(mg, f, "Category: " + (z.kat < 0 ? "All" : D.KATEGORIEN[z.kat]), F.feld), () => {
        z.kat = z.kat >= D.KATEGORIEN.length - 1 ? -1 : z.kat + 1; z.rollen = 0; befehl("kategorie", z.kat);
      });
      eigen(710, 400, 390, 24, (mg, f) => kasten(mg, f, "Search: " + (z.tippen && z.tippen.ziel === "suche" ? z.tippen.text + "▏" : z.suche || "…"), F.feld),
        () => { z.tippen = { ziel: "suche", text: z.suche }; });
      for (let r = 0; r < 5; r++)
        eigen(710 + r * 79, 428, 75, 22, (mg, f) => kasten(mg, f, z.zuletzt[r] === undefined ? "–" : skalaName(z.zuletzt[r]), F.feld),
          () => { if (z.zuletzt[r] !== undefined) befehl("szuletzt", r + 1); });
      for (let r = 0; r < ZEILEN; r++)
        eigen(710, 456 + r * 21, 390, 20, (mg, f) => skalaZeile(mg, f, r), () => {
          const l = skalaListe(), n = z.rollen + r;
          if (n >= l.length) return;
          z.gewaehlt = l[n][0];
          merkeZuletzt(l[n][0]);
          befehl("wahl", n);
        });
      taste("→ Sequence row", 710, 456 + ZEILEN * 21 + 4, 190, 22, () => {
        const n = skalaListe().findIndex((e) => e[0] === z.gewaehlt);
        if (n >= 0) befehl("wahlfolge", n, z.reihe);
      });

      // Scale sequence.
      regler("f_an", 1110, 372, 120, 26, "Sequence");
      regler("f_len", 1236, 372, 80, 26, "Rows");
      taste("+ Row", 1322, 372, 70, 26, () => befehl("fplus"));
      taste("Clear", 1398, 372, 70, 26, () => befehl("fleeren"));
      taste("Back", 1474, 372, 70, 26, () => befehl("zurueck"));
      for (let r = 1; r <= 8; r++) {
        const y = 404 + (r - 1) * 26;
        eigen(1110, y, 240, 24, (mg, f) => folgeZeile(mg, f, r), () => { z.reihe = r; });
        felder.push({ art: "regler", id: "f" + r + "_root", x: 1354, y, w: 60, h: 24, titel: "", tu: (v) => befehl("froot", r, v) });
        felder.push({ art: "regler", id: "f" + r + "_takte", x: 1418, y, w: 60, h: 24, titel: "", tu: (v) => befehl("ftakte", r, v) });
        taste("▲", 1482, y, 30, 24, () => befehl("fverschieb", r, r - 1), () => r > 1);
        taste("✕", 1516, y, 30, 24, () => befehl("entf", r));
      }

      // Chord sequence.
      regler("t_len", 1110, 620, 80, 26, "Slots");
      taste("Clear", 1196, 620, 70, 26, () => befehl("loesche"));
      taste("Reset all", 1272, 620, 90, 26, () => befehl("akkordallezurueck"));
      for (let s = 1; s <= 8; s++) {
        const y = 652 + (s - 1) * 26;
        eigen(1110, y, 200, 24, (mg, f) => akkordSlot(mg, f, s), () => befehl("afwahl", s));
        regler("t" + s + "_platz", 1314, y, 70, 24, "");
        regler("t" + s + "_takte", 1388, y, 60, 24, "");
        taste("↺", 1452, y, 30, 24, () => befehl("akkordzurueck", s));
        taste("✕", 1486, y, 30, 24, () => befehl("akkordloeschen", s));
      }
    }

    // ---- reading the device ----
    const werkAnzahl = () => D.WERK;
    const presetNamen = () => (typeof o.presets === "function" ? o.presets() : []);
    const presetIndex = () => (typeof o.preset === "function" ? Math.round(Number(o.preset()) || 0) : 0);
    function presetName() { return String(presetNamen()[presetIndex()] ?? "Init"); }
    function gruppeName() { return (D.GRUPPEN[z.gruppe] || ["All"])[0]; }
    // The script's filter, so that a row's place is the script's index; kept
    // until the category or the search changes.
    let liste = null, listeFuer = "";
    function skalaListe() {
      const schluessel = z.kat + "|" + z.suche;
      if (liste && listeFuer === schluessel) return liste;
      listeFuer = schluessel;
      liste = filtere();
      return liste;
    }
    function filtere() {
      let zahm = false;
      const worte = [];
      z.suche.toLowerCase().split(/\s+/).filter((w) => w).forEach((w) => { if (w === "zahm" || w === "tame") zahm = true; else worte.push(w); });
      let l = D.KATALOG.filter((e) => (z.kat < 0 || e[1] === z.kat) && (!zahm || e[3] < 40) && worte.every((w) => e[2].toLowerCase().includes(w)));
      if (zahm) l = l.slice().sort((a, b) => a[3] - b[3] || a[0] - b[0]);
      return l;
    }
    function merkeZuletzt(i) { z.zuletzt = [i, ...z.zuletzt.filter((x) => x !== i)].slice(0, 5); }

    function nachricht(m) {
      if (!Array.isArray(m)) return;
      if (m[0] === "qsrest") { z.qs = Number(m[1]) ? 1 : 0; return; }
      if (m[0] === "holen") { z.vox.clear(); return; }
      if (m[0] === "p") return;
      if (m[0] !== "rt") return;
      const a = m.slice(2);
      switch (m[1]) {
        case "run": z.laeuft = Number(a[0]) ? 1 : 0; break;
        case "bpm": z.bpm = Number(a[0]) || z.bpm; break;
        case "stand": z.pos = [0, -1, 1, 500]; z.vox.clear(); z.zeilen.clear(); break;
        case "pos": z.pos = a.map(Number); break;
        case "vox":
          if (a[0] === "on") z.vox.set(a[1], { stufe: Number(a[2]), k: Number(a[3]), n: Number(a[4]), cent: Number(a[5]), vel: Number(a[6]), bass: Number(a[7]) });
          else if (a[0] === "off") z.vox.delete(a[1]);
          break;
        case "gleit": { const v = z.vox.get(a[0]); if (v) v.cent = Number(a[1]); break; }
        case "zeile": z.zeilen.set(Number(a[0]), a.slice(1).map(Number)); break;
        case "akku": if (Number(a[0]) < 0) z.akku.clear(); else z.akku.set(Number(a[0]), Number(a[1])); break;
        case "mod": z.mod = Number(a[0]); break;
        case "folge": z.folge = Number(a[0]); break;
        case "link": z.link = Number(a[0]); break;
        case "slim": z.slim = Number(a[0]) ? a.slice(1).join(" ") : null; break;
        case "undo": z.undo = [Number(a[0]) || 0, Number(a[1]) || 0]; break;
        case "einsp": z.einsp = Number(a[0]) ? 1 : 0; break;
        case "sel": z.sel = klemm(Number(a[0]) || 0, 0, 15); break;
        case "klang": z.klang = String(a[1] ?? "-"); break;
        case "afplatz": z.afplatz = a.map(Number); break;
        case "afnamen": z.afnamen = a.map(String); break;
        case "hinweis": z.hinweis = String(a.join(" ")); break;
      }
    }

    // ---- drawing ----
    function rechteck(mg, x, y, w, h, c) { mg.set_source_rgba(c); mg.rectangle(x, y, w, h); mg.fill(); }
    function schrift(mg, t, x, y, c, g, fett) {
      mg.set_source_rgba(c || F.text);
      mg.select_font_face("Arial", "normal", fett ? "bold" : "normal");
      mg.set_font_size(g || 11);
      mg.move_to(x, y);
      mg.show_text(String(t));
    }
    function mittig(mg, t, f, c, g, fett) {
      mg.set_font_size(g || 11);
      mg.select_font_face("Arial", "normal", fett ? "bold" : "normal");
      const w = mg.text_measure(String(t))[0];
      schrift(mg, t, f.x + Math.max(2, (f.w - w) / 2), f.y + f.h / 2 + (g || 11) * 0.36, c, g, fett);
    }
    function kasten(mg, f, t, c) {
      rechteck(mg, f.x, f.y, f.w, f.h, c);
      mittig(mg, t, f, F.text, 11);
    }
    function stufeKopf(mg, f, i) {
      const aktiv = i < schritte(), laeuft = z.pos[0] === i + 1;
      rechteck(mg, f.x, f.y, f.w, f.h, laeuft ? F.lauf : i === z.sel ? F.wahl : aktiv ? F.feld : F.dunkel);
      mittig(mg, String(i + 1) + (z.akku.has(i) && z.akku.get(i) ? "  ∑" + z.akku.get(i) : ""), f, laeuft || i === z.sel ? F.dunkel : F.text, 12, true);
    }
    function akkordBild(mg, f, i) {
      rechteck(mg, f.x, f.y, f.w, f.h, F.feld);
      schrift(mg, "Chord", f.x + 4, f.y + 12, F.blass, 9);
      // The notes between the title and the run line.
      const unten = f.y + f.h - 10, spanne = f.h - 28;
      const c = z.zeilen.get(i);
      if (c) for (const cent of c) rechteck(mg, f.x + 4, unten - klemm(cent / 4800, 0, 1) * spanne, f.w / 2 - 6, 2, F.blass);
      for (const v of z.vox.values()) {
        if (v.stufe !== i) continue;
        const y = unten - klemm(v.cent / 4800, 0, 1) * spanne;
        rechteck(mg, f.x + f.w / 2, y - 1, f.w / 2 - 4, 3, v.bass ? F.warn : F.akzent);
      }
    }
    function laufBalken(mg, f, i) {
      rechteck(mg, f.x, f.y, f.w, f.h, F.rand);
      if (z.pos[0] === i + 1 && z.pos[2] > 0) rechteck(mg, f.x, f.y, f.w * klemm((z.pos[1] + 1) / z.pos[2], 0, 1), f.h, F.lauf);
    }
    function kachelBild(mg, f) {
      rechteck(mg, f.x, f.y, f.w, f.h, F.feld);
      const s = "s" + (z.sel + 1) + "_";
      schrift(mg, "Tile of stage " + (z.sel + 1) + ": " + [1, 2, 3, 4, 5].map((c) => Math.round(wert(s + "kc" + c))).join(" · ")
        + " / period " + Math.round(wert(s + "kper")), f.x + 10, f.y + 20, F.text, 12, true);
      schrift(mg, "Sounds as: " + z.klang, f.x + 10, f.y + 42, F.blass, 12);
      const c = z.zeilen.get(z.sel) || [];
      for (let k = 0; k < c.length; k++) schrift(mg, Math.round(c[k]) + "¢", f.x + 10 + k * 60, f.y + 64, F.akzent, 11);
    }
    function skalaZeile(mg, f, r) {
      const l = skalaListe(), e = l[z.rollen + r];
      rechteck(mg, f.x, f.y, f.w, f.h, e && e[0] === Math.round(wert("g_skala")) ? F.rand : F.feld);
      if (!e) return;
      schrift(mg, e[2], f.x + 6, f.y + 14, F.text, 11);
      const k = D.KATEGORIEN[e[1]] || "";
      schrift(mg, k.split(" ")[0], f.x + f.w - 80, f.y + 14, F.blass, 10);
    }
    function folgeZeile(mg, f, r) {
      const an = r <= Math.round(wert("f_len"));
      rechteck(mg, f.x, f.y, f.w, f.h, z.folge === r - 1 ? F.lauf : r === z.reihe ? F.rand : an ? F.feld : F.dunkel);
      schrift(mg, r + "  " + skalaName(wert("f" + r + "_skala")), f.x + 6, f.y + 16, z.folge === r - 1 ? F.dunkel : an ? F.text : F.blass, 11);
    }
    function akkordSlot(mg, f, s) {
      const lauf = z.afplatz[0] === s;
      rechteck(mg, f.x, f.y, f.w, f.h, lauf ? F.lauf : s <= Math.round(wert("t_len")) ? F.feld : F.dunkel);
      schrift(mg, s + "  " + (z.afnamen[s - 1] || "–"), f.x + 6, f.y + 16, lauf ? F.dunkel : F.text, 11);
    }
    function reglerBild(mg, f) {
      const aktiv = f.stufe === undefined || f.stufe < schritte();
      rechteck(mg, f.x, f.y, f.w, f.h, aktiv ? F.feld : F.dunkel);
      const b = bereich(f.id), v = wert(f.id), anteil = klemm((v - b[0]) / ((b[1] - b[0]) || 1), 0, 1);
      if (f.balken) {
        const mitte = f.y + f.h / 2, hoch = (v / 100) * (f.h / 2);
        rechteck(mg, f.x + 4, Math.min(mitte, mitte - hoch), f.w - 8, Math.abs(hoch), z.mod === f.modSchritt ? F.lauf : F.akzent);
        mittig(mg, String(Math.round(v)), { x: f.x, y: f.y + f.h - 16, w: f.w, h: 14 }, F.text, 10);
        return;
      }
      rechteck(mg, f.x, f.y + f.h - 3, f.w * anteil, 3, aktiv ? F.akzent : F.rand);
      const t = f.id === "g_root" && z.slim ? "–" : anzeige(f.id);
      const kurz = t.length > 18 ? t.slice(0, 17) + "…" : t;
      if (f.h < 30) {
        // Low rows: the title on the left, the value on the right.
        if (f.titel) schrift(mg, f.titel, f.x + 4, f.y + f.h / 2 + 3, F.blass, 9);
        mg.set_font_size(11);
        const w = mg.text_measure(kurz)[0];
        schrift(mg, kurz, f.titel ? f.x + f.w - w - 4 : f.x + 4, f.y + f.h / 2 + 4, aktiv ? F.text : F.blass, 11);
        return;
      }
      if (f.titel) schrift(mg, f.titel, f.x + 4, f.y + 11, F.blass, 9);
      const g = f.h >= 36 ? 18 : 11;
      schrift(mg, kurz, f.x + 4, f.y + f.h - 6, aktiv ? F.text : F.blass, g, g > 11);
    }

    function zeichne(mg) {
      rechteck(mg, 0, 0, W, H, F.grund);
      schrift(mg, "AMBLET", 12, oben + 26, F.akzent, 18, true);
      for (const f of felder) {
        if (f.art === "regler") reglerBild(mg, f);
        else if (f.art === "eigen") f.mal(mg, f);
        else {
          const an = !f.an || f.an();
          kasten(mg, f, f.titel, an ? F.rand : F.dunkel);
        }
      }
      const fuss = voll ? H - 30 : H - 16;
      schrift(mg, (z.laeuft ? "▶ " : "■ ") + Math.round(z.bpm) + " BPM" + (z.einsp ? "  · Step Input" : "") + (z.link ? "  · linked" : "")
        + (z.slim ? "  · " + z.slim : ""), 10, fuss, F.blass, 10);
      if (voll) {
        schrift(mg, "Undo " + z.undo[0] + " · Redo " + z.undo[1], 150, 752, F.blass, 11);
        if (z.hinweis) schrift(mg, z.hinweis.length > 84 ? z.hinweis.slice(0, 83) + "…" : z.hinweis, 150, 776, F.warn, 12);
        if (z.menue) menueBild(mg);
        if (z.tippen && z.tippen.ziel === "name") {
          rechteck(mg, 560, 40, 360, 60, F.rand);
          schrift(mg, "Preset name: " + z.tippen.text + "▏", 572, 66, F.text, 13);
          schrift(mg, "Enter saves, Escape cancels", 572, 88, F.blass, 10);
        }
        if (z.qs === 0) {
          rechteck(mg, 520, 250, 600, 300, F.dunkel);
          schrift(mg, "Quick start", 548, 290, F.akzent, 20, true);
          const zeilen = ["Each column is a stage: its degree, gate, pulses, velocity and chance.",
            "Press play in the host: the running stage lights up, its chord sounds.",
            "Pick a scale on the right, dice a melody or rhythm at the top,",
            "lock what should stay, and undo anything you do not like."];
          zeilen.forEach((t, k) => schrift(mg, t, 548, 330 + k * 24, F.text, 13));
          rechteck(mg, 940, 500, 150, 32, F.akzent);
          schrift(mg, "Got it", 990, 521, F.dunkel, 13, true);
        }
      }
    }
    function menueEintraege() {
      const g = D.GRUPPEN[z.gruppe];
      if (!g) return [];
      const l = g[1] ? presetNamen().map((_, i) => i) : g[2];
      return l.slice(0, 36);
    }
    function menueBild(mg) {
      const l = menueEintraege();
      rechteck(mg, 312, 36, 420, 14 + 22 * Math.ceil(l.length / 2), F.dunkel);
      l.forEach((p, k) => schrift(mg, presetNamen()[p] || "Preset " + p, 320 + (k % 2) * 210, 54 + Math.floor(k / 2) * 22, F.text, 11));
    }

    // ---- mouse ----
    const trifft = (x, y) => { for (let i = felder.length - 1; i >= 0; i--) { const f = felder[i]; if (x >= f.x && x < f.x + f.w && y >= f.y && y < f.y + f.h) return f; } return null; };
    function schrittWeite(id) { const b = bereich(id); return b[3] === 0 && !/_skala$/.test(id) ? (b[1] - b[0]) / 200 : 1; }
    function reglerSetze(f, v) {
      if (f.tu) { const b = bereich(f.id), n = Math.round(klemm(v, b[0], b[1])); if (n !== wert(f.id)) { f.tu(n); return true; } return false; }
      return setze(f.id, v);
    }
    function maus(art, x, y, e) {
      if (art === "down") {
        if (voll && z.qs === 0) {
          if (x >= 940 && x < 1090 && y >= 500 && y < 532) { z.qs = 1; o.ausgang(0, ["qsgesehen"]); }
          return true;
        }
        if (z.menue) {
          const l = menueEintraege(), k = Math.floor((y - 40) / 22) * 2 + (x >= 522 ? 1 : 0);
          z.menue = false;
          if (x >= 312 && x < 732 && y >= 40 && k >= 0 && k < l.length) { befehl("pwahl", l[k]); return true; }
        }
        const f = trifft(x, y);
        if (!f) return false;
        aus(["maus", 1]);
        if (f.art === "regler") {
          const b = bereich(f.id);
          if (b[4] && b[1] - b[0] <= 1) { reglerSetze(f, wert(f.id) >= b[1] ? b[0] : wert(f.id) + 1); gezogen = { f, y, v: wert(f.id), kipp: true }; return true; }
          gezogen = { f, y, v: wert(f.id) };
          return true;
        }
        gezogen = { f };
        if (f.art === "taste" && f.an && !f.an()) return true;
        if (f.tu) f.tu(e);
        return true;
      }
      if (art === "drag" && gezogen && gezogen.f.art === "regler" && !gezogen.kipp) {
        const f = gezogen.f, b = bereich(f.id);
        const px = b[4] ? 12 : b[3] === 0 && !/_skala$/.test(f.id) ? 1 : Math.max(1, Math.min(8, 160 / (b[1] - b[0] + 1)));
        const d = (gezogen.y - y) / px;
        return reglerSetze(f, gezogen.v + (b[3] === 0 && !/_skala$/.test(f.id) ? d * schrittWeite(f.id) : Math.round(d)));
      }
      if (art === "up" || art === "leave") {
        if (!gezogen) return false;
        gezogen = null;
        aus(["maus", 0]);
        return true;
      }
      if (art === "wheel") {
        const f = trifft(x, y);
        if (f && f.art === "regler") return reglerSetze(f, wert(f.id) + (e && e.deltaY < 0 ? 1 : -1) * schrittWeite(f.id));
        if (voll && x >= 710 && x < 1100 && y >= 456 && y < 456 + ZEILEN * 21) {
          z.rollen = klemm(z.rollen + (e && e.deltaY < 0 ? -3 : 3), 0, Math.max(0, skalaListe().length - ZEILEN));
          return true;
        }
        return false;
      }
      if (art === "double") {
        const f = trifft(x, y);
        if (f && f.art === "regler" && !f.tu) return setze(f.id, bereich(f.id)[2]);
      }
      return false;
    }

    // Typing for the search field and the preset name.
    function taste_(ev) {
      if (!z.tippen) return;
      const t = z.tippen;
      if (ev.key === "Escape") { z.tippen = null; return; }
      if (ev.key === "Enter") {
        z.tippen = null;
        if (t.ziel === "suche") { z.suche = t.text; z.rollen = 0; befehl("text", t.text); }
        else if (t.text.trim()) { befehl("pname", t.text.trim()); befehl("pspeichern"); }
        return;
      }
      if (ev.key === "Backspace") t.text = t.text.slice(0, -1);
      else if (ev.key.length === 1 && t.text.length < 40) t.text += ev.key;
      else return;
      ev.preventDefault();
    }
    window.addEventListener("keydown", taste_);

    const ed = {
      voll, breite: W, hoehe: H,
      p(id, v) { if (id === "g_level" || id === "a_len") return v; return v; },
      nachricht,
      zeichne,
      maus,
      befehl,
      ende() { window.removeEventListener("keydown", taste_); },
      get zustand() { return z; },
      get felder() { return felder; },
    };
    // The editor asks once whether the card was seen, then for its picture.
    aus(["qsfrage"]);
    befehl("editoroffen");
    return ed;
  }

  window.AmbletEditor = { baue };
})();
