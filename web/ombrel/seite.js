// The Ombrel editor: the swarm field, the spectrum, the modulation matrix,
// the steps and the tabbed column of the instrument's sections, all drawn
// on one canvas over QivGrund.
let getNativeFunction = null;
if (window.__JUCE__ && window.__JUCE__.backend) ({ getNativeFunction } = await import("/juce/index.js"));
const bruecke = globalThis.QivBuehne.verbinde(getNativeFunction, globalThis.QIV_NACHBAU);

const XL = (f) => 110 + 414 * Math.log(f / 16) / Math.log(150);
const FX = (x) => 16 * Math.exp((x - 110) * Math.log(150) / 414);
const TABS = ["Swarm", "Buzz", "Tone", "Filter", "Mod", "Seq / Play"];
const KURZ = {
  l1shape: "L1 Shape", l2shape: "L2 Shape", l1rate: "L1 Rate", l2rate: "L2 Rate", stkxo: "X Offset",
  stkyo: "Y Offset", stkx: "Stick X", stky: "Stick Y", pulse: "Pulse Rate", xlev: "Ext Level", xpan: "Ext Bal",
  ppan: "Pre Pan", pthr: "Threshold", plev: "Input Level", pgain: "Input Gain", tsplit: "Split Pt",
  kmode: "Keys Mode", kclk: "Clock", kbpm: "Tempo", kvar: "Arp Var", kint: "Arp Intvl", krl: "Rhythm Len",
  ksl: "Seq Len", ksr: "Seq Run", kkeep: "Latch", kvs: "Vib Speed", kvd: "Vib Depth", kvl: "Vib Delay",
  kvp: "Vib Press", kpr: "Pr Rise", kpf: "Pr Fall", tkeys: "To Drones", gain: "Master", b1rr: "Rate Rng",
  b2rr: "Rate Rng", b1pr: "Pitch Rng", b2pr: "Pitch Rng", b1fm: "FM", b2fm: "FM", flf: "L Freq", flr: "L Res",
  flm: "L Mode", frf: "R Freq", frr: "R Res", frm: "R Mode", flink: "Link", drgain: "Drive Gain",
  drdirt: "Drive Dirt", fatk: "Attack", frel: "Release",
};
const S = { tab: 0, schwarm: 1, buzz: 1, ton: 1 };
let A = null;

function label(page, id) {
  if (KURZ[id]) return KURZ[id];
  if (/^s\dm[sa]$/.test(id)) return id[3] === "s" ? "Mod Src" : "Mod Amt";
  const z = page.zeile(id);
  const l = z ? z.label : id;
  return l.replace(/^(Swarm|Buzz|Tone|Matrix|Step|Steps|Filter|Keys|Seq) \d+ /, "").replace(/^(Swarm|Buzz|Tone|Steps|Keys) /, "");
}
function passend(page, s, b) {
  const { ctx } = page;
  ctx.font = page.R.schrift(9);
  while (s.length > 3 && ctx.measureText(s).width > b) s = s.slice(0, -1);
  return s;
}

// ---- the swarm field
function schwarmFeld(page, t) {
  const { ctx, F, R } = page;
  A.panel(24, 46, 776, 268, "Swarm field");
  for (const [f, s] of [[20, "20"], [50, "50"], [100, "100"], [200, "200"], [500, "500"], [1000, "1K"], [2000, "2K"]]) {
    const x = 24 + XL(f);
    R.haar(ctx, x, 60, x, 290);
    R.text(ctx, s, x, 302, { ausrichtung: "center", groesse: 9, farbe: F.textDim });
  }
  const drift = page.wert("drift");
  for (let n = 1; n <= 4; ++n) {
    const y = 62 + (n - 1) * 56, mitte = y + 27;
    const lev = page.wert("s" + n + "lev"), offen = page.wert("s" + n + "hold") >= 0.5;
    ctx.fillStyle = qivAlpha(F.akzent, (offen ? 0.1 : 0.03) + 0.12 * lev);
    ctx.fillRect(24 + 100, mitte - 4 - 12 * lev, 430, 8 + 24 * lev);
    R.text(ctx, "Swarm " + n, 34, mitte, { groesse: 10, farbe: S.schwarm === n ? F.akzent : F.text });
    page.treffer({ x: 30, y: mitte - 10, b: 70, h: 20, art: "klick", klick: () => { S.schwarm = n; S.tab = 0; page.dirty = true; } });
    const mu = Math.round(page.wert("s" + n + "mu")), mo = Math.round(page.wert("s" + n + "mo"));
    for (let k = 1; k <= 5; ++k) {
      const id = "s" + n + "t" + k, i = page.index[id];
      const f = page.wert(id), x = 24 + XL(f), dy = (k - 3) * 6;
      const stumm = (mu >> (k - 1)) & 1;
      if (stumm) {
        ctx.strokeStyle = F.akzent; ctx.lineWidth = 1;
        ctx.beginPath(); ctx.arc(x, mitte + dy, 5, 0, Math.PI * 2); ctx.stroke();
      } else window.QivPunkte.bedienbar(ctx, x, mitte + dy, { r: 5 });
      if ((mo >> (k - 1)) & 1) {
        ctx.strokeStyle = F.rand; ctx.beginPath(); ctx.arc(x, mitte + dy, 8, 0, Math.PI * 2); ctx.stroke();
      }
      if (drift > 0.01 && !stumm) {
        const w = Math.sin(t / 700 + n * 1.7 + k * 2.3) * drift * 22;
        window.QivPunkte.anzeige(page.ctx, x + w, mitte + dy + 9, { farbe: F.akzent });
        page.bewegt = true;
      }
      const h = page.treffer({ x: x - 8, y: mitte + dy - 8, b: 16, h: 16, art: "punkt", i, label: label(page, id),
        start: (mx, my, e, z) => { z.f0 = page.wert(id); },
        ziehe: (mx, my, e, z) => {
          const ziel = e.shiftKey ? z.f0 * Math.pow(FX(mx - 24) / FX(z.x0 - 24), 0.1) : FX(mx - 24);
          page.setze(i, ziel);
        },
        rad: (auf) => page.einmal(i, page.wert(id) * Math.pow(1.01, auf)),
        doppelt: () => page.einmal(i, page.zeilen[i].start) });
      if (page.hover === h || (page.zug && page.zug.i === i))
        R.text(ctx, f.toFixed(1) + " Hz", x, mitte + dy - 14, { ausrichtung: "center", groesse: 9 });
    }
    // the On and Pitch mod rows, level and pan
    R.text(ctx, "On", 600, mitte - 9, { groesse: 9, farbe: F.textDim, ausrichtung: "right" });
    page.bits("s" + n + "mu", 610, mitte - 9, 5, 14, true, "On");
    R.text(ctx, "Pitch mod", 600, mitte + 9, { groesse: 9, farbe: F.textDim, ausrichtung: "right" });
    page.bits("s" + n + "mo", 610, mitte + 9, 5, 14, false, "Pitch mod");
    page.knopf("s" + n + "lev", 716, mitte - 6, "Level");
    page.knopf("s" + n + "pan", 766, mitte - 6, "Pan");
  }
}

// ---- the modulation matrix
function matrix(page) {
  const { R, F } = page;
  A.panel(24, 442, 776, 160, "Modulation matrix");
  let platz = 0;
  for (let m = 1; m <= 6; ++m) {
    if (Math.round(page.wert("m" + m + "src")) === 0) continue;
    const x = 40 + (platz >= 3 ? 388 : 0), y = 476 + (platz % 3) * 40;
    page.wahl("m" + m + "src", x + 55, y, "", 110);
    R.text(ctx(page), "\u2192", x + 118, y, { groesse: 10 });
    page.wahl("m" + m + "dst", x + 185, y, "", 110);
    page.spur("m" + m + "amt", x + 270, y - 4, 70, "Amt");
    window.QivPunkte.bedienbar(ctx(page), x + 356, y, { r: 5, farbe: F.akzent2 });
    page.treffer({ x: x + 349, y: y - 7, b: 14, h: 14, art: "klick", label: "Remove",
      klick: () => {
        const s = page.index["m" + m + "src"], a = page.index["m" + m + "amt"];
        page.griff(s, 1); page.griff(a, 1); page.setze(s, 0); page.setze(a, 0); page.griff(a, 0); page.griff(s, 0);
      } });
    ++platz;
  }
  if (platz < 6) {
    const x = 40 + (platz >= 3 ? 388 : 0), y = 476 + (platz % 3) * 40;
    R.knopfFlaeche(ctx(page), x, y - 10, 70, 20, "+ Add", false);
    page.treffer({ x, y: y - 10, b: 70, h: 20, art: "klick", label: "+ Add",
      klick: () => {
        for (let m = 1; m <= 6; ++m)
          if (Math.round(page.wert("m" + m + "src")) === 0) { page.einmal("m" + m + "src", 1); return; }
      } });
  }
}
const ctx = (page) => page.ctx;

// ---- the steps
function schritte(page) {
  const { R, F } = page;
  A.panel(24, 610, 776, 164, "Steps");
  const stufen = 3 + Math.round(page.wert("sstages"));
  for (let k = 1; k <= 5; ++k) {
    const id = "sv" + k, i = page.index[id], x = 44 + (k - 1) * 60, unten = 730;
    const v = page.wert(id), aktiv = k <= stufen;
    ctx(page).fillStyle = qivAlpha(F.akzent, aktiv ? 0.8 : 0.2);
    ctx(page).fillRect(x, unten - 88 * v, 44, 88 * v);
    ctx(page).strokeStyle = F.haar; ctx(page).strokeRect(x + 0.5, unten - 88 + 0.5, 43, 88);
    page.treffer({ x, y: unten - 88, b: 44, h: 88, art: "balken", i, label: "Step " + k, gedimmt: !aktiv,
      start: (mx, my, e, z) => { z.v0 = v; },
      ziehe: (mx, my, e, z) => page.setze(i, z.v0 + (z.y0 - my) / 88),
      rad: (auf) => page.einmal(i, page.wert(id) + 0.02 * auf),
      doppelt: () => page.einmal(i, page.zeilen[i].start) });
  }
  R.text(ctx(page), "Gate", 344, 752, { groesse: 9, farbe: F.textDim });
  page.bits("sgate", 66 + 0, 752, 5, 60, false, "Gate");
  page.wahl("sstages", 400, 660, "Stages");
  page.wahl("srate", 480, 660, "Rate");
  page.wahl("srun", 560, 660, "Run");
  page.wahl("strig", 640, 660, "Trigger", 70);
}

// ---- the right column
function gruppe(page, titel, ids, x, y, auswahl) {
  const { R, F } = page;
  R.text(ctx(page), titel, x, y, { groesse: 10, fett: true, farbe: auswahl ? F.akzent : F.text });
  if (auswahl) page.treffer({ x, y: y - 8, b: 90, h: 16, art: "klick", klick: auswahl });
  ids.forEach((id, k) => {
    const cx = x + 30 + (k % 9) * 68, cy = y + 30 + Math.floor(k / 9) * 66;
    page.regler(id, cx, cy, passend(page, label(page, id), 64));
  });
  return y + 30 + Math.ceil(ids.length / 9) * 66;
}
function bildSchwarm(page, x, y, b, h) {
  const { R, F } = page;
  A.panel(x, y, b, h, "Beating and envelope");
  const n = S.schwarm, mu = Math.round(page.wert("s" + n + "mu")), okt = Math.pow(2, page.wert("s" + n + "oct"));
  const fs = [];
  for (let k = 1; k <= 5; ++k) if (!((mu >> (k - 1)) & 1)) fs.push(page.wert("s" + n + "t" + k) * okt);
  ctx(page).strokeStyle = F.akzent; ctx(page).beginPath();
  const bb = b * 0.6;
  for (let px = 0; px <= bb; ++px) {
    const t = px / bb * 0.3;
    let s = 0;
    for (const f of fs) s += Math.sin(2 * Math.PI * f * t);
    const gy = y + h / 2 - s / Math.max(1, fs.length) * (h * 0.35);
    if (px) ctx(page).lineTo(x + 10 + px, gy); else ctx(page).moveTo(x + 10 + px, gy);
  }
  ctx(page).stroke();
  R.text(ctx(page), "Beating, 300 ms", x + 10, y + h - 10, { groesse: 9, farbe: F.textDim });
  R.text(ctx(page), fs.length + " voices", x + bb - 30, y + h - 10, { groesse: 9, farbe: F.textDim });
  A.huelle(x + bb + 30, y + 24, b - bb - 50, h - 40, { a: "sattk", r: "s" + n + "rel" });
}
function bildBuzz(page, x, y, b, h, t) {
  const { R, F } = page;
  A.panel(x, y, b, h, "Carrier and envelope");
  const n = S.buzz, p = "b" + n;
  const am = page.wert(p + "am") >= 0.5, fm = page.wert(p + "fm") >= 0.5, rate = page.wert(p + "rate");
  ctx(page).strokeStyle = F.akzent; ctx(page).beginPath();
  const bb = b * 0.6;
  let ph = 0;
  for (let px = 0; px <= bb; ++px) {
    const m = Math.sin((px / bb) * (2 + rate * 10) * Math.PI * 2 + t / 400) > 0 ? 1 : 0;
    ph += 0.25 * (fm && m ? 0.6 : 1);
    const a = am ? m : 1;
    const gy = y + h / 2 - (Math.sin(ph) > 0 ? 1 : -1) * a * h * 0.3;
    if (px) ctx(page).lineTo(x + 10 + px, gy); else ctx(page).moveTo(x + 10 + px, gy);
  }
  ctx(page).stroke();
  page.bewegt = true;
  R.text(ctx(page), "Carrier with FM and AM", x + 10, y + h - 10, { groesse: 9, farbe: F.textDim });
  A.huelle(x + bb + 30, y + 24, b - bb - 50, h - 40, n === 1 ? { a: "batk", r: "brel" } : { a: "b2atk", r: "b2rel" });
}
function welle(art, s, p) {
  const tri = 1 - 4 * Math.abs(p - 0.5), saw = 2 * p - 1, sin = Math.sin(2 * Math.PI * p);
  switch (art) {
    case 0: return tri;
    case 1: return saw;
    case 2: return p < Math.min(0.98, Math.max(0.02, s)) ? 1 : -1;
    case 3: return (1 - s) * saw + s * tri;
    case 4: return (1 - s) * sin + s * tri;
    default: return sin;
  }
}
function bildTon(page, x, y, b, h) {
  const { R, F } = page;
  A.panel(x, y, b, h, "Waveform and envelope");
  const bb = b * 0.5;
  for (const n of [3 - S.ton, S.ton]) {
    const art = Math.round(page.wert("t" + n + "wave")), s = page.wert("t" + n + "shape");
    ctx(page).strokeStyle = n === S.ton ? F.akzent : F.haar; ctx(page).beginPath();
    for (let px = 0; px <= bb; ++px) {
      const gy = y + h / 2 - welle(art, s, (px / bb * 2) % 1) * h * 0.3;
      if (px) ctx(page).lineTo(x + 10 + px, gy); else ctx(page).moveTo(x + 10 + px, gy);
    }
    ctx(page).stroke();
  }
  const ids = S.ton === 1 ? { a: "tatt", d: "tdec", s: "tsus", r: "trel" } : { a: "t2att", d: "t2dec", s: "t2sus", r: "t2rel" };
  A.huelle(x + bb + 30, y + 24, b - bb - 50, h - 40, ids);
}
function bildFilter(page, x, y, b, h) {
  const { R, F } = page;
  A.panel(x, y, b, h, "Filter response");
  const link = page.wert("flink") >= 0.5;
  const l = { f: page.wert("flf"), r: page.wert("flr"), bp: page.wert("flm") >= 0.5 };
  const r = link ? l : { f: page.wert("frf"), r: page.wert("frr"), bp: page.wert("frm") >= 0.5 };
  A.filterKurve(x + 10, y + 18, b - 20, h - 40, l, r);
  R.text(ctx(page), "Solid: left  dashed: right" + (link ? "  (linked)" : ""), x + 10, y + h - 10, { groesse: 9, farbe: F.textDim });
  const prog = page.zeile("fxl").liste;
  R.text(ctx(page), "FX L " + prog[Math.round(page.wert("fxl"))] + "  R " + prog[Math.round(page.wert("fxr"))],
    x + b - 10, y + h - 10, { groesse: 9, farbe: F.textDim, ausrichtung: "right" });
}
function bildMod(page, x, y, b, h, t) {
  const { R, F } = page;
  A.panel(x, y, b, h, "Low frequency oscillators");
  [["l1rate", "l1shape"], ["l2rate", "l2shape"]].forEach(([ri, si], k) => {
    const oy = y + 30 + k * 40, s = page.wert(si);
    ctx(page).strokeStyle = F.akzent; ctx(page).beginPath();
    for (let px = 0; px <= 300; ++px) {
      const p = px / 300, v = s * Math.sin(2 * Math.PI * p) + (1 - s) * (1 - 4 * Math.abs(p - 0.5));
      if (px) ctx(page).lineTo(x + 10 + px, oy - v * 14); else ctx(page).moveTo(x + 10 + px, oy - v * 14);
    }
    ctx(page).stroke();
    const p = ((t / 1000) * Math.min(page.wert(ri), 5)) % 1;
    window.QivPunkte.anzeige(ctx(page), x + 10 + p * 300, oy, { farbe: F.akzent, r: 3 });
  });
  page.bewegt = true;
  const bx = x + b - 70, by = y + 16;
  ctx(page).strokeStyle = F.rand; ctx(page).strokeRect(bx + 0.5, by + 0.5, 56, 56);
  window.QivPunkte.anzeige(ctx(page), bx + 28 + 26 * page.wert("stkx"), by + 28 - 26 * page.wert("stky"), { farbe: F.akzent, r: 3 });
}
function bildEingang(page, x, y, b, h) {
  const { R, F } = page;
  A.panel(x, y, b, h, "Input follower");
  const fa = page.wert("fatk"), fr = page.wert("frel"), thr = page.wert("pthr");
  let e = 0;
  ctx(page).strokeStyle = F.haar; ctx(page).beginPath();
  const ms = 1000, bb = b - 20;
  for (let px = 0; px <= bb; ++px) {
    const tm = px / bb * ms, ein = tm > 100 && tm < 400 ? 0.8 : 0;
    const gy = y + h - 10 - ein * (h - 30);
    if (px) ctx(page).lineTo(x + 10 + px, gy); else ctx(page).moveTo(x + 10 + px, gy);
  }
  ctx(page).stroke();
  ctx(page).strokeStyle = F.akzent; ctx(page).beginPath();
  for (let px = 0; px <= bb; ++px) {
    const tm = px / bb * ms, ein = tm > 100 && tm < 400 ? 0.8 : 0, dtm = ms / bb;
    e += (ein - e) * (1 - Math.exp(-dtm / (ein > e ? fa : fr)));
    const gy = y + h - 10 - e * (h - 30);
    if (px) ctx(page).lineTo(x + 10 + px, gy); else ctx(page).moveTo(x + 10 + px, gy);
  }
  ctx(page).stroke();
  ctx(page).setLineDash([4, 3]);
  R.haar(ctx(page), x + 10, y + h - 10 - thr * (h - 30), x + b - 10, y + h - 10 - thr * (h - 30));
  ctx(page).setLineDash([]);
}
function bildSeq(page, x, y, b, h) {
  const { R, F } = page;
  A.panel(x, y, b, h, "Sequencer");
  const laenge = Math.round(page.wert("ksl")), gates = Math.round(page.wert("kng"));
  for (let k = 1; k <= 16; ++k) {
    const id = "kn" + k, i = page.index[id], bx = x + 12 + (k - 1) * 38, unten = y + 128;
    const v = page.wert(id), hh = Math.max(2, (Math.min(84, Math.max(24, v)) - 24) / 60 * 110);
    ctx(page).fillStyle = qivAlpha(F.akzent, k <= laenge ? 0.8 : 0.2);
    ctx(page).fillRect(bx, unten - hh, 30, hh);
    const t = page.treffer({ x: bx, y: unten - 110, b: 30, h: 110, art: "balken", i, label: "Seq Note " + k,
      start: (mx, my, e, z) => { z.v0 = page.wert(id); },
      ziehe: (mx, my, e, z) => page.setze(i, z.v0 + (z.y0 - my) * (60 / 110) * (e.shiftKey ? 0.2 : 1)),
      rad: (auf) => page.einmal(i, page.wert(id) + auf),
      doppelt: () => page.einmal(i, page.zeilen[i].start) });
    if (page.hover === t || (page.zug && page.zug.i === i))
      R.text(ctx(page), String(Math.round(v)), bx + 15, unten - hh - 8, { ausrichtung: "center", groesse: 9 });
  }
  page.bits("kng", x + 27, y + 142, 16, 38, false, "Seq Gates");
  R.text(ctx(page), "Seq notes and gates  length " + laenge, x + 10, y + h - 8, { groesse: 9, farbe: F.textDim });
}
function bildVibrato(page, x, y, b, h) {
  const { F } = page;
  A.panel(x, y, b, h, "Vibrato");
  const vs = page.wert("kvs"), vd = page.wert("kvd"), vl = page.wert("kvl");
  ctx(page).strokeStyle = F.akzent; ctx(page).beginPath();
  for (let px = 0; px <= b - 20; ++px) {
    const tm = px / (b - 20) * 3;
    const tiefe = tm * 1000 < vl ? 0 : vd;
    const gy = y + h / 2 - Math.sin(2 * Math.PI * vs * tm) * tiefe / 2 * (h * 0.4);
    if (px) ctx(page).lineTo(x + 10 + px, gy); else ctx(page).moveTo(x + 10 + px, gy);
  }
  ctx(page).stroke();
}

function spalte(page, t) {
  const { R, F } = page;
  const x0 = 816;
  TABS.forEach((n, k) => {
    R.knopfFlaeche(ctx(page), x0 + k * 106, 46, 102, 22, n, S.tab === k);
    page.treffer({ x: x0 + k * 106, y: 46, b: 102, h: 22, art: "klick", label: n, klick: () => { S.tab = k; page.dirty = true; } });
  });
  const y = 76, b = 640;
  const wahl = (feld, n) => () => { S[feld] = n; page.dirty = true; };
  switch (S.tab) {
    case 0: {
      bildSchwarm(page, x0, y, b, 130);
      let gy = 226;
      for (let n = 1; n <= 4; ++n) {
        const ids = ["wave", "oct", "sag", "ms", "ma", "rel", "hold"].map((s) => "s" + n + s);
        gruppe(page, "Swarm " + n, ids, x0, gy, wahl("schwarm", n));
        gy += 96;
      }
      gruppe(page, "All swarms", ["sattk", "drift"], x0, gy);
      break;
    }
    case 1: {
      bildBuzz(page, x0, y, b, 130, t);
      const ids = (n) => (n === 1
        ? ["b1rate", "b1rr", "b1pit", "b1pr", "b1fm", "bfmd", "b1am", "b1hold", "b1lev", "b1pan", "b1wave", "b1oct", "bnoi", "batk", "brel"]
        : ["b2rate", "b2rr", "b2pit", "b2pr", "b2fm", "b2fmd", "b2am", "b2hold", "b2lev", "b2pan", "b2wave", "b2oct", "b2noi", "b2atk", "b2rel"]);
      let gy = gruppe(page, "Buzz 1", ids(1), x0, 226, wahl("buzz", 1));
      gy = gruppe(page, "Buzz 2", ids(2), x0, gy + 10, wahl("buzz", 2));
      gruppe(page, "Shared", ["bpan"], x0, gy + 10);
      break;
    }
    case 2: {
      bildTon(page, x0, y, b, 130);
      const ids = (n) => ["wave", "shape", "oct", "tune", "fm", "hold", "lev", "pan"].map((s) => "t" + n + s)
        .concat(n === 1 ? ["tatt", "tdec", "tsus", "trel"] : ["t2att", "t2dec", "t2sus", "t2rel"]);
      let gy = gruppe(page, "Tone 1", ids(1), x0, 226, wahl("ton", 1));
      gy = gruppe(page, "Tone 2", ids(2), x0, gy + 10, wahl("ton", 2));
      gruppe(page, "Shared", ["tfmsrc", "tfmmode", "tsync", "txmod", "tloop", "tkey", "tsplit", "tglide", "tvel", "tsub"], x0, gy + 10);
      break;
    }
    case 3: {
      bildFilter(page, x0, y, b, 160);
      const gy = gruppe(page, "Filter", ["flf", "flr", "flm", "frf", "frr", "frm", "flink"], x0, 256);
      gruppe(page, "Drive, FX and light", ["drgain", "drdirt", "fxl", "fxr", "fxp1", "fxp2", "fxp3", "fxmix", "fxlev", "light"], x0, gy + 10);
      break;
    }
    case 4: {
      bildMod(page, x0, y, b, 100, t);
      let gy = gruppe(page, "LFOs, clocks, stick and pulser",
        ["l1rate", "l1shape", "l2rate", "l2shape", "r1clk", "r2clk", "stkx", "stky", "stkxo", "stkyo", "pulse"], x0, 196);
      bildEingang(page, x0, gy, b, 90);
      gruppe(page, "Input", ["xlev", "xpan", "plev", "ppan", "pgain", "fatk", "frel", "pthr"], x0, gy + 106);
      break;
    }
    default: {
      bildSeq(page, x0, y, b, 170);
      let gy = gruppe(page, "Sequencer", ["kmode", "kclk", "kbpm", "kdiv", "kdir", "kvar", "kint", "krl", "ksl", "ksr", "kkeep", "kleg"], x0, 262);
      R.text(ctx(page), "Rhythm pattern", x0, gy + 4, { groesse: 9, farbe: F.textDim });
      page.bits("krm", x0 + 100, gy + 4, 8, 18, false, "Rhythm pattern");
      bildVibrato(page, x0, gy + 18, b, 70);
      gruppe(page, "Play", ["kvs", "kvd", "kvl", "kvp", "kpm", "kpr", "kpf", "tkeys"], x0, gy + 104);
      break;
    }
  }
}

function zeichne(c, t, dt, page) {
  schwarmFeld(page, t);
  if (A.spektrum(24, 322, 776, 112, (f) => 24 + XL(f))) page.bewegt = true;
  matrix(page);
  schritte(page);
  spalte(page, t);
}

const page = globalThis.QivGrund.start({
  breite: 1480, hoehe: 800, id: "ombrel", name: "Ombrel",
  natives: () => (name, ...a) => bruecke.rufe(name, ...a),
  vorschau: globalThis.QIV_NACHBAU, scopeLaenge: 1536, scopeTakt: 40,
  nachInit: (i, p) => { A = globalThis.QivAnzeigen(p); },
  zeichne,
});
// Tests reach the page state through this.
globalThis.OmbrelSeite = { page, S };
