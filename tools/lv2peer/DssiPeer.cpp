// DSSI hosting (amsynth ships no LV2 build in Debian): the plug-in's controls
// start at their LADSPA defaults, MIDI goes in as ALSA sequencer events.
#include "Lv2Peer.h"

#include <dlfcn.h>
#include <dssi.h>

#include <cmath>
#include <cstring>
#include <map>

namespace qivpeer {
namespace {

// Turns a port's LADSPA range hint into its starting value. Low, middle and high are weighted
// means of the two bounds; the fixed defaults (0, 1, 100, 440) ignore the bounds.
float vorgabe(const LADSPA_PortRangeHint& h, double rate)
{
    const auto d = h.HintDescriptor;
    float lo = h.LowerBound, hi = h.UpperBound;
    // With this hint the bounds are multiples of the sample rate: an upper bound of 0.5 at 48000
    // Hz becomes 24000. Scaling comes first because every use of lo and hi below relies on it.
    if (LADSPA_IS_HINT_SAMPLE_RATE(d)) {
        lo *= float(rate);
        hi *= float(rate);
    }
    // A logarithm needs positive bounds, so a logarithmic port that starts at 0 is interpolated
    // linearly.
    const bool lg = LADSPA_IS_HINT_LOGARITHMIC(d) && lo > 0 && hi > 0;
    // t is the share of the upper bound. From 20 to 20000 with t = 0.25 the logarithmic form gives
    // about 112, the linear one 5015.
    auto mitte = [&](float t) {
        return lg ? std::exp(std::log(lo) * (1 - t) + std::log(hi) * t) : lo * (1 - t) + hi * t;
    };
    switch (d & LADSPA_HINT_DEFAULT_MASK) {
    case LADSPA_HINT_DEFAULT_MINIMUM: return lo;
    case LADSPA_HINT_DEFAULT_LOW: return mitte(0.25f);
    case LADSPA_HINT_DEFAULT_MIDDLE: return mitte(0.5f);
    case LADSPA_HINT_DEFAULT_HIGH: return mitte(0.75f);
    case LADSPA_HINT_DEFAULT_MAXIMUM: return hi;
    case LADSPA_HINT_DEFAULT_0: return 0.f;
    case LADSPA_HINT_DEFAULT_1: return 1.f;
    case LADSPA_HINT_DEFAULT_100: return 100.f;
    case LADSPA_HINT_DEFAULT_440: return 440.f;
    default: return LADSPA_IS_HINT_BOUNDED_BELOW(d) ? lo : 0.f;
    }
}

class DssiPeerImpl final : public Peer {
public:
    ~DssiPeerImpl() override
    {
        if (h_) {
            if (l_->deactivate) l_->deactivate(h_);
            l_->cleanup(h_);
        }
        // d_ and l_ point into the library and cleanup is code from it, so unloading comes last.
        if (so_) dlclose(so_);
    }

    bool lade(const std::string& datei, const std::string& label, double rate, int block, std::string& fehler)
    {
        so_ = dlopen(datei.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!so_) {
            fehler = "not installed: " + datei;
            return false;
        }
        auto holen = reinterpret_cast<DSSI_Descriptor_Function>(dlsym(so_, "dssi_descriptor"));
        if (!holen) {
            fehler = "no DSSI plug-in: " + datei;
            return false;
        }
        // The plug-in ends its list with a null descriptor. An empty label takes the first entry.
        for (unsigned long i = 0; const DSSI_Descriptor* d = holen(i); ++i)
            if (label.empty() || label == d->LADSPA_Plugin->Label) {
                d_ = d;
                break;
            }
        if (!d_ || !d_->run_synth) {
            fehler = "no DSSI synth labelled '" + label + "' in " + datei;
            return false;
        }
        l_ = d_->LADSPA_Plugin;
        name_ = l_->Name;
        h_ = l_->instantiate(l_, (unsigned long)rate);
        if (!h_) {
            fehler = "instantiation failed: " + datei;
            return false;
        }
        // One slot per port, indexed by port number; audio ports leave theirs unused. The ports
        // keep addresses into this vector, so it must not be resized after this.
        werte_.assign(l_->PortCount, 0.f);
        for (unsigned long i = 0; i < l_->PortCount; ++i) {
            const auto pd = l_->PortDescriptors[i];
            if (LADSPA_IS_PORT_AUDIO(pd)) {
                auto& v = LADSPA_IS_PORT_INPUT(pd) ? ein_ : aus_;
                // Adding a further buffer may move the vector objects but not their heap storage,
                // so addresses handed out earlier stay valid.
                v.emplace_back(size_t(block), 0.f);
                l_->connect_port(h_, i, v.back().data());
            } else {
                werte_[i] = vorgabe(l_->PortRangeHints[i], rate);
                regler_[l_->PortNames[i]] = i;
                l_->connect_port(h_, i, &werte_[i]);
            }
        }
        if (aus_.empty()) {
            fehler = "no audio output";
            return false;
        }
        // Fixes the number of events one block can carry; rechne drops those beyond it and so
        // never allocates here.
        seq_.resize(4096);
        if (l_->activate) l_->activate(h_);
        return true;
    }

    const std::string& name() const override { return name_; }

    bool setzeRegler(const std::string& symbol, float wert) override
    {
        auto it = regler_.find(symbol);
        if (it == regler_.end()) return false;
        werte_[it->second] = wert;
        return true;
    }

    void rechne(const float* einL, const float* einR, float* ausL, float* ausR, int n, const MidiEreignis* ev,
                int nEv) override
    {
        // The first audio input gets the left channel, any further one the right.
        for (size_t k = 0; k < ein_.size(); ++k)
            std::memcpy(ein_[k].data(), k == 0 ? einL : einR, sizeof(float) * size_t(n));
        unsigned long m = 0;
        for (int e = 0; e < nEv && m < seq_.size(); ++e) {
            snd_seq_event_t& s = seq_[m];
            std::memset(&s, 0, sizeof s);
            s.time.tick = (unsigned)ev[e].frame;
            const uint8_t st = ev[e].bytes[0] & 0xF0, ch = ev[e].bytes[0] & 0x0F;
            const uint8_t a = ev[e].bytes[1], b = ev[e].bytes[2];
            // A note-on with velocity 0 is a note-off in MIDI, so it falls through to the next
            // branch.
            if (st == 0x90 && b > 0) {
                s.type = SND_SEQ_EVENT_NOTEON;
                s.data.note = { ch, a, b, 0, 0 };
            } else if (st == 0x80 || st == 0x90) {
                s.type = SND_SEQ_EVENT_NOTEOFF;
                s.data.note = { ch, a, 0, 0, 0 };
            } else if (st == 0xB0) {
                s.type = SND_SEQ_EVENT_CONTROLLER;
                s.data.control.channel = ch;
                s.data.control.param = a;
                s.data.control.value = b;
            } else if (st == 0xE0) {
                s.type = SND_SEQ_EVENT_PITCHBEND;
                s.data.control.channel = ch;
                // Joins two 7-bit halves, low one first, and centres them: bytes 0, 64 give 8192 -
                // 8192 = 0, and 127, 127 give 8191.
                s.data.control.value = (int(b) << 7 | a) - 8192;
            } else {
                // Leaves m alone, so the next event reuses this slot; the memset above clears what
                // is left in it.
                continue;
            }
            ++m;
        }
        d_->run_synth(h_, (unsigned long)n, seq_.data(), m);
        std::memcpy(ausL, aus_[0].data(), sizeof(float) * size_t(n));
        // With a single output the index becomes 0 and both channels get the same signal.
        std::memcpy(ausR, aus_[std::min<size_t>(1, aus_.size() - 1)].data(), sizeof(float) * size_t(n));
    }

private:
    void* so_ = nullptr;
    const DSSI_Descriptor* d_ = nullptr;
    const LADSPA_Descriptor* l_ = nullptr;
    LADSPA_Handle h_ = nullptr;
    std::string name_;
    std::vector<float> werte_;
    std::map<std::string, unsigned long> regler_;
    std::vector<std::vector<float>> ein_, aus_;
    std::vector<snd_seq_event_t> seq_;
};

} // namespace

std::unique_ptr<Peer> macheDssiPeer(const std::string& datei, const std::string& label, double rate, int block,
                                    std::string& fehler)
{
    auto p = std::make_unique<DssiPeerImpl>();
    if (!p->lade(datei, label, rate, block, fehler)) return nullptr;
    return p;
}

} // namespace qivpeer
