// Resampling of the analysis scripts. readAudio is a stand-in: the prelude
// puts the native reader in its place.
'use strict';

function gcd(a, b) {
  a = Math.abs(Math.round(a)); b = Math.abs(Math.round(b));
  while (b) { const t = a % b; a = b; b = t; }
  return a;
}

// I0 by its series, up to 60 terms.
function i0(x) {
  let summe = 1, term = 1;
  const q = x * x / 4;
  for (let k = 1; k < 60; k++) {
    term *= q / (k * k);
    summe += term;
    if (term < 1e-17 * summe) break;
  }
  return summe;
}

const filter = new Map();

// Kaiser-windowed sinc of 2 * halbe * max + 1 taps, cutoff cut / max, sum = up.
function polyFilter(up, down, halbe, beta, cut) {
  const schluessel = up + '/' + down + '/' + halbe + '/' + cut + '/' + beta;
  let h = filter.get(schluessel);
  if (h) return h;
  const m = Math.max(up, down);
  const half = halbe * m, len = 2 * half + 1;
  const fc = cut / m;
  h = new Float64Array(len);
  const nenner = i0(beta);
  let summe = 0;
  for (let i = 0; i < len; i++) {
    const t = i - half;
    const a = Math.PI * fc * t;
    const sinc = t === 0 ? 1 : Math.sin(a) / a;
    const r = 2 * i / (len - 1) - 1;
    const w = i0(beta * Math.sqrt(Math.max(0, 1 - r * r))) / nenner;
    h[i] = fc * sinc * w;
    summe += h[i];
  }
  for (let i = 0; i < len; i++) h[i] *= up / summe;
  filter.set(schluessel, h);
  return h;
}

// Polyphase resampling by up/down, aligned with the input like SciPy's
// resample_poly: ceil(length * up / down) outputs. The filter's half length
// in output periods, Kaiser beta and cutoff come as numbers or as one object
// { halbe, beta, cut }; the defaults are SciPy's.
function resamplePoly(x, up, down, halbe, beta, cut) {
  if (halbe !== null && typeof halbe === 'object') ({ halbe, beta, cut } = halbe);
  if (halbe === undefined) halbe = 10;
  if (beta === undefined) beta = 5;
  if (cut === undefined) cut = 1.0;
  const g = gcd(up, down);
  up /= g; down /= g;
  const n = x.length;
  if (up === down) return Float64Array.from(x);
  const h = polyFilter(up, down, halbe, beta, cut);
  const half = (h.length - 1) / 2;
  const vor = down - (half % down);
  const weg = Math.floor((half + vor) / down);
  const aus = Math.ceil(n * up / down);
  const y = new Float64Array(aus);
  const L = h.length;
  for (let k = 0; k < aus; k++) {
    // Output t of the upsampled, filtered stream; h is preceded by vor zeros.
    const t = (k + weg) * down - vor;
    let i0x = Math.ceil((t - (L - 1)) / up);
    if (i0x < 0) i0x = 0;
    let i1 = Math.floor(t / up);
    if (i1 > n - 1) i1 = n - 1;
    let s = 0;
    for (let i = i0x; i <= i1; i++) s += x[i] * h[t - i * up];
    y[k] = s;
  }
  return y;
}

function resampleHQ(x, up, down) {
  return resamplePoly(x, up, down, 16, 8.6, 0.95);
}

exports.gcd = gcd;
exports.resamplePoly = resamplePoly;
exports.resampleHQ = resampleHQ;
exports.readAudio = function () { throw new Error('readAudio: nur ueber den Vorspann'); };
