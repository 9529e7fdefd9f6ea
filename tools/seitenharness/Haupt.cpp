// Page harness: runs a real device processor with the real device web editor
// and its native functions, serves the embedded web-file table over loopback
// and relays the page's native calls, so a headless browser can load the real
// pages against the real device. Test tooling only.
//
// --geraet <id> names the device: a known id ("nimsel", "brontal") builds that device's
// real kernel, any other id the probe instrument under that id.
// --zusatz <folder> serves fixture files from there ahead of the table.
// --probe 1 builds the probe instrument even under a real device's id, so a
// host-page test can script the block answers of that id's bridge.
//
// Control lines on stdin, one answer line each on stdout:
//   note <pitch> <velocity>   note on (velocity 0: note off)
//   param <index> <value>     sets a parameter from the device side
//   hole <0|1> <text>         the probe kernel answers qiv_hole(block) once with text
//   kernzustand <text>        the kernel gets this state text, as a restored state gives it
//   startweg                  the native side clears the start flag
//   folge <0|1>               the host switches the device's Follow
//   spiel <0|1>               stops or starts the host transport (120 bpm; none before)
//   datei <text>              the answer of the next qiv_datei (no chooser here)
//   neu                       a fresh device and editor
//   zustand                   {"zoom":..,"start":..,"pegel":..,"rufe":[[name,args..]..]}
//   ende
#include "AudioTakt.h"
#include "Server.h"

#include "QivEditorIntern.h"
#include "QivProcessor.h"
#include "TestKerne.h"
#include "WebAnsicht.h"

#if QIV_HARNESS_NIMSEL
#include "dev_nimsel.h"
#endif
#if QIV_HARNESS_BRONTAL
#include "dev_brontal.h"
#endif
#if QIV_HARNESS_RUCKVEL
#include "dev_ruckvel.h"
#endif
#if QIV_HARNESS_DULVAR
#include "dev_dulvar.h"
#endif
#if QIV_HARNESS_WEXEN
#include "dev_wexen.h"
#endif
#if QIV_HARNESS_HALLORN
#include "dev_hallorn.h"
#endif
#if QIV_HARNESS_PURSEL
#include "dev_pursel.h"
#endif
#if QIV_HARNESS_PINNET
#include "dev_pinnet.h"
#endif
#if QIV_HARNESS_MARREL
#include "dev_marrel.h"
#endif
#if QIV_HARNESS_TERRIN
#include "dev_terrin.h"
#endif
#if QIV_HARNESS_SIBBO
#include "dev_sibbo.h"
#endif
#if QIV_HARNESS_TESSARO
#include "dev_tessaro.h"
#endif
#if QIV_HARNESS_TWANGEL
#include "dev_twangel.h"
#endif
#if QIV_HARNESS_LATTICOR
#include "dev_latticor.h"
#endif
#if QIV_HARNESS_MOCKEL
#include "dev_mockel.h"
#endif
#if QIV_HARNESS_KNOTTEL
#include "dev_knottel.h"
#endif
#if QIV_HARNESS_RASKEL
#include "dev_raskel.h"
#endif
#if QIV_HARNESS_HAZZ
#include "dev_hazz.h"
#endif
#if QIV_HARNESS_GLAZARD
#include "dev_glazard.h"
#endif
#if QIV_HARNESS_STRIPEL
#include "dev_stripel.h"
#endif
#if QIV_HARNESS_TINCTOR
#include "dev_tinctor.h"
#endif
#if QIV_HARNESS_CAROMEL
#include "dev_caromel.h"
#endif
#if QIV_HARNESS_SNAREL
#include "dev_snarel.h"
#endif
#if QIV_HARNESS_SORVEL
#include "dev_sorvel.h"
#endif
#if QIV_HARNESS_SLABBE
#include "dev_slabbe.h"
#endif
#if QIV_HARNESS_QUILLON
#include "dev_quillon.h"
#endif
#if QIV_HARNESS_HARLUME
#include "dev_harlume.h"
#endif
#if QIV_HARNESS_GEMMEL
#include "dev_gemmel.h"
#endif
#if QIV_HARNESS_FIDRIN
#include "dev_fidrin.h"
#endif
#if QIV_HARNESS_TRISK
#include "dev_trisk.h"
#endif
#if QIV_HARNESS_MAMMET
#include "dev_mammet.h"
#endif
#if QIV_HARNESS_VOSK
#include "dev_vosk.h"
#endif
#if QIV_HARNESS_SCRIVEL
#include "dev_scrivel.h"
#endif
#if QIV_HARNESS_COLVANE
#include "dev_colvane.h"
#endif
#if QIV_HARNESS_OMBREL
#include "dev_ombrel.h"
#endif
#if QIV_HARNESS_AMBLET
#include "dev_amblet.h"
#endif
#if QIV_HARNESS_DRUBB
#include "dev_drubb.h"
#endif
#if QIV_HARNESS_ZIRKOV
#include "dev_zirkov.h"
#endif
#if QIV_HARNESS_CANTIL
#include "dev_cantil.h"
#endif
#if QIV_HARNESS_CLIPPET
#include "dev_clippet.h"
#endif
#if QIV_HARNESS_ZIRKOVNOTES
#include "dev_zirkovnotes.h"
#endif
#if QIV_HARNESS_ZEPHAL
#include "dev_zephal.h"
#endif
#if QIV_HARNESS_TAMBERL
#include "dev_tamberl.h"
#endif

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <sstream>

namespace {

using qivseiten::aufNachricht;
using qivvst::QivEditor;
using qivvst::QivProcessor;

// The test instrument with scripted answers for the page's block requests,
// so the host page's device bridge can be driven from a test.
class Bruecke : public qivvst::Kern {
public:
    // Takes ownership of the inner kernel, which must not be null: the forwards below call through
    // it without a check.
    explicit Bruecke(std::unique_ptr<qivvst::Kern> k) : innen(std::move(k)) {}
    // Plain forwards, so the probe behaves as the instrument it wraps. A virtual of Kern without a
    // line here runs Kern's own version rather than the inner kernel's, so a new one needs its
    // forward too.
    bool istInstrument() const override { return innen->istInstrument(); }
    int anzahlParam() const override { return innen->anzahlParam(); }
    const qivtarn::ParamInfo* param(int i) const override { return innen->param(i); }
    void vorbereiten(int n) override { innen->vorbereiten(n); }
    void setzeAbtastrate(double r) override { innen->setzeAbtastrate(r); }
    void setzeParam(int i, float w) override { innen->setzeParam(i, w); }
    void rechne(float* l, float* r, int n) override { innen->rechne(l, r, n); }
    void note(const qivtarn::Note& n) override { innen->note(n); }
    void leeren() override { innen->leeren(); }
    bool paramVersteckt(int i) const override { return innen->paramVersteckt(i); }

    // Message thread only, like every page call.
    std::string hole(int block) override
    {
        // Maps the number to one of two queues: 1 gives the second, everything else the first, so
        // 7 or -1 lands in queue 0 and no index leaves the array. legeAb() uses the same mapping,
        // otherwise an answer would wait in a queue that nobody reads.
        auto& q = bloecke[block == 1 ? 1 : 0];
        // With nothing scripted the page gets empty text, and a call never waits for an answer to
        // arrive.
        if (q.empty())
            return {};
        // Copied out before pop_front(), which destroys the element that the reference points to.
        auto t = q.front();
        q.pop_front();
        return t;
    }
    // Answers queue up in order, one per hole() on that block. There is no lock, so callers have
    // to be on the message thread like hole() itself; steuere() goes there through aufNachricht().
    void legeAb(int block, std::string text) { bloecke[block == 1 ? 1 : 0].push_back(std::move(text)); }

private:
    std::unique_ptr<qivvst::Kern> innen;
    std::deque<std::string> bloecke[2];
};

// Devices the harness builds for real when --geraet names them; any other id
// gets the probe instrument with scripted block answers.
struct EchtesGeraet {
    // Null only in the closing row of the table.
    const char* id;
    const char* name;
    // A plain function pointer, so a row stays a constant expression; baue() copies it into the
    // device info, and a "neu" gets a fresh kernel from it.
    std::unique_ptr<qivvst::Kern> (*fabrik)();
    bool midi;
};

// Each row exists only if its build flag is set, as does the matching include above; a new device
// needs both under the same flag. The closing null row keeps the array from being empty when no
// flag is set, which C++ does not allow.
constexpr EchtesGeraet kEchteGeraete[] = {
#if QIV_HARNESS_NIMSEL
    { qivvst::kGeraeteId_nimsel, qivvst::kGeraeteName_nimsel, &qivvst::macheKern_nimsel, true },
#endif
#if QIV_HARNESS_BRONTAL
    { qivvst::kGeraeteId_brontal, qivvst::kGeraeteName_brontal, &qivvst::macheKern_brontal, true },
#endif
#if QIV_HARNESS_RUCKVEL
    { qivvst::kGeraeteId_ruckvel, qivvst::kGeraeteName_ruckvel, &qivvst::macheKern_ruckvel, false },
#endif
#if QIV_HARNESS_DULVAR
    { qivvst::kGeraeteId_dulvar, qivvst::kGeraeteName_dulvar, &qivvst::macheKern_dulvar, true },
#endif
#if QIV_HARNESS_WEXEN
    { qivvst::kGeraeteId_wexen, qivvst::kGeraeteName_wexen, &qivvst::macheKern_wexen, true },
#endif
#if QIV_HARNESS_HALLORN
    { qivvst::kGeraeteId_hallorn, qivvst::kGeraeteName_hallorn, &qivvst::macheKern_hallorn, false },
#endif
#if QIV_HARNESS_PURSEL
    { qivvst::kGeraeteId_pursel, qivvst::kGeraeteName_pursel, &qivvst::macheKern_pursel, false },
#endif
#if QIV_HARNESS_PINNET
    { qivvst::kGeraeteId_pinnet, qivvst::kGeraeteName_pinnet, &qivvst::macheKern_pinnet, false },
#endif
#if QIV_HARNESS_MARREL
    { qivvst::kGeraeteId_marrel, qivvst::kGeraeteName_marrel, &qivvst::macheKern_marrel, false },
#endif
#if QIV_HARNESS_TERRIN
    { qivvst::kGeraeteId_terrin, qivvst::kGeraeteName_terrin, &qivvst::macheKern_terrin, false },
#endif
#if QIV_HARNESS_SIBBO
    { qivvst::kGeraeteId_sibbo, qivvst::kGeraeteName_sibbo, &qivvst::macheKern_sibbo, false },
#endif
#if QIV_HARNESS_TESSARO
    { qivvst::kGeraeteId_tessaro, qivvst::kGeraeteName_tessaro, &qivvst::macheKern_tessaro, false },
#endif
#if QIV_HARNESS_TWANGEL
    { qivvst::kGeraeteId_twangel, qivvst::kGeraeteName_twangel, &qivvst::macheKern_twangel, false },
#endif
#if QIV_HARNESS_LATTICOR
    { qivvst::kGeraeteId_latticor, qivvst::kGeraeteName_latticor, &qivvst::macheKern_latticor, false },
#endif
#if QIV_HARNESS_MOCKEL
    { qivvst::kGeraeteId_mockel, qivvst::kGeraeteName_mockel, &qivvst::macheKern_mockel, false },
#endif
#if QIV_HARNESS_KNOTTEL
    { qivvst::kGeraeteId_knottel, qivvst::kGeraeteName_knottel, &qivvst::macheKern_knottel, false },
#endif
#if QIV_HARNESS_RASKEL
    { qivvst::kGeraeteId_raskel, qivvst::kGeraeteName_raskel, &qivvst::macheKern_raskel, false },
#endif
#if QIV_HARNESS_HAZZ
    { qivvst::kGeraeteId_hazz, qivvst::kGeraeteName_hazz, &qivvst::macheKern_hazz, false },
#endif
#if QIV_HARNESS_GLAZARD
    { qivvst::kGeraeteId_glazard, qivvst::kGeraeteName_glazard, &qivvst::macheKern_glazard, false },
#endif
#if QIV_HARNESS_STRIPEL
    { qivvst::kGeraeteId_stripel, qivvst::kGeraeteName_stripel, &qivvst::macheKern_stripel, false },
#endif
#if QIV_HARNESS_TINCTOR
    { qivvst::kGeraeteId_tinctor, qivvst::kGeraeteName_tinctor, &qivvst::macheKern_tinctor, false },
#endif
#if QIV_HARNESS_CAROMEL
    { qivvst::kGeraeteId_caromel, qivvst::kGeraeteName_caromel, &qivvst::macheKern_caromel, false },
#endif
#if QIV_HARNESS_SNAREL
    { qivvst::kGeraeteId_snarel, qivvst::kGeraeteName_snarel, &qivvst::macheKern_snarel, true },
#endif
#if QIV_HARNESS_SORVEL
    { qivvst::kGeraeteId_sorvel, qivvst::kGeraeteName_sorvel, &qivvst::macheKern_sorvel, true },
#endif
#if QIV_HARNESS_SLABBE
    { qivvst::kGeraeteId_slabbe, qivvst::kGeraeteName_slabbe, &qivvst::macheKern_slabbe, false },
#endif
#if QIV_HARNESS_QUILLON
    { qivvst::kGeraeteId_quillon, qivvst::kGeraeteName_quillon, &qivvst::macheKern_quillon, true },
#endif
#if QIV_HARNESS_HARLUME
    { qivvst::kGeraeteId_harlume, qivvst::kGeraeteName_harlume, &qivvst::macheKern_harlume, true },
#endif
#if QIV_HARNESS_FIDRIN
    { qivvst::kGeraeteId_fidrin, qivvst::kGeraeteName_fidrin, &qivvst::macheKern_fidrin, true },
#endif
#if QIV_HARNESS_TRISK
    { qivvst::kGeraeteId_trisk, qivvst::kGeraeteName_trisk, &qivvst::macheKern_trisk, true },
#endif
#if QIV_HARNESS_MAMMET
    { qivvst::kGeraeteId_mammet, qivvst::kGeraeteName_mammet, &qivvst::macheKern_mammet, true },
#endif
#if QIV_HARNESS_VOSK
    { qivvst::kGeraeteId_vosk, qivvst::kGeraeteName_vosk, &qivvst::macheKern_vosk, true },
#endif
#if QIV_HARNESS_SCRIVEL
    { qivvst::kGeraeteId_scrivel, qivvst::kGeraeteName_scrivel, &qivvst::macheKern_scrivel, true },
#endif
#if QIV_HARNESS_OMBREL
    { qivvst::kGeraeteId_ombrel, qivvst::kGeraeteName_ombrel, &qivvst::macheKern_ombrel, true },
#endif
#if QIV_HARNESS_DRUBB
    { qivvst::kGeraeteId_drubb, qivvst::kGeraeteName_drubb, &qivvst::macheKern_drubb, true },
#endif
#if QIV_HARNESS_CANTIL
    { qivvst::kGeraeteId_cantil, qivvst::kGeraeteName_cantil, &qivvst::macheKern_cantil, true },
#endif
#if QIV_HARNESS_AMBLET
    { qivvst::kGeraeteId_amblet, qivvst::kGeraeteName_amblet, &qivvst::macheKern_amblet, true },
#endif
#if QIV_HARNESS_ZIRKOV
    { qivvst::kGeraeteId_zirkov, qivvst::kGeraeteName_zirkov, &qivvst::macheKern_zirkov, true },
#endif
#if QIV_HARNESS_CLIPPET
    { qivvst::kGeraeteId_clippet, qivvst::kGeraeteName_clippet, &qivvst::macheKern_clippet, true },
#endif
#if QIV_HARNESS_ZIRKOVNOTES
    { qivvst::kGeraeteId_zirkovnotes, qivvst::kGeraeteName_zirkovnotes, &qivvst::macheKern_zirkovnotes, true },
#endif
#if QIV_HARNESS_COLVANE
    { qivvst::kGeraeteId_colvane, qivvst::kGeraeteName_colvane, &qivvst::macheKern_colvane, true },
#endif
#if QIV_HARNESS_ZEPHAL
    { qivvst::kGeraeteId_zephal, qivvst::kGeraeteName_zephal, &qivvst::macheKern_zephal, true },
#endif
#if QIV_HARNESS_GEMMEL
    { qivvst::kGeraeteId_gemmel, qivvst::kGeraeteName_gemmel, &qivvst::macheKern_gemmel, true },
#endif
#if QIV_HARNESS_TAMBERL
    { qivvst::kGeraeteId_tamberl, qivvst::kGeraeteName_tamberl, &qivvst::macheKern_tamberl, true },
#endif
    { nullptr, nullptr, nullptr, false },
};

// Exact, case-sensitive search. The result points into the static table and stays valid for the
// whole run; nullptr sends baue() to the probe, also for a device whose build flag is off.
const EchtesGeraet* echtesGeraet(const std::string& id)
{
    // The null test has to come first: comparing a std::string with a null pointer is undefined.
    for (const auto& g : kEchteGeraete)
        if (g.id != nullptr && id == g.id)
            return &g;
    return nullptr;
}

// Three threads meet here: the message thread builds, drops and queries the device, the stdin
// thread runs steuere(), and the audio thread runs the block from starteAudio(). What crosses
// between them goes through aufNachricht(), the note ring or dateiSperre, and the transport
// through kopf.
class Harness {
public:
    // Only stores the choices. No device exists until baue(), which has to run before laufe(),
    // since the control lines use proc without a null check.
    Harness(std::string id, juce::File zusatz, bool probe)
        : geraetId(std::move(id)), zusatzOrdner(std::move(zusatz)), nurProbe(probe)
    {
    }

    // Message thread.
    void baue()
    {
        // The order matters on a rebuild: the audio block calls proc, the server uses the editor's
        // view, and the editor holds a reference to the processor. Each user goes before what it
        // uses.
        takt.stoppe();
        server.verbinde(nullptr);
        editor.reset();
        proc.reset();
        qivvst::GeraetInfo info;
        // With --probe 1 the table is not even asked, so g is null and the else branch runs under
        // the real device's id.
        if (const auto* g = nurProbe ? nullptr : echtesGeraet(geraetId)) {
            // The device's own kernel, unwrapped: every operation it has reaches the page.
            info.fabrik = g->fabrik;
            info.id = g->id;
            info.name = g->name;
            info.midi = g->midi;
        } else {
            // The wrapper is what the "hole" command looks for with its dynamic_cast; a bare test
            // instrument would be refused there like a real device.
            info.fabrik = []() -> std::unique_ptr<qivvst::Kern> {
                return std::make_unique<Bruecke>(qivtest::macheTestInstrument());
            };
            // The id stays as given and only the name shows the probe: --geraet nimsel --probe 1
            // gives id "nimsel" and name "Probe nimsel".
            info.id = geraetId;
            info.name = "Probe " + geraetId;
            info.midi = true;
        }
        proc = std::make_unique<QivProcessor>(info);
        // The processor keeps a bare pointer. kopf belongs to the harness and not to the device,
        // so a transport started by "spiel" goes on running after "neu".
        proc->setPlayHead(&kopf);
        // Must come before the first processBlock(), with the rate and block size that the audio
        // thread uses.
        proc->prepareToPlay(qivseiten::AudioTakt::kRate, qivseiten::AudioTakt::kBlock);
        // The editor class itself: the harness serves its page whatever the table holds.
        editor = std::make_unique<QivEditor>(*proc);
        // The view exists only once the editor is built. The audio comes last because its block
        // uses proc from the first call on.
        server.verbinde(editor->ansicht());
        starteAudio();
    }

    int laufe()
    {
        // Hands the teardown to the server, which outlives the device; the result becomes the exit
        // code of the process.
        return server.laufe([this] { abbau(); });
    }

private:
    void abbau()
    {
        // Same order as at the start of baue(): audio thread, server, editor, processor, each
        // before the thing it still uses.
        takt.stoppe();
        server.verbinde(nullptr);
        editor.reset();
        proc.reset();
    }

    // Runs on the stdin thread, so access to proc goes through aufNachricht(). Each branch returns
    // exactly one line of text, which keeps commands and answers in step.
    std::string steuere(const std::string& zeile)
    {
        // The first word picks the branch and the stream stays right behind it, so a branch can
        // read numbers or take the rest of the line as text. An empty line matches nothing and
        // ends at "fehler unbekannt".
        std::istringstream in(zeile);
        std::string befehl;
        in >> befehl;
        if (befehl == "note") {
            // Missing numbers keep these values: "note" alone plays 60 at 100, "note 64" plays 64
            // at 100.
            int p = 60, v = 100;
            in >> p >> v;
            // Only this thread advances notenSchreib and only the audio thread advances notenLies,
            // so the ring needs no lock. With 64 notes waiting, the next one is refused, because
            // it would overwrite a slot not read yet.
            const int w = notenSchreib.load();
            if (w - notenLies.load() >= kNoten)
                return "fehler voll";
            // Pitch sits above bit 8, velocity below: 60 and 100 give 60 * 256 + 100 = 15460.
            // Clamping to 0..127 keeps the two from running into each other.
            noten[w % kNoten] = (juce::jlimit(0, 127, p) << 8) | juce::jlimit(0, 127, v);
            // Published after the slot is written; the other way round the audio thread could read
            // an old note.
            notenSchreib.store(w + 1);
            return "ok";
        }
        if (befehl == "param") {
            int i = 0;
            float v = 0.0f;
            in >> i >> v;
            // i and v are captured by value for the hop to the message thread. "ok" means that the
            // line was taken; no result of the call is looked at.
            aufNachricht([this, i, v] { proc->setzeRohWert(i, v, true); });
            return "ok";
        }
        if (befehl == "hole") {
            int block = 0;
            in >> block;
            std::string rest;
            // Takes the rest of the line with its inner spaces and drops just the one separating
            // space: "hole 1 a b" queues "a b" for block 1. "hole 1" queues an empty answer, which
            // still uses up one request.
            std::getline(in, rest);
            if (!rest.empty() && rest[0] == ' ')
                rest.erase(0, 1);
            const auto gelegt = aufNachricht([this, block, rest] {
                // Only the probe's kernel is a Bruecke. For a real device the cast gives null,
                // nothing is queued and the answer is an error, so a test notices that its script
                // has no effect.
                auto* b = dynamic_cast<Bruecke*>(proc->holeKern());
                if (b != nullptr)
                    b->legeAb(block, rest);
                return b != nullptr;
            });
            // A real device answers its own block requests.
            return gelegt.value_or(false) ? "ok" : "fehler echtes Geraet";
        }
        if (befehl == "kernzustand") {
            // The kernel state text a restored device state hands over.
            std::string rest;
            // Same rule as for "hole": one separating space goes, the rest is passed on unchanged,
            // and no text at all means an empty state.
            std::getline(in, rest);
            if (!rest.empty() && rest[0] == ' ')
                rest.erase(0, 1);
            // Needs no cast, so it reaches a real kernel as well as the probe.
            aufNachricht([this, rest] { proc->holeKern()->setzeZustand(rest); });
            return "ok";
        }
        // Both words do the same. A second number gives the tempo, as in "transport 1 90"; without
        // it 0 is handed to kopf.
        if (befehl == "spiel" || befehl == "transport") {
            int an = 0;
            double tempo = 0.0;
            in >> an >> tempo;
            // Tempo before start: the audio thread may run a block between the two calls, and it
            // would otherwise play at the previous tempo.
            kopf.tempo(tempo);
            kopf.spiele(an != 0);
            return "ok";
        }
        if (befehl == "folge") {
            // A missing number counts as off.
            int an = 0;
            in >> an;
            aufNachricht([this, an] { proc->setzeFolgeWert(an != 0); });
            return "ok";
        }
        if (befehl == "startweg") {
            aufNachricht([this] { proc->loescheStartFlag(); });
            return "ok";
        }
        if (befehl == "datei") {
            std::string rest;
            std::getline(in, rest);
            if (!rest.empty() && rest[0] == ' ')
                rest.erase(0, 1);
            // The queue is shared with vorweg(), which takes an answer when the page calls.
            // Several "datei" lines in a row answer several calls in the same order.
            std::lock_guard<std::mutex> l(dateiSperre);
            dateiAntworten.push_back(rest);
            return "ok";
        }
        if (befehl == "neu") {
            // Scripted block answers vanish with the old kernel, while queued file answers and the
            // transport belong to the harness and carry over.
            aufNachricht([this] { baue(); });
            // Cleared after the rebuild, so calls that the old page made up to its end do not show
            // up in the new log.
            server.leereRufe();
            return "ok";
        }
        if (befehl == "zustand") {
            // Read in one go on the message thread, so no rebuild can fall between the values.
            auto s = aufNachricht([this] {
                // The juce::var built below takes over the object and frees it by reference count.
                auto* o = new juce::DynamicObject();
                o->setProperty("zoom", proc->zoom());
                o->setProperty("start", proc->startFlag() ? 1 : 0);
                o->setProperty("pegel", proc->pegel());
                o->setProperty("rufe", server.rufe());
                // The true asks for JSON on a single line; a line break would split the answer for
                // whoever reads stdout line by line.
                return juce::JSON::toString(juce::var(o), true).toStdString();
            });
            // Empty when the message thread gave no result.
            return s ? *s : std::string("fehler");
        }
        return "fehler unbekannt";
    }

    // Calls are logged as [name, args..].
    static juce::var eintrag(const qivweb::SeitenAufruf& aufruf)
    {
        // A flat array, name first: a call x(1, 2) becomes ["x",1,2]. The modes built on
        // EditorSeite log objects with times instead, so tests of the two read different shapes.
        // Being static, it goes to the server as a plain function.
        juce::Array<juce::var> e;
        e.add(aufruf.name);
        for (auto& v : aufruf.argumente)
            e.add(v);
        return juce::var(e);
    }

    // Answers a call ahead of the device. nullopt means not handled here, which is the case for
    // every name but qiv_datei.
    std::optional<juce::var> vorweg(const qivweb::SeitenAufruf& aufruf)
    {
        if (aufruf.name != "qiv_datei")
            return std::nullopt;
        // No chooser can open here: the test scripts the chosen path.
        std::string t;
        {
            // Held only for the queue access. With nothing scripted the answer is still given, as
            // empty text, so the call does not fall through to the device's own chooser.
            std::lock_guard<std::mutex> l(dateiSperre);
            if (!dateiAntworten.empty()) {
                t = dateiAntworten.front();
                dateiAntworten.pop_front();
            }
        }
        // The control line's bytes are read as UTF-8, so a path with umlauts arrives intact.
        return juce::var(juce::String::fromUTF8(t.c_str()));
    }

    std::optional<qivseiten::Datei> datei(const std::string& pfad)
    {
        // Fixture files first; the path was refused earlier if it held "..".
        if (zusatzOrdner != juce::File() && pfad.size() > 1) {
            // The +1 drops the leading slash: "/a/b.js" becomes a/b.js inside the folder. With the
            // slash getChildFile() would take it as an absolute path and leave the folder.
            const auto f = zusatzOrdner.getChildFile(juce::String::fromUTF8(pfad.c_str() + 1));
            // "//x" still leaves an absolute "/x" after that cut, which is no child of the folder.
            // Such a path, like one without a matching file, goes on to the table.
            if (f.isAChildOf(zusatzOrdner) && f.existsAsFile()) {
                // Read anew on each request, so a test can change a fixture while the harness
                // runs.
                juce::MemoryBlock mb;
                f.loadFileAsData(mb);
                // Built with an explicit length, since images or fonts may contain zero bytes.
                return qivseiten::Datei { std::string(static_cast<const char*>(mb.getData()), mb.getSize()),
                                          qivvst::webseite::mimeFuer(juce::String::fromUTF8(pfad.c_str())).toStdString() };
            }
        }
        // Two layers of optional come back: the outer one for the hop to the message thread, the
        // inner one for the lookup. value_or folds both failures into one nullopt.
        const auto a = aufNachricht([this, pfad] {
                           return qivvst::webseite::ressource(proc->holeKern(), juce::String::fromUTF8(pfad.c_str()));
                       }).value_or(std::nullopt);
        if (!a)
            return std::nullopt;
        return qivseiten::Datei { std::string(reinterpret_cast<const char*>(a->daten.data()), a->daten.size()),
                                  a->mime.toStdString() };
    }

    // Call only with proc in place; the block uses it unchecked until takt.stoppe().
    void starteAudio()
    {
        takt.starte([this](juce::AudioBuffer<float>& puffer, juce::MidiBuffer& midi) {
            // Takes all waiting notes into this block at sample 0, in the order they were sent,
            // before processBlock() sees the buffer.
            while (notenLies.load() < notenSchreib.load()) {
                const int r = notenLies.load();
                const int n = noten[r % kNoten];
                // Undoes the packing: 15460 >> 8 is 60, 15460 & 127 is 100.
                const int p = n >> 8, v = n & 127;
                // The cast selects JUCE's overload for velocities 0..127; the other one takes a
                // float from 0 to 1, and a plain int would be ambiguous between them.
                midi.addEvent(v > 0 ? juce::MidiMessage::noteOn(1, p, static_cast<juce::uint8>(v))
                                    : juce::MidiMessage::noteOff(1, p),
                              0);
                // Frees the slot only after it was read, since steuere() may refill it at once.
                notenLies.store(r + 1);
            }
            proc->processBlock(puffer, midi);
            // Moves on after the block, so the processor sees the position at which the block
            // starts.
            kopf.weiter(puffer.getNumSamples());
        });
    }

    std::string geraetId;
    juce::File zusatzOrdner;
    bool nurProbe = false;
    // Declared before the editor, so that it is destroyed after it.
    std::unique_ptr<QivProcessor> proc;
    std::unique_ptr<QivEditor> editor;

    std::mutex dateiSperre;
    std::deque<std::string> dateiAntworten;

    static constexpr int kNoten = 64;
    int noten[kNoten] = {};
    // Running counts that are not wrapped; only the slot index is taken modulo kNoten. At 70
    // written and 66 read, 4 notes wait in slots 2 to 5.
    std::atomic<int> notenSchreib { 0 }, notenLies { 0 };
    qivseiten::Kopf kopf { false };
    qivseiten::AudioTakt takt;

    // Declared last: its callbacks capture this and reach into the members above, so it is built
    // after them and destroyed before them. Betrieb is filled by position: file lookup, log entry,
    // early answer, control line.
    qivseiten::Server server { qivseiten::Betrieb {
        [this](const std::string& pfad) { return datei(pfad); },
        &Harness::eintrag,
        [this](const qivweb::SeitenAufruf& a) { return vorweg(a); },
        [this](const std::string& zeile) { return steuere(zeile); },
    } };
};

} // namespace

#if QIV_HARNESS_MAESTREL
int maestrelSeiteHaupt(); // MaestrelSeite.cpp
#endif
#if QIV_HARNESS_SURLOW
int surlowSeiteHaupt(); // SurlowSeite.cpp
#endif
#if QIV_HARNESS_SEQ
bool istSeqGeraet(const std::string& id); // SeqSeite.cpp
int seqSeiteHaupt(const std::string& id);
#endif

int main(int argc, char** argv)
{
    std::string id = "probe";
    juce::File zusatz;
    bool probe = false;
    // Reads key and value in pairs. A last key without a value is ignored, and an unknown key is
    // skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        if (k == "--geraet")
            id = argv[i + 1];
        else if (k == "--zusatz")
            zusatz = juce::File(juce::File::getCurrentWorkingDirectory().getChildFile(argv[i + 1]));
        else if (k == "--probe")
            probe = std::string(argv[i + 1]) == "1";
    }
    // No editor window is ever opened: the browser is the screen.
    unsetenv("DISPLAY");
    // Has to outlive everything below, as the harness needs the message system until its end.
    // DISPLAY is removed first because JUCE looks for a display while it starts.
    juce::ScopedJuceInitialiser_GUI juce;
#if QIV_HARNESS_MAESTREL
    // The special modes come before the device table and get neither the folder nor the probe
    // switch. Built without its flag, such an id falls through to Harness like any other.
    if (id == "maestrel")
        return maestrelSeiteHaupt();
#endif
#if QIV_HARNESS_SURLOW
    if (id == "surlow")
        return surlowSeiteHaupt();
#endif
#if QIV_HARNESS_SEQ
    if (istSeqGeraet(id))
        return seqSeiteHaupt(id);
#endif
    Harness h(id, zusatz, probe);
    // Called directly, without aufNachricht(), because main already is the message thread.
    h.baue();
    return h.laufe();
}
