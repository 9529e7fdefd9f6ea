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
#include "EditorSeite.h"

#include "QivSeqEditor.h"
#include "QivSeqProcessor.h"
#include "SeqProfile.h"

#include <sstream>

namespace {

using qivseiten::aufNachricht;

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

class SeqHarness final : public qivseiten::ProzessorSeite<qivvst::QivSeqProcessor> {
public:
    explicit SeqHarness(const std::string& id) : profil(profilVon(id)) {}

    void baue() override
    {
        proc = std::make_unique<qivvst::QivSeqProcessor>(profil);
        proc->setPlayHead(&kopf);
        proc->prepareToPlay(qivseiten::AudioTakt::kRate, qivseiten::AudioTakt::kBlock);
        zeige(qivvst::macheQivSeqEditor(*proc), [this](juce::AudioBuffer<float>& puffer, juce::MidiBuffer& midi) {
            proc->processBlock(puffer, midi);
            kopf.weiter(puffer.getNumSamples());
        });
    }

private:
    std::string steuere(const std::string& zeile) override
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
        return zustand([this](juce::DynamicObject& o) {
            o.setProperty("groesse", proc->groesse());
            o.setProperty("bus", proc->busParameter()->getIndex());
            o.setProperty("preset", proc->getCurrentProgram());
            auto* w = new juce::DynamicObject();
            for (auto* p : proc->zeilenParameter())
                w->setProperty(p->paramID, static_cast<double>(p->get()));
            o.setProperty("werte", juce::var(w));
        });
    }

    const qivvst::SeqProfil* profil;
    qivseiten::Kopf kopf { true };
};

} // namespace

bool istSeqGeraet(const std::string& id) { return id == "qiv" || profilVon(id) != nullptr; }

// Called from main with the message system already set up.
int seqSeiteHaupt(const std::string& id)
{
    SeqHarness h(id);
    return qivseiten::seiteHaupt(h, "sequencer");
}
