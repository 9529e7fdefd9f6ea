// Analysis core: one audio file becomes one 404-byte index record.
// Everything after reading works on the mono mix at 22050 Hz.
const path = require('path');
const audio = require('./qiv_audio.js');
const fftmod = require('./qiv_fft.js');

const SR = 22050;

// Round half to even.
function rint(x) {
  const f = Math.floor(x), d = x - f;
  if (d > 0.5) return f + 1;
  if (d < 0.5) return f;
  return f % 2 === 0 ? f : f + 1;
}

function median(a) {
  const n = a.length;
  if (!n) return NaN;
  const s = Array.from(a).sort(function (x, y) { return x - y; });
  return n % 2 ? s[(n - 1) >> 1] : (s[n / 2 - 1] + s[n / 2]) / 2;
}

// The file name without its extension (a leading dot is no extension).
function stemOf(p) {
  const teile = String(p).split('/');
  const name = teile[teile.length - 1];
  const punkt = name.lastIndexOf('.');
  return punkt > 0 ? name.slice(0, punkt) : name;
}

// First 60 s of the mono mix at 22050 Hz, and the whole file's duration.
function lese(p) {
  const a = audio.readAudio(p, { maxSec: 60 });
  if (!(a.total > 0) || !(a.sr > 0)) throw new Error('leer');
  const n = Math.min(a.frames, a.mono.length, Math.floor(60 * a.sr));
  // A float file may hold NaN or infinities; they count as silence so that
  // neither the level nor the resampler spreads them.
  let y = new Float64Array(n);
  for (let i = 0; i < n; i++) y[i] = isFinite(a.mono[i]) ? a.mono[i] : 0;
  if (a.sr !== SR) {
    const g = audio.gcd(SR, a.sr);
    y = audio.resampleHQ(y, SR / g, a.sr / g);
  }
  return { y: y, dauer: a.total / a.sr, sr: a.sr };
}

const TRENNER = /[\s_\-.()\[\]{},+~]+/;

function woerter(text) {
  return text.replace(/([a-z])([A-Z])/g, '$1 $2').split(TRENNER)
    .filter(function (t) { return t.length > 0; })
    .map(function (t) { return t.toLowerCase(); });
}

function liste(text) {
  const s = new Set();
  text.split(' ').forEach(function (w) { s.add(w); });
  return s;
}

const DRUM = liste('kick kicks snare snares hat hats hihat hihats hh perc percs percussion drum drums clap claps tom toms '
  + 'cymbal cymbals shaker shakers rim rimshot crash ride snr bd sd conga bongo tambourine cowbell break breaks breakbeat');
const PAD = liste('pad pads atmo atmos atmosphere atmospheres drone drones ambient texture textures soundscape');
const VOCAL = liste('vox vocal vocals voice voices acapella acappella choir vocoder');
const BASS = liste('bass sub 808 bassline bassloop');

const F_BASS = 1, F_DRUM = 2, F_PAD = 4, F_VOCAL = 8, F_ONESHOT = 16, F_LOOP = 32, F_NAMETEMPO = 64, F_STILL = 128;
const F_ELTERNDRUM = 0x100;

// Flags from the words of the file name and its up to three parent folders,
// and the tempo the file name states (0 when none).
function pfadwoerter(p) {
  const teile = String(p).split('/');
  const stamm = stemOf(p);
  const eltern = teile.slice(Math.max(0, teile.length - 4), teile.length - 1).filter(function (t) { return t.length > 0; });
  const datei = woerter(stamm);
  const oben = [];
  eltern.forEach(function (e) { woerter(e).forEach(function (w) { oben.push(w); }); });
  const hat = function (menge, ws) { return ws.some(function (w) { return menge.has(w); }); };
  let flags = 0;
  if (hat(DRUM, datei)) flags |= F_DRUM;
  else if (hat(DRUM, oben)) flags |= F_ELTERNDRUM;
  if (hat(PAD, datei) || hat(PAD, oben)) flags |= F_PAD;
  if (hat(VOCAL, datei) || hat(VOCAL, oben)) flags |= F_VOCAL;
  if (hat(BASS, datei) || hat(BASS, oben)) flags |= F_BASS;
  const zusammen = [stamm].concat(eltern).join(' ').toLowerCase();
  if (/one[ _-]?shot/.test(zusammen) || datei.indexOf('oneshot') >= 0 || datei.indexOf('shot') >= 0
      || oben.indexOf('oneshots') >= 0)
    flags |= F_ONESHOT;
  if (datei.indexOf('loop') >= 0 || datei.indexOf('loops') >= 0 || oben.indexOf('loop') >= 0 || oben.indexOf('loops') >= 0)
    flags |= F_LOOP;
  const m = /(?:^|[^0-9])([0-9]{2,3}) ?bpm/i.exec(stamm);
  return { flags: flags, tempo: m ? Number(m[1]) : 0 };
}

const TON = { c: 0, d: 2, e: 4, f: 5, g: 7, a: 9, b: 11 };
const NOTE = /^([A-Ga-g])([#b\u266f\u266d]?)(Major|Minor|major|minor|Maj|Min|maj|min|dur|moll|M|m)?((?:7|9|11|13|6|5|sus2|sus4|sus|add[0-9]+|b5|b9|b13)*)$/;

function modusVon(w) {
  if (w === 'M') return 1;
  const l = w.toLowerCase();
  if (l === 'major' || l === 'maj' || l === 'dur') return 1;
  if (l === 'minor' || l === 'min' || l === 'moll' || l === 'm') return 2;
  return 0;
}

function tonklasse(buchstabe, vorzeichen) {
  let k = TON[buchstabe.toLowerCase()];
  if (vorzeichen === '#' || vorzeichen === '\u266f') k += 1;
  else if (vorzeichen === 'b' || vorzeichen === '\u266d') k -= 1;
  return (k + 12) % 12;
}

// The key a file name names: the first note token with a mode, else the
// first note token with mode 0; 255 and 0 when none.
function tonartAusName(stamm) {
  const t = String(stamm).split(TRENNER).filter(function (x) { return x.length > 0; });
  let erster = null;
  for (let i = 0; i < t.length; i++) {
    const m = NOTE.exec(t[i]);
    if (!m) continue;
    let modus = m[3] ? modusVon(m[3]) : 0;
    if (!m[3]) {
      if (m[1] !== m[1].toUpperCase()) continue;
      if (i + 1 < t.length && /^(Major|Minor|major|minor|Maj|Min|maj|min|dur|moll|M|m)$/.test(t[i + 1]))
        modus = modusVon(t[i + 1]);
    }
    const k = tonklasse(m[1], m[2]);
    if (modus) return { nkey: k, nmode: modus };
    if (erster === null) erster = { nkey: k, nmode: 0 };
  }
  return erster || { nkey: 255, nmode: 0 };
}

function fmod(a, b) { return a - Math.floor(a / b) * b; }

const fenster = {};
// Periodic Hann window, cached per length.
function hann(n) {
  if (!fenster[n]) {
    const w = new Float64Array(n);
    for (let i = 0; i < n; i++) w[i] = 0.5 - 0.5 * Math.cos(2 * Math.PI * i / n);
    fenster[n] = w;
  }
  return fenster[n];
}

// Number of frames and the zero-padded signal they are cut from.
function rahmen(x, n, h, e) {
  const len = x.length;
  const nfr = Math.max(1, Math.ceil((Math.max(n + e, len + e) - n - e) / h) + 1);
  const p = new Float64Array((nfr - 1) * h + n + e);
  p.set(x.subarray(0, Math.min(len, p.length)));
  return { nfr: nfr, x: p };
}

function midi(f) { return 69 + 12 * Math.log2(f / 440); }

const SN = 4096, SK0 = 9, SK1 = Math.floor(5000 / (SR / SN));

// Flatness and the spectral peaks of every active frame; each peak is
// {f, a, w, t}: frequency, amplitude (to the global maximum), weight, frame.
function spektrum(y) {
  const h = y.length < 8 * SR ? 1024 : 2048;
  const r = rahmen(y, SN, h, 2);
  const nb = SK1 - SK0 + 1, df = SR / SN, w = hann(SN);
  const re = new Float64Array(SN), im = new Float64Array(SN);
  const e = new Float64Array(r.nfr), fmax = new Float64Array(r.nfr);
  const mag = [], za = [], zb = [];
  let gmax = 0, emax = 0;
  for (let t = 0; t < r.nfr; t++) {
    const o = t * h;
    let q = 0;
    for (let i = 0; i < SN; i++) {
      const v = r.x[o + i];
      q += v * v;
      re[i] = w[i] * v;
      im[i] = w[i] * r.x[o + 2 + i];
    }
    e[t] = q / SN;
    if (e[t] > emax) emax = e[t];
    fftmod.fft(re, im);
    const m = new Float64Array(nb), a = new Float64Array(2 * nb), b = new Float64Array(2 * nb);
    let fm = 0;
    for (let j = 0; j < nb; j++) {
      const k = SK0 + j, kn = (SN - k) % SN;
      const ar = (re[k] + re[kn]) / 2, ai = (im[k] - im[kn]) / 2;
      const br = (im[k] + im[kn]) / 2, bi = -(re[k] - re[kn]) / 2;
      a[2 * j] = ar; a[2 * j + 1] = ai; b[2 * j] = br; b[2 * j + 1] = bi;
      m[j] = Math.sqrt(ar * ar + ai * ai);
      if (m[j] > fm) fm = m[j];
    }
    fmax[t] = fm;
    if (fm > gmax) gmax = fm;
    mag.push(m); za.push(a); zb.push(b);
  }
  const aktiv = [];
  for (let t = 0; t < r.nfr; t++) if (e[t] > emax * Math.pow(10, -4.5)) aktiv.push(t);
  let flach = 1.0;
  if (aktiv.length) {
    let sf = 0, se = 0;
    aktiv.forEach(function (t) {
      const m = mag[t];
      let pm = 0;
      for (let j = 0; j < nb; j++) if (m[j] * m[j] > pm) pm = m[j] * m[j];
      pm += 1e-30;
      let sl = 0, sp = 0;
      for (let j = 0; j < nb; j++) {
        const pn = m[j] * m[j] / pm + 1e-10;
        sl += Math.log(pn);
        sp += pn;
      }
      sf += e[t] * (Math.exp(sl / nb) / (sp / nb));
      se += e[t];
    });
    flach = se > 0 ? sf / se : 1.0;
  }
  const peaks = [];
  if (gmax > 0) {
    aktiv.forEach(function (t) {
      const m = mag[t], a = za[t], b = zb[t];
      const grenze = Math.max(fmax[t] * Math.pow(10, -40 / 20), gmax * Math.pow(10, -60 / 20));
      const kand = [];
      for (let j = 1; j < nb - 1; j++)
        if (m[j] > m[j - 1] && m[j] >= m[j + 1] && m[j] >= grenze) kand.push(j);
      kand.sort(function (x, z) { return m[z] - m[x] || x - z; });
      const rahmenPeaks = [];
      for (let i = 0; i < Math.min(24, kand.length); i++) {
        const j = kand[i];
        // Phase advance over the 2-sample shift: X2 times conj X1.
        const pr = b[2 * j] * a[2 * j] + b[2 * j + 1] * a[2 * j + 1];
        const pi = b[2 * j + 1] * a[2 * j] - b[2 * j] * a[2 * j + 1];
        const f = Math.atan2(pi, pr) * SR / (2 * Math.PI * 2);
        if (f > 20 && Math.abs(f - (SK0 + j) * df) <= df)
          rahmenPeaks.push({ f: f, a: Math.fround(m[j] / gmax), w: 0, t: t });
      }
      rahmenPeaks.forEach(function (p) {
        let oberton = false;
        rahmenPeaks.forEach(function (q) {
          if (q.a <= p.a) return;
          const R = p.f / q.f, n = rint(R);
          if (n >= 2 && n <= 8 && 1200 * Math.abs(Math.log2(R / n)) <= 15) oberton = true;
        });
        p.w = Math.sqrt(p.a) * (oberton ? 0.3 : 1);
        peaks.push(p);
      });
    });
  }
  return { flach: flach, peaks: peaks };
}

// Histogram, coarse distribution, tuning and register from the peaks; null
// when there is nothing to weigh.
function tonverteilung(peaks) {
  let summe = 0;
  peaks.forEach(function (p) { summe += p.w; });
  if (!peaks.length || !(summe > 0)) return null;
  const kreis = new Float64Array(1200);
  peaks.forEach(function (p) { kreis[fmod(rint(midi(p.f) * 100), 1200)] += p.w; });
  const kern = new Float64Array(65);
  let ks = 0;
  for (let d = -32; d <= 32; d++) { kern[d + 32] = Math.exp(-0.5 * (d / 8) * (d / 8)); ks += kern[d + 32]; }
  const glatt = new Float64Array(1200);
  for (let c = 0; c < 1200; c++) {
    if (kreis[c] === 0) continue;
    for (let d = -32; d <= 32; d++) glatt[fmod(c + d, 1200)] += kreis[c] * kern[d + 32] / ks;
  }
  const h = new Float64Array(240), g = new Float64Array(24);
  for (let c = 0; c < 1200; c++) {
    h[Math.floor(fmod(c + 2, 1200) / 5)] += glatt[c];
    g[Math.floor(fmod(c + 25, 1200) / 50)] += glatt[c];
  }
  let hm = 0, gs = 0;
  for (let i = 0; i < 240; i++) if (h[i] > hm) hm = h[i];
  for (let i = 0; i < 24; i++) gs += g[i];
  const hist = new Array(240), grob = new Array(24);
  for (let i = 0; i < 240; i++) hist[i] = Math.min(255, Math.max(0, rint(h[i] / hm * 255)));
  for (let i = 0; i < 24; i++) grob[i] = g[i] / gs;
  let ss = 0, sc = 0;
  peaks.forEach(function (p) {
    const a = 2 * Math.PI * fmod(midi(p.f) * 100, 100) / 100;
    ss += p.w * Math.sin(a);
    sc += p.w * Math.cos(a);
  });
  const stimm = Math.atan2(ss, sc) / (2 * Math.PI) * 100;
  const tief = peaks.filter(function (p) { return p.f < 2000; })
    .map(function (p) { return { m: midi(p.f), w: p.w }; })
    .sort(function (x, z) { return x.m - z.m; });
  let tw = 0;
  tief.forEach(function (p) { tw += p.w; });
  let lage = NaN, lauf = 0;
  for (let i = 0; i < tief.length && tw > 0; i++) {
    lauf += tief[i].w;
    if (lauf >= tw / 2) { lage = tief[i].m; break; }
  }
  if (isNaN(lage)) lage = median(peaks.map(function (p) { return midi(p.f); }));
  return { hist: hist, grob: grob, stimm: stimm, lage: lage, roh: h };
}

// Fundamental by YIN over at most 16 of the loud frames: {f0, anteil, cents}.
function yinF0(y) {
  const N = 2048, W = 1248, LAG = 800, h = 512;
  const r = rahmen(y, N, h, 0);
  const x = r.x, e = new Float64Array(r.nfr);
  let emax = 0;
  for (let t = 0; t < r.nfr; t++) {
    let q = 0;
    for (let i = 0; i < N; i++) q += x[t * h + i] * x[t * h + i];
    e[t] = q / N;
    if (e[t] > emax) emax = e[t];
  }
  if (!(emax > 1e-10)) return { f0: 0, anteil: 0, cents: [] };
  let kand = [];
  for (let t = 0; t < r.nfr; t++) if (e[t] >= 0.1 * emax) kand.push(t);
  if (kand.length > 16) {
    const alle = kand;
    kand = [];
    for (let i = 0; i < 15; i++) kand.push(alle[Math.trunc(i * (alle.length - 1) / 15)]);
    kand.push(alle[alle.length - 1]);
  }
  const dn = new Float64Array(LAG + 1);
  const stimmhaft = [];
  const tmin = Math.floor(SR / 1500);
  kand.forEach(function (t) {
    const o = t * h;
    let e0 = 0;
    for (let i = 0; i < W; i++) e0 += x[o + i] * x[o + i];
    let et = e0, summe = 0;
    dn[0] = 1;
    for (let tau = 1; tau <= LAG; tau++) {
      // Window energy at lag tau, kept running.
      et += x[o + tau + W - 1] * x[o + tau + W - 1] - x[o + tau - 1] * x[o + tau - 1];
      let kr = 0;
      for (let i = 0; i < W; i++) kr += x[o + i] * x[o + tau + i];
      const d = Math.max(0, e0 + et - 2 * kr);
      summe += d;
      dn[tau] = d * tau / Math.max(summe, 1e-12);
    }
    let tau = -1;
    for (let k = tmin; k < LAG; k++)
      if (dn[k] < 0.15 && dn[k] <= dn[k + 1]) { tau = k; break; }
    if (tau < 0) {
      tau = tmin;
      for (let k = tmin; k < LAG; k++) if (dn[k] < dn[tau]) tau = k;
    }
    let fein = tau;
    const a = dn[tau - 1], b = dn[tau], c = dn[tau + 1], kr = a - 2 * b + c;
    if (Math.abs(kr) > 1e-12) fein = tau + 0.5 * (a - c) / kr;
    if (dn[tau] < 0.2) stimmhaft.push(SR / fein);
  });
  const anteil = kand.length ? stimmhaft.length / kand.length : 0;
  if (!stimmhaft.length) return { f0: 0, anteil: anteil, cents: [] };
  const cents = stimmhaft.map(function (f) { return 1200 * Math.log2(f / 440) + 6900; });
  const m = median(cents);
  const nah = cents.filter(function (c) { return Math.abs(c - m) <= 600; });
  return { f0: 440 * Math.pow(2, (median(nah) - 6900) / 1200), anteil: anteil, cents: nah };
}

function mad(a) {
  const m = median(a);
  return median(a.map(function (v) { return Math.abs(v - m); }));
}

// The fundamental pulled to the spectral peaks near it, and the spread of
// those peaks in cents as stability: {f0, stab}.
function f0Verfeinern(f0, peaks, cents) {
  const proRahmen = new Map();
  peaks.forEach(function (p) {
    if (Math.abs(1200 * Math.log2(p.f / f0)) > 40) return;
    const alt = proRahmen.get(p.t);
    if (!alt || p.a > alt.a) proRahmen.set(p.t, p);
  });
  const ersatz = cents.length > 2 ? 1.4826 * mad(cents) : 999;
  if (!proRahmen.size) return { f0: f0, stab: ersatz };
  let amax = 0;
  proRahmen.forEach(function (p) { if (p.a > amax) amax = p.a; });
  const c = [];
  proRahmen.forEach(function (p) { if (p.a >= 0.2 * amax) c.push(1200 * Math.log2(p.f / f0)); });
  return { f0: f0 * Math.pow(2, median(c) / 1200), stab: c.length >= 3 ? 1.4826 * mad(c) : ersatz };
}

// Peak positions of x at or above hoehe, at least abstand apart; a flat
// top counts once, at its middle.
function findPeaks(x, hoehe, abstand) {
  const kand = [];
  let i = 1;
  while (i < x.length - 1) {
    if (x[i - 1] < x[i]) {
      let j = i;
      while (j + 1 < x.length - 1 && x[j + 1] === x[i]) j++;
      if (x[j + 1] < x[i]) {
        const mitte = Math.floor((i + j) / 2);
        if (x[mitte] >= hoehe) kand.push(mitte);
        i = j + 1;
        continue;
      }
    }
    i++;
  }
  if (abstand <= 1) return kand;
  const folge = kand.slice().sort(function (a, b) { return x[b] - x[a] || b - a; });
  const weg = new Set(), behalten = [];
  folge.forEach(function (p) {
    if (weg.has(p)) return;
    behalten.push(p);
    kand.forEach(function (q) { if (q !== p && Math.abs(q - p) < abstand) weg.add(q); });
  });
  return behalten.sort(function (a, b) { return a - b; });
}

const FPS = SR / 256;

// Onsets per second and tempo from the spectral flux: {dichte, tempo}.
function onsetsTempo(y, dauer) {
  const N = 512, h = 256, K0 = 2, K1 = 199, nb = K1 - K0 + 1;
  if (y.length < 1024) return { dichte: 0, tempo: 0 };
  const r = rahmen(y, N, h, 0), w = hann(N);
  const mag = new Float64Array(r.nfr * nb);
  const re = new Float64Array(N), im = new Float64Array(N);
  let xmax = 0;
  // Two frames per complex transform.
  for (let t = 0; t < r.nfr; t += 2) {
    const zwei = t + 1 < r.nfr;
    for (let i = 0; i < N; i++) {
      re[i] = w[i] * r.x[t * h + i];
      im[i] = zwei ? w[i] * r.x[(t + 1) * h + i] : 0;
    }
    fftmod.fft(re, im);
    for (let k = K0; k <= K1; k++) {
      const kn = N - k;
      const ar = (re[k] + re[kn]) / 2, ai = (im[k] - im[kn]) / 2;
      const a = Math.sqrt(ar * ar + ai * ai);
      mag[t * nb + k - K0] = a;
      if (a > xmax) xmax = a;
      if (zwei) {
        const br = (im[k] + im[kn]) / 2, bi = -(re[k] - re[kn]) / 2;
        const b = Math.sqrt(br * br + bi * bi);
        mag[(t + 1) * nb + k - K0] = b;
        if (b > xmax) xmax = b;
      }
    }
  }
  const flux = new Float64Array(r.nfr);
  let fmax = 0;
  for (let t = 0; t < r.nfr; t++) {
    let s = 0;
    for (let j = 0; j < nb; j++) {
      const l = Math.log(1 + 30 * mag[t * nb + j] / (xmax + 1e-12));
      const v = t > 0 ? Math.log(1 + 30 * mag[(t - 1) * nb + j] / (xmax + 1e-12)) : 0;
      if (l > v) s += l - v;
    }
    flux[t] = s;
    if (s > fmax) fmax = s;
  }
  if (!(fmax > 0)) return { dichte: 0, tempo: 0 };
  let mittel = 0;
  for (let t = 0; t < r.nfr; t++) { flux[t] /= fmax; mittel += flux[t]; }
  mittel /= r.nfr;
  let varianz = 0;
  for (let t = 0; t < r.nfr; t++) varianz += (flux[t] - mittel) * (flux[t] - mittel);
  const schwelle = Math.max(0.15, mittel + 0.8 * Math.sqrt(varianz / r.nfr));
  const onsets = findPeaks(flux, schwelle, Math.floor(0.06 * SR / 256));
  const sekunden = y.length / SR;
  const dichte = onsets.length / Math.max(sekunden, 0.001);
  let tempo = 0;
  if (sekunden >= 1.5 && onsets.length >= 3) {
    const z = new Float64Array(r.nfr);
    for (let t = 0; t < r.nfr; t++) z[t] = flux[t] - mittel;
    const ac = function (lag) {
      let s = 0;
      for (let t = 0; t + lag < r.nfr; t++) s += z[t] * z[t + lag];
      return s;
    };
    const a0 = ac(0), lo = Math.floor(FPS * 60 / 200), hi = Math.min(Math.floor(FPS) + 1, r.nfr - 1);
    if (hi - lo > 3) {
      let best = -Infinity;
      for (let lag = lo; lag < hi; lag++) {
        const bpm = 60 * FPS / lag;
        const g = Math.log2(bpm / 110) / 0.8;
        const wert = ac(lag) / (a0 + 1e-12) * Math.exp(-0.5 * g * g);
        if (wert > best) { best = wert; tempo = bpm; }
      }
    }
  }
  if (tempo > 0 && dauer > 1.5) {
    let naechst = -1, abst = Infinity;
    [2, 4, 8, 16, 32, 64].forEach(function (schlaege) {
      const ganz = 60 * schlaege / dauer;
      const d = Math.abs(Math.log2(ganz / tempo));
      if (ganz >= 60 && ganz <= 200 && d <= 0.09 && d < abst) { abst = d; naechst = ganz; }
    });
    if (naechst > 0) tempo = naechst;
  }
  return { dichte: dichte, tempo: tempo };
}

// Two pitch regions of the histogram: a second maximum at least 80 cents
// from the first that reaches 0.45 of it.
function mehrstimmig(hist) {
  let j = 0;
  for (let i = 1; i < 240; i++) if (hist[i] > hist[j]) j = i;
  const hm = hist[j];
  if (!(hm > 0)) return false;
  let zweit = 0;
  for (let i = 0; i < 240; i++) {
    const d = Math.min(Math.abs(i - j), 240 - Math.abs(i - j));
    if (d >= 16 && hist[i] > zweit) zweit = hist[i];
  }
  return zweit >= 0.45 * hm;
}

// Sound class from the measurements, then the name words; fills klasse,
// tempo, and for a chord one-shot drops the fundamental.
function klassifiziere(r, m) {
  const poly = mehrstimmig(r.hist);
  const atonal = m.flach > 0.12 || (m.anteil < 0.1 && m.flach > 0.04);
  let k;
  if (atonal) k = 0;
  else if (r.dauer <= 1.5) k = 1;
  else {
    const stabil = m.anteil >= 0.6 && r.stab < 25 && !poly;
    if (stabil && r.dichte < 1.5) k = r.dauer <= 6 ? 1 : 3;
    else k = r.dichte < 0.6 ? 3 : 2;
  }
  if (k === 1 && poly) { r.f0 = -1; r.stab = 999; }
  const f = r.flags;
  if (f & F_DRUM) k = 0;
  else if ((f & F_ELTERNDRUM) && m.flach > 0.05) k = 0;
  else if (f & F_VOCAL) k = 4;
  else if ((f & F_PAD) && !atonal) k = 3;
  else if ((f & F_ONESHOT) && !atonal && r.dauer < 8) k = 1;
  else if ((f & F_LOOP) && !atonal && r.dauer > 1 && (k === 1 || k === 3) && r.dichte >= 0.6) k = 2;
  r.klasse = k;
  if ((k === 0 || k === 2) && r.dauer > 1.5) r.tempo = m.tempo;
  if ((k === 0 || k === 2) && m.nameTempo > 0) { r.tempo = m.nameTempo; r.flags |= F_NAMETEMPO; }
}

const SCHRITTE = [[0, 200, 400, 500, 700, 900, 1100], [0, 200, 300, 500, 700, 800, 1000]];
let vorlagen = null;

// 24 key templates over the 240 five-cent bins: index k major, 12 + k minor.
function tonartVorlagen() {
  if (vorlagen) return vorlagen;
  vorlagen = [];
  for (let modus = 0; modus < 2; modus++)
    for (let k = 0; k < 12; k++) {
      const v = new Float64Array(240);
      SCHRITTE[modus].forEach(function (schritt) {
        const w = schritt === 0 ? 1.25 : schritt === 700 ? 1.12 : 1.0;
        const mitte = k * 100 + schritt;
        for (let b = 0; b < 240; b++) {
          let d = Math.abs(fmod(5 * b - mitte, 1200));
          d = Math.min(d, 1200 - d);
          v[b] += w / 1.25 * Math.exp(-0.5 * (d / 15) * (d / 15));
        }
      });
      for (let b = 0; b < 240; b++) {
        const hh = Math.min(1, v[b]);
        v[b] = hh - 0.5 * (1 - hh);
      }
      vorlagen[modus * 12 + k] = v;
    }
  return vorlagen;
}

// How the audio judges the name's key: 1 supports, 2 contradicts, 0 neither.
function hinweisBits(hist, nkey, nmode) {
  if (nkey === 255) return 0;
  let summe = 0;
  for (let i = 0; i < 240; i++) summe += hist[i];
  if (!(summe > 0)) return 0;
  const v = tonartVorlagen(), punkte = new Float64Array(24);
  for (let t = 0; t < 24; t++) {
    let best = -Infinity;
    for (let sh = -5; sh <= 5; sh++) {
      let dot = 0;
      for (let b = 0; b < 240; b++) dot += hist[fmod(b + sh, 240)] / summe * v[t][b];
      best = Math.max(best, dot - 0.01 * Math.abs(sh));
    }
    punkte[t] = best;
  }
  const name = nmode === 1 ? punkte[nkey] : nmode === 2 ? punkte[12 + nkey] : Math.max(punkte[nkey], punkte[12 + nkey]);
  let platz = 1, hoechst = -Infinity;
  for (let t = 0; t < 24; t++) {
    if (punkte[t] > name + 1e-12) platz++;
    hoechst = Math.max(hoechst, punkte[t]);
  }
  if (platz <= 3) return 1;
  if (platz > 6 && hoechst > name + 0.08) return 2;
  return 0;
}

const EIN_MODUS = /^([A-G])([#b\u266f\u266d]?)(minor|Minor|major|Major|min|Min|maj|Maj|moll|mol|dur|m)$/;
const NOTE_ALLEIN = /^([A-G])([#b\u266f\u266d]?)$/;
const MODUS_WORT = /^(minor|major|min|maj|moll|dur)$/i;

// The key when every key-like token of the name names the same one; null otherwise.
function tonartEindeutig(stamm) {
  const t = String(stamm).split(/[\s_\-.()\[\]{},+~&]+/).filter(function (x) { return x.length > 0; });
  let gefunden = null, mehrere = false;
  for (let i = 0; i < t.length; i++) {
    let m = EIN_MODUS.exec(t[i]), wort = null;
    if (m) wort = m[3];
    else if ((m = NOTE_ALLEIN.exec(t[i])) && i + 1 < t.length && MODUS_WORT.test(t[i + 1])) wort = t[i + 1];
    if (!wort) continue;
    const l = wort.toLowerCase();
    const modus = l === 'maj' || l === 'major' || l === 'dur' ? 1 : 2;
    const k = tonklasse(m[1], m[2]);
    if (!gefunden) gefunden = { ton: k, modus: modus };
    else if (gefunden.ton !== k || gefunden.modus !== modus) mehrere = true;
  }
  return gefunden && !mehrere ? gefunden : null;
}

// Posterior and key: a unique name key first, else the model's best key.
function tonartEntscheiden(r, p, ml, stamm) {
  const drum = (r.flags & (F_DRUM | F_ELTERNDRUM)) !== 0;
  let post = null;
  if (ml && (r.klasse !== 0 || !drum)) {
    try {
      const q = ml.posterior(p, ml.typ(p));
      if (q && q.length === 24) post = Array.from(q, Number);
    } catch (e) {
      post = null;
    }
  }
  if (post && post.some(function (v) { return !isFinite(v); })) post = null;
  if (post) for (let i = 0; i < 24; i++) r.post[i] = Math.min(255, Math.max(0, rint(post[i] * 255)));
  if (r.klasse === 0) return;
  const ein = tonartEindeutig(stamm);
  if (ein) {
    r.ton = ein.ton; r.tmodus = ein.modus; r.tkonf = 255; r.tquelle = 2;
  } else if (post) {
    let k = 0;
    for (let i = 1; i < 24; i++) if (post[i] > post[k]) k = i;
    r.ton = k % 12; r.tmodus = 1 + Math.floor(k / 12);
    r.tkonf = Math.min(255, Math.max(0, rint(post[k] * 255))); r.tquelle = 1;
  }
}

function satzSchreiben(r) {
  const b = Buffer.alloc(404);
  for (let i = 0; i < 240; i++) b[i] = r.hist[i];
  for (let i = 0; i < 24; i++) b.writeFloatLE(r.grob[i], 240 + 4 * i);
  const felder = ['f0', 'stab', 'lage', 'dauer', 'tempo', 'pegel', 'spitze', 'stimm', 'dichte'];
  felder.forEach(function (f, i) { b.writeFloatLE(r[f], 336 + 4 * i); });
  b[372] = r.klasse;
  b[373] = r.flags & 0xff;
  b[374] = r.nkey;
  b[375] = r.nmode;
  for (let i = 0; i < 24; i++) b[376 + i] = r.post[i];
  b[400] = r.ton;
  b[401] = r.tmodus;
  b[402] = r.tkonf;
  b[403] = r.tquelle;
  return b;
}

function leererSatz() {
  return {
    hist: new Array(240).fill(0), grob: new Array(24).fill(0), f0: -1, stab: 999, lage: 0, dauer: 0, tempo: 0,
    pegel: -120, spitze: -120, stimm: 0, dichte: 0, klasse: 0, flags: 0, nkey: 255, nmode: 0,
    post: new Array(24).fill(0), ton: 255, tmodus: 0, tkonf: 0, tquelle: 0,
  };
}

function db(x) { return x > 0 ? 20 * Math.log10(x) : -120; }

// The record of a signal y at 22050 Hz taken from the file p.
function analysiereSignal(y, dauer, p, ml) {
  const r = leererSatz();
  r.dauer = dauer;
  const pw = pfadwoerter(p);
  r.flags = pw.flags;
  const nk = tonartAusName(stemOf(p));
  r.nkey = nk.nkey;
  r.nmode = nk.nmode;
  const n = y.length;
  if (n < 64) throw new Error('zu kurz');
  let spitze = 0, quadrate = 0;
  for (let i = 0; i < n; i++) {
    const a = Math.abs(y[i]);
    if (a > spitze) spitze = a;
    quadrate += y[i] * y[i];
  }
  r.pegel = db(Math.sqrt(quadrate / n));
  r.spitze = db(spitze);
  if (spitze < Math.pow(10, -70 / 20)) {
    r.flags |= F_STILL;
    return satzSchreiben(r);
  }
  const sp = spektrum(y);
  const tv = tonverteilung(sp.peaks);
  if (tv) {
    r.hist = tv.hist;
    r.grob = tv.grob;
    r.stimm = tv.stimm;
    r.lage = tv.lage;
  }
  const yin = yinF0(y);
  if (yin.f0 > 0) {
    const v = f0Verfeinern(yin.f0, sp.peaks, yin.cents);
    r.f0 = midi(v.f0);
    r.stab = v.stab;
    if (r.lage <= 0) r.lage = r.f0;
  }
  const ot = onsetsTempo(y, dauer);
  r.dichte = ot.dichte;
  klassifiziere(r, { flach: sp.flach, anteil: yin.anteil, tempo: ot.tempo, nameTempo: pw.tempo });
  r.nmode = nk.nmode | (hinweisBits(r.hist, nk.nkey, nk.nmode) << 2);
  tonartEntscheiden(r, p, ml, stemOf(p));
  return satzSchreiben(r);
}

function analysiere(p, ml) {
  const a = lese(p);
  return analysiereSignal(a.y, a.dauer, p, ml);
}

exports.analysiere = analysiere;
exports.analysiereSignal = analysiereSignal;
exports.lese = lese;
exports.pfadwoerter = pfadwoerter;
exports.tonartAusName = tonartAusName;
exports.spektrum = spektrum;
exports.tonverteilung = tonverteilung;
exports.yinF0 = yinF0;
exports.f0Verfeinern = f0Verfeinern;
exports.onsetsTempo = onsetsTempo;
exports.findPeaks = findPeaks;
exports.tonartEindeutig = tonartEindeutig;
exports.hinweisBits = hinweisBits;
exports.stemOf = stemOf;
exports.rint = rint;
exports.median = median;
