// Stand-in until the key model lands: reads both tables, gives no posterior.
const fs = require('fs');
const path = require('path');
const MAXSEK = 60;
let tabellen = null;
function laden(dir) {
  if (tabellen) return tabellen;
  tabellen = {};
  for (const n of ['tonart_cqt.bin', 'tonart_modell.bin']) {
    const b = fs.readFileSync(path.join(dir, n));
    const l = b.readUInt32LE(0);
    tabellen[n] = JSON.parse(b.toString('utf8', 4, 4 + l));
  }
  return tabellen;
}
function laenge(a) {
  let x = a.mono; const n = x.length;
  if (n > MAXSEK * a.sr) {
    x = x.subarray(0, MAXSEK * a.sr);
  }
  return n;
}
exports.laden = laden;
exports.laenge = laenge;
exports.ml = { posterior: function () { return null; }, typ: function () { return -1; } };
