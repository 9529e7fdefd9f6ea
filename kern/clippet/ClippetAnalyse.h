// Analysis of a zone's full-mix buffer: a 5 ms envelope, its onsets,
// automatic step positions, snapping to onsets and a column summary for the
// page. Pure functions; the engine runs them on the thread that hands it a
// buffer, never on the audio thread.
#pragma once

#include <cstdint>
#include <vector>

namespace qivtarn::clippetanalyse {

// Built once per loaded full-mix buffer, never changed afterwards.
struct AnalyseDaten {
    std::vector<float> rms;      // one value per envelope frame
    std::vector<float> spitze;   // peak per envelope frame
    std::vector<int> schlaege;   // onset frames, ascending
    double rahmenMs = 5.0;       // length of one envelope frame
    double dateiMs = 0.0;        // buffer length
    double orte[3][8] = {};      // automatic positions (percent) for "Schläge", loud and quiet places
    std::vector<float> spalten;  // normalised columns, three decimals
};

void huellkurve(const float* links, const float* rechts, int64_t frames, double rate, std::vector<float>& rms,
                std::vector<float>& spitze, double& rahmenMs);

std::vector<int> schlaege(const std::vector<float>& huelle, double rahmenMs);

// Eight positions in percent for art 1 (onsets), 2 (loudest), 3 (quietest),
// 4 (random, one call of zufall per position); anything else gives k x 12.5.
void autoOrte(int art, const std::vector<float>& huelle, const std::vector<int>& schlaege, double rahmenMs,
              double dateiMs, double (*zufall)(void*), void* kontext, double* aus);

double rastenAuf(const std::vector<int>& schlaege, double rahmenMs, double dateiMs, double ziel, double toleranz);

std::vector<float> spalten(const std::vector<float>& huelle, int anzahl);

// The whole record for a buffer at 48000 Hz (rechts null for mono).
void analysiere(const float* links, const float* rechts, int64_t frames, AnalyseDaten& d);

} // namespace qivtarn::clippetanalyse
