// Stand-in until the analysis core lands: reads the first minute and returns
// a zero-filled record, so that the context can be built and tested whole.
const audio = require('./qiv_audio.js');
require('./qiv_fft.js');
require('path');
exports.analysiere = function (p, ml) {
  const a = audio.readAudio(p, { maxSec: 60 });
  if (!a.mono.length) throw new Error('leer');
  return Buffer.alloc(404);
};
