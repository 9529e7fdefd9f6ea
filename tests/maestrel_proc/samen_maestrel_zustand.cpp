// Seeds for fuzz_maestrel_zustand: states the processor saves, default and
// with a song list, a Tonnetz program, a diamond path and other settings.
// The target puts magic and version in front of inputs whose first byte is
// below 0xF0, so each state goes in twice: headless and whole.
#include "FuzzSamen.h"
#include "MaestrelProcessor.h"

namespace {

void beide(const std::string& name, qivvst::MaestrelProcessor& p)
{
    juce::MemoryBlock mb;
    p.getStateInformation(mb);
    const std::string s(static_cast<const char*>(mb.getData()), mb.getSize());
    if (s.size() < 8 || s.compare(0, 4, "CVIQ") != 0 || s[4] < 1 || s[4] > 3) {
        std::fprintf(stderr, "unexpected state head\n");
        std::exit(1);
    }
    fuzzsamen::same(name + "_ganz", std::string(1, '\xF0') + s);
    fuzzsamen::same(name, std::string(1, char(s[4] - 1)) + s.substr(8));
}

// A seed whose word does not parse stops at the parser's first character.
void pruefeWort(const std::string& w)
{
    if (!tarntn::parseWort(w).ok) {
        std::fprintf(stderr, "tonnetz seed word does not parse: %s\n", w.c_str());
        std::exit(1);
    }
}

} // namespace

void samenSchreiben()
{
    qivvst::MaestrelProcessor p;
    beide("grund", p);

    std::vector<qivvst::Abschn> liste(3);
    liste[1].startTakt = 9;
    liste[1].grundton = 7;
    liste[1].skala = 4;
    liste[1].stufe = 2;
    liste[2].startTakt = 17;
    liste[2].akkordTyp = 2;
    liste[2].skala = 40;
    p.setzeAbschnitte(liste);
    p.setzeSongs("{\"songs\":[{\"name\":\"Eins\",\"abschnitte\":[1,9,17]}]}");
    p.setzeEditorGroesse(125);
    p.setzeMts(true);
    beide("lied", p);

    // Tonnetz words the parser reads whole: a count follows its move or group.
    tarntn::Programm tn;
    tn.an = true;
    tn.takte = 2;
    tn.wort = "(PL)2 R";
    pruefeWort(tn.wort);
    p.setzeTonnetz(tn);
    beide("tonnetz", p);
    tn.start = 3;
    tn.wdh = 4;
    tn.grad = 5;
    tn.moll = true;
    tn.unten = -1200.0;
    tn.wort = "p,l.r3 (n(sh)2)3 .";
    pruefeWort(tn.wort);
    p.setzeTonnetz(tn);
    beide("tonnetz_moll", p);
    const qivvst::diamant::Punkt pfad[3] = {{0, 1, false}, {2, 2, true}, {1, 0, false}};
    p.setzeDiamantPfad(pfad, 3);
    const uint8_t verz[6] = {0, 1, 2, 4, 8, 16};
    p.setzeStaffel(1, verz);
    // Every parameter across its range, in three patterns.
    const int muster[3][2] = {{37, 0}, {53, 11}, {71, 50}};
    for (int m = 0; m < 3; ++m) {
        for (int i = 0; i < qivvst::MaestrelProcessor::kAnzahlParam; ++i)
            p.parameter(i)->setValueNotifyingHost(float((i * muster[m][0] + muster[m][1]) % 100) / 99.0f);
        beide("alles" + std::to_string(m), p);
    }

    // The tags as they lie in the stream (little-endian ints of "QIVC" and "DIA1").
    for (const char* w : {"CVIQ", "1AID", "tn1;", "(PL)2", "R3", ")"}) fuzzsamen::wort(w);
}
