/*
 * Turns a test case into a measured render and compares two such renders. spieleFall loads a new
 * plugin instance, restores the chain that the case's kette builds, plays the case's keys through
 * it and reduces the output to a Bild. gleicheNoten, gleicheHuelle and einsatz work on Bild values
 * alone, so one reference render can be held against many settings. The other functions build
 * device states and the list of cases that the test matrix runs.
 */
#include "RatenPruefung.h"

#include "Geraete.h"
#include "Lader.h"
#include "QivSeqProcessor.h"
#include "SeqEinschub.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace kraten {

namespace {

// A failed load gives nullptr and drops the text in fehler; spieleFall then returns a Bild whose
// leer is still true, which pruefeMatrix asserts on. The layout of no inputs and two outputs is
// set before vorbereiten.
std::unique_ptr<juce::AudioPluginInstance> ladeOffline(double rate, int block)
{
    const auto pfad = qivhost::bundlePfad(TARN512_ARTEFAKTE, "tarn512");
    juce::String fehler;
    auto p = qivhost::ladeBundle(pfad.getFullPathName(), rate, block, fehler);
    if (p == nullptr) return nullptr;
    p->setPlayConfigDetails(0, 2, rate, block);
    qivhost::vorbereiten(*p, rate, block, true);
    return p;
}

// Six decimals show seconds to the microsecond, which the messages of gleicheNoten need: its
// tolerance is only some tens of microseconds.
std::string zahl(double x)
{
    char t[32];
    std::snprintf(t, sizeof t, "%.6f", x);
    return t;
}

// Yendle's state with a one-bar take to loop: notes on and off the beat, one a
// tick past it; the loop turns between blocks.
pruef::Bytes yendleTake()
{
    // A beat is 192 ticks here, so the bar of 768 has four and lasts 2 s at the default tempo of
    // 120. The 3 s case that plays this take therefore goes past the loop's turn once. Tick 577 is
    // the one just past a beat, 3 * 192 + 1.
    const std::string j = "{\"v\":1,\"bar\":768,\"len\":768,\"off\":0,\"n\":[[0,180,60,96],[192,90,64,80],"
                          "[301,60,67,90],[384,180,72,96],[577,120,69,70],[700,60,65,96]]}";
    std::string blob;
    // Percent-encodes the take so that its quotes cannot end the JSON string it is put into: a
    // quote becomes %22, an opening brace %7B. The loop variable is unsigned because isalnum is
    // undefined for negative values and %02X must give two digits; t then holds exactly the
    // percent sign, the digits and the terminator.
    for (unsigned char c : j) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            blob += char(c);
        } else {
            char t[4];
            std::snprintf(t, sizeof t, "%%%02X", c);
            blob += t;
        }
    }
    return kpruef::seqZustand("<QIVSEQ><P direct=\"0\" g_folgen=\"0\" play=\"1\"/><Z>{\"v\":1,\"presets\":\"\",\"blob\":\""
                              + blob + "\"}</Z></QIVSEQ>");
}

} // namespace

Bild spieleFall(const Fall& f, double rate, int block)
{
    Bild b;
    b.rate = rate;
    auto p = ladeOffline(rate, block);
    if (p == nullptr) return b;
    kpruef::setze(*p, f.kette());
    // Read after the chain is restored, so that it is the figure reported with these devices in
    // place.
    b.latenz = p->getLatencySamples();
    qivhost::Lauf lauf;
    lauf.rate = rate;
    lauf.block = block;
    // Rounded up to whole blocks: 4 s at 44.1 kHz in blocks of 4096 is 43.07 blocks, so 44 are
    // played, 180224 samples instead of 176400.
    lauf.bloecke = int(std::ceil(f.sekunden * rate / block));
    lauf.transport.spielt = true;
    lauf.transport.tempo = f.tempo;
    for (const auto& [s, note] : f.tasten) {
        qivhost::Ereignis an, aus;
        // Seconds become the nearest sample of this rate: 0.1033 s is sample 4958 at 48 kHz and
        // 4556 at 44.1 kHz.
        an.zeit = std::llround(s * rate);
        an.midi = juce::MidiMessage::noteOn(1, note, juce::uint8(100));
        aus.zeit = std::llround((s + f.tastenDauer) * rate);
        aus.midi = juce::MidiMessage::noteOff(1, note);
        lauf.ereignisse.push_back(an);
        lauf.ereignisse.push_back(aus);
    }
    // The list was filled key by key, with each note-off ahead of later note-ons, so it has to be
    // put in time order. A stable sort leaves events of equal time as tasten lists them, which
    // keeps the order within a chord the same at every rate.
    std::stable_sort(lauf.ereignisse.begin(), lauf.ereignisse.end(),
                     [](const qivhost::Ereignis& a, const qivhost::Ereignis& c) { return a.zeit < c.zeit; });
    const auto aus = qivhost::spiele(*p, lauf);
    // What follows works on aus alone, so the instance can go first. The message loop then gets 10
    // ms to deliver what is still queued before the next render loads its own instance.
    p->releaseResources();
    p.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(10);

    b.leer = false;
    // Each render runs whole blocks past the length: what comes after it is not compared.
    for (const auto& m : aus.midi)
        if (m.msg.isNoteOn() && double(m.zeit) / rate < f.sekunden - 0.05)
            b.notenAn.emplace_back(double(m.zeit) / rate, m.msg.getNoteNumber());
    // Cuts the audio to the case's own length, so that renders with different block sizes cover
    // the same span.
    const int n = std::min(aus.audio.getNumSamples(), int(f.sekunden * rate));
    for (int c = 0; c < aus.audio.getNumChannels(); ++c)
        for (int i = 0; i < n; ++i) {
            const float x = aus.audio.getSample(c, i);
            // One NaN or infinity marks the whole render: later finite samples go through std::max
            // and do not bring 1e9 down again, so the caller's check against 1.0 fails.
            b.spitze = std::isfinite(x) ? std::max(b.spitze, std::fabs(x)) : 1e9f;
        }
    if (f.audio) {
        // Without audio, betrag stays empty and einsatz answers -1. Both channels are read here,
        // which relies on the two outputs set in ladeOffline.
        b.betrag.resize(size_t(n));
        for (int i = 0; i < n; ++i)
            b.betrag[size_t(i)] = std::max(std::fabs(aus.audio.getSample(0, i)), std::fabs(aus.audio.getSample(1, i)));
    }
    const int rahmen = int(std::lround(0.05 * rate));
    // Starting at the latency makes frame k cover the same musical time in every render. A frame
    // is 2205 samples at 44.1 kHz and 2400 at 48 kHz; a shorter remainder at the end is left out.
    for (int a = b.latenz; a + rahmen <= n; a += rahmen) {
        double e = 0.0;
        for (int c = 0; c < 2 && c < aus.audio.getNumChannels(); ++c)
            for (int i = a; i < a + rahmen; ++i) e += double(aus.audio.getSample(c, i)) * aus.audio.getSample(c, i);
        // Dividing by 2 * rahmen gives the mean square over both channels. The added 1e-20 keeps
        // log10 away from zero: digital silence reads -200 dB, not minus infinity, and two silent
        // frames still have a finite difference.
        b.huelle.push_back(10.0 * std::log10(e / (2.0 * rahmen) + 1e-20));
    }
    return b;
}

// The time still contains the latency; pruefeMatrix subtracts it from both renders before
// comparing them.
double einsatz(const Bild& b, float schwelle)
{
    for (size_t i = 0; i < b.betrag.size(); ++i)
        if (b.betrag[i] > schwelle) return double(i) / b.rate;
    return -1.0;
}

// With equal counts, each reference note takes the nearest unclaimed note of the same number in b.
// The order in which simultaneous notes were sent thus does not matter, and a repeated note needs
// a partner of its own each time. grund is written only on failure.
bool gleicheNoten(const Bild& ref, const Bild& b, std::string& grund)
{
    if (ref.notenAn.size() != b.notenAn.size()) {
        // The search below goes by position and serves the message alone. When one list is the
        // beginning of the other, just the two counts are reported.
        grund = std::to_string(b.notenAn.size()) + " note-ons against " + std::to_string(ref.notenAn.size());
        // Name the first that differs.
        for (size_t i = 0; i < std::min(ref.notenAn.size(), b.notenAn.size()); ++i)
            if (ref.notenAn[i].second != b.notenAn[i].second
                || std::fabs(ref.notenAn[i].first - b.notenAn[i].first) > 0.01) {
                grund += "; first difference at " + zahl(ref.notenAn[i].first) + " s: " + std::to_string(ref.notenAn[i].second)
                         + " against " + zahl(b.notenAn[i].first) + " s: " + std::to_string(b.notenAn[i].second);
                break;
            }
        return false;
    }
    // One sample of each rate: between 44.1 and 48 kHz that is 22.7 + 20.8, about 43.5
    // microseconds. The 1e-9 absorbs rounding in the double arithmetic.
    const double toleranz = 1.0 / b.rate + 1.0 / ref.rate + 1e-9;
    std::vector<bool> genommen(b.notenAn.size(), false);
    int falsch = 0;
    for (const auto& [t, note] : ref.notenAn) {
        const double soll = t - ref.latenz / ref.rate;
        size_t beste = b.notenAn.size();
        double abstand = 1e9;
        for (size_t j = 0; j < b.notenAn.size(); ++j) {
            if (genommen[j] || b.notenAn[j].second != note) continue;
            const double d = std::fabs(b.notenAn[j].first - b.latenz / b.rate - soll);
            if (d < abstand) {
                abstand = d;
                beste = j;
            }
        }
        // beste is still size() when no free note has this number. A nearest note that is too far
        // off is not claimed, so a later reference note can still take it.
        if (beste < b.notenAn.size() && abstand <= toleranz) {
            genommen[beste] = true;
            continue;
        }
        // Only the first miss is spelled out. Its time in b is moved onto the reference's clock,
        // less one latency and plus the other, so both figures in the text compare directly.
        if (falsch++ == 0)
            grund = "note " + std::to_string(note) + " at " + zahl(t) + " s is " +
                    (beste < b.notenAn.size() ? zahl(b.notenAn[beste].first - b.latenz / b.rate + ref.latenz / ref.rate) + " s"
                                              : std::string("missing"));
    }
    if (falsch > 0) grund += " (" + std::to_string(falsch) + " of " + std::to_string(ref.notenAn.size()) + " off)";
    return falsch == 0;
}

bool gleicheHuelle(const Bild& ref, const Bild& b, double db, std::string& grund)
{
    const size_t n = std::min(ref.huelle.size(), b.huelle.size());
    int falsch = 0;
    double schlimmst = 0.0;
    size_t wo = 0;
    for (size_t k = 0; k < n; ++k) {
        // Skipped only when both are this quiet, so sound in b where the reference is silent
        // counts: -80 against -30 is 50 dB apart, while -55 against -70 is passed over.
        if (ref.huelle[k] < -50.0 && b.huelle[k] < -50.0) continue;
        const double d = std::fabs(b.huelle[k] - ref.huelle[k]);
        if (d > db) ++falsch;
        if (d > schlimmst) {
            schlimmst = d;
            wo = k;
        }
    }
    if (falsch == 0) return true;
    // The time given counts from the reported latency, where frame 0 starts, not from the start of
    // the render.
    grund = std::to_string(falsch) + " frames differ by more than " + zahl(db) + " dB, worst " + zahl(schlimmst) +
            " dB at " + zahl(0.05 * double(wo)) + " s (" + zahl(b.huelle[wo]) + " against " + zahl(ref.huelle[wo]) + ")";
    return false;
}

pruef::Bytes tamberlBeispiel()
{
    pruef::Bytes b;
    pruef::le(b, 0x51495656); // 'QIVV'
    pruef::le(b, 1);
    pruef::text(b, "tamberl");
    pruef::le(b, 0); // program
    pruef::le(b, 0); // no parameter values
    pruef::le(b, 0); // no follow
    pruef::text(b, "");
    pruef::le(b, 0x55494752); // zoom
    pruef::le(b, 100);
    return b;
}

// A name that matches no program leaves the device on the one it started with, and no error is
// raised.
pruef::Bytes mitProgramm(const std::string& id, const std::string& programm)
{
    return kpruef::geraetBytes(id, [&](qivvst::QivProcessor& g) {
        for (int i = 0; i < g.getNumPrograms(); ++i)
            if (g.getProgramName(i) == juce::String(programm)) g.setCurrentProgram(i);
    });
}

// The same through the row's own processor, for the sequencer devices and Surlow.
pruef::Bytes zeileMitProgramm(const std::string& id, const std::string& programm)
{
    const auto* def = qivvst::modulDef(id);
    if (def == nullptr) return {};
    auto g = def->fabrik();
    // Null for a device that is not a sequencer, which then skips both waits.
    auto* seq = dynamic_cast<qivvst::QivSeqProcessor*>(g.get());
    // A sequencer's script loads its preset on its worker: on a busy machine that takes a while.
    if (seq != nullptr) seq->einschub()->warteBereit(30000);
    for (int i = 0; i < g->getNumPrograms(); ++i)
        if (g->getProgramName(i) == juce::String::fromUTF8(programm.c_str())) g->setCurrentProgram(i);
    // Has to stand between the program change and getStateInformation, so that the script has
    // caught up before its state is read.
    if (seq != nullptr) seq->einschub()->abgleichen(30000);
    juce::MemoryBlock m;
    g->getStateInformation(m);
    return pruef::Bytes(static_cast<const uint8_t*>(m.getData()), static_cast<const uint8_t*>(m.getData()) + m.getSize());
}

// Each name also becomes the test's name in RatenTest.cpp, so it must be unique and made of
// letters, digits and underscores. A case with noten set has to send at least one note-on in its
// reference render, and one with audio set has to sound there.
std::vector<Fall> alleFaelle()
{
    std::vector<Fall> v;
    auto allein = [&](const std::string& id, double sekunden) {
        Fall f;
        f.name = id;
        // Captures id by value because kette runs long after this call has returned, once for
        // every render of the case.
        f.kette = [id] { return pruef::block({ { id, {} } }, 0, { 0 }, { 0 }); };
        f.sekunden = sekunden;
        f.noten = true;
        v.push_back(f);
    };
    // The pattern generators, the sequencers and the script devices alone.
    for (const char* id : { "pinnet", "marrel", "pursel", "tessaro", "terrin", "sibbo", "mockel", "knottel", "twangel",
                            "latticor" })
        allein(id, 4.0);
    // (Zephal's own test is beside the matrix.)
    for (const char* id : { "gradel", "quasten", "lorrim", "zibble", "logrith", "ovelt", "mabrik", "kobrast", "vrell" })
        allein(id, 4.0);
    allein("amblet", 4.0);
    allein("raskel", 4.0);
    // Mumbel plays a factory preset's tracks by itself.
    {
        Fall f;
        f.name = "mumbel";
        f.kette = [] {
            return pruef::block({ { "mumbel", zeileMitProgramm("mumbel", "Melodies \u00b7 Climb") } }, 0, { 0 }, { 0 });
        };
        f.sekunden = 3.0;
        f.noten = true;
        v.push_back(f);
    }
    // Yendle loops a recorded take of one bar.
    {
        Fall f;
        f.name = "yendle";
        f.kette = [] { return pruef::block({ { "yendle", yendleTake() } }, 0, { 0 }, { 0 }); };
        f.sekunden = 3.0;
        f.noten = true;
        v.push_back(f);
    }
    // Its Direct mode moves the keys played in, 8 ms after the first of a group.
    {
        Fall f;
        f.name = "yendle_direct";
        f.kette = [] {
            return pruef::block({ { "yendle", kpruef::seqZustand("<QIVSEQ><P direct=\"1\" g_folgen=\"0\"/></QIVSEQ>") } },
                                0, { 0 }, { 0 });
        };
        f.sekunden = 3.0;
        f.noten = true;
        // The close pairs are 3.3 ms and 2 ms apart, inside the 8 ms group; the other keys stand
        // alone.
        f.tasten = { { 0.1, 61 }, { 0.1033, 65 }, { 0.6, 66 }, { 1.01, 70 }, { 1.5, 63 }, { 1.502, 67 }, { 2.2, 60 } };
        f.tastenDauer = 0.2;
        v.push_back(f);
    }

    // Tamberl plays its pattern and sends its accompaniment.
    {
        Fall f;
        f.name = "tamberl";
        f.kette = [] { return pruef::block({ { "tamberl", tamberlBeispiel() } }, 0, { 0 }, { 0 }); };
        f.sekunden = 4.0;
        f.noten = true;
        f.audio = true;
        v.push_back(f);
    }
    // An instrument that follows the transport by itself.
    for (const char* id : { "snarel" }) {
        Fall f;
        f.name = id;
        f.kette = [id = std::string(id)] { return pruef::block({ { id, {} } }, 0, { 0 }, { 0 }); };
        f.sekunden = 3.0;
        f.audio = true;
        v.push_back(f);
    }
    // Effects on Nimsel: Caromel's Repeat lane at 0.3 and its bouncing ball,
    // Tinctor's gate, Glazard.
    {
        Fall f;
        f.name = "caromel_repeat";
        f.kette = [] {
            return pruef::block({ { "nimsel", {} }, { "caromel", kpruef::geraetBytes("caromel", [](qivvst::QivProcessor& g) {
                                                           g.setzeRohWert(2, 0.0f, false);
                                                           std::string w = "0:";
                                                           // The comma goes before every value but the first,
                                                           // giving 64 values with none trailing.
                                                           for (int i = 0; i < 64; ++i) w += (i ? "," : "") + std::string("0.3");
                                                           g.holeKern()->extra("kurve", w);
                                                       }) } },
                                1, { 0, 1 }, { 0, 0 });
        };
        f.sekunden = 2.0;
        f.audio = true;
        f.tasten = { { 0.05, 60 } };
        f.tastenDauer = 0.1;
        v.push_back(f);
    }
    {
        Fall f;
        f.name = "caromel_ball";
        f.kette = [] { return pruef::block({ { "nimsel", {} }, { "caromel", mitProgramm("caromel", "Falling Ball") } }, 1, { 0, 1 }, { 0, 0 }); };
        f.sekunden = 2.5;
        f.audio = true;
        f.tasten = { { 0.05, 48 }, { 0.5, 55 }, { 1.0, 60 }, { 1.5, 55 } };
        f.tastenDauer = 0.2;
        v.push_back(f);
    }
    {
        Fall f;
        f.name = "tinctor_gate";
        f.kette = [] { return pruef::block({ { "nimsel", {} }, { "tinctor", mitProgramm("tinctor", "Gated Pulse") } }, 1, { 0, 1 }, { 0, 0 }); };
        f.sekunden = 2.5;
        f.audio = true;
        // The chord is held for 2.4 of the 2.5 s, so there is sound under the gate nearly to the
        // end.
        f.tasten = { { 0.0, 48 }, { 0.0, 55 }, { 0.0, 60 } };
        f.tastenDauer = 2.4;
        v.push_back(f);
    }
    {
        Fall f;
        f.name = "glazard";
        f.jeRate = true;
        f.kette = [] { return pruef::block({ { "nimsel", {} }, { "glazard", {} } }, 1, { 0, 1 }, { 0, 0 }); };
        f.sekunden = 2.5;
        f.audio = true;
        f.tasten = { { 0.05, 48 }, { 0.5, 55 }, { 1.0, 60 }, { 1.5, 55 } };
        f.tastenDauer = 0.3;
        v.push_back(f);
    }
    // Surlow's worlds make their own notes while the transport plays.
    {
        Fall f;
        f.name = "surlow";
        f.kette = [] {
            return pruef::block({ { "surlow", zeileMitProgramm("surlow", "Film Perforations") } }, 0, { 0 }, { 0 });
        };
        f.sekunden = 3.0;
        f.audio = true;
        v.push_back(f);
    }
    // Its keyboard at its defaults, where the worlds are silent.
    {
        Fall f;
        f.name = "surlow_tasten";
        f.kette = [] { return pruef::block({ { "surlow", {} } }, 0, { 0 }, { 0 }); };
        f.sekunden = 2.0;
        f.audio = true;
        // The last two keys are 13 ms apart, 624 samples at 48 kHz: they fall into different
        // blocks of 512 but into the same block of 4096.
        f.tasten = { { 0.05, 48 }, { 0.5, 55 }, { 1.0, 60 }, { 1.013, 64 } };
        f.tastenDauer = 0.3;
        v.push_back(f);
    }
    return v;
}

} // namespace kraten
