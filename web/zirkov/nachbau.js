// Stand-in for the device natives and a small imitation of the drum-circle
// script, so the page can be previewed in a plain browser: points turn at
// their rate, flash on each pass of the top and answer the circle and map
// commands. Inside the plug-in the real device answers instead.
(function () {
  "use strict";
  const D = window.ZIRKOV_D;
  if (!D) return;
  const US = "\x1f";
  const werte = D.params.map((r) => r[3]);
  let zoom = 100, preset = 0, sel = 1, naechste = 4;
  const punkte = [[1, Math.PI / 2, 0.4, 0.95], [2, Math.PI * 1.5, 0.2, 0.8], [3, 0, 0.6, 0.55]]
    .map(([id, th, r, vel]) => ({ id, th, r, vel, dec: 1, pan: 0, en: 1, ek: 1, er: 0, alg: 0, clk: id === 1 ? 1 : 0, smu: 0, kn: -2 }));
  const karten = [0, 1, 2, 3].map(() => new Float32Array(4096));
  let anz = [], dlg = [], t0 = Date.now(), letzt = 0;
  const lege = (...m) => anz.push(["editor", ...m]);
  const pts = () => lege("pts", sel, encodeURIComponent(JSON.stringify(punkte)));
  const karte = (k) => {
    const a = [];
    for (const x of karten[k]) { const v = Math.round(x * 127); if (a.length && a[a.length - 2] === v) a[a.length - 1]++; else a.push(v, 1); }
    lege("karte", k, encodeURIComponent(JSON.stringify(a)));
  };
  const rate = (r) => 0.25 * Math.pow(32, r);
  function alles() {
    lege("pst", D.muster.join("_|_").replace(/ /g, "_"));
    lege("kpn", D.klangNamen.join("_|_").replace(/ /g, "_"));
    pts();
    for (let k = 0; k < 4; k++) karte(k);
    lege("glob", D.glob.raster, D.glob.motion, D.glob.char, D.glob.brush);
    lege("lauf", 1);
    lege("info", "Preview_without_the_device");
    for (let d = 0; d < 4; d++) lege("slot", d, "", "n-", "p", 0, 1, 0);
  }
  // The motion the script reports: each point turns at its rate, one turn per beat at 120 BPM.
  function bewege() {
    const t = (Date.now() - t0) / 500, dyn = ["editor", "dyn"];
    for (const p of punkte) {
      const ph = t * rate(p.r);
      const alt = letzt * rate(p.r);
      if (Math.floor(ph) !== Math.floor(alt)) lege("fl", p.id, p.vel);
      dyn.push(p.id, p.th + 0.3 * Math.sin(t * 0.5 + p.id), p.r, ph - Math.floor(ph), 0);
    }
    letzt = t;
    anz.push(dyn);
  }
  const zahl = (w) => (w !== "" && Number.isFinite(+w) ? +w : w);
  const punkt = (id) => punkte.find((p) => p.id === +id);
  const befehle = {
    editoroffen: alles,
    u_add: (th, r) => { if (punkte.length < 16) { const id = naechste++; punkte.push({ id, th, r, vel: 0.7, dec: 1, pan: 0, en: 1, ek: 1, er: 0, alg: 0, clk: 0, smu: 0, kn: -2 }); sel = id; pts(); } },
    u_move: (id, th, r) => { const p = punkt(id); if (p) { p.th = th; p.r = r; pts(); } },
    u_movem: (...a) => { for (let i = 0; i + 2 < a.length; i += 3) { const p = punkt(a[i]); if (p) { p.th = a[i + 1]; p.r = a[i + 2]; } } pts(); },
    u_del: (id) => { const i = punkte.findIndex((p) => p.id === +id); if (i >= 0) { punkte.splice(i, 1); pts(); } },
    u_sel: (id) => { sel = punkt(id) ? +id : 0; lege("sel", sel); },
    u_set: (id, k, v) => { const p = punkt(id); if (p) { p[k] = v; pts(); } },
    u_wheel: (id, dv, dd) => { const p = punkt(id); if (p) { p.vel = Math.min(1, Math.max(0.05, p.vel * (1 + 0.06 * dv))); p.dec = Math.min(4, Math.max(0.25, p.dec * (1 + 0.08 * dd))); pts(); } },
    u_paint: (k, x, y, a) => {
      const m = karten[k];
      if (!m) return;
      for (let iy = 0; iy < 64; iy++) for (let ix = 0; ix < 64; ix++) {
        const dx = ix / 63 * 2 - 1 - x, dy = iy / 63 * 2 - 1 - y, i = iy * 64 + ix;
        m[i] = Math.min(1, Math.max(-1, m[i] + a * Math.exp(-(dx * dx + dy * dy) / 0.04)));
      }
      karte(k);
    },
    u_clear: (k) => { if (karten[k]) { karten[k].fill(0); karte(k); } },
    u_preset: (i) => { preset = i; lege("info", "Pattern_" + (i + 1)); },
    u_export: () => dlg.push(["save"]),
    u_import: () => dlg.push(["open"]),
  };
  window.QIV_NACHBAU = {
    qiv_init: () => ({
      id: "zirkov", name: "Zirkov", effekt: false, instrument: true,
      params: D.params.map(([id, min, max, start], i) => ({ id, name: id, min, max, start, exp: 1, wert: werte[i] })),
      presets: D.muster.slice(), preset, follow: true, root: 0, bus: 0, groesse: zoom,
    }),
    qiv_poll: () => ({ w: werte.slice(), pegel: 0.3, laeuft: true, bpm: 120, ppq: 0, preset, follow: true, root: 0, bus: 0, busFolgt: false }),
    qiv_set: (i, v) => { if (i >= 0 && i < werte.length) werte[i] = +v; return null; },
    qiv_hole: (n) => {
      if (n === 0) { bewege(); const a = anz; anz = []; return a; }
      if (n === 1) { const a = dlg; dlg = []; return a; }
      return "";
    },
    qiv_extra: (k, v) => {
      if (k !== "zirkovBefehl") return 1;
      const w = String(v).split(US);
      const f = befehle[w[0]];
      if (f) f(...w.slice(1).map(zahl));
      return 1;
    },
    qiv_datei: () => "",
    qiv_start: () => 0,
    qiv_size: (p) => { zoom = Math.min(200, Math.max(50, +p)); return zoom; },
  };
})();
