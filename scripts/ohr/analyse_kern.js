// Analysis core: one audio file becomes one 404-byte index record.
// Everything after reading works on the mono mix at 22050 Hz.
const path = require('path');
const audio = require('./qiv_audio.js');
require('./qiv_fft.js');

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
  let y = a.mono.subarray(0, n);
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
exports.stemOf = stemOf;
exports.rint = rint;
exports.median = median;
