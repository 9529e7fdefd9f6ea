// The QIVS parameter table: 276 rows. The two track blocks differ only in
// the track digit, and the eight rows of a stage repeat for stages 1 to 8,
// so both are made from one rule.
#include "QivMotor.h"

#include <deque>
#include <string>
#include <vector>

namespace qivtarn {
namespace {

// One source row for the tables below: texts that may still hold a placeholder, the range with its
// start value, and art. In these tables art 0 occurs with the 0 to 408 scale numbers alone. neu()
// copies the four numbers unchanged.
struct Vorlage {
    const char* id;
    const char* label;
    double min, max, standard;
    int art;
};

// The tables are walked front to back, so their order fixes the index that param() takes. These 26
// rows get 0 to 25; a row inserted here shifts the index of all that follow.
const Vorlage kKopf[] = {
    {"g_uebergang", "Transition", 0, 5, 0, 2},
    {"g_mitton", "Preset Sets Scale", 0, 1, 1, 2},
    {"g_lock_ton", "Lock Key", 0, 1, 0, 2},
    {"g_lock_folge", "Lock Scale Seq", 0, 1, 0, 2},
    {"g_erststart", "First Start Done", 0, 1, 0, 2},
    {"g_qsseen", "Quick Start Seen", 0, 1, 0, 2},
    {"g_einsp", "Step Input", 0, 1, 0, 2},
    {"g_keytr", "Key Transpose", 0, 1, 0, 2},
    {"g_open_t2", "Open Track 2", 0, 1, 0, 2},
    {"g_open_mod", "Open Mod Lane", 0, 1, 0, 2},
    {"g_open_seq", "Open Scale Sequence", 0, 1, 0, 2},
    {"g_open_setup", "Open Setup", 0, 1, 0, 2},
    {"g_level", "Level Full", 0, 1, 0, 2},
    {"g_level_set", "Level Chosen", 0, 1, 0, 2},
    {"g_lock_t1n", "Lock T1 Notes", 0, 1, 0, 2},
    {"g_lock_t1r", "Lock T1 Rhythm", 0, 1, 0, 2},
    {"g_lock_t1s", "Lock T1 Setup", 0, 1, 0, 2},
    {"g_lock_t2n", "Lock T2 Notes", 0, 1, 0, 2},
    {"g_lock_t2r", "Lock T2 Rhythm", 0, 1, 0, 2},
    {"g_lock_t2s", "Lock T2 Setup", 0, 1, 0, 2},
    {"g_lock_mod", "Lock Mod", 0, 1, 0, 2},
    {"schloss_verbund", "Lock Link", 0, 1, 1, 2},
    {"g_bend", "Bend Range", 0, 3, 2, 2},
    {"g_hoeren", "Audition", 0, 1, 1, 2},
    {"g_kanal", "Channels", 0, 1, 0, 2},
    {"g_tuning", "Tuning", 0, 1, 0, 2},
};

// "{N}" stands for the track digit.
const Vorlage kSpurVor[] = {
    {"mute", "Track {N} Mute", 0, 1, 0, 2},
    {"wd", "Track {N} Dice Density", 0, 100, 70, 1},
    {"ww", "Track {N} Dice Range", 1, 24, 7, 1},
    {"vzuf", "Track {N} Velocity Random", 0, 1, 0, 2},
    {"vmin", "Track {N} Velocity Min", 1, 127, 60, 1},
    {"vmax", "Track {N} Velocity Max", 1, 127, 110, 1},
};

// "{S}" stands for the stage digit.
const Vorlage kStufe[] = {
    {"pitch", "Track {N} Stage {S} Pitch", -36, 36, 0, 1},
    {"pulse", "Track {N} Stage {S} Puls Count", 1, 8, 1, 1},
    {"gate", "Track {N} Stage {S} Gate Type", 0, 3, 3, 2},
    {"ratch", "Track {N} Stage {S} Ratchets", 1, 8, 1, 1},
    {"prob", "Track {N} Stage {S} Probability", 0, 100, 100, 1},
    {"acc", "Track {N} Stage {S} Accumulate", -12, 12, 0, 1},
    {"slide", "Track {N} Stage {S} Slide", 0, 1, 0, 2},
    {"skip", "Track {N} Stage {S} Skip", 0, 1, 0, 2},
};

// These follow a track's 64 stage rows. gate and slide also stand in kStufe, but the stage digit
// keeps the finished ids apart: t1_gate here, t1s1_gate there.
const Vorlage kSpurNach[] = {
    {"order", "Track {N} Order", 0, 19, 0, 2},
    {"dir", "Track {N} Direction", 0, 1, 0, 2},
    {"div", "Track {N} Div", 1, 64, 1, 1},
    {"len", "Spur {N} Stages", 1, 8, 8, 1},
    {"off", "Track {N} Offset", 1, 8, 1, 1},
    {"pulses", "Track {N} Pulses", 0, 64, 0, 1},
    {"pcount", "Track {N} Puls Override", 0, 8, 0, 1},
    {"gate", "Track {N} Gate %", 1, 100, 75, 1},
    {"gtype", "Track {N} Gate Override", 0, 6, 0, 2},
    {"swing", "Track {N} Swing", 50, 78, 50, 1},
    {"rest", "Track {N} Rest Pitch", 0, 1, 0, 2},
    {"pdiv", "Track {N} Puls Div", 1, 8, 1, 1},
    {"rmode", "Track {N} Ratchet Mode", 0, 2, 0, 2},
    {"stretch", "Track {N} Gate Stretch", 0, 1, 0, 2},
    {"okt", "Track {N} Oktave", -4, 4, 0, 1},
    {"transp", "Track {N} Transpose", -60, 60, 0, 1},
    {"vel", "Track {N} Velocity", 1, 127, 100, 1},
    {"ptrig", "Track {N} Prob Trigger", 0, 1, 0, 2},
    {"slide", "Track {N} Slide Amt", 0, 100, 30, 1},
    {"stype", "Track {N} Slide Type", 0, 2, 0, 2},
    {"atrig", "Track {N} Acc Trigger", 0, 2, 0, 2},
    {"amode", "Track {N} Acc Mode", 0, 1, 0, 2},
    {"apol", "Track {N} Acc Polarity", 0, 1, 0, 2},
    {"alimp", "Track {N} Acc Limit +", 1, 28, 7, 1},
    {"alimn", "Track {N} Acc Limit \xE2\x88\x92", 1, 28, 7, 1},
    {"aord", "Track {N} Acc Order", 0, 3, 0, 2},
    {"areset", "Track {N} Acc Reset", 0, 1, 0, 2},
    {"loopy", "Track {N} Loopy", 0, 1, 0, 2},
    {"lvon", "Track {N} Loopy von", 1, 8, 1, 1},
    {"lbis", "Track {N} Loopy bis", 1, 8, 4, 1},
    {"lpulses", "Track {N} Loopy Pulses", 0, 64, 0, 1},
};

// Used as written, with no digit to fill in, at indices 228 to 233. The eight stage values of the
// lane come from the constructor and follow at 234 to 241.
const Vorlage kLane[] = {
    {"m1_dest", "Lane 1 Ziel", 0, 28, 0, 2},
    {"m1_trk", "Lane 1 Track", 0, 2, 2, 2},
    {"m1_len", "Modspur 1 Stages", 1, 8, 8, 1},
    {"m1_div", "Lane 1 Div", 1, 64, 1, 1},
    {"m1_order", "Lane 1 Order", 0, 19, 0, 2},
    {"m1_ramp", "Lane 1 Ramp", 0, 1, 0, 2},
};

const Vorlage kGlobal[] = {
    {"g_root", "Root", 0, 11, 0, 2},
    {"g_okt", "Base Octave", 0, 8, 2, 1},
    {"g_skala", "Scale No", 0, 408, 0, 0},
    {"g_fremd", "Familiar-Strange", 0, 100, 100, 1},
    {"f_an", "Scale Seq On", 0, 1, 0, 2},
    {"f_len", "Scale Seq Steps", 1, 8, 4, 1},
    {"g_sync", "Link Role", 0, 3, 1, 2},
    {"g_akkordfolgen", "Follow Chord", 0, 1, 1, 2},
    {"g_folgen", "Follow Maestrel", 0, 1, 1, 2},
};

// "{K}" stands for the step digit.
const Vorlage kFolge[] = {
    {"skala", "Scale Seq Step {K} Scale", 0, 408, 0, 0},
    {"root", "Scale Seq Step {K} Root", 0, 11, 0, 2},
    {"takte", "Scale Seq Step {K} Bars", 1, 16, 4, 1},
};

// Works on its own copy of s. Each pass searches from the start again and the loop ends because a
// written number holds no placeholder; platz must not be empty, as an empty text is found at each
// pass. "Track {N} Mute" with 2 becomes "Track 2 Mute".
std::string ersetze(std::string s, const char* platz, int ziffer)
{
    const std::string p = platz;
    for (std::size_t i; (i = s.find(p)) != std::string::npos;)
        s.replace(i, p.size(), std::to_string(ziffer));
    return s;
}

// Owns the texts and the rows that point into them. The rows of a copy would still point into the
// source's strings, so tabelle() hands its one instance out by reference.
struct Tabelle {
    // A deque leaves its elements in place on push_back. A growing vector would move them, and
    // short strings can keep their characters inside the string object, so the pointers in zeilen
    // would dangle.
    std::deque<std::string> texte; // stable addresses for the rows
    std::vector<QivParam> zeilen;

    // Takes finished texts and reads just the numbers of v, whose id and label may therefore be
    // empty.
    void neu(std::string id, std::string label, const Vorlage& v)
    {
        texte.push_back(std::move(id));
        // Must be taken before the label is pushed, while back() is still the id.
        const char* i = texte.back().c_str();
        texte.push_back(std::move(label));
        zeilen.push_back({i, texte.back().c_str(), v.min, v.max, v.standard, v.art});
    }

    // The order of the loops is the order of the indices: 26 head rows, two tracks of 101 (6 + 64
    // + 31), 6 lane rows, 8 lane stages, 9 global rows, 24 sequence rows and the device octave,
    // 276 together.
    Tabelle()
    {
        for (const auto& v : kKopf)
            neu(v.id, v.label, v);
        // Track 1 starts at index 26 and track 2 at 127, so t2s3_gate lies at 127 + 6 + 2 * 8 + 2
        // = 151.
        for (int spur = 1; spur <= 2; ++spur) {
            const std::string t = "t" + std::to_string(spur);
            for (const auto& v : kSpurVor)
                neu(t + "_" + v.id, ersetze(v.label, "{N}", spur), v);
            for (int stufe = 1; stufe <= 8; ++stufe)
                for (const auto& v : kStufe)
                    neu(t + "s" + std::to_string(stufe) + "_" + v.id,
                        ersetze(ersetze(v.label, "{N}", spur), "{S}", stufe), v);
            for (const auto& v : kSpurNach)
                neu(t + "_" + v.id, ersetze(v.label, "{N}", spur), v);
        }
        for (const auto& v : kLane)
            neu(v.id, v.label, v);
        for (int s = 1; s <= 8; ++s) {
            const Vorlage v{"", "", -100, 100, 0, 1};
            neu("m1s" + std::to_string(s), "Lane 1 Stage " + std::to_string(s), v);
        }
        for (const auto& v : kGlobal)
            neu(v.id, v.label, v);
        // The step is the outer loop: f1_skala, f1_root and f1_takte take 251 to 253, and f2_skala
        // follows at 254.
        for (int k = 1; k <= 8; ++k)
            for (const auto& v : kFolge)
                neu("f" + std::to_string(k) + "_" + v.id, ersetze(v.label, "{K}", k), v);
        neu("qiv_device_octave", "Device Octave", {"", "", -3, 3, 0, 1});
    }
};

const Tabelle& tabelle()
{
    // Built on the first call and kept until the program ends; C++ runs this initialization once
    // even when several threads arrive together.
    static const Tabelle t;
    return t;
}

} // namespace

int QivMotor::anzahlParam()
{
    return static_cast<int>(tabelle().zeilen.size());
}

// An index outside the table gives the nearest end row: -5 gives row 0 and 300 gives row 275. The
// upper clamp relies on the table not being empty, which the constructor ensures.
const QivParam& QivMotor::param(int index)
{
    const auto& z = tabelle().zeilen;
    if (index < 0)
        index = 0;
    if (index >= static_cast<int>(z.size()))
        index = static_cast<int>(z.size()) - 1;
    return z[static_cast<std::size_t>(index)];
}

} // namespace qivtarn
