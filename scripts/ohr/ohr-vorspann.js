// Prelude of every analysis context: a minimal Buffer, path and file shims
// over the natives, require() over the embedded modules, and the global
// __analysiere(path) that returns one 404-byte index record.
(function (g) {
  'use strict';
  const nat = g.__nat;

  class Buffer extends Uint8Array {
    static alloc(n) { return new Buffer(n); }
    writeFloatLE(wert, pos) {
      new DataView(this.buffer, this.byteOffset, this.byteLength).setFloat32(pos, wert, true);
      return pos + 4;
    }
    readUInt32LE(pos) {
      return new DataView(this.buffer, this.byteOffset, this.byteLength).getUint32(pos, true);
    }
    // One character per byte, whatever the encoding asked for.
    toString(kodierung, von, bis) {
      const a = von === undefined ? 0 : Math.max(0, von | 0);
      const b = bis === undefined ? this.length : Math.min(this.length, bis | 0);
      let s = '';
      for (let i = a; i < b; i += 8192)
        s += String.fromCharCode.apply(null, this.subarray(i, Math.min(b, i + 8192)));
      return s;
    }
  }
  g.Buffer = Buffer;

  function letzter(p) {
    p = String(p);
    const i = p.lastIndexOf('/');
    return i < 0 ? p : p.slice(i + 1);
  }
  const pfad = {
    join() { return Array.prototype.join.call(arguments, '/').replace(/\/+/g, '/'); },
    basename(p, ext) {
      const b = letzter(p);
      return ext && b.length > ext.length && b.endsWith(ext) ? b.slice(0, b.length - ext.length) : b;
    },
    extname(p) {
      const b = letzter(p);
      const i = b.lastIndexOf('.');
      return i > 0 ? b.slice(i) : '';
    },
  };
  const fs = {
    readFileSync(p) { return new Buffer(nat.lese(String(p))); },
    statSync(p) { return { size: nat.groesse(String(p)) }; },
    existsSync() { return true; },
  };

  // The reader hands the key model the middle minute and the whole length.
  const mlAlt = ['let x = a.mono; const n = x.length;', 'if (n > MAXSEK * a.sr) {'];
  const mlNeu = ['let x = a.mono; const n = a.frames || x.length;', 'if (x.length > MAXSEK * a.sr) {'];

  const geladen = Object.create(null);
  function require(name) {
    name = String(name);
    if (name.startsWith('./')) name = name.slice(2);
    if (name === 'path') return pfad;
    if (name === 'fs') return fs;
    if (name in geladen) return geladen[name].exports;
    if (name === 'qiv_mp3.js') throw new Error('mp3 decoder missing');
    let text = nat.quelle(name);
    if (name === 'ml_kern.js') {
      for (let i = 0; i < mlAlt.length; i++) {
        if (text.indexOf(mlAlt[i]) < 0) throw new Error('ml_kern.js: unerwartete Fassung');
        text = text.replace(mlAlt[i], () => mlNeu[i]);
      }
    }
    const module = { exports: {} };
    geladen[name] = module;
    try {
      new Function('exports', 'module', 'require', '__dirname', text)(module.exports, module, require, '/ohr');
    } catch (e) {
      delete geladen[name];
      throw e;
    }
    if (name === 'qiv_audio.js')
      module.exports.readAudio = function (p, o) { return nat.readAudio(String(p), (o && o.maxSec) || 0); };
    return module.exports;
  }
  g.require = require;

  const kern = require('analyse_kern.js');
  const modell = require('ml_kern.js');
  modell.laden('/ohr');
  g.__analysiere = function (p) { return kern.analysiere(String(p), modell.ml); };
})(this);
