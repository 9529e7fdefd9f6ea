// Stand-in until the audio module lands; the prelude replaces readAudio.
exports.readAudio = function () { throw new Error('readAudio fehlt'); };
exports.gcd = function gcd(a, b) { return b ? gcd(b, a % b) : a; };
