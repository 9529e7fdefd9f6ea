// Fit files and the fitting of audio files, through real files on disk.
#include "ColvaneFitDatei.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace qivcolvane;

namespace {

// Fit results are written as JSON and read back, and generated WAV and FLAC files are fitted, in a
// temporary folder made for each test that needs one. The tests for reading start from one
// accepted file and change a single thing at a time, with a marked output record that shows
// whether a refused read wrote anything. The audio tests follow the path from decoding through the
// mono mix and the conversion to 48 kHz to the fitter. Their fits run without generations, so a
// finished one counts 17 evaluations.
constexpr double kPi = 3.14159265358979323846;

// Owns a temporary folder for the length of one test. The destructor also runs when an ASSERT
// leaves the test early, so files do not pile up, and the name is chosen so that it does not exist
// yet.
struct Ordner {
    juce::File dir = juce::File::getSpecialLocation(juce::File::tempDirectory)
                         .getNonexistentChildFile("colvane_fitdatei", "", false);
    Ordner() { dir.createDirectory(); }
    ~Ordner() { dir.deleteRecursively(); }
    // Gives a path inside the folder without creating the file, which lets tests name files that
    // are meant to be missing.
    juce::File operator()(const char* name) const { return dir.getChildFile(name); }
};

FitResult fertigesErgebnis()
{
    FitResult r;
    r.ok = true;
    r.f0Hz = 261.7f;
    r.midiNote = 60;
    r.fineSemis = 0.1234f;
    r.inharmonicity = 0.0007f;
    r.initialLoss = 1.25f;
    r.finalLoss = 0.8f;
    const ColvaneKern e(false);
    for (int i = 0; i < kAnzahlParam; ++i) {
        const auto& p = e.paramInfo(i);
        // The factor runs through tenths from 0 to 1, for example i = 1: 37 % 11 = 4, so 0.4 of
        // the range. Neighbouring parameters get different values, and a mix-up of two members is
        // noticed.
        float v = p.min + (p.max - p.min) * float((i * 37) % 11) / 10.0f;
        // Whole-number parameters have to be rounded, because the reader refuses a fraction such
        // as 0.5 for routing.
        if (e.istGanz(i)) v = std::round(v);
        r.params[size_t(i)] = i < 27 ? v : p.start;
    }
    for (int k = 0; k < kPartials; ++k) {
        // The last of the 24 gains is -18 + 1.3 x 23 = 11.9 dB, still within the upper limit of
        // 12.
        r.latticeDb[size_t(k)] = -18.0f + 1.3f * float(k);
        r.latticePin[size_t(k)] = uint8_t(k % 3 == 0);
    }
    return r;
}

// A sentinel record and name that a refused read must leave as they are.
struct Ausgaben {
    FitResult r;
    juce::String name = "unchanged";
    Ausgaben()
    {
        // None of these are values the test file contains, so even a partly filled record is
        // noticed. ok stays false, and the one-element target must survive a refusal.
        r.midiNote = 99;
        r.f0Hz = 1.5f;
        r.target = {4.0f};
    }
    bool unveraendert() const
    {
        return name == "unchanged" && r.midiNote == 99 && r.f0Hz == 1.5f && !r.ok && r.target.size() == 1;
    }
};

void schreibeWav(const juce::File& f, double rate, int kanaele, int n, std::function<float(int, int)> wert,
                 bool flac = false)
{
    // A JUCE FileOutputStream appends to an existing file, so an old one has to go first.
    f.deleteFile();
    std::unique_ptr<juce::AudioFormat> format;
    if (flac) format = std::make_unique<juce::FlacAudioFormat>();
    else format = std::make_unique<juce::WavAudioFormat>();
    // The stream is a plain pointer because a writer that is created successfully takes it over
    // and deletes it. When w is destroyed at the end of the function the file is completed, so it
    // can be read once this returns.
    auto* strom = new juce::FileOutputStream(f);
    ASSERT_TRUE(strom->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> w(
        format->createWriterFor(strom, rate, unsigned(kanaele), flac ? 24 : 32, {}, 0));
    // An ASSERT leaves this helper alone and not the calling test, which is also why the function
    // returns void.
    ASSERT_NE(w, nullptr);
    juce::AudioBuffer<float> b(kanaele, n);
    for (int c = 0; c < kanaele; ++c)
        for (int i = 0; i < n; ++i) b.setSample(c, i, wert(c, i));
    ASSERT_TRUE(w->writeFromAudioSampleBuffer(b, 0, n));
}

float harmonisch(double hz, double rate, int i)
{
    // The phase runs from sample 0 at the file's own rate, so the pitch is right only if the
    // reader takes that rate into account.
    const double t = i / rate;
    double v = 0.0;
    for (int h = 1; h <= 6; ++h) v += std::sin(2 * kPi * hz * h * t) / h;
    return float(0.3 * v);
}

FitOptions kurz()
{
    FitOptions o;
    // Without generations the fit is done after 17 evaluations; 0.1 s gives a target of at most
    // 4800 samples.
    o.generations = 0;
    o.maxSeconds = 0.1;
    o.threads = 2;
    return o;
}

} // namespace

TEST(ColvaneFitDatei, GeschriebeneDateiLiestSichZurueck)
{
    Ordner o;
    const FitResult r = fertigesErgebnis();
    // The audio path does not have to exist. Its file name is stored as the source and, without
    // the extension, as the name.
    ASSERT_TRUE(writeFitPatch(o("fit.json"), juce::File("/x/Mein Klang.wav"), r));
    const juce::String text = o("fit.json").loadFileAsString();
    EXPECT_TRUE(text.endsWith("}\r\n"));
    EXPECT_TRUE(text.contains("\"format\": \"Qiv Colvane Fit 1\""));
    for (int i = 0; i < text.length(); ++i)
        if (text[i] == '\n') { ASSERT_EQ(text[i - 1], '\r') << "bare LF at " << i; }
    // indexOf gives -1 for text it does not find, so a missing source fails here as well as one
    // written ahead of the name.
    EXPECT_GT(text.indexOf("\"source\": \"Mein Klang.wav\""), text.indexOf("\"name\": \"Mein Klang\""));

    FitResult g;
    juce::String name;
    ASSERT_TRUE(readFitPatch(o("fit.json"), g, name));
    EXPECT_EQ(name, "Mein Klang");
    EXPECT_TRUE(g.ok);
    EXPECT_EQ(g.midiNote, r.midiNote);
    // Numbers pass through decimal text, and the fine tuning also through cents (0.1234 semitones
    // are 12.34 cents), so these compare with a small tolerance while the note and the pins must
    // match exactly.
    EXPECT_FLOAT_EQ(g.f0Hz, r.f0Hz);
    EXPECT_FLOAT_EQ(g.fineSemis, r.fineSemis);
    // The losses were 1.25 and 0.8 when written. They do not come back from the file, so a loaded
    // result holds 0 for both.
    EXPECT_EQ(g.initialLoss, 0.0f);
    EXPECT_EQ(g.finalLoss, 0.0f);
    EXPECT_EQ(g.latticePin, r.latticePin);
    for (int i = 0; i < kAnzahlParam; ++i) EXPECT_FLOAT_EQ(g.params[size_t(i)], r.params[size_t(i)]) << i;
    for (int k = 0; k < kPartials; ++k) EXPECT_FLOAT_EQ(g.latticeDb[size_t(k)], r.latticeDb[size_t(k)]) << k;

    FitResult offen = r;
    offen.ok = false;
    EXPECT_FALSE(writeFitPatch(o("offen.json"), juce::File("/x/a.wav"), offen));
    // The refusal must come before the file is created, or an empty one would be left behind.
    EXPECT_FALSE(o("offen.json").exists());
}

TEST(ColvaneFitDatei, Pruefungen)
{
    Ordner o;
    ASSERT_TRUE(writeFitPatch(o("gut.json"), juce::File("/x/gut.wav"), fertigesErgebnis()));
    const juce::var gut = juce::JSON::parse(o("gut.json"));
    ASSERT_TRUE(gut.isObject());

    using Aendern = std::function<void(juce::DynamicObject&)>;
    auto setze = [](const char* k, juce::var v) -> Aendern {
        // k and v are captured by value because the returned function runs later, after setze has
        // returned.
        return [k, v](juce::DynamicObject& d) { d.setProperty(k, v); };
    };
    auto param = [](const char* k, juce::var v) -> Aendern {
        return [k, v](juce::DynamicObject& d) { d.getProperty("params").getDynamicObject()->setProperty(k, v); };
    };
    auto eintrag = [](const char* feld, int k, juce::var v) -> Aendern {
        return [feld, k, v](juce::DynamicObject& d) {
            // A var refers to its array instead of holding a separate one, so the change reaches
            // the document itself.
            d.getProperty(feld).getArray()->set(k, v);
        };
    };
    struct Fall { const char* name; Aendern aendern; bool gilt; };
    // Limits are tested from both sides where it matters: 50 cents pass and 50.01 do not. Types
    // count too. A whole number written as 60.0 or 1.0 is accepted, but the text "60" and the pin
    // true are not, although both could be converted.
    const Fall faelle[] = {
        {"unchanged", [](juce::DynamicObject&) {}, true},
        {"format version", setze("format", "Qiv Colvane Fit 2"), false},
        {"format case", setze("format", "qiv Colvane Fit 1"), false},
        {"format blank", setze("format", "Qiv Colvane Fit 1 "), false},
        {"format number", setze("format", 1), false},
        {"format missing", [](juce::DynamicObject& d) { d.removeProperty("format"); }, false},
        {"name number", setze("name", 5), false},
        {"name empty", setze("name", ""), true},
        {"midi_note 60.0", setze("midi_note", 60.0), true},
        {"midi_note 60.5", setze("midi_note", 60.5), false},
        {"midi_note 128", setze("midi_note", 128), false},
        {"midi_note text", setze("midi_note", "60"), false},
        {"fine_cents 50", setze("fine_cents", 50), true},
        {"fine_cents -50", setze("fine_cents", -50.0), true},
        {"fine_cents 50.01", setze("fine_cents", 50.01), false},
        {"fine_cents missing", [](juce::DynamicObject& d) { d.removeProperty("fine_cents"); }, false},
        {"detected_f0_hz 19.9", setze("detected_f0_hz", 19.9), false},
        {"detected_f0_hz 5000.1", setze("detected_f0_hz", 5000.1), false},
        {"params member missing",
         [](juce::DynamicObject& d) { d.getProperty("params").getDynamicObject()->removeProperty("vol"); }, false},
        {"routing 0.5", param("routing", 0.5), false},
        {"sh_comb above its range", param("sh_comb", 100.5), false},
        {"extra params member", param("unison", 3), true},
        {"params an array", setze("params", juce::Array<juce::var> {1, 2}), false},
        {"23 lattice gains", [](juce::DynamicObject& d) { d.getProperty("lattice_db").getArray()->remove(23); }, false},
        {"25 pins", [](juce::DynamicObject& d) { d.getProperty("lattice_pin").getArray()->add(0); }, false},
        {"gain 12.5", eintrag("lattice_db", 4, 12.5), false},
        {"gain null", eintrag("lattice_db", 4, juce::var()), false},
        {"pin 2", eintrag("lattice_pin", 3, 2), false},
        {"pin true", eintrag("lattice_pin", 3, true), false},
        {"pin 0.5", eintrag("lattice_pin", 3, 0.5), false},
        {"pin 1.0", eintrag("lattice_pin", 3, 1.0), true},
    };
    for (const Fall& f : faelle) {
        // Copying the var would share the same object, and one case's change would stay for the
        // next. Writing it out as text and parsing it again gives an independent copy.
        const juce::var kopie = juce::JSON::parse(juce::JSON::toString(gut));
        f.aendern(*kopie.getDynamicObject());
        const juce::File datei = o("fall.json");
        ASSERT_TRUE(datei.replaceWithText(juce::JSON::toString(kopie)));
        Ausgaben a;
        const bool gelesen = readFitPatch(datei, a.r, a.name);
        EXPECT_EQ(gelesen, f.gilt) << f.name;
        if (!f.gilt) { EXPECT_TRUE(a.unveraendert()) << f.name; }
        // The record starts with a one-element target, so an empty one shows that an accepted file
        // replaces the whole record, including the part the file does not carry.
        if (gelesen) { EXPECT_TRUE(a.r.target.empty()) << f.name; }
    }

    // Values read where they should land.
    auto lies = [&](Aendern aendern, FitResult& r, juce::String& name) {
        const juce::var kopie = juce::JSON::parse(juce::JSON::toString(gut));
        aendern(*kopie.getDynamicObject());
        // Each call writes w.json anew from the accepted document, so changes do not add up
        // between calls. r and name, in contrast, are shared and keep the last result.
        o("w.json").replaceWithText(juce::JSON::toString(kopie));
        return readFitPatch(o("w.json"), r, name);
    };
    FitResult r;
    juce::String name = "x";
    ASSERT_TRUE(lies(setze("name", ""), r, name));
    EXPECT_EQ(name, "");
    ASSERT_TRUE(lies(setze("fine_cents", -50), r, name));
    // The file holds cents and the record semitones: -50 / 100 = -0.5.
    EXPECT_FLOAT_EQ(r.fineSemis, -0.5f);
    ASSERT_TRUE(lies(setze("midi_note", 60.0), r, name));
    EXPECT_EQ(r.midiNote, 60);
    ASSERT_TRUE(lies(eintrag("lattice_pin", 3, 1.0), r, name));
    EXPECT_EQ(r.latticePin[3], 1);
}

TEST(ColvaneFitDatei, Groessengrenzen)
{
    Ordner o;
    ASSERT_TRUE(writeFitPatch(o("gut.json"), juce::File("/x/gut.wav"), fertigesErgebnis()));
    const juce::String text = o("gut.json").loadFileAsString();
    auto mitLaenge = [&](int bytes) {
        // Spaces after the closing brace are valid JSON, so padding changes the size and nothing
        // else. The length is counted in UTF-8 bytes, as the limit applies to the file and not to
        // its characters.
        return text + juce::String::repeatedString(" ", bytes - int(text.getNumBytesAsUTF8()));
    };
    struct Fall { int bytes; bool gilt; };
    // 131072 bytes, 128 x 1024, is the largest size accepted; one byte more is refused although
    // the content is the same.
    for (const Fall& f : {Fall {131072, true}, Fall {131073, false}}) {
        const juce::File d = o("gross.json");
        ASSERT_TRUE(d.replaceWithText(mitLaenge(f.bytes)));
        // Makes sure that writing did not change the length, for instance through its line ends;
        // otherwise the limit would be tested at the wrong size.
        ASSERT_EQ(d.getSize(), f.bytes);
        Ausgaben a;
        EXPECT_EQ(readFitPatch(d, a.r, a.name), f.gilt) << f.bytes;
    }
    const juce::File leer = o("leer.json");
    ASSERT_TRUE(leer.create());
    // One record goes through all the refusals below, and the check at the end covers them
    // together.
    Ausgaben a;
    EXPECT_FALSE(readFitPatch(leer, a.r, a.name));
    EXPECT_FALSE(readFitPatch(o("fehlt.json"), a.r, a.name));
    // Half of the text ends inside the object, so parsing itself fails before any member is looked
    // at.
    ASSERT_TRUE(o("kaputt.json").replaceWithText(text.substring(0, text.length() / 2)));
    EXPECT_FALSE(readFitPatch(o("kaputt.json"), a.r, a.name));
    // JUCE counts an array as an object too; neither may reach the member reads.
    ASSERT_TRUE(o("feld.json").replaceWithText("[1, 2, {\"format\": \"Qiv Colvane Fit 1\"}]"));
    EXPECT_FALSE(readFitPatch(o("feld.json"), a.r, a.name));
    EXPECT_TRUE(a.unveraendert());
}

TEST(ColvaneFitDatei, UmsetzungAuf48kUeberspringtDieVerzoegerung)
{
    // A 1 kHz sine at 44.1 kHz comes out in phase with the same sine at 48 kHz.
    std::vector<float> ein(44100);
    for (size_t i = 0; i < ein.size(); ++i) ein[i] = float(std::sin(2 * kPi * 1000.0 * double(i) / 44100.0));
    const std::vector<float> aus = nach48k(ein, 44100.0);
    // 0.91875 is 44100 / 48000, the input samples used per output sample, so one second gives
    // 48000 samples.
    EXPECT_EQ(aus.size(), size_t(std::ceil(44100 / 0.91875)));
    // The filter delays by 100 input samples, which is 108.84 at the output rate. Skipping can
    // only be done in whole samples, so 109 are dropped.
    EXPECT_EQ(std::lround(100.0 / 0.91875), 109);
    double fehler = 0.0;
    // The first 2000 and the last 8000 samples are left out, because the filter has no full signal
    // around the ends of the input.
    for (size_t i = 2000; i < 40000; ++i)
        fehler = std::max(fehler, std::fabs(aus[i] - std::sin(2 * kPi * 1000.0 * double(i) / 48000.0)));
    // Z = 109 is 0.16 output samples more than the delay, a phase error of
    // 0.021 at 1 kHz; one sample off would give 0.13.
    EXPECT_LT(fehler, 0.03);
}

TEST(ColvaneFitDatei, AudioDateienWerdenGefittet)
{
    Ordner o;
    struct Fall { const char* name; double rate; bool flac; };
    for (const Fall& f : {Fall {"a44.wav", 44100.0, false}, Fall {"a48.wav", 48000.0, false},
                          Fall {"a48.flac", 48000.0, true}, Fall {"a44.flac", 44100.0, true}}) {
        const int n = int(f.rate * 0.3);
        // The first 500 samples are silent, so the fitter also has to find the onset in a decoded
        // file.
        schreibeWav(o(f.name), f.rate, 1, n, [&](int, int i) { return i < 500 ? 0.0f : harmonisch(440.0, f.rate, i); },
                    f.flac);
        const FitResult r = fitAudioFile(o(f.name), kurz());
        ASSERT_TRUE(r.ok) << f.name;
        // Read at 44.1 kHz without conversion, 440 Hz would come out as 479 Hz.
        EXPECT_NEAR(r.f0Hz, 440.0f, 2.0f) << f.name;
        // At the wrong rate the 479 Hz would round to note 70, so the note guards the conversion
        // as well.
        EXPECT_EQ(r.midiNote, 69) << f.name;
        EXPECT_EQ(r.evaluations, 17) << f.name;
    }
}

TEST(ColvaneFitDatei, AudioDateiFehlschlaege)
{
    Ordner o;
    const int n = 24000;
    schreibeWav(o("gleich.wav"), 48000.0, 2, n, [](int, int i) { return harmonisch(220.0, 48000.0, i); });
    // The right channel is the left one inverted, so the mono mix cancels to silence and the fit
    // is refused like still.wav.
    schreibeWav(o("gegen.wav"), 48000.0, 2, n, [](int c, int i) { return (c ? -1.0f : 1.0f) * harmonisch(220.0, 48000.0, i); });
    schreibeWav(o("still.wav"), 48000.0, 1, n, [](int, int) { return 0.0f; });
    ASSERT_TRUE(o("kein.wav").replaceWithText("not audio at all"));

    // The same tone with equal channels succeeds, which shows that the cancelled mix makes
    // gegen.wav fail and not the two channels.
    EXPECT_TRUE(fitAudioFile(o("gleich.wav"), kurz()).ok);
    for (const char* name : {"gegen.wav", "still.wav", "kein.wav", "fehlt.wav"}) {
        const FitResult r = fitAudioFile(o(name), kurz());
        EXPECT_FALSE(r.ok) << name;
        EXPECT_EQ(r.evaluations, 0) << name;
        // 45 is the note of a result that was never filled in, as the fitter returns it for input
        // it refuses.
        EXPECT_EQ(r.midiNote, 45) << name;
    }
    FitOptions lang = kurz();
    // The option itself is limited, not the length of the audio: the file lasts half a second, yet
    // 61 is refused and 60 accepted.
    lang.maxSeconds = 61.0;
    EXPECT_FALSE(fitAudioFile(o("gleich.wav"), lang).ok);
    lang.maxSeconds = 60.0;
    lang.generations = 0;
    EXPECT_TRUE(fitAudioFile(o("gleich.wav"), lang).ok);

    std::atomic<bool> abbruch {true};
    FitOptions ab = kurz();
    ab.cancel = &abbruch;
    const FitResult r = fitAudioFile(o("gleich.wav"), ab);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.evaluations, 0);
}

TEST(ColvaneFitDatei, AudioDateiBeginntVorDemEinsatz)
{
    // 256 samples of lead-in are read before the onset, of which the fitter keeps 48.
    Ordner o;
    schreibeWav(o("spaet.wav"), 48000.0, 1, 20000, [](int, int i) {
        // The jump to 0.5 at sample 5000 fixes the onset to one index, where a tone starting from
        // zero would cross the threshold a little later.
        return i < 5000 ? 0.0f : i == 5000 ? 0.5f : harmonisch(330.0, 48000.0, i);
    });
    const FitResult r = fitAudioFile(o("spaet.wav"), kurz());
    ASSERT_TRUE(r.ok);
    // Has to be an ASSERT, since the lines below index the target up to 48.
    ASSERT_GT(r.target.size(), 100u);
    // Reading starts at 5000 - 256 = 4744 and the fitter drops 256 - 48 = 208 of those samples, so
    // the onset lands exactly at index 48.
    for (int i = 0; i < 48; ++i) ASSERT_EQ(r.target[size_t(i)], 0.0f) << i;
    EXPECT_NE(r.target[48], 0.0f);
}
