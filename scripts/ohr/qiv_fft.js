// Radix-2 FFT shared by the analysis core and the key model: iterative
// decimation in time over bit-reversed input, twiddles cached per length.
'use strict';

const plaene = new Map();

function plan(n) {
  let p = plaene.get(n);
  if (p) return p;
  if (n < 1 || (n & (n - 1)) !== 0) throw new Error('fft: Laenge ' + n + ' ist keine Zweierpotenz');
  const cos = new Float64Array(n / 2 || 1), sin = new Float64Array(n / 2 || 1);
  for (let i = 0; i < n / 2; i++) {
    cos[i] = Math.cos(2 * Math.PI * i / n);
    sin[i] = -Math.sin(2 * Math.PI * i / n);
  }
  const umkehr = new Uint32Array(n);
  let bits = 0;
  while ((1 << bits) < n) bits++;
  for (let i = 0; i < n; i++) {
    let r = 0;
    for (let b = 0; b < bits; b++) r |= ((i >> b) & 1) << (bits - 1 - b);
    umkehr[i] = r;
  }
  p = { cos, sin, umkehr };
  plaene.set(n, p);
  return p;
}

// In place on re and im (same power-of-two length): X[k] = sum x[j] e^(-2 pi i jk/n).
function fft(re, im) {
  const n = re.length;
  if (im.length !== n) throw new Error('fft: ungleiche Laengen');
  const p = plan(n);
  const u = p.umkehr;
  for (let i = 0; i < n; i++) {
    const j = u[i];
    if (j > i) {
      let t = re[i]; re[i] = re[j]; re[j] = t;
      t = im[i]; im[i] = im[j]; im[j] = t;
    }
  }
  for (let groesse = 2; groesse <= n; groesse <<= 1) {
    const halb = groesse >> 1, schritt = n / groesse;
    for (let start = 0; start < n; start += groesse) {
      for (let k = 0; k < halb; k++) {
        const wr = p.cos[k * schritt], wi = p.sin[k * schritt];
        const a = start + k, b = a + halb;
        const xr = re[b] * wr - im[b] * wi;
        const xi = re[b] * wi + im[b] * wr;
        re[b] = re[a] - xr; im[b] = im[a] - xi;
        re[a] += xr; im[a] += xi;
      }
    }
  }
}

// The first n/2 + 1 bins of the real signal x into outRe and outIm; work, when
// given, is { re, im } of length n and saves the allocation.
function rfft(x, outRe, outIm, work) {
  const n = x.length;
  const re = work && work.re && work.re.length === n ? work.re : new Float64Array(n);
  const im = work && work.im && work.im.length === n ? work.im : new Float64Array(n);
  for (let i = 0; i < n; i++) { re[i] = x[i]; im[i] = 0; }
  fft(re, im);
  for (let k = 0; k <= n / 2; k++) { outRe[k] = re[k]; outIm[k] = im[k]; }
}

exports.fft = fft;
exports.rfft = rfft;
