// Page harness, sequencer mode (--geraet qiv, gradel, quasten, ...): a real
// sequencer device with its real script, a small audio thread with a playing
// transport, its real editor and natives behind the same loopback server,
// serving the full web-file table. Test tooling only.
//
// Control lines on stdin, one answer line each on stdout:
//   zustand          {"rufe":[{"n":name,"t":ms,"a":[args..]}..],"groesse":..,"bus":..,"preset":..,
//                     "werte":{id:value..}}
//   spiel <0|1>      stops or starts the transport
//   param <id> <v>   the host sets a parameter (plain value)
//   ende
#include "AudioTakt.h"
#include "Server.h"

#include "QivSeqEditor.h"
#include "QivSeqProcessor.h"
#include "SeqProfile.h"
#include "WebAnsicht.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <sstream>

namespace {

using qivseiten::aufNachricht;
using qivweb::WebBrowserComponent;

const qivvst::SeqProfil* profilVon(const std::string& id)
{
    using F = const qivvst::SeqProfil* (*)();
    static const std::pair<const char*, F> alle[] = {
        { "gradel", &qivvst::seqProfilGradel },   { "quasten", &qivvst::seqProfilQuasten },
        { "lorrim", &qivvst::seqProfilLorrim },   { "zibble", &qivvst::seqProfilZibble },
        { "logrith", &qivvst::seqProfilLogrith }, { "vrell", &qivvst::seqProfilVrell },
        { "ovelt", &qivvst::seqProfilOvelt },     { "mabrik", &qivvst::seqProfilMabrik },
        { "kobrast", &qivvst::seqProfilKobrast }, { "yendle", &qivvst::seqProfilYendle },
        { "mumbel", &qivvst::seqProfilMumbel },
    };
    for (const auto& [name, f] : alle)
        if (id == name)
            return f();
    return nullptr;
}

class SeqHarness {
public:
    explicit SeqHarness(const std::string& id) : profil(profilVon(id)) {}

    void baue()
    {
        proc = std::make_unique<qivvst::QivSeqProcessor>(profil);
        proc->setPlayHead(&kopf);
        proc->prepareToPlay(qivseiten::AudioTakt::kRate, qivseiten::AudioTakt::kBlock);
        editor = qivvst::macheQivSeqEditor(*proc);
        for (int i = 0; editor != nullptr && i < editor->getNumChildComponents() && web == nullptr; ++i)
            web = dynamic_cast<WebBrowserComponent*>(editor->getChildComponent(i));
        server.verbinde(web);
        beginn = std::chrono::steady_clock::now();
        takt.starte([this](juce::AudioBuffer<float>& puffer, juce::MidiBuffer& midi) {
            proc->processBlock(puffer, midi);
            kopf.weiter(puffer.getNumSamples());
        });
    }

    void abbau()
    {
        takt.stoppe();
        server.verbinde(nullptr);
        web = nullptr;
        editor.reset();
        proc.reset();
    }

    bool bereit() const { return web != nullptr; }
    int laufe() { return server.laufe([this] { abbau(); }); }

private:
    std::string steuere(const std::string& zeile)
    {
        std::istringstream in(zeile);
        std::string befehl;
        in >> befehl;
        if (befehl == "spiel") {
            int an = 1;
            in >> an;
            kopf.spielt.store(an != 0);
            return "ok";
        }
        if (befehl == "param") {
            std::string id;
            double v = 0;
            in >> id >> v;
            const bool ok = aufNachricht([this, id, v] {
                                for (auto* p : proc->zeilenParameter())
                                    if (p->paramID == juce::String(id)) {
                                        p->setValueNotifyingHost(p->convertTo0to1(static_cast<float>(v)));
                                        return true;
                                    }
                                return false;
                            }).value_or(false);
            return ok ? "ok" : "fehler";
        }
        if (befehl != "zustand")
            return "fehler unbekannt";
        auto s = aufNachricht([this] {
            auto* o = new juce::DynamicObject();
            o->setProperty("rufe", server.rufe());
            o->setProperty("groesse", proc->groesse());
            o->setProperty("bus", proc->busParameter()->getIndex());
            o->setProperty("preset", proc->getCurrentProgram());
            auto* w = new juce::DynamicObject();
            for (auto* p : proc->zeilenParameter())
                w->setProperty(p->paramID, static_cast<double>(p->get()));
            o->setProperty("werte", juce::var(w));
            return juce::JSON::toString(juce::var(o), true).toStdString();
        });
        return s ? *s : std::string("fehler");
    }

    juce::var eintrag(const qivweb::SeitenAufruf& aufruf) const
    {
        auto* e = new juce::DynamicObject();
        e->setProperty("n", aufruf.name);
        e->setProperty("t", static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::steady_clock::now() - beginn)
                                                    .count()));
        e->setProperty("a", aufruf.argumente);
        return juce::var(e);
    }

    std::optional<qivseiten::Datei> datei(const std::string& pfad)
    {
        const auto a = aufNachricht([this, pfad] {
                           return web != nullptr ? web->holeRessource(juce::String::fromUTF8(pfad.c_str()))
                                                 : std::nullopt;
                       }).value_or(std::nullopt);
        if (!a)
            return std::nullopt;
        return qivseiten::Datei{ std::string(reinterpret_cast<const char*>(a->data.data()), a->data.size()),
                                 a->mimeType.toStdString() };
    }

    const qivvst::SeqProfil* profil;
    qivseiten::Kopf kopf { true };
    std::unique_ptr<qivvst::QivSeqProcessor> proc;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    WebBrowserComponent* web = nullptr;
    std::chrono::steady_clock::time_point beginn;
    qivseiten::AudioTakt takt;

    qivseiten::Server server{ qivseiten::Betrieb{
        [this](const std::string& pfad) { return datei(pfad); },
        [this](const qivweb::SeitenAufruf& a) { return eintrag(a); },
        {},
        [this](const std::string& zeile) { return steuere(zeile); },
    } };
};

} // namespace

bool istSeqGeraet(const std::string& id) { return id == "qiv" || profilVon(id) != nullptr; }

// Called from main with the message system already set up.
int seqSeiteHaupt(const std::string& id)
{
    SeqHarness h(id);
    h.baue();
    if (!h.bereit()) {
        std::fprintf(stderr, "seitenharness: the sequencer editor has no web view\n");
        h.abbau();
        return 1;
    }
    return h.laufe();
}
