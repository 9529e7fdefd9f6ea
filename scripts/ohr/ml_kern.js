// Key model: a 24-key posterior for one audio file. The middle minute at
// 22050 Hz goes through a 7-octave constant-Q front end, its harmonic part
// gives salience, chroma, bass, chord and pitch-track descriptors, and five
// small networks, each applied at all 12 rotations, vote on the key.
'use strict';
const fs = require('fs');
const path = require('path');
const fftmod = require('./qiv_fft.js');
const audio = require('./qiv_audio.js');

const SR = 22050, BPO = 36, NOKT = 7, NBIN = BPO * NOKT, MAXSEK = 60;
const GROSS = 419430400;
const HARM = [0, 36, 57, 72, 84, 93, 101];
const TYPEN = ['bass', 'keys', 'loop', 'oneshot', 'pad', 'vocal'];
const WINZIG = 1.1754943508222875e-38;

// ---------------------------------------------------------------- tables

let tabellen = null;

// Header and float32 values of one table: 32-bit header length, JSON, floats.
function tabelleLesen(dir, name) {
  const b = fs.readFileSync(path.join(dir, name));
  if (b.length < 4) throw new Error(name + ': zu kurz');
  const l = b.readUInt32LE(0);
  if (4 + l > b.length) throw new Error(name + ': Kopf zu lang');
  const kopf = JSON.parse(b.toString('utf8', 4, 4 + l));
  const start = b.byteOffset + 4 + l, anzahl = Math.floor((b.length - 4 - l) / 4);
  let werte;
  if (start % 4 === 0) {
    werte = new Float32Array(b.buffer, start, anzahl);
  } else {
    const dv = new DataView(b.buffer, start, anzahl * 4);
    werte = new Float32Array(anzahl);
    for (let i = 0; i < anzahl; i++) werte[i] = dv.getFloat32(4 * i, true);
  }
  return { kopf: kopf, werte: werte };
}

// Per octave and row only the basis entries that are not zero.
function basisZerlegen(t) {
  const k = t.kopf, w = t.werte;
  if (k.sr !== SR || k.bpo !== BPO || k.nokt !== NOKT || !k.oct || k.oct.length !== NOKT
      || !k.lengths || k.lengths.length !== NBIN)
    throw new Error('tonart_cqt.bin: falscher Kopf');
  const okt = [];
  let pos = 0;
  for (let i = 0; i < NOKT; i++) {
    const o = k.oct[i], rows = o.rows, cols = o.cols;
    if (rows !== BPO || cols !== o.n_fft / 2 + 1) throw new Error('tonart_cqt.bin: falsche Oktave');
    if (pos + 2 * rows * cols > w.length) throw new Error('tonart_cqt.bin: zu wenig Werte');
    const zeilen = [];
    for (let r = 0; r < rows; r++) {
      const idx = [], re = [], im = [];
      for (let c = 0; c < cols; c++) {
        const a = w[pos + r * cols + c], b = w[pos + rows * cols + r * cols + c];
        if (a !== 0 || b !== 0) { idx.push(c); re.push(a); im.push(b); }
      }
      zeilen.push({ idx: Int32Array.from(idx), re: Float64Array.from(re), im: Float64Array.from(im) });
    }
    pos += 2 * rows * cols;
    okt.push({ nfft: o.n_fft, hop: o.hop, zeilen: zeilen });
  }
  return { okt: okt, laengen: Float64Array.from(k.lengths) };
}

const PARAM = ['f_0_weight', 'f_0_bias', 'f_3_weight', 'f_3_bias', 'f_5_weight', 'f_5_bias', 'bias', 'mbias'];

function netzeZerlegen(t) {
  const k = t.kopf, w = t.werte;
  const ni = k.in, nh = k.hid, nn = k.netze;
  if (!Array.isArray(k.baender) || k.baender.length * 24 + 11 !== ni || !(nh > 0) || !(nn > 0)
      || JSON.stringify(k.reihenfolge) !== JSON.stringify(PARAM))
    throw new Error('tonart_modell.bin: falscher Kopf');
  const groessen = [nh * ni, nh, nh * nh, nh, 2 * nh, 2, 24, 2];
  const jeNetz = groessen.reduce(function (a, b) { return a + b; }, 0);
  if (w.length < nn * jeNetz) throw new Error('tonart_modell.bin: zu wenig Werte');
  const netze = [];
  for (let n = 0; n < nn; n++) {
    let pos = n * jeNetz;
    const teil = {};
    PARAM.forEach(function (p, i) { teil[p] = w.subarray(pos, pos + groessen[i]); pos += groessen[i]; });
    netze.push(teil);
  }
  return { baender: k.baender, netze: netze, ni: ni, nh: nh };
}

// Both tables, read once per context.
function laden(dir) {
  if (tabellen) return tabellen;
  const cqtT = tabelleLesen(dir, 'tonart_cqt.bin');
  const modT = tabelleLesen(dir, 'tonart_modell.bin');
  tabellen = { cqt: cqtT, modell: modT, basis: basisZerlegen(cqtT), netz: netzeZerlegen(modT) };
  return tabellen;
}

function tab() {
  if (!tabellen) laden('/ohr');
  return tabellen;
}

// ---------------------------------------------------------------- type

function woerter(text) {
  return String(text).replace(/([a-z])([A-Z])/g, '$1 $2').split(/[\s_\-.()\[\]{},+~&]+/)
    .filter(function (t) { return t.length > 0; })
    .map(function (t) { return t.toLowerCase(); });
}

function menge(t) { return new Set(t.split(' ')); }
const W_DRUM = menge('kick kicks snare snares hat hats hihat hihats perc percussion drum drums clap claps tom toms '
  + 'cymbal shaker rim break breaks beat beats groove');
const W_BASS = menge('bass sub 808 reese bassline bassloop');
const W_VOCAL = menge('vox vocal vocals voice acapella choir vocoder singer');
const W_PAD = menge('pad pads atmo atmos atmosphere atmospheres drone ambient texture textures strings string');
const W_KEYS = menge('keys piano rhodes organ wurli wurlitzer epiano ep clav pluck plucks marimba bell bells chord chords '
  + 'stab stabs arp arps guitar gtr');
const W_SHOT = menge('oneshot oneshots shot shots');
const W_LOOP = menge('loop loops melody melodic riff lick phrase music musicloop');
const ARTEN = [['vocal', W_VOCAL], ['bass', W_BASS], ['pad', W_PAD], ['keys', W_KEYS]];

function hat(m, ws) { return ws.some(function (w) { return m.has(w); }); }

function ersteArt(ws) {
  for (let i = 0; i < ARTEN.length; i++) if (hat(ARTEN[i][1], ws)) return ARTEN[i][0];
  return null;
}

// The kind of material a path names; only a network input.
function mlTyp(p) {
  const teile = String(p).split('/').filter(function (t) { return t.length > 0; });
  const name = teile.length ? teile[teile.length - 1] : '';
  const punkt = name.lastIndexOf('.');
  const datei = woerter(punkt > 0 ? name.slice(0, punkt) : name);
  const ordner = teile.slice(Math.max(0, teile.length - 5), teile.length - 1);
  const oben = [];
  ordner.forEach(function (o) { woerter(o).forEach(function (w) { oben.push(w); }); });
  const low = [name].concat(ordner).join(' ').toLowerCase();
  if (hat(W_DRUM, datei) && !hat(W_KEYS, datei) && !hat(W_BASS, datei) && !hat(W_PAD, datei)) return 'drum';
  const a = ersteArt(datei);
  if (a) return a;
  const shot = hat(W_SHOT, datei) || low.indexOf('one shot') >= 0 || low.indexOf('oneshot') >= 0;
  const loop = hat(W_LOOP, datei) || low.indexOf('loop') >= 0;
  if (loop && !shot) return 'loop';
  if (shot && !loop) return 'oneshot';
  const b = ersteArt(oben);
  if (b) return b;
  if (loop && shot) return null;
  if (hat(W_DRUM, oben)) return 'drum';
  return null;
}

// ---------------------------------------------------------------- front end

// Spectra of two real frames a and b (length n) by one complex transform;
// the first n/2 + 1 bins of each into ar, ai, br, bi.
function zweiSpektren(re, im, ar, ai, br, bi) {
  const n = re.length;
  fftmod.fft(re, im);
  for (let k = 0; k <= n / 2; k++) {
    const kn = (n - k) % n;
    ar[k] = (re[k] + re[kn]) / 2; ai[k] = (im[k] - im[kn]) / 2;
    br[k] = (im[k] + im[kn]) / 2; bi[k] = (re[kn] - re[k]) / 2;
  }
}

function zeilenBetrag(zeilen, xr, xi, ziel, zeile0, T0, t) {
  for (let r = 0; r < zeilen.length; r++) {
    const z = zeilen[r], idx = z.idx, bre = z.re, bim = z.im;
    let sr = 0, si = 0;
    for (let j = 0; j < idx.length; j++) {
      const c = idx[j];
      sr += bre[j] * xr[c] - bim[j] * xi[c];
      si += bre[j] * xi[c] + bim[j] * xr[c];
    }
    ziel[(zeile0 + r) * T0 + t] = Math.sqrt(sr * sr + si * si);
  }
}

// Constant-Q magnitudes of y (22050 Hz): 252 rows lowest first, T frames,
// row-major, each row divided by the square root of its filter length.
function cqt(y) {
  const b = tab().basis;
  let x = y;
  const teile = [];
  let T = Infinity;
  for (let i = 0; i < NOKT; i++) {
    const o = b.okt[i], n = o.nfft, h = o.hop, halb = n / 2, len = x.length;
    const nf = 1 + Math.floor(len / h);
    const m = new Float64Array(BPO * nf);
    const re = new Float64Array(n), im = new Float64Array(n);
    const ar = new Float64Array(halb + 1), ai = new Float64Array(halb + 1);
    const br = new Float64Array(halb + 1), bi = new Float64Array(halb + 1);
    for (let t = 0; t < nf; t += 2) {
      const s0 = t * h - halb, s1 = s0 + h, zwei = t + 1 < nf;
      for (let j = 0; j < n; j++) {
        const p0 = s0 + j, p1 = s1 + j;
        re[j] = p0 >= 0 && p0 < len ? x[p0] : 0;
        im[j] = zwei && p1 >= 0 && p1 < len ? x[p1] : 0;
      }
      zweiSpektren(re, im, ar, ai, br, bi);
      zeilenBetrag(o.zeilen, ar, ai, m, 0, nf, t);
      if (zwei) zeilenBetrag(o.zeilen, br, bi, m, 0, nf, t + 1);
    }
    teile.push({ m: m, nf: nf });
    if (nf < T) T = nf;
    if (i < NOKT - 1) {
      x = audio.resampleHQ(x, 1, 2);
      for (let j = 0; j < x.length; j++) x[j] *= Math.SQRT2;
    }
  }
  const C = new Float64Array(NBIN * T);
  for (let i = 0; i < NOKT; i++) {
    const teil = teile[i], basis0 = (NOKT - 1 - i) * BPO;
    for (let r = 0; r < BPO; r++) {
      const zeile = basis0 + r, f = 1 / Math.sqrt(b.laengen[zeile]);
      for (let t = 0; t < T; t++) C[zeile * T + t] = teil.m[r * teil.nf + t] * f;
    }
  }
  return { C: C, T: T };
}

function spiegel(i, n) {
  while (i < 0 || i >= n) i = i < 0 ? -i - 1 : 2 * n - 1 - i;
  return i;
}

function medianVon(a, n) {
  for (let i = 1; i < n; i++) {
    const v = a[i];
    let j = i - 1;
    while (j >= 0 && a[j] > v) { a[j + 1] = a[j]; j--; }
    a[j + 1] = v;
  }
  return a[n >> 1];
}

// Harmonic part by median filtering (9 frames along time, 31 rows along
// frequency) and a soft mask; under 9 frames the magnitudes stay as they are.
function hpssHarm(C, T) {
  if (T < 9) return C;
  const H = new Float64Array(C.length);
  const a = new Float64Array(31);
  for (let r = 0; r < NBIN; r++) {
    for (let t = 0; t < T; t++) {
      for (let j = 0; j < 9; j++) a[j] = C[r * T + spiegel(t + j - 4, T)];
      const h = medianVon(a, 9);
      for (let j = 0; j < 31; j++) a[j] = C[spiegel(r + j - 15, NBIN) * T + t];
      const p = medianVon(a, 31);
      const z = Math.max(h, p);
      let mk;
      if (z < WINZIG) mk = 0.5;
      else {
        const hh = (h / z) * (h / z), pp = (p / z) * (p / z);
        mk = hh / (hh + pp);
      }
      H[r * T + t] = C[r * T + t] * mk;
    }
  }
  return H;
}

// ---------------------------------------------------------------- pitch track

function rint(x) {
  const f = Math.floor(x), d = x - f;
  if (d > 0.5) return f + 1;
  if (d < 0.5) return f;
  return f % 2 === 0 ? f : f + 1;
}

function median(a) {
  const s = Array.from(a).sort(function (x, y) { return x - y; });
  const n = s.length;
  return n % 2 ? s[(n - 1) >> 1] : (s[n / 2 - 1] + s[n / 2]) / 2;
}

// YIN lag of one frame's autocorrelation r (r[0..442]) and its energies.
function yinLag(r, x, o) {
  const K0 = 20, K1 = 441;
  const y = new Float64Array(K1 + 2);
  let summe = 0, energie = x[o] * x[o];
  for (let k = 1; k <= K1 + 1; k++) {
    // Less the energy of the first k samples (none for k = 1).
    if (k >= 2) energie += x[o + k - 1] * x[o + k - 1];
    const d = 2 * (r[0] - r[k]) - (k === 1 ? 0 : energie);
    summe += d;
    y[k] = d / (summe / k + WINZIG);
  }
  let k = -1;
  for (let j = K0; j <= K1 && k < 0; j++) {
    if (!(y[j] < 0.1)) continue;
    if (j === K0 ? y[j] < y[j + 1] : j === K1 ? y[j] < y[j - 1] : y[j] < y[j - 1] && y[j] <= y[j + 1]) k = j;
  }
  if (k < 0) {
    k = K0;
    for (let j = K0 + 1; j <= K1; j++) if (y[j] < y[k]) k = j;
  }
  const a = y[k + 1] + y[k - 1] - 2 * y[k], b = (y[k + 1] - y[k - 1]) / 2;
  const s = Math.abs(b) >= Math.abs(a) ? 0 : -b / a;
  return k + s;
}

// Pitch-class histograms of a YIN track over the middle 30 seconds; null
// when fewer than 3 frames carry a pitch.
function f0Hist(y) {
  const mitte = Math.floor(y.length / 2);
  const von = Math.max(0, mitte - 15 * SR), bis = Math.min(y.length, mitte + 15 * SR);
  const n0 = Math.max(2560, bis - von);
  let spitze = 0;
  for (let i = von; i < bis; i++) spitze = Math.max(spitze, Math.abs(y[i]));
  if (!(spitze > 1e-6)) return null;
  const x = new Float64Array(n0 + 2048);
  for (let i = von; i < bis; i++) x[1024 + i - von] = y[i] / spitze;
  const F = 1 + Math.floor((x.length - 2048) / 512);
  const N = 4096;
  const rms = new Float64Array(F), f0 = new Float64Array(F);
  const re = new Float64Array(N), im = new Float64Array(N);
  const ar = new Float64Array(N / 2 + 1), ai = new Float64Array(N / 2 + 1);
  const br = new Float64Array(N / 2 + 1), bi = new Float64Array(N / 2 + 1);
  const ra = new Float64Array(443), rb = new Float64Array(443);
  for (let t = 0; t < F; t += 2) {
    const o0 = t * 512, o1 = o0 + 512, zwei = t + 1 < F;
    re.fill(0); im.fill(0);
    let qa = 0, qb = 0;
    for (let j = 0; j < 2048; j++) {
      const va = x[o0 + j], vb = zwei ? x[o1 + j] : 0;
      re[j] = va; im[j] = vb; qa += va * va; qb += vb * vb;
    }
    zweiSpektren(re, im, ar, ai, br, bi);
    // Both power spectra are real and even: one transform gives both
    // autocorrelations.
    for (let k = 0; k <= N / 2; k++) {
      const pa = ar[k] * ar[k] + ai[k] * ai[k], pb = br[k] * br[k] + bi[k] * bi[k];
      re[k] = pa; im[k] = -pb;
      if (k > 0 && k < N / 2) { re[N - k] = pa; im[N - k] = -pb; }
    }
    fftmod.fft(re, im);
    for (let k = 0; k < 443; k++) { ra[k] = re[k] / N; rb[k] = -im[k] / N; }
    rms[t] = Math.sqrt(qa / 2048);
    f0[t] = SR / yinLag(ra, x, o0);
    if (zwei) {
      rms[t + 1] = Math.sqrt(qb / 2048);
      f0[t + 1] = SR / yinLag(rb, x, o1);
    }
  }
  let rmax = 0;
  for (let t = 0; t < F; t++) rmax = Math.max(rmax, rms[t]);
  const zaehlt = new Uint8Array(F), midi = new Float64Array(F);
  const abw = [];
  for (let t = 0; t < F; t++) {
    if (f0[t] > 52 && f0[t] < 1090 && rms[t] > 0.05 * rmax) {
      zaehlt[t] = 1;
      midi[t] = 69 + 12 * Math.log2(f0[t] / 440);
      abw.push(midi[t] - rint(midi[t]));
    }
  }
  if (abw.length < 3) return null;
  const stimm = median(abw);
  const pk = new Int32Array(F).fill(-1);
  for (let t = 0; t < F; t++) if (zaehlt[t]) pk[t] = ((rint(midi[t] - stimm) % 12) + 12) % 12;
  const gew = new Float64Array(F);
  for (let t = 0; t < F; t++) {
    if (!zaehlt[t]) continue;
    const fest = t > 0 && t < F - 1 && pk[t] === pk[t - 1] && pk[t] === pk[t + 1];
    gew[t] = Math.sqrt(rms[t]) * (fest ? 1 : 0.3);
  }
  const q = Math.max(1, Math.floor(F / 4));
  function hist(a, b) {
    const h = new Array(12).fill(0);
    let s = 0;
    for (let t = a; t < b; t++) if (pk[t] >= 0) { h[pk[t]] += gew[t]; s += gew[t]; }
    if (s > 0) for (let k = 0; k < 12; k++) h[k] /= s;
    return h;
  }
  return { f0: hist(0, F), f0_anf: hist(0, q), f0_end: hist(F - q, F), anteil: abw.length / F };
}

// ---------------------------------------------------------------- features

// The middle minute of what the reader delivered, and the file's length in
// frames (a reader that already cut the minute reports the whole length).
function fenster(a) {
  let x = a.mono; const n = x.length;
  if (n > MAXSEK * a.sr) {
    const m = Math.floor(MAXSEK * a.sr), s = Math.floor((x.length - m) / 2);
    x = x.subarray(s, s + m);
  }
  return { x: x, n: n };
}

// Front-end features of one file, or null for silent material.
function merkmale(p) {
  const gross = fs.statSync(p).size > GROSS;
  const a = audio.readAudio(p, { maxSec: gross ? MAXSEK : 0 });
  const f = fenster(a), x = f.x;
  if (!(a.sr > 0) || !(x.length > 0)) throw new Error('leer');
  const dauer = (a.total > 0 ? a.total : f.n) / a.sr;
  let y = new Float64Array(x.length);
  for (let i = 0; i < x.length; i++) y[i] = isFinite(x[i]) ? x[i] : 0;
  if (a.sr !== SR) {
    const g = audio.gcd(SR, a.sr);
    y = audio.resampleHQ(y, SR / g, a.sr / g);
  }
  if (y.length < 4096) {
    const z = new Float64Array(4096);
    z.set(y);
    y = z;
  }
  let spitze = 0;
  for (let i = 0; i < y.length; i++) spitze = Math.max(spitze, Math.abs(y[i]));
  if (!(spitze > 1e-6)) return null;
  for (let i = 0; i < y.length; i++) y[i] /= spitze;
  return merkmaleSignal(y, dauer);
}

function merkmaleSignal(y, dauer) {
  const q = cqt(y), T = q.T, C = q.C;
  const H = hpssHarm(C, T);
  const e = new Float64Array(T);
  let emax = 0;
  for (let t = 0; t < T; t++) {
    let s = 0;
    for (let r = 0; r < NBIN; r++) s += H[r * T + t] * H[r * T + t];
    e[t] = Math.sqrt(s) + 1e-9;
    emax = Math.max(emax, e[t]);
  }
  const schwelle = emax * Math.pow(10, -40 / 20);
  let t0 = -1, t1 = -1;
  for (let t = 0; t < T; t++) if (e[t] > schwelle) { if (t0 < 0) t0 = t; t1 = t; }
  if (t0 < 0) return null;
  const n = t1 - t0 + 1;
  const raw = new Float64Array(36 * n), sal = new Float64Array(36 * n);
  const salb = new Float64Array(36 * n), salm = new Float64Array(36 * n);
  const s = new Float64Array(NBIN), g = new Float64Array(NBIN);
  for (let t = t0; t <= t1; t++) {
    const u = (t - t0) * 36;
    for (let r = 0; r < NBIN; r++) { s[r] = Math.sqrt(H[r * T + t]); raw[u + r % 36] += C[r * T + t]; }
    for (let r = 0; r < NBIN; r++) {
      let v = 0;
      for (let h = 0; h < 7; h++) {
        const rr = r + HARM[h];
        if (rr < NBIN) v += Math.pow(0.84, h) * s[rr];
      }
      g[r] = v;
    }
    for (let r = 0; r < 180; r++) {
      const b = u + r % 36;
      sal[b] += g[r];
      if (r < 108) salb[b] += g[r];
      if (r >= 72) salm[b] += g[r];
    }
  }
  let f0 = null;
  try { f0 = f0Hist(y); } catch (err) { f0 = null; }
  return { n: n, e: e.slice(t0, t1 + 1), raw: raw, sal: sal, salb: salb, salm: salm, dauer: dauer, f0: f0 };
}

// ---------------------------------------------------------------- descriptors

function normiert(a) {
  let s = 0;
  for (let k = 0; k < a.length; k++) s += a[k];
  const r = new Array(a.length);
  for (let k = 0; k < a.length; k++) r[k] = a[k] / (s + 1e-12);
  return r;
}

// The 17 pitch-class descriptors and 5 scalars from merkmale's features.
function deskriptoren(m) {
  const n = m.n;
  const summen = [0, 0, 0];
  for (let i = 0; i < 36 * n; i++) summen[(i % 36) % 3] += m.raw[i];
  let o = 0;
  for (let c = 1; c < 3; c++) if (summen[c] > summen[o]) o = c;
  const w = new Float64Array(n), wa = new Float64Array(n), we = new Float64Array(n);
  const q = Math.max(1, Math.floor(n / 4));
  for (let t = 0; t < n; t++) {
    w[t] = Math.sqrt(m.e[t]);
    wa[t] = (t < q ? w[t] : 0) + 1e-12;
    we[t] = (t >= n - q ? w[t] : 0) + 1e-12;
  }
  function falte(p) {
    const f = new Float64Array(12 * n);
    for (let t = 0; t < n; t++) {
      const u = 36 * t, v = new Float64Array(12);
      for (let k = 0; k < 12; k++) {
        const c = (o + 3 * k) % 36;
        v[k] = 0.5 * p[u + (c + 35) % 36] + p[u + c] + 0.5 * p[u + (c + 1) % 36];
      }
      for (let k = 0; k < 12; k++) f[12 * t + k] = o === 2 ? v[(k + 11) % 12] : v[k];
    }
    return f;
  }
  const S = falte(m.sal), B = falte(m.salb), M = falte(m.salm);
  function agg(A, gw) {
    const r = new Float64Array(12);
    for (let t = 0; t < n; t++) {
      let s = 0;
      for (let k = 0; k < 12; k++) s += A[12 * t + k];
      for (let k = 0; k < 12; k++) r[k] += A[12 * t + k] / (s + 1e-12) * gw[t];
    }
    return normiert(r);
  }
  const d = {};
  d.sal = agg(S, w); d.salb = agg(B, w); d.salm = agg(M, w);
  d.sal_anf = agg(S, wa); d.sal_end = agg(S, we);
  d.bass_anf = agg(B, wa); d.bass_end = agg(B, we);

  const stark = new Int32Array(n), wert = new Float64Array(n);
  let vmax = 0;
  for (let t = 0; t < n; t++) {
    let k0 = 0;
    for (let k = 1; k < 12; k++) if (B[12 * t + k] > B[12 * t + k0]) k0 = k;
    stark[t] = k0; wert[t] = B[12 * t + k0];
    vmax = Math.max(vmax, wert[t]);
  }
  const wu = new Float64Array(12);
  for (let t = 0; t < n; t++) wu[stark[t]] += w[t] * wert[t] / (vmax + 1e-12);
  d.wurzel = normiert(wu);

  const vorlagen = [];
  for (let modus = 0; modus < 2; modus++) {
    for (let k = 0; k < 12; k++) {
      const v = new Float64Array(12);
      v[k] = 1.0; v[(k + (modus ? 3 : 4)) % 12] = 0.8; v[(k + 7) % 12] = 0.9;
      const l = Math.sqrt(1 + 0.64 + 0.81);
      for (let j = 0; j < 12; j++) v[j] /= l;
      vorlagen.push(v);
    }
  }
  const akk = [new Float64Array(24), new Float64Array(24), new Float64Array(24)];
  const gewichte = [w, wa, we];
  const X = new Float64Array(12), sc = new Float64Array(24);
  for (let t = 0; t < n; t++) {
    let l = 0;
    for (let k = 0; k < 12; k++) { X[k] = M[12 * t + k] + 0.5 * B[12 * t + k]; l += X[k] * X[k]; }
    l = Math.sqrt(l) + 1e-12;
    let smax = -Infinity;
    for (let i = 0; i < 24; i++) {
      let s = 0;
      for (let k = 0; k < 12; k++) s += vorlagen[i][k] * X[k];
      sc[i] = 8 * s / l;
      smax = Math.max(smax, sc[i]);
    }
    let z = 0;
    for (let i = 0; i < 24; i++) { sc[i] = Math.exp(sc[i] - smax); z += sc[i]; }
    for (let g = 0; g < 3; g++) for (let i = 0; i < 24; i++) akk[g][i] += gewichte[g][t] * sc[i] / z;
  }
  ['', '_anf', '_end'].forEach(function (suffix, g) {
    const a = akk[g];
    let sd = 0, sm = 0;
    for (let k = 0; k < 12; k++) { sd += a[k]; sm += a[12 + k]; }
    const tot = sd + sm + 1e-12;
    const dur = new Array(12), moll = new Array(12);
    for (let k = 0; k < 12; k++) {
      dur[k] = a[k] / (sd + 1e-12) * (sd / tot);
      moll[k] = a[12 + k] / (sm + 1e-12) * (sm / tot);
    }
    d['akk_dur' + suffix] = dur;
    d['akk_moll' + suffix] = moll;
  });

  const leer = new Array(12).fill(0);
  d.f0 = m.f0 ? m.f0.f0.slice() : leer.slice();
  d.f0_anf = m.f0 ? m.f0.f0_anf.slice() : leer.slice();
  d.f0_end = m.f0 ? m.f0.f0_end.slice() : leer.slice();

  let smax = 0, ssum = 0, slog = 0;
  for (let k = 0; k < 12; k++) { smax = Math.max(smax, d.sal[k]); ssum += d.sal[k]; slog += Math.log(d.sal[k] + 1e-9); }
  const mittel = ssum / 12;
  let wechsel = 0;
  for (let t = 1; t < n; t++) {
    let a = 0, b = 0;
    for (let k = 1; k < 12; k++) {
      if (S[12 * t + k] > S[12 * t + a]) a = k;
      if (S[12 * (t - 1) + k] > S[12 * (t - 1) + b]) b = k;
    }
    if (a !== b) wechsel++;
  }
  d.z = [Math.log(smax / (mittel + 1e-12) + 1e-9), Math.log(m.dauer + 0.1) / 3,
    Math.exp(slog / 12) / (mittel + 1e-12), n > 1 ? wechsel / (n - 1) : 0, m.f0 ? m.f0.anteil : 0];
  return d;
}

// ---------------------------------------------------------------- networks

function posteriorAusDesk(d, typ) {
  const netz = tab().netz, B = netz.baender, ni = netz.ni, nh = netz.nh;
  const skal = d.z.slice(0, 5);
  TYPEN.forEach(function (t) { skal.push(t === typ ? 1 : 0); });
  const eingaben = [];
  for (let k = 0; k < 12; k++) {
    const v = new Float64Array(ni);
    let i = 0;
    for (let b = 0; b < B.length; b++) {
      const a = d[B[b]];
      for (let j = 0; j < 12; j++) v[i++] = a[(j + k) % 12];
    }
    const m = i;
    for (let j = 0; j < m; j++) v[i++] = Math.sqrt(v[j] + 1e-6);
    for (let j = 0; j < skal.length; j++) v[i++] = skal[j];
    eingaben.push(v);
  }
  const post = new Array(24).fill(0);
  const h1 = new Float64Array(nh), h2 = new Float64Array(nh), logit = new Float64Array(24);
  netz.netze.forEach(function (p) {
    const W0 = p.f_0_weight, b0 = p.f_0_bias, W3 = p.f_3_weight, b3 = p.f_3_bias, W5 = p.f_5_weight, b5 = p.f_5_bias;
    for (let k = 0; k < 12; k++) {
      const v = eingaben[k];
      for (let r = 0; r < nh; r++) {
        let s = b0[r];
        const o = r * ni;
        for (let j = 0; j < ni; j++) s += W0[o + j] * v[j];
        h1[r] = s > 0 ? s : 0;
      }
      for (let r = 0; r < nh; r++) {
        let s = b3[r];
        const o = r * nh;
        for (let j = 0; j < nh; j++) s += W3[o + j] * h1[j];
        h2[r] = s > 0 ? s : 0;
      }
      for (let c = 0; c < 2; c++) {
        let s = b5[c];
        for (let j = 0; j < nh; j++) s += W5[c * nh + j] * h2[j];
        logit[c * 12 + k] = s;
      }
    }
    let mx = -Infinity;
    for (let i = 0; i < 24; i++) {
      logit[i] += p.mbias[i < 12 ? 0 : 1] + p.bias[i];
      mx = Math.max(mx, logit[i]);
    }
    let z = 0;
    for (let i = 0; i < 24; i++) { logit[i] = Math.exp(logit[i] - mx); z += logit[i]; }
    for (let i = 0; i < 24; i++) post[i] += logit[i] / z / netz.netze.length;
  });
  return post;
}

function posterior(p, typ) {
  const m = merkmale(p);
  if (!m) return null;
  return posteriorAusDesk(deskriptoren(m), typ);
}

exports.laden = laden;
exports.ml = { posterior: posterior, typ: mlTyp };
exports.mlTyp = mlTyp;
exports.merkmale = merkmale;
exports.fenster = fenster;
exports.merkmaleSignal = merkmaleSignal;
exports.deskriptoren = deskriptoren;
exports.posteriorAusDesk = posteriorAusDesk;
exports.cqt = cqt;
exports.hpssHarm = hpssHarm;
exports.f0Hist = f0Hist;
