// LV2 hosting on lilv: the host features the Debian peers ask for (URID map,
// options with the block bounds, worker run in line) and MIDI as atom events.
#include "Lv2Peer.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace qivpeer {
namespace {

// Some peers map URIs from threads of their own.
class Uris {
public:
    // Returns the same number for the same URI for as long as this object lives. Lookup and
    // insertion share one lock, so two threads asking for a new URI at once cannot give it two
    // numbers.
    LV2_URID id(const char* uri)
    {
        std::lock_guard<std::mutex> g(m_);
        auto it = ids_.find(uri);
        if (it != ids_.end()) return it->second;
        namen_.emplace_back(uri);
        // Taken after the insertion, so numbering starts at 1 and 0 stays free, which LV2 reserves
        // for "no URID". The first URI gets 1 and sits in namen_[0], hence the id - 1 in uri().
        const LV2_URID neu = LV2_URID(namen_.size());
        ids_.emplace(uri, neu);
        return neu;
    }
    const char* uri(LV2_URID id)
    {
        std::lock_guard<std::mutex> g(m_);
        return id >= 1 && id <= namen_.size() ? namen_[id - 1].c_str() : nullptr;
    }

private:
    std::mutex m_;
    std::map<std::string, LV2_URID> ids_;
    std::vector<std::string> namen_;
};

LV2_URID mapUri(LV2_URID_Map_Handle h, const char* uri) { return static_cast<Uris*>(h)->id(uri); }
const char* unmapUri(LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<Uris*>(h)->uri(id); }

// Plug-in messages are dropped unless QIV_PEER_LOG is set, whatever its value; then they go to
// stderr. The variable is looked up at each message.
int logVPrintf(LV2_Log_Handle, LV2_URID, const char* fmt, va_list ap)
{
    if (!std::getenv("QIV_PEER_LOG")) return 0;
    return std::vfprintf(stderr, fmt, ap);
}
int logPrintf(LV2_Log_Handle h, LV2_URID t, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const int r = logVPrintf(h, t, fmt, ap);
    va_end(ap);
    return r;
}

struct Regler {
    uint32_t index;
    float wert;
};

// The plug-in holds raw pointers to this object, its feature structs and its buffers, so it must
// stay at one address from lade until destruction. The factory keeps it on the heap for that.
class Lv2PeerImpl final : public Peer {
public:
    Lv2PeerImpl(std::string name, double rate, int block) : name_(std::move(name)), block_(block), rate_(float(rate))
    {
    }
    ~Lv2PeerImpl() override
    {
        if (inst_) {
            lilv_instance_deactivate(inst_);
            lilv_instance_free(inst_);
        }
        // The instance goes before the world it was made from. The port buffers, features and
        // uris_ are members and are destroyed only after this body, so they are still there while
        // the plug-in cleans up.
        if (welt_) lilv_world_free(welt_);
    }

    // Finds the plug-in, checks its required features, instantiates it and connects the ports, in
    // that order. fehler must come in empty, because the feature check uses it as its failure
    // flag.
    bool lade(const std::string& uri, std::string& fehler)
    {
        welt_ = lilv_world_new();
        lilv_world_load_all(welt_);
        LilvNode* u = lilv_new_uri(welt_, uri.c_str());
        const LilvPlugin* pl = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(welt_), u);
        lilv_node_free(u);
        if (!pl) {
            fehler = "not installed: " + uri;
            return false;
        }
        if (const LilvNode* n = lilv_plugin_get_name(pl)) name_ = lilv_node_as_string(n);

        // Has to precede both the check below, which compares against featureListe_, and the
        // instantiation, which passes that list on.
        baueFeatures();
        LilvNodes* noetig = lilv_plugin_get_required_features(pl);
        LILV_FOREACH (nodes, i, noetig) {
            const char* f = lilv_node_as_uri(lilv_nodes_get(noetig, i));
            bool da = false;
            // The list ends in a null pointer, which the first half of the condition skips. If
            // several features are lacking, the message names the last one found.
            for (const LV2_Feature* ft : featureListe_)
                if (ft && std::strcmp(ft->URI, f) == 0) da = true;
            if (!da) fehler = std::string("needs host feature ") + f;
        }
        lilv_nodes_free(noetig);
        if (!fehler.empty()) return false;

        inst_ = lilv_plugin_instantiate(pl, rate_, featureListe_.data());
        if (!inst_) {
            fehler = "instantiation failed: " + uri;
            return false;
        }
        // Null when the plug-in has no worker; arbeite then does nothing.
        worker_ = static_cast<const LV2_Worker_Interface*>(
            lilv_instance_get_extension_data(inst_, LV2_WORKER__interface));
        return verbindePorts(pl, fehler);
    }

    const std::string& name() const override { return name_; }

    bool setzeRegler(const std::string& symbol, float wert) override
    {
        auto it = regler_.find(symbol);
        if (it == regler_.end()) return false;
        // Writes straight into the float the port is connected to, so the plug-in sees the new
        // value at its next run.
        werte_[it->second] = wert;
        return true;
    }

    void rechne(const float* einL, const float* einR, float* ausL, float* ausR, int n, const MidiEreignis* ev,
                int nEv) override
    {
        // A mono effect hears only the left channel; every input after the first gets the right
        // one.
        for (size_t k = 0; k < audioEin_.size(); ++k)
            std::memcpy(audioEin_[k].data(), k == 0 ? einL : einR, sizeof(float) * size_t(n));
        schreibeAtome(ev, nEv);
        for (auto& a : atomAus_) {
            auto* at = reinterpret_cast<LV2_Atom*>(a.data());
            // Before a run, an atom output must state how much room it offers: 65536 bytes less
            // the 8-byte header makes 65528. The plug-in overwrites size and type with its own, so
            // both are set anew for each block.
            at->size = uint32_t(a.size() * sizeof(uint64_t) - sizeof(LV2_Atom));
            at->type = uris_.id(LV2_ATOM__Chunk);
        }
        lilv_instance_run(inst_, uint32_t(n));
        // Comes after the run because jobs are queued during it, and before the outputs are
        // copied, so that the worker's cost falls within this call.
        arbeite();
        for (size_t k = 0; k < 2; ++k) {
            // For a mono plug-in the index below is held at 0, so its one output fills both
            // channels.
            float* ziel = k == 0 ? ausL : ausR;
            if (audioAus_.empty())
                std::memset(ziel, 0, sizeof(float) * size_t(n));
            else
                std::memcpy(ziel, audioAus_[std::min(k, audioAus_.size() - 1)].data(), sizeof(float) * size_t(n));
        }
    }

private:
    void baueFeatures()
    {
        // Each struct pairs a handle with its callbacks. The URID callbacks cast theirs back to
        // Uris and planeArbeit to Lv2PeerImpl, so handle and function must be changed together.
        map_ = { &uris_, mapUri };
        unmap_ = { &uris_, unmapUri };
        log_ = { this, logPrintf, logVPrintf };
        sched_ = { this, planeArbeit };
        blockI_ = block_;
        const LV2_URID tInt = uris_.id(LV2_ATOM__Int), tFloat = uris_.id(LV2_ATOM__Float);
        // Promises blocks of 1 to block_ frames. The entries point at members, not locals, since
        // the plug-in may read them later. The all-zero entry ends the array.
        optionen_ = {
            { LV2_OPTIONS_INSTANCE, 0, uris_.id(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), tInt, &blockI_ },
            { LV2_OPTIONS_INSTANCE, 0, uris_.id(LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), tInt, &eins_ },
            { LV2_OPTIONS_INSTANCE, 0, uris_.id(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), tInt, &blockI_ },
            { LV2_OPTIONS_INSTANCE, 0, uris_.id(LV2_PARAMETERS__sampleRate), sizeof(float), tFloat, &rate_ },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        features_ = {
            { LV2_URID__map, &map_ },
            { LV2_URID__unmap, &unmap_ },
            { LV2_LOG__log, &log_ },
            { LV2_WORKER__schedule, &sched_ },
            { LV2_OPTIONS__options, optionen_.data() },
            { LV2_BUF_SIZE__boundedBlockLength, nullptr },
            { LV2_CORE__hardRTCapable, nullptr },
        };
        // Pointers are taken only once features_ is complete; adding an entry afterwards could
        // move the array and leave them dangling. LV2 expects the closing null.
        for (auto& f : features_) featureListe_.push_back(&f);
        featureListe_.push_back(nullptr);
    }

    // Gives each port a buffer by its kind, then activates the instance. Activation has to wait
    // until every port is connected.
    bool verbindePorts(const LilvPlugin* pl, std::string& fehler)
    {
        LilvNode* audio = lilv_new_uri(welt_, LV2_CORE__AudioPort);
        LilvNode* control = lilv_new_uri(welt_, LV2_CORE__ControlPort);
        LilvNode* atom = lilv_new_uri(welt_, LV2_ATOM__AtomPort);
        LilvNode* input = lilv_new_uri(welt_, LV2_CORE__InputPort);
        const uint32_t n = lilv_plugin_get_num_ports(pl);
        std::vector<float> mins(n), maxs(n), defs(n);
        lilv_plugin_get_port_ranges_float(pl, mins.data(), maxs.data(), defs.data());
        // Sized once, with the port index as slot number, because control ports keep addresses
        // into it.
        werte_.assign(n, 0.f);
        // Unknown port kinds (CV and the like) read and write a spare block.
        ersatz_.resize(n);
        atomEin_.reserve(n);
        atomAus_.reserve(n);
        audioEin_.reserve(n);
        audioAus_.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            const LilvPort* p = lilv_plugin_get_port_by_index(pl, i);
            const bool ein = lilv_port_is_a(pl, p, input);
            void* ziel = nullptr;
            if (lilv_port_is_a(pl, p, audio)) {
                auto& v = ein ? audioEin_ : audioAus_;
                // One full block per port, which is why rechne may not be given more than block_
                // frames.
                v.emplace_back(size_t(block_), 0.f);
                ziel = v.back().data();
            } else if (lilv_port_is_a(pl, p, control)) {
                float d = defs[i];
                // lilv reports a missing range value as NaN. A port without a default starts at
                // its minimum, and at 0 if it has none either.
                if (std::isnan(d)) d = std::isnan(mins[i]) ? 0.f : mins[i];
                werte_[i] = d;
                regler_[lilv_node_as_string(lilv_port_get_symbol(pl, p))] = i;
                ziel = &werte_[i];
            } else if (lilv_port_is_a(pl, p, atom)) {
                auto& v = ein ? atomEin_ : atomAus_;
                // 8192 words of 8 bytes make 65536 bytes. Using uint64_t rather than bytes gives
                // the 64-bit alignment that atoms need.
                v.emplace_back(size_t(8192), uint64_t(0));
                ziel = v.back().data();
            } else {
                ersatz_[i].assign(size_t(block_), 0.f);
                ziel = ersatz_[i].data();
            }
            lilv_instance_connect_port(inst_, i, ziel);
        }
        lilv_node_free(audio);
        lilv_node_free(control);
        lilv_node_free(atom);
        lilv_node_free(input);
        if (audioAus_.empty()) {
            fehler = "no audio output";
            return false;
        }
        lilv_instance_activate(inst_);
        return true;
    }

    // Rebuilds every event input for the coming block. Resetting the size to the bare sequence
    // body discards the events of the block before.
    void schreibeAtome(const MidiEreignis* ev, int nEv)
    {
        const LV2_URID tSeq = uris_.id(LV2_ATOM__Sequence), tMidi = uris_.id(LV2_MIDI__MidiEvent);
        for (size_t k = 0; k < atomEin_.size(); ++k) {
            auto& puffer = atomEin_[k];
            auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(puffer.data());
            seq->atom.type = tSeq;
            seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
            // Unit 0 means that time stamps count frames.
            seq->body.unit = 0;
            seq->body.pad = 0;
            if (k != 0) continue; // MIDI goes to the first event input only
            const size_t kapazitaet = puffer.size() * sizeof(uint64_t);
            for (int e = 0; e < nEv; ++e) {
                // A 16-byte event header plus 8 bytes of data. Atom events must start on 8-byte
                // boundaries, so a 3-byte message takes 8 bytes here while body.size still says 3.
                const uint32_t groesse = sizeof(LV2_Atom_Event) + 8;
                // atom.size leaves out the atom's own header, so that is added for the comparison.
                // The buffer holds 16 + 24 * 2730 = 65536 bytes, so 2730 events fit and later ones
                // are dropped.
                if (sizeof(LV2_Atom) + seq->atom.size + groesse > kapazitaet) break;
                // atom.size counts from the start of the body, so this is the first free byte.
                // With size 8 the first event lies right behind unit and pad.
                auto* ae = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<uint8_t*>(&seq->body) + seq->atom.size);
                ae->time.frames = ev[e].frame;
                ae->body.type = tMidi;
                ae->body.size = ev[e].laenge;
                uint8_t* daten = reinterpret_cast<uint8_t*>(ae + 1);
                std::memset(daten, 0, 8);
                std::memcpy(daten, ev[e].bytes, ev[e].laenge);
                seq->atom.size += groesse;
            }
        }
    }

    // The worker runs in line after each run: its cost counts to the peer.
    static LV2_Worker_Status planeArbeit(LV2_Worker_Schedule_Handle h, uint32_t size, const void* data)
    {
        auto* s = static_cast<Lv2PeerImpl*>(h);
        const auto* b = static_cast<const uint8_t*>(data);
        // Copies the job, since the plug-in's data need only last for this call and the work is
        // done after the run.
        s->auftraege_.emplace_back(b, b + size);
        return LV2_WORKER_SUCCESS;
    }
    static LV2_Worker_Status antworte(LV2_Worker_Respond_Handle h, uint32_t size, const void* data)
    {
        auto* s = static_cast<Lv2PeerImpl*>(h);
        const auto* b = static_cast<const uint8_t*>(data);
        s->antworten_.emplace_back(b, b + size);
        return LV2_WORKER_SUCCESS;
    }
    // Carries out the queued jobs, hands their responses back and repeats until nothing new was
    // queued.
    void arbeite()
    {
        if (!worker_) return;
        LV2_Handle h = lilv_instance_get_handle(inst_);
        while (!auftraege_.empty()) {
            // Takes the queue away first: work or work_response may schedule again, and growing
            // the vector being walked would invalidate the loop. New jobs wait for the next pass.
            auto jetzt = std::move(auftraege_);
            auftraege_.clear();
            for (auto& a : jetzt) worker_->work(h, antworte, this, uint32_t(a.size()), a.data());
            for (auto& a : antworten_)
                if (worker_->work_response) worker_->work_response(h, uint32_t(a.size()), a.data());
            antworten_.clear();
        }
        // Called after each run, even one without jobs, but only once the responses are delivered.
        if (worker_->end_run) worker_->end_run(h);
    }

    std::string name_;
    int block_;
    float rate_;
    int32_t blockI_ = 0, eins_ = 1;
    LilvWorld* welt_ = nullptr;
    LilvInstance* inst_ = nullptr;
    const LV2_Worker_Interface* worker_ = nullptr;
    Uris uris_;
    LV2_URID_Map map_ {};
    LV2_URID_Unmap unmap_ {};
    LV2_Log_Log log_ {};
    LV2_Worker_Schedule sched_ {};
    std::vector<LV2_Options_Option> optionen_;
    std::vector<LV2_Feature> features_;
    std::vector<const LV2_Feature*> featureListe_;
    std::vector<float> werte_;
    std::map<std::string, uint32_t> regler_;
    std::vector<std::vector<float>> audioEin_, audioAus_, ersatz_;
    std::vector<std::vector<uint64_t>> atomEin_, atomAus_;
    std::vector<std::vector<uint8_t>> auftraege_, antworten_;
};

} // namespace

std::unique_ptr<Peer> macheLv2Peer(const std::string& uri, double rate, int block, std::string& fehler)
{
    // synthv1's DSP library pulls in Qt, which wants a platform even headless.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The URI serves as the name until lade finds the plug-in's own.
    auto p = std::make_unique<Lv2PeerImpl>(uri, rate, block);
    if (!p->lade(uri, fehler)) return nullptr;
    return p;
}

} // namespace qivpeer
