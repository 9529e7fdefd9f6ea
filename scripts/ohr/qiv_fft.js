// Stand-in until the FFT module lands: the names the others require.
exports.fft = function () { throw new Error('fft fehlt'); };
exports.rfft = function () { throw new Error('rfft fehlt'); };
