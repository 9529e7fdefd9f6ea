// The page's copy of Vosk's text front end: lyrics → syllables → segment
// scores, the same rules as the engine's, so the page shows the syllables
// exactly as they will be sung. Sounds are one-character strings.
(function (global) {
  "use strict";
  const T = {
/*TABELLEN*/
  };
  const SYL_MAX = 64;
  const ERSATZ = "\uFFFD";
  const F = {};
  T.frame.forEach((k, i) => { F[k] = i; });
  const LEX = new Map(T.lexikon);
  const LEER = new Set(T.leerzeichen.map((c) => String.fromCodePoint(c)));
  const VOKAL = {};
  for (const [v, f1, f2, f3] of T.vokale) VOKAL[v] = [f1, f2, f3];
  const VOKALBUCH = new Map(T.vokalBuchstaben);
  const GROSS = new Map(T.gross);
  const HINTEN = new Set(Array.from(T.hinten));
  const PHONEM = new Set(Array.from(T.phoneme));
  const SOLM = new Set(T.solmisation);
  const PLOSIV = new Map(T.plosive.map(([l, s, o]) => [l, { stimmhaft: !!s, ort: o }]));
  const FRIK = new Map(T.frikative.map(([l, s, f2, f3, amp]) => [l, { stimmhaft: !!s, f2, f3, amp }]));
  const NASAL = new Map(T.nasale.map(([l, f2, f3, fnz]) => [l, { f2, f3, fnz }]));
  const SONOR = new Map(T.sonoranten);
  const AFFR = new Set(T.affrikaten.map(([a, b]) => a + b));
  const AUSLAUT = new Map(T.auslaut);

  const istLeer = (c) => LEER.has(c);
  const buchVokal = (c) => VOKALBUCH.has(c);
  const istVokalLaut = (c) => Object.prototype.hasOwnProperty.call(VOKAL, c);
  const istPhonem = (c) => PHONEM.has(c);
  const kleinAscii = (c) => (c >= "A" && c <= "Z" ? c.toLowerCase() : c);

  function woerter(zeichen) {
    const w = [];
    let i = 0;
    while (i < zeichen.length) {
      while (i < zeichen.length && istLeer(zeichen[i])) i++;
      let j = i;
      while (j < zeichen.length && !istLeer(zeichen[j])) j++;
      if (j > i) w.push(zeichen.slice(i, j));
      i = j;
    }
    return w;
  }

  // Whitespace runs become one blank, trimmed at both ends.
  function normalisiere(text) {
    return woerter(Array.from(String(text))).map((w) => w.join("")).join(" ");
  }

  function istSolmisationswort(w) {
    const k = w.map(kleinAscii).join("");
    if (k === "constructor" || k === "__proto__" || SOLM.has(k)) return true;
    let n = w.length;
    if (n > 0 && (w[n - 1] === "h" || w[n - 1] === "H")) n--;
    if (n === 0) return false;
    for (let i = 0; i < n; i++) if (!"aeiouyäöüÄÖÜ".includes(kleinAscii(w[i]))) return false;
    return true;
  }

  function schluessel(w) {
    let k = "";
    for (let c of w) {
      if (c === "\u2019" || c === "`") c = "'";
      else if (c === "\u212A") c = "k";
      else if (c === "\u0130") c = "i";
      else c = kleinAscii(c);
      if ((c >= "a" && c <= "z") || c === "'") k += c;
    }
    return k;
  }

  const silbe = (onset, kern, gleit, koda, englisch, name) => ({ onset, kern, gleit, koda, englisch, name });

  function lautschrift(notation, out, namen) {
    const stuecke = notation.join("").split(".");
    stuecke.forEach((stueck, n) => {
      const teil = Array.from(stueck).filter((c) => istVokalLaut(c) || istPhonem(c));
      let k = 0;
      while (k < teil.length && !istVokalLaut(teil[k])) k++;
      if (k >= teil.length) return;
      let r = k + 1;
      let gleit = "";
      if (r < teil.length && istVokalLaut(teil[r])) gleit = teil[r++];
      const koda = teil.slice(r).filter((c) => !istVokalLaut(c));
      out.push(silbe(teil.slice(0, k), teil[k], gleit, koda, true, namen ? namen[n] || null : null));
    });
  }

  function lautiere(wort) {
    const w = [];
    for (let c of wort) {
      c = kleinAscii(c);
      if (GROSS.has(c)) c = GROSS.get(c);
      if ((c >= "a" && c <= "z") || buchVokal(c)) w.push(c);
    }
    const l = [];
    const n = w.length;
    const bei = (i) => (i < n ? w[i] : "");
    const beginnt = (i, g) => w.slice(i, i + g.length).join("") === g && n - i >= g.length;
    const konsonant = (s) => l.push({ vokal: false, laut: s, gleit: "", doppelt: false });
    let i = 0;
    while (i < n) {
      const paar = T.vokalPaare.find(([b]) => beginnt(i, b));
      if (paar) {
        l.push({ vokal: true, laut: paar[1], gleit: paar[2], doppelt: false });
        i += paar[0].length;
        continue;
      }
      const c = w[i];
      if (buchVokal(c)) {
        let j = i + 1;
        if (bei(j) === c) j++;
        if (bei(j) === "h" && (j + 1 >= n || !buchVokal(w[j + 1]))) j++;
        l.push({ vokal: true, laut: VOKALBUCH.get(c), gleit: "", doppelt: false });
        i = j;
        continue;
      }
      if (beginnt(i, "sch")) {
        konsonant("ʃ");
        i += 3;
        continue;
      }
      if (beginnt(i, "ch")) {
        let hinten = false;
        for (let k = l.length - 1; k >= 0; k--)
          if (l[k].vokal) {
            hinten = HINTEN.has(l[k].gleit || l[k].laut);
            break;
          }
        konsonant(hinten ? "x" : "ç");
        i += 2;
        continue;
      }
      const g = T.mehrfach.find(([b]) => beginnt(i, b));
      if (g) {
        for (const s of g[1]) konsonant(s);
        i += g[0].length;
        continue;
      }
      if (i === 0 && (beginnt(i, "sp") || beginnt(i, "st"))) {
        konsonant("ʃ");
        konsonant(w[1]);
        i += 2;
        continue;
      }
      if (c === "h") {
        if (buchVokal(bei(i + 1))) konsonant("h");
        i++;
        continue;
      }
      const e = T.einzeln.find(([b]) => b === c);
      if (e) {
        if (e[1].length > 1) {
          for (const s of e[1]) konsonant(s);
        } else {
          let s = e[1];
          if (c === "s" && buchVokal(bei(i + 1)) && (i === 0 || buchVokal(w[i - 1]))) s = "z";
          const letzt = l[l.length - 1];
          if (letzt && !letzt.vokal && letzt.laut === s) letzt.doppelt = true;
          else konsonant(s);
        }
      }
      i++;
    }
    // Endings, only in words of more than one vowel.
    const m = l.length;
    if (l.filter((x) => x.vokal).length > 1) {
      if (l[m - 1].vokal && l[m - 1].laut === "e" && !l[m - 1].gleit) {
        l[m - 1].laut = "ə";
      } else if (m >= 2 && l[m - 2].vokal && l[m - 2].laut === "e" && !l[m - 1].vokal && l[m - 1].laut === "r") {
        l[m - 2].laut = "ɐ";
        l.pop();
      } else if (m >= 2 && l[m - 2].vokal && l[m - 2].laut === "e" && !l[m - 1].vokal && l[m - 1].laut === "n") {
        l[m - 2].laut = "ə";
      }
    }
    // Vocalised r: after a plain vowel, at the end or before a consonant.
    const o = [];
    for (let k = 0; k < l.length; k++) {
      const danachKons = k + 1 >= l.length || !l[k + 1].vokal;
      const vor = o[o.length - 1];
      if (vor && !l[k].vokal && l[k].laut === "r" && vor.vokal && !vor.gleit && danachKons) {
        vor.gleit = "ɐ";
        continue;
      }
      o.push(l[k]);
    }
    // Lax vowels before consonants worth two.
    const lax = { e: "ɛ", i: "ɪ", o: "ɔ", u: "ʊ" };
    for (let k = 0; k < o.length; k++) {
      if (!o[k].vokal || o[k].gleit) continue;
      let wert = 0;
      for (let j = k + 1; j < o.length && !o[j].vokal; j++) wert += o[j].doppelt ? 2 : 1;
      if (wert >= 2 && lax[o[k].laut]) o[k].laut = lax[o[k].laut];
    }
    return o;
  }

  function silbiere(l) {
    const out = [];
    if (!l.length) return out;
    const v = [];
    l.forEach((e, k) => { if (e.vokal) v.push(k); });
    if (!v.length) return [silbe(l.map((e) => e.laut), "ə", "", [], false, null)];
    let anfang = 0;
    for (let n = 0; n < v.length; n++) {
      const ende = n + 1 < v.length ? Math.max(v[n] + 1, v[n + 1] - 1) : l.length;
      out.push(silbe(l.slice(anfang, v[n]).map((e) => e.laut), l[v[n]].laut, l[v[n]].gleit,
        l.slice(v[n] + 1, ende).map((e) => e.laut), false, null));
      anfang = ende;
    }
    return out;
  }

  // Names of a lexicon word's syllables: the typed word cut like the entry's
  // written syllables.
  function lexNamen(w, eintrag) {
    const getippt = w.filter((c) => /[\p{L}']/u.test(c));
    const schrift = eintrag.split("|")[1];
    if (!schrift) return [getippt.join("")];
    const namen = [];
    let p = 0;
    for (const teil of schrift.split(".")) {
      const n = Array.from(teil).length;
      namen.push(getippt.slice(p, p + n).join(""));
      p += n;
    }
    return namen;
  }

  // The syllables of a normalised text, at most `grenze`; throws for the
  // lexicon key "constructor".
  function textZuSilben(text, grenze) {
    grenze = grenze === undefined ? Infinity : grenze;
    const ws = woerter(Array.from(String(text)));
    const solmisation = ws.every(istSolmisationswort);
    const out = [];
    for (const w of ws) {
      const sammeln = out.length < grenze;
      if (w.length > 2 && w[0] === "/" && w[w.length - 1] === "/") {
        if (sammeln) lautschrift(w.slice(1, -1), out, null);
        continue;
      }
      if (!solmisation && !w.includes("-")) {
        const key = schluessel(w);
        let k = key.length <= 64 ? key : null;
        if (key === "constructor") throw new Error("the lyrics name a word the page cannot read");
        let eintrag = k !== null && LEX.has(k) ? LEX.get(k) : null;
        if (eintrag === null && key.includes("'")) {
          const ohne = key.replace(/'/g, "");
          if (ohne === "constructor") throw new Error("the lyrics name a word the page cannot read");
          if (ohne.length <= 64 && LEX.has(ohne)) eintrag = LEX.get(ohne);
        }
        if (eintrag !== null) {
          if (sammeln) lautschrift(Array.from(eintrag.split("|")[0]), out, lexNamen(w, eintrag));
          continue;
        }
      }
      if (!sammeln) continue;
      const teile = w.join("").split("-");
      for (const teil of teile) {
        if (teil === "_") out.push(silbe([], "", "", [], false, "_"));
        else if (teil) {
          const s = silbiere(lautiere(Array.from(teil)));
          if (s.length === 1) s[0].name = teil;
          out.push(...s);
        }
      }
    }
    return out.length > grenze ? out.slice(0, grenze) : out;
  }

  // What the engine sings for a text: the syllables (at most `grenze`) and
  // the effective text.
  function silbenDesTextes(text, grenze) {
    grenze = grenze === undefined ? SYL_MAX + 1 : grenze;
    let t = normalisiere(text);
    if (!t) t = T.startText;
    let s;
    try {
      s = textZuSilben(t, grenze);
    } catch (e) {
      s = [];
    }
    if (!s.length) {
      s = textZuSilben(T.startText, grenze);
      t = T.startText;
    }
    return { silben: s, text: t };
  }

  // ---- segments
  const runde = (x) => Math.floor(x + 0.5);
  const neutral = () => T.neutral.slice();
  const lege = (f, w) => { for (const k in w) f[F[k]] = w[k]; };
  const formanten = (v) => VOKAL[v] || VOKAL["ə"];
  function vokalFrame(v, av) {
    const f = neutral();
    const t = formanten(v);
    f[F.AV] = av;
    [f[F.F1], f[F.F2], f[F.F3]] = t;
    f[F.B1] = 70;
    f[F.B2] = 90;
    f[F.B3] = 150;
    f[F.A1] = 0;
    return f;
  }
  const hinten = (v) => HINTEN.has(v);
  const affrikat = (a, b) => AFFR.has(a + b);
  const geraeusch = (c) => !!c && (PLOSIV.has(c) || FRIK.has(c));
  const lociVon = (ort, v) => T.loci[ort === 2 && !hinten(v) ? 3 : ort];
  const burst = (ort, v) => T.burst[ort === 2 && !hinten(v) ? 3 : ort];
  function locusFrame(f1, l, t2, t3, kappa) {
    const f = neutral();
    f[F.F1] = f1;
    f[F.F2] = runde(l[0] + kappa * (t2 - l[0]));
    f[F.F3] = runde(l[1] + kappa * (t3 - l[1]));
    return f;
  }
  function frikativFrame(z, t, sigma) {
    const f = neutral();
    f[F.AF] = z.stimmhaft ? 50 : 58;
    f[F.AV] = z.stimmhaft ? sigma : 0;
    f[F.F1] = z.stimmhaft ? 250 : 400;
    f[F.F2] = runde(z.f2 + 0.2 * (t[1] - z.f2));
    f[F.F3] = z.f3;
    lege(f, z.amp);
    return f;
  }
  function leiser(f) {
    for (const k of ["A2", "A3", "A4", "A5", "A6", "AB"]) if (f[F[k]] > 0) f[F[k]] = Math.max(0, f[F[k]] - 6);
  }
  function nasalFrame(z, mitPol) {
    const f = neutral();
    f[F.AV] = 54;
    f[F.F1] = 260;
    f[F.B1] = 100;
    f[F.F2] = z.f2;
    f[F.B2] = 200;
    f[F.F3] = z.f3;
    f[F.B3] = 250;
    f[F.FNZ] = z.fnz;
    if (mitPol) {
      f[F.FNP] = 270;
      f[F.BNP] = 100;
      f[F.BNZ] = 100;
    }
    return f;
  }
  function sonorFrame(w) {
    const f = neutral();
    lege(f, w);
    return f;
  }
  const seg = (dur, ft, at, frame, exp) => ({ dur, ft, at, frame, exp: exp || 0 });
  const unstimmFrik = (c) => FRIK.has(c) && !FRIK.get(c).stimmhaft;

  function onsetSegmente(k, v, vor, nach, out) {
    const vt = formanten(v);
    const p = PLOSIV.get(k);
    if (p) {
      const son = nach && SONOR.has(nach) ? sonorFrame(SONOR.get(nach)) : null;
      const t = son ? [son[F.F1], son[F.F2], son[F.F3]] : vt;
      const l = lociVon(p.ort, v);
      const nachFrik = !!vor && unstimmFrik(vor);
      const sth = p.stimmhaft;
      const zu = locusFrame(200, l, t[1], t[2], 0);
      zu[F.AVS] = sth ? 46 : 0;
      let dur = sth || nachFrik ? 55 : 45;
      if (nach && affrikat(k, nach)) dur = sth ? 45 : 40;
      out.push(seg(dur, 5, 5, zu, sth || nachFrik ? 1 : 2));
      const b = locusFrame(250, l, t[1], t[2], 0.35);
      b[F.AF] = sth ? 54 : nachFrik ? 57 : 60;
      if (sth) b[F.AVS] = 40;
      lege(b, burst(p.ort, v));
      out.push(seg(sth ? 7 : p.ort === 2 ? 18 : 12, 2, 2, b));
      if (!sth && !nachFrik && (!nach || son)) {
        let a, d;
        if (son) {
          a = neutral();
          a[F.AH] = 55;
          a[F.F1] = 450;
          a[F.F2] = t[1];
          a[F.F3] = t[2];
          d = 35;
        } else {
          a = locusFrame(450, l, t[1], t[2], 0.7);
          a[F.AH] = 56;
          d = p.ort === 0 ? 45 : 55;
        }
        out.push(seg(d, 30, 8, a, 3));
      }
      return;
    }
    const f = FRIK.get(k);
    if (f) {
      const fr = frikativFrame(f, vt, 46);
      if (vor && PLOSIV.has(vor)) {
        const dur = affrikat(vor, k) ? (f.stimmhaft ? 50 : 60) : f.stimmhaft ? 60 : 75;
        out.push(seg(dur, 8, 4, fr));
      } else {
        let dur;
        if (nach) dur = f.stimmhaft ? 60 : PLOSIV.has(nach) ? 70 : 80;
        else dur = f.stimmhaft ? 75 : 105;
        out.push(seg(dur, 10, 12, fr));
      }
      return;
    }
    if (k === "h") {
      const h = neutral();
      h[F.AH] = 58;
      [h[F.F1], h[F.F2], h[F.F3]] = vt;
      h[F.B1] = 200;
      h[F.B2] = 150;
      h[F.B3] = 200;
      out.push(seg(75, 5, 10, h));
      return;
    }
    if (NASAL.has(k)) {
      out.push(seg(vor ? 70 : 85, 8, 20, nasalFrame(NASAL.get(k), true)));
      return;
    }
    if (SONOR.has(k)) {
      const dur = k === "r" ? (vor ? 40 : 45) : vor ? 50 : 70;
      out.push(seg(dur, 15, 20, sonorFrame(SONOR.get(k))));
      return;
    }
    if (k === "ʔ") out.push(seg(25, 5, 5, neutral()));
  }

  function kodaSegmente(k, v, vor, nach, out) {
    const vt = formanten(v);
    const gVor = geraeusch(vor);
    const gNach = geraeusch(nach);
    const p = PLOSIV.get(k);
    if (p) {
      const l = lociVon(p.ort, v);
      const sth = p.stimmhaft;
      const zu = locusFrame(sth ? 200 : 250, l, vt[1], vt[2], 0.5);
      zu[F.AVS] = sth ? 46 : 0;
      if (nach && PLOSIV.has(nach)) {
        out.push(seg(gVor ? 40 : sth ? 55 : 60, 45, 20, zu));
        return;
      }
      if (!(vor && PLOSIV.has(vor))) {
        const dur = gVor ? 40 : vor ? 55 : sth ? 60 : 70;
        out.push(seg(dur, 45, 25, zu, vor ? 2 : 1));
      }
      const velar = p.ort === 2;
      if (sth) {
        const b = locusFrame(250, l, vt[1], vt[2], 0.5);
        b[F.AF] = 50;
        b[F.AVS] = 42;
        lege(b, burst(p.ort, v));
        leiser(b);
        out.push(seg(velar ? 14 : 9, 2, 2, b));
        if (!nach) {
          const r = neutral();
          r[F.AV] = 40;
          r[F.AVS] = 40;
          r[F.F1] = 400;
          r[F.F2] = l[0];
          r[F.F3] = l[1];
          out.push(seg(30, 10, 12, r, 4));
        }
      } else {
        const b = locusFrame(300, l, vt[1], vt[2], 0.5);
        b[F.AF] = 58;
        lege(b, burst(p.ort, v));
        out.push(seg(velar ? 20 : 14, 2, 2, b));
        if (!nach) {
          const a = neutral();
          a[F.AH] = 50;
          a[F.F1] = 450;
          a[F.F2] = l[0];
          a[F.F3] = l[1];
          out.push(seg(40, 10, 15, a, 4));
        }
      }
      return;
    }
    const f = FRIK.get(k);
    if (f) {
      const dur = gNach ? (f.stimmhaft ? 80 : 90) : f.stimmhaft ? 120 : 150;
      out.push(seg(dur, 35, vor && PLOSIV.has(vor) ? 6 : 25, frikativFrame(f, vt, 44)));
      return;
    }
    if (NASAL.has(k)) {
      out.push(seg(nach ? 110 : 160, 45, 30, nasalFrame(NASAL.get(k), false)));
      return;
    }
    if (k === "l" || k === "ɹ") {
      const dur = k === "l" ? (nach ? 115 : 140) : nach ? 100 : 120;
      out.push(seg(dur, 50, 30, sonorFrame(SONOR.get(k))));
    }
  }

  function begrenze(s) {
    while (s.onset.length + s.koda.length + 1 > T.maxSegmente) {
      let bl = null, best = 0, be = 0;
      for (const liste of [s.onset, s.koda])
        liste.forEach((g, i) => {
          if (g.exp <= 0) return;
          if (g.exp > be || (g.exp === be && liste.length > bl.length)) {
            bl = liste;
            best = i;
            be = g.exp;
          }
        });
      if (bl) bl.splice(best, 1);
      else if (s.onset.length > s.koda.length) s.onset.shift();
      else s.koda.pop();
    }
  }

  // One syllable's score: onset segments, the nucleus, coda segments.
  function silbeZuSegmenten(s) {
    const out = { onset: [], kern: null, koda: [] };
    if (!s.kern) {
      out.kern = seg(30, 20, 20, neutral());
      return out;
    }
    const v = s.kern;
    if (!s.onset.length) {
      const f = neutral();
      [f[F.F1], f[F.F2], f[F.F3]] = formanten(v);
      out.onset.push(seg(18, 5, 5, f, 3));
    } else {
      s.onset.forEach((k, i) => onsetSegmente(k, v, s.onset[i - 1] || "", s.onset[i + 1] || "", out.onset));
    }
    let ft = 20;
    if (s.onset.length) ft = PLOSIV.has(s.onset[s.onset.length - 1]) ? 45 : 55;
    out.kern = seg(0, ft, s.onset.length ? 25 : 12, vokalFrame(v, 60));
    const ende = s.gleit || v;
    if (s.gleit) out.koda.push(seg(110, 70, 30, vokalFrame(s.gleit, 58)));
    const koda = s.englisch ? s.koda : s.koda.map((c) => AUSLAUT.get(c) || c);
    koda.forEach((k, i) => kodaSegmente(k, ende, koda[i - 1] || "", koda[i + 1] || "", out.koda));
    begrenze(out);
    return out;
  }

  // The engine's syllable buffer for a text, and its checksum.
  function textZuPuffer(text) {
    const r = silbenDesTextes(text, SYL_MAX + 1);
    const bloecke = new Float32Array(SYL_MAX * 256);
    const n = Math.min(r.silben.length, SYL_MAX);
    for (let i = 0; i < n; i++) {
      const g = silbeZuSegmenten(r.silben[i]);
      const b = i * 256;
      bloecke[b] = g.onset.length;
      bloecke[b + 1] = g.koda.length;
      let p = b + 8;
      for (const x of [...g.onset, g.kern, ...g.koda]) {
        bloecke[p] = x.dur;
        bloecke[p + 1] = x.ft;
        bloecke[p + 2] = x.at;
        for (let k = 0; k < 26; k++) bloecke[p + 3 + k] = x.frame[k];
        p += 32;
      }
    }
    return { bloecke, anzahl: n, gekuerzt: r.silben.length > SYL_MAX, text: r.text };
  }
  function pruefsumme(bloecke) {
    const bytes = new Uint8Array(bloecke.buffer, bloecke.byteOffset, bloecke.byteLength);
    let h = 2166136261;
    for (let i = 0; i < bytes.length; i++) h = Math.imul(h ^ bytes[i], 16777619) >>> 0;
    return h >>> 0;
  }

  // ---- names for display
  const SICHT = { "ə": "e", "ŋ": "ng", "ʃ": "sch", "ç": "ch", x: "ch", "ʊ": "u", "ɪ": "i", "ɛ": "e", "ɔ": "o",
    "ʏ": "ü", "œ": "ö", "ɐ": "er", "ɝ": "er", "ɑ": "a", "ʌ": "u", "ʁ": "r", "ʒ": "j", "θ": "th", "ð": "th",
    "ː": "", "ø": "ö", y: "ü", "ɡ": "g", z: "s" };
  const ZEICHEN = /[.,;:!?"«»()]/g;
  const laute = (s) => [...s.onset, s.kern, s.gleit, ...s.koda].join("");
  function silbenName(s) {
    return s.name || laute(s) || "_";
  }
  function sichtName(s) {
    const roh = s.name ? s.name : Array.from(laute(s)).map((c) => (c in SICHT ? SICHT[c] : c)).join("");
    return roh.replace(ZEICHEN, "") || "_";
  }

  global.VOSK_T = {
    textZuSilben, sichtName, silbenName, VOKAL, BEISPIELE: T.beispiele, START_TEXT: T.startText, SYL_MAX,
    silbeZuSegmenten, normalisiere, silbenDesTextes, textZuPuffer, pruefsumme,
  };
})(typeof window !== "undefined" ? window : globalThis);
