// Stand-in for the device's native functions, so the page can be previewed in
// a plain browser: the 17 parameters, the 24 preset names, a pattern and a
// moving display. Inside the plug-in the real natives answer instead.
(function () {
  "use strict";
  const P = [["mode", 0, 2, 0], ["voicing", 0, 4, 0], ["rate", 0, 3, 2], ["steps", 4, 16, 16], ["swing", 0, 100, 0],
    ["raskel", 4, 600, 26, 2.2], ["pos", 0, 100, 30], ["tight", 0, 100, 62], ["snap", 0, 100, 65], ["human", 0, 100, 35],
    ["body", 0, 3, 1], ["drive", 0, 100, 0], ["prog", 0, 7, 0], ["capo", -12, 12, 0], ["out", 0, 2, 0], ["vel", 25, 150, 100],
    ["mute", 0, 1, 0]];
  const NAMEN = ["Quasten Acoustic Raskel", "Campfire Open Folk", "Singer Songwriter Chuck", "Indie 16th Acoustic Drive",
    "Capo 4 Bright Raskeler", "Warm Bossa Syncopation", "Quorin 16th Funk Chucks", "Tight Backbeat Skank", "Belko 9th Pocket",
    "Disco Upstroke Machine", "Clean Yendle Triads", "Ghost Rake Syncopation", "Palm-Mute Crunch Riff", "Stadium Open Powerchords",
    "Gallop 16th Chug", "Drop-B Baritone Wall", "Garage Punk 8th Downstrokes", "Alt-Rock Open Drone Crunch", "Fingerpicking To Raskel",
    "Moravel Alternating Thumb", "Cinematic Open Add9 Arps", "Neo-Yendle Twangel & Slap", "Triplet 12/8 Ballad Arpeggio",
    "MIDI Keyboard Live Raskeler"];
  const werte = P.map((p) => p[3]);
  const pat = Array.from({ length: 16 }, (_, i) => [i % 4 === 0 ? 1 : i % 2 ? 2 : 0, 100, 110]);
  let preset = 0, zoom = 100, follow = 0, aud = 0;
  const t0 = Date.now();
  const klemme = (v, a, b) => Math.min(b, Math.max(a, v));
  window.QIV_RASKEL_NACHBAU = window.QIV_NACHBAU = {
    qiv_init: () => ({
      params: P.map((p, i) => ({ id: p[0], min: p[1], max: p[2], start: p[3], exp: p[4] || 1, wert: werte[i] })),
      presets: NAMEN.slice(), preset, follow, root: 0, bus: -1, groesse: zoom,
    }),
    qiv_poll: () => {
      const t = (Date.now() - t0) / 1000, schritt = Math.floor(t * 8) % Math.round(werte[3]);
      const amp = [0, 1, 2, 3, 4, 5].map((k) => Math.max(0, Math.sin(t * 3 + k)) * 0.5);
      return { w: werte.slice(), preset, follow, bus: -1,
        anz: { step: schritt, bar: 0, aud, amp, frets: [0, 2, 2, 1, 0, 0], pat: pat.map((s) => s.slice()), chord: "Em7", link: "AUTO LINK" } };
    },
    qiv_set: (i, v) => { if (i >= 0 && i < werte.length) werte[i] = klemme(+v, P[i][1], P[i][2]); return null; },
    qiv_griff: () => null,
    qiv_preset: (i) => { if (i >= 0 && i < 24) preset = i; return null; },
    qiv_extra: (k, v) => {
      if (k === "follow") follow = +v ? 1 : 0;
      if (k === "audition") aud = v === "1" ? 1 : 0;
      if (k === "clear") pat.forEach((s, i) => { s[0] = i === 0 ? 1 : 0; s[1] = 100; s[2] = 120; });
      if (k === "step") {
        const z = String(v).split(":").map((x) => parseInt(x, 10));
        if (z.length === 4 && z.every(Number.isFinite) && z[0] >= 0 && z[0] < 16)
          pat[z[0]] = [klemme(z[1], 0, 14), klemme(z[2], 1, 127), klemme(z[3], 15, 180)];
      }
      return null;
    },
    qiv_size: (p) => { zoom = Math.min(200, Math.max(50, +p)); return zoom; },
  };
})();
