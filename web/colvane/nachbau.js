// Stand-in for the device's native functions, so the page can be viewed in a
// plain browser: the 45 parameter rows, eight preset names and a display
// that moves. Inside the plug-in the real natives answer instead.
(function () {
  "use strict";
  // id, name, min, max, start, skew
  const ZEILEN = [
    ["routing", "Routing", 0, 1, 0, 1], ["sh_bronze", "Bronze", 0, 100, 0, 1], ["sh_comb", "Comb", 0, 100, 25, 1],
    ["sh_ring", "Ring", 0, 100, 0, 1], ["sh_fold", "Fold", 0, 100, 38, 1], ["sh_vowel", "Vowel", 0, 100, 78, 1],
    ["sh_chord", "Chord Halo", 0, 100, 20, 1], ["color", "Color", 0, 100, 45, 1],
    ["reso", "Resonance", 0, 100, 68, 1], ["sub", "Sub", 0, 100, 80, 1], ["drive", "Drive", 0, 100, 62, 1],
    ["trip", "Loop Trip", 10, 95, 56, 1], ["hold", "Loop Hold", 0, 100, 74, 1], ["fury", "Loop Fury", 0, 100, 78, 1],
    ["loop_poly", "Loop Scope", 0, 1, 0, 1], ["sc_drive", "Sidechain", 0, 100, 0, 1],
    ["magnet", "Magnet", -100, 100, 90, 1], ["key_snap", "Key Snap", 0, 1, 1, 1],
    ["cascade", "Cascade", 0, 100, 48, 1], ["cas_sync", "Cascade Sync", 0, 5, 2, 1],
    ["attack", "Attack", 1, 1500, 3.5, 2.6], ["decay", "Decay", 40, 8000, 780, 2.2],
    ["sustain", "Sustain", 0, 100, 70, 1], ["damp", "Damp", 0, 100, 28, 1], ["mono", "Mono", 0, 1, 1, 1],
    ["width", "Width", 0, 100, 50, 1], ["vol", "Volume", -24, 6, 0, 1], ["unison", "Unison", 1, 4, 1, 1],
    ["detune", "Detune", 0, 100, 18, 1.6], ["spread", "Spread", 0, 100, 70, 1],
    ["lfo_rate", "LFO Rate", 0.02, 20, 0.5, 3], ["lfo_sync", "LFO Sync", 0, 6, 0, 1],
    ["lfo_shape", "LFO Shape", 0, 4, 0, 1], ["lfo_color", "LFO > Color", -100, 100, 0, 1],
    ["lfo_vowel", "LFO > Vowel", -100, 100, 0, 1], ["lfo_damp", "LFO > Damp", -100, 100, 0, 1],
    ["env_attack", "Env Attack", 1, 2000, 8, 2.6], ["env_decay", "Env Decay", 20, 8000, 700, 2.2],
    ["env_amount", "Env > Color", -100, 100, 0, 1], ["cho_mix", "Chorus Mix", 0, 100, 0, 1],
    ["cho_rate", "Chorus Rate", 0.05, 6, 0.7, 2], ["cho_depth", "Chorus Depth", 0, 100, 50, 1],
    ["rev_mix", "Reverb Mix", 0, 100, 0, 1], ["rev_size", "Reverb Size", 0, 100, 55, 1],
    ["rev_decay", "Reverb Decay", 0.2, 12, 2.5, 2],
  ];
  const NAMEN = ["Maestrel Sub Vowel", "Hijaz Acid Throat", "Pelog Bronze Sub", "Phantom Chord Bass",
    "Dorian Comb Reese", "Talking Boom Anchor", "Phrygian Folded Sub", "Waterfall Scale Sub"];
  const GANZ = new Set(["routing", "loop_poly", "key_snap", "cas_sync", "mono", "unison", "lfo_sync", "lfo_shape"]);
  const werte = ZEILEN.map((r) => r[4]);
  const gitter = Array(24).fill(0), pins = Array(24).fill(0);
  let preset = 0, zoom = 100, folgen = 1, bus = 0, note = -1;
  const t0 = Date.now();
  const anzeige = () => {
    const t = (Date.now() - t0) / 1000;
    const r = (n, f) => Array.from({ length: n }, (_, i) => f(i));
    return {
      loopX: 0.5 + 0.4 * Math.sin(t * 0.7), loopY: 0.5 + 0.4 * Math.sin(t * 1.1), trip: werte[11] / 100, ret: 0.18,
      hit: Math.max(0, Math.sin(t * 3)), sc: 0, latched: Math.sin(t * 0.4) > 0.6 ? 1 : 0, note,
      f0: 65.41, scRoot: 0, scPeriod: 1200, fbScale: 0, scLabel: "C MAJOR", fitState: 0, fitLabel: "",
      dc: r(24, (i) => 6 * Math.sin(t + i)), amp: r(24, (i) => Math.max(0, 0.8 * Math.pow(i + 1, -0.8) * (0.7 + 0.3 * Math.sin(t * 2 + i)))),
      ping: r(6, (i) => Math.max(0, Math.sin(t * 4 - i))), uDb: gitter.slice(), uPin: pins.slice(),
      scCents: [0, 200, 400, 500, 700, 900, 1100],
      od: { pos: 0, n: 0, nm: "", dir: "", su: 0, bg: 0 },
    };
  };
  window.QIV_COLVANE_NACHBAU = {
    qiv_init: () => ({
      params: ZEILEN.map((r, i) => ({ id: r[0], name: r[1], min: r[2], max: r[3], start: r[4], exp: r[5], wert: werte[i] })),
      presets: NAMEN.slice(), preset, follow: folgen, root: 0, groesse: zoom, bus, instrument: true,
    }),
    qiv_poll: () => ({ w: werte.slice(), preset, follow: folgen, bus, pegel: 0, anz: anzeige() }),
    qiv_set: (i, v) => {
      const r = ZEILEN[i];
      if (r) werte[i] = GANZ.has(r[0]) ? Math.round(Math.min(r[3], Math.max(r[2], +v))) : Math.min(r[3], Math.max(r[2], +v));
      return null;
    },
    qiv_griff: () => null,
    qiv_preset: (i) => { if (i >= 0 && i < NAMEN.length) preset = i; return null; },
    qiv_extra: (k, v) => {
      const s = String(v).split(" ").map(Number);
      if (k === "follow") folgen = +v ? 1 : 0;
      if (k === "bus") bus = Math.max(0, Math.min(3, +v | 0));
      if (k === "lat_gain" && s.length === 2 && s[0] >= 0 && s[0] < 24) gitter[s[0]] = Math.max(-18, Math.min(12, s[1]));
      if (k === "lat_pin" && s.length === 2 && s[0] >= 0 && s[0] < 24) pins[s[0]] = s[1] ? 1 : 0;
      if (k === "lat_preset" && v === "flat") { gitter.fill(0); pins.fill(0); }
      if (k === "note_on") note = s[0];
      return null;
    },
    qiv_size: (p) => { zoom = Math.min(150, Math.max(75, +p)); return zoom; },
    qiv_datei: () => "",
    qiv_drop: (name) => String(name || ""),
    qiv_start: () => 0,
  };
})();
