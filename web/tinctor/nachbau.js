// Stand-in for the device's native functions, so the page can be previewed in
// a plain browser: four voices on C major that breathe a little. Inside the
// plug-in the real natives answer instead.
(function () {
  "use strict";
  const zeilen = [
    ["source", 0, 2, 0, 1], ["notes", 1, 8, 4, 1], ["color", 0, 3, 1, 1], ["octave", -2, 2, 0, 1], ["spread", 0, 2, 1, 1],
    ["glide", 0, 8000, 60, 3], ["engine", 0, 3, 0, 1], ["decay", 20, 4000, 400, 3], ["tone", -100, 100, 0, 1],
    ["odd", 0, 100, 0, 1], ["partials", 1, 8, 6, 1], ["drive", 0, 24, 6, 1], ["split", 40, 300, 120, 2],
    ["air", 2000, 20000, 20000, 2], ["punch", 0, 100, 50, 1], ["rate", 0, 8, 4, 1], ["wobble", -100, 100, 0, 1],
    ["arp", 0, 8, 0, 1], ["drift", 0, 100, 20, 1], ["width", 0, 100, 60, 1], ["shift", -100, 100, 0, 1],
    ["ott", 0, 100, 30, 1], ["sub", 0, 200, 100, 1], ["mix", 0, 100, 100, 1], ["output", -24, 12, 0, 1],
    ["follow", 0, 100, 0, 1], ["trackbands", 0, 100, 0, 1], ["excite", 0, 100, 0, 1], ["detune", 0, 100, 0, 1],
    ["arpoffset", 0, 7, 0, 1], ["vowel", 0, 100, 0, 1], ["crush", 0, 100, 0, 1], ["snap", 0, 100, 100, 1],
    ["vox_lane", 0, 1, 0, 1], ["bass_lane", 0, 1, 0, 1], ["lane_rate", 0, 4, 2, 1], ["lane_length", 1, 16, 8, 1],
    ["bass_oct", -2, 1, 0, 1], ["qiv_follow", 0, 1, 1, 1], ["qiv_root", 0, 11, 0, 1], ["qiv_bus", 0, 3, 0, 1],
  ];
  const namen = ["Init", "Neon Choir", "Glass Comb", "Hollow Square", "Vocal Stack", "Wobble Chords", "Talking Saw",
    "Arp Glitter", "Gated Pulse", "Wide Bloom", "Track Follow", "Shifted Metal", "Sub Keeper", "Yoi Converge",
    "Offset Choir", "Tracked Fm9", "Slow Bloom", "Exciter Choir", "Snap Choir", "Snap Glue"];
  const werte = zeilen.map((z) => z[3]);
  const laeufe = [new Array(16).fill(-99), new Array(16).fill(-99)];
  let lver = 0, preset = 0, bus = 0, zoom = 100;
  const t0 = Date.now();
  const grund = [130.81, 164.81, 196.0, 246.94, 261.63, 329.63, 392.0, 493.88];
  const anz = () => {
    const t = (Date.now() - t0) / 1000, n = werte[1];
    return {
      hz: grund.map((f, i) => (i < n ? f : 0)), g: grund.map((f, i) => (i < n ? 0.8 + 0.2 * Math.sin(t + i) : 0)),
      st: grund.map((f, i) => (i < n ? [0, 2, 4, 6][i % 4] : -1)), tr: Math.max(0, Math.sin(t * 3)) ** 8,
      wob: 0, n, eng: werte[6], snap: werte[32], sc: [0, 200, 400, 500, 700, 900, 1100], f0: 261.626, per: 1200,
      pos: werte[33] || werte[34] ? Math.floor(t * 4) % werte[36] : -1, bhz: 0, lver, lv: laeufe[0].slice(), lb: laeufe[1].slice(),
    };
  };
  window.QIV_NACHBAU = {
    qiv_init: () => ({
      id: "tinctor", name: "Tinctor", effekt: true, instrument: false,
      params: zeilen.map((z, i) => ({ id: z[0], name: z[0], min: z[1], max: z[2], start: z[3], exp: z[4], wert: werte[i] })),
      presets: namen.slice(), preset, follow: true, root: 0, bus, groesse: zoom,
    }),
    qiv_poll: () => ({ w: werte.slice(), preset, follow: true, root: 0, bus, anz: anz() }),
    qiv_set: (i, v) => { if (i >= 0 && i < werte.length) werte[i] = Math.min(zeilen[i][2], Math.max(zeilen[i][1], +v)); return null; },
    qiv_griff: () => null,
    qiv_preset: (i) => { preset = i; return null; },
    qiv_extra: (key, v) => {
      if (key === "bus") bus = +v;
      if (key === "vox" || key === "bass") {
        const w = String(v).split(/[ ,]+/).filter((s) => s.length).map(Number);
        if (w.length === 16 && w.every(Number.isFinite)) {
          laeufe[key === "vox" ? 0 : 1] = w.map((x) => (x === -99 ? -99 : Math.min(14, Math.max(-7, Math.trunc(x)))));
          lver++;
        }
      }
      return null;
    },
    qiv_size: (p) => { zoom = Math.min(200, Math.max(50, +p)); return zoom; },
  };
})();
