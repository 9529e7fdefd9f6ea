// Stand-in for the device natives and a small imitation of the circle
// script, so the page can be previewed in a plain browser: points turn at
// their rate and flash on each turn, the editor commands change them, and the
// poles swing. Inside the plug-in the real device answers instead.
(function () {
  "use strict";
  // -- written by tools/zephal/zephal_seite.py --
  const ZEILEN = [["o_raster",0,100,100],["o_motion",0,200,100],["o_char",-100,100,0],["m_tiefe",0,100,100],["o_folgen",0,1,1],["o_stumm",0,1,0],["o_freeze",0,1,0],["m_modus",0,1,0],["o_preset",0,78,0],["n_skala",0,13,0],["n_range",1,3,2],["n_okt",-3,3,0],["n_gate",5,200,80],["n_legato",0,1,0],["n_root",0,127,48],["n_walk",0,100,0],["n_gravity",0,100,30],["n_motiv",0,7,0],["n_vary",0,100,25],["n_pause",0,100,0],["n_tail",0,8,0],["n_tzeit",0,5,2],["o_morph",0,100,0]];
  const PRESETS = ["Slow zirkov","Sparse line","Arpeggio","Call and answer","Bass walk","Rising steps","Random line","Init","Quarter Offbeat","Eighth Stepper","Triplet Roll","Sixteenth Drive","Half Time Bell","Dotted Pulse","Slow Two Voices","Arp Up Four","Arp Down Four","Arp Five Wide","Arp Six Triplet","Arp Eight Fast","Arp Three Slow","Arp Octave Jump","Arp Chord Stab","Euclid 3 of 8","Euclid 5 of 8","Euclid 7 of 16","Euclid 9 of 16","Euclid Rotating","Poly 3 Over 4","Poly 5 Over 4","Swing Shuffle","Backbeat Stabs","Bass Pedal","Bass Eighth Walk","Bass Syncopated","Bass Octave Pump","Bass Slide Line","Bass Heartbeat","Lead Singing Line","Lead Call Answer","Lead High Sparkle","Lead Wide Leaps","Lead Slow Climb","Lead Hook Loop","Motif Two Notes","Motif Three Turn","Motif Four Loop","Motif Six Drifting","Motif Eight Evolve","Motif Twelve Long","Drone Single","Drone Fifth","Drone Shimmer","Pad Chord Bloom","Ambient Drops","Ambient Mist","Ambient Sparse","Echo Short Tail","Echo Long Tail","Echo Triplet Drops","Echo Dense Fall","Echo Quarter Steps","Scatter Eight","Scatter Dense","Sparse Single Hits","Sparse Odd Pairs","Falling Sparks","Rising Sparks","Four On Floor Lead","Offbeat Chords","Gallop Bass","Waltz Three","March Two","Pendulum","Mallet Ladder","Pluck Cascade","Music Box","Bell Peal"];
  // -- end of the written block --
  const US = "\x1f";
  const werte = ZEILEN.map((z) => z[3]);
  const idx = (id) => ZEILEN.findIndex((z) => z[0] === id);
  let zoom = 100, preset = 0, sel = 1, naechste = 4, anz = [], dlg = [], t0 = Date.now(), letzt = 0;
  const punkt = (id, th, r, vel) => ({ id, th, r, vel, dec: 1, off: 0, pan: 0, en: 4, ek: 3, er: 0, swg: 0, alg: 0, ap: 0.5, aq: 0.5, oct: 0, chord: 0, aw: 360, pm: "xx.x" });
  const punkte = [punkt(1, Math.PI / 2, 0.4, 0.9), punkt(2, Math.PI, 0.2, 0.7), punkt(3, 0.3, 0.7, 0.55)];
  const karten = [0, 1, 2].map(() => new Array(4096).fill(0));
  const pole = [74, 71, 73, 1].map((cc) => ({ art: 2, on: "", cc, inst: "", lo: 0, hi: 1, u: 0, auto: 0, basis: -1, rg: 0.5 }));
  const glob = { raster: 1, motion: 1, char: 0, brush: 0.2 };
  const lege = (...m) => anz.push(["editor", ...m]);
  const pts = () => lege("pts", sel, encodeURIComponent(JSON.stringify(punkte)));
  const rle = (k) => { const a = []; for (const v of k) { if (a.length && a[a.length - 2] === v) a[a.length - 1]++; else a.push(v, 1); } return a; };
  const karte = (k) => lege("karte", k, encodeURIComponent(JSON.stringify(rle(karten[k]))));
  const rate = (r) => 0.25 * Math.pow(32, r);
  function alles() {
    pts();
    for (let k = 0; k < 3; k++) karte(k);
    lege("glob", glob.raster, glob.motion, glob.char, glob.brush);
    lege("lauf", 1);
    lege("pole", encodeURIComponent(JSON.stringify(pole)));
    lege("ziele", encodeURIComponent(JSON.stringify({ s: "No instrument \u00b7 CC", st: "none", w: [], a: [] })));
    lege("info", "Preview_without_the_device");
  }
  function bewege() {
    const t = (Date.now() - t0) / 500, dyn = ["editor", "dyn"];
    for (const p of punkte) {
      const ph = t * rate(p.r), alt = letzt * rate(p.r);
      if (Math.floor(ph) !== Math.floor(alt)) lege("fl", p.id, p.vel, 1, 60);
      dyn.push(p.id, p.th + 0.2 * Math.sin(t * 0.4 + p.id), p.r, ph - Math.floor(ph), 0);
    }
    if (Math.floor(t * 2) !== Math.floor(letzt * 2)) lege("pv", ...[0, 1, 2, 3].map((k) => Math.round(500 + 500 * Math.sin(t + k)) / 1000));
    letzt = t;
    anz.push(dyn);
  }
  const zahl = (w) => (w !== "" && Number.isFinite(+w) ? +w : w);
  const finde = (id) => punkte.find((p) => p.id === +id);
  const echo = (id, v) => { const i = idx(id); if (i >= 0) werte[i] = v; };
  const befehle = {
    editoroffen: alles,
    u_add: (th, r) => { if (punkte.length < 16) { const p = punkt(naechste++, th, r, 0.7); punkte.push(p); sel = p.id; pts(); } },
    u_move: (id, th, r) => { const p = finde(id); if (p) { p.th = th; p.r = r; pts(); } },
    u_del: (id) => { const i = punkte.findIndex((p) => p.id === +id); if (i >= 0) { punkte.splice(i, 1); pts(); } },
    u_sel: (id) => { sel = finde(id) ? +id : 0; lege("sel", sel); },
    u_set: (id, k, v) => { const p = finde(id); if (p) { p[k] = v; pts(); } },
    u_wheel: (id, dv) => { const p = finde(id); if (p) { p.vel = Math.min(1, Math.max(0.05, p.vel * (1 + 0.06 * dv))); pts(); } },
    u_paint: (k, x, y, a, b) => {
      const m = karten[k];
      if (!m) return;
      for (let j = 0; j < 64; j++) for (let i = 0; i < 64; i++) {
        const dx = -1 + 2 * i / 63 - x, dy = -1 + 2 * j / 63 - y;
        m[j * 64 + i] = Math.round(Math.min(1, Math.max(-1, m[j * 64 + i] + a * Math.exp(-(dx * dx + dy * dy) / (b * b)))) * 1000) / 1000;
      }
      karte(k);
    },
    u_clear: (k) => { if (karten[k]) { karten[k].fill(0); karte(k); } },
    u_brush: (v) => { glob.brush = v; lege("glob", glob.raster, glob.motion, glob.char, glob.brush); },
    u_glob: (k, v) => { if (k in glob) { glob[k] = v; echo("o_" + k, v * 100); lege("glob", glob.raster, glob.motion, glob.char, glob.brush); } },
    u_melodie: (id, v) => echo(id, v),
    u_freeze: (v) => { echo("o_freeze", v); lege("frz", v); },
    u_pole: (k, key, v) => { const o = pole[k]; if (!o) return; if (key === "ziel") { o.on = decodeURIComponent(v); o.art = 1; } else o[key] = v; lege("pole", encodeURIComponent(JSON.stringify(pole))); },
    u_export: () => dlg.push(["save"]),
    u_import: () => dlg.push(["open"]),
  };
  window.QIV_NACHBAU = {
    qiv_init: () => ({
      id: "zephal", name: "Zephal", effekt: false, instrument: true,
      params: ZEILEN.map(([id, min, max, start], i) => ({ id, name: id, min, max, start, exp: 1, wert: werte[i] })),
      presets: PRESETS.slice(), preset, follow: true, root: 0, bus: 0, groesse: zoom,
    }),
    qiv_poll: () => ({ w: werte.slice(), pegel: 0, laeuft: true, bpm: 120, ppq: 0, preset, follow: true, root: 0, bus: 0, busFolgt: false }),
    qiv_set: (i, v) => { if (i >= 0 && i < werte.length) werte[i] = +v; return 1; },
    qiv_griff: () => 1,
    qiv_preset: (i) => { preset = Math.max(0, Math.min(PRESETS.length - 1, +i)); return 1; },
    qiv_hole: (n) => {
      if (n === 0) { bewege(); const a = anz; anz = []; return a; }
      if (n === 1) { const a = dlg; dlg = []; return a; }
      return "";
    },
    qiv_extra: (k, v) => {
      if (k !== "zirkovBefehl") return 1;
      const w = String(v).split(US), f = befehle[w[0]];
      if (f) f(...w.slice(1).map(zahl));
      return 1;
    },
    qiv_datei: () => "",
    qiv_size: (p) => { zoom = Math.min(200, Math.max(50, +p)); return zoom; },
  };
})();
