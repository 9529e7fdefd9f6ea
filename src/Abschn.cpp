/*
 * Does bar and beat arithmetic for song sections, counting a quarter note as one beat.
 * songPosition folds a host position into the range that loopBereich builds. OverrideZeit keeps a
 * value in force and one waiting for a bar line between calls.
 */
#include "Abschn.h"

#include <algorithm>
#include <cmath>

namespace qivvst {

void begrenze(Abschn& a)
{
    a.startTakt = std::clamp(a.startTakt, 1, 9999);
    a.grundton = std::clamp(a.grundton, 0, 11);
    a.skala = std::clamp(a.skala, 0, 408);
    a.stufe = std::clamp(a.stufe, 0, 71);
    a.akkordTyp = std::clamp(a.akkordTyp, 0, 2);
}

int abschnittBei(const Abschn* liste, int anzahl, double beatsProTakt, double x)
{
    // Of several entries with one start bar the last one plays.
    int gefunden = -1;
    // The list must be sorted by start, since the first later entry ends the search.
    for (int i = 0; i < anzahl; ++i) {
        if (startBeat(liste[i], beatsProTakt) <= x + kBeatToleranz)
            gefunden = i;
        else
            break;
    }
    return gefunden;
}

double beatsProTaktVon(int zaehler, int nenner)
{
    const double d = nenner >= 2 ? nenner : 1;
    return zaehler * 4.0 / d;
}

LoopBereich loopBereich(bool loopAn, int startTakt, int endTakt, double beatsProTakt)
{
    LoopBereich l;
    if (!loopAn) return l;
    // The end bar is included: bars 2 to 3 in 4/4 give start 4, length 8, so position 14 plays at
    // 6.
    const int n = std::max(endTakt, startTakt) - startTakt;
    l.start = (startTakt - 1) * beatsProTakt;
    l.laenge = (n + 1) * beatsProTakt;
    l.aktiv = l.laenge > kBeatToleranz;
    if (!l.aktiv) l.start = l.laenge = 0.0;
    return l;
}

double songPosition(const LoopBereich& loop, double hostPos)
{
    if (loop.aktiv && hostPos >= loop.start) return loop.start + std::fmod(hostPos - loop.start, loop.laenge);
    return hostPos;
}

void OverrideZeit::entscheide(int gewuenscht, bool reset, double pos, double beatsProTakt)
{
    if (wartend != -1) {
        if (reset || pos >= wechselBeat - kBeatToleranz) {
            wirksam = wartend;
            wartend = -1;
        }
        if (gewuenscht == wartend) return;
    } else if (gewuenscht == wirksam) {
        return;
    }
    const double takte = beatsProTakt > 0 ? pos / beatsProTakt : 0.0;
    const double q = std::floor(takte + kBeatToleranz);
    // Asking for the value in force cancels a waiting change.
    if (reset || takte - q < kBeatToleranz || gewuenscht == wirksam) {
        wirksam = gewuenscht;
        wartend = -1;
    } else {
        wartend = gewuenscht;
        // At beat 5 in 4/4, q is 1 and the change waits for beat 8.
        wechselBeat = (q + 1) * beatsProTakt;
    }
}

} // namespace qivvst
