/*
 * Fills the media slots, even-numbered ones with sound and odd-numbered ones with small grey
 * pictures, and lends the current asset to a reader that takes no lock. A request through set is
 * answered at once from another slot or the built-in set, or else goes as a job to the pool, where
 * laden decodes it. Each change to a slot runs under mutex_ and raises the slot's generation, so a
 * job that finishes late finds its number outdated and drops its result. publish and acquire form
 * a hazard pointer pair: a replaced asset stays alive while the reader has it marked, until a
 * later publish on that slot. describe and recall turn the slots into a tree and back, with
 * decoded media embedded where wanted.
 */
#include "Media.h"

#include "FfmpegFormat.h"
#include "Programme.h"
#include "Sha256.h"
#include "SurlowData.h"
#include "VideoLeser.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace murv {
namespace {

// 4194304 frames are about 87 seconds at 48000 Hz.
constexpr int64_t kHoechstFrames = 4194304;
// 120 seconds, the longest video accepted, at 24 pictures per second.
constexpr int kHoechstBilder = 2880;
// decodeVideo writes 96 × 64 = 6144 bytes into each picture, so this must not be smaller.
constexpr int kBild = VideoView::kBildBytes;
const char* kFabrik = "factory:";

bool istFabrik(const std::string& p) { return p.rfind(kFabrik, 0) == 0; }

// Returns null when no format recognises the stream, or when length or rate is out of bounds. A
// mono source leaves right empty, which portabel later reads as one channel; channels beyond the
// second are dropped.
std::shared_ptr<Asset> decodeAudio(std::unique_ptr<juce::InputStream> strom)
{
    if (strom == nullptr) return nullptr;
    juce::AudioFormatManager formate;
    qivvst::registriereFormate(formate);
    std::unique_ptr<juce::AudioFormatReader> leser(formate.createReaderFor(std::move(strom)));
    // The rate test is a negated range so that NaN is refused as well. The length limit also makes
    // the later cast to int lossless.
    if (leser == nullptr || leser->lengthInSamples < 1 || leser->lengthInSamples > kHoechstFrames
        || !(leser->sampleRate >= 1000.0 && leser->sampleRate <= 384000.0))
        return nullptr;
    auto a = std::make_shared<Asset>();
    const int kanaele = leser->numChannels < 2 ? 1 : 2;
    const int n = static_cast<int>(leser->lengthInSamples);
    a->left.assign(static_cast<size_t>(n), 0.0f);
    if (kanaele == 2) a->right.assign(static_cast<size_t>(n), 0.0f);
    float* ziele[2] = {a->left.data(), kanaele == 2 ? a->right.data() : nullptr};
    if (!leser->read(ziele, kanaele, 0, n)) return nullptr;
    a->saeubereUndSpitzen();
    a->rate = leser->sampleRate;
    return a;
}

// `weiter` is asked between frames: a decode nobody waits for any more stops.
std::shared_ptr<Asset> decodeVideo(const juce::File& datei, const std::function<bool()>& weiter)
{
    VideoLeser leser(datei.getFullPathName().toStdString());
    const double dauer = leser.dauer();
    if (!leser.offen() || !std::isfinite(dauer) || dauer <= 0.0 || dauer > 120.0) return nullptr;
    auto a = std::make_shared<Asset>();
    a->duration = dauer;
    double naechste = 0.0, t = 0.0;
    const uint8_t* px = nullptr;
    int zeile = 0;
    while (leser.naechstes(t, px, zeile)) {
        if (!weiter()) return nullptr;
        // Thins the source to at most about 24 pictures per second. After a picture at 0 the next
        // must come at 0.04157 or later: a 24 fps source passes whole (0.04167), while a 60 fps
        // one loses 0.0167 and 0.0333 and keeps 0.05.
        if (!std::isfinite(t) || t + 0.00001 < naechste || static_cast<int>(a->times.size()) >= kHoechstBilder)
            continue;
        const int w = VideoLeser::kBreite, h = VideoLeser::kHoehe;
        a->times.push_back(std::max(t, 0.0));
        const size_t basis = a->frames.size();
        a->frames.resize(basis + kBild, 0);
        for (int y = 0; y < 64; ++y) {
            // Takes one source pixel per target pixel, without averaging. Rounding down keeps the
            // row below h, since h * 63 / 64 < h. zeile is the row stride in bytes and may exceed
            // the visible width.
            const uint8_t* reihe = px + static_cast<size_t>(h * y / 64) * static_cast<size_t>(zeile);
            for (int x = 0; x < 96; ++x) {
                const uint8_t* p = reihe + 4 * (x * w / 96);
                // The weights add up to 256, so the shift by 8 maps full white to 255 and cannot
                // overflow a byte.
                a->frames[basis + static_cast<size_t>(y * 96 + x)] =
                    static_cast<uint8_t>((29 * p[0] + 150 * p[1] + 77 * p[2]) >> 8);
            }
        }
        naechste = t + 1.0 / 24.0 - 0.0001;
    }
    if (leser.fehlgeschlagen() || a->times.empty()) return nullptr;
    return a;
}

// Reads in pieces of 64 KiB so that weiter is asked often, even for a big file. An empty string
// means the file did not open or the load was called off.
std::string dateiHash(const juce::File& datei, const std::function<bool()>& weiter)
{
    juce::FileInputStream ein(datei);
    if (!ein.openedOk()) return {};
    Sha256 s;
    juce::HeapBlock<char> puffer(1 << 16);
    for (;;) {
        const int n = ein.read(puffer.get(), 1 << 16);
        if (n <= 0) break;
        if (!weiter()) return {};
        s.dazu(puffer.get(), static_cast<size_t>(n));
    }
    return s.hex();
}

// Copies instead of casting the pointer because fields in the record are not aligned: the first
// double starts at byte 4.
template <typename T> T lies(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);  // little-endian machines only, as the record says
    return v;
}

} // namespace

Media::Media() { factory(0); }

// The flag goes up first so that a running decode gives up at its next weiter. The pool is then
// waited for without a time limit, because its jobs use this object.
Media::~Media()
{
    ende_.store(true);
    pool_.removeAllJobs(true, -1);
}

// Takes the two sounds from the program and the same film for both picture slots. These are
// built-in paths, so set finishes them without the pool.
void Media::factory(int program)
{
    set(0, programSample(program, 0), {}, {});
    set(1, "factory:film", {}, {});
    set(2, programSample(program, 1), {}, {});
    set(3, "factory:film", {}, {});
}

// Call with mutex_ held. The retired list keeps a strong reference to the old asset, so the
// reader's raw pointer stays valid, and assets are released here rather than on the reader's
// thread.
void Media::publish(Slot& slot, std::shared_ptr<Asset const> next)
{
    if (next == slot.owner) return;
    if (slot.owner != nullptr) slot.retired.push_back(slot.owner);
    slot.owner = std::move(next);
    // live must change before hazard is read, both sequentially consistent. Either the reader's
    // second look at live sees the new pointer and it tries again, or its mark is already visible
    // here and the old asset is kept.
    slot.live.exchange(slot.owner.get(), std::memory_order_seq_cst);
    const Asset* h = slot.hazard.load(std::memory_order_seq_cst);
    auto& r = slot.retired;
    r.erase(std::remove_if(r.begin(), r.end(), [h](const auto& a) { return a.get() != h; }), r.end());
}

// An empty hash accepts whatever content the path has. Where a slot already holds a matching
// asset, data goes unused.
void Media::set(int slot, const juce::String& pfadText, const juce::String& hashText, juce::MemoryBlock data)
{
    if (slot < 0 || slot >= kSlots) return;
    const std::string pfad = pfadText.toStdString(), hash = hashText.toStdString();
    uint64_t g = 0;
    {
        std::lock_guard<std::mutex> l(mutex_);
        Slot& s = slots_[static_cast<size_t>(slot)];
        // Asking again for what is already there changes nothing, so neither the generation nor
        // the reader is disturbed.
        if (s.owner != nullptr && s.status == "Ready" && s.path == pfad && (hash.empty() || hash == s.hash)) return;
        for (Slot& o : slots_)
            if (o.owner != nullptr && o.status == "Ready" && o.path == pfad && (hash.empty() || hash == o.hash)) {
                auto geteilt = o.owner;
                // Raised here too, or a load still running for this slot would later replace the
                // shared asset.
                ++s.generation;
                s.path = pfad;
                s.hash = geteilt->hash;
                s.status = "Ready";
                publish(s, geteilt);
                return;
            }
        // The job carries this number; laden may store its result only while the slot still has
        // it.
        g = ++s.generation;
        s.path = pfad;
        s.hash = hash;
        // An empty path and an unknown built-in name both end as "Empty".
        if (pfad.empty() || istFabrik(pfad)) {
            auto a = fabrik(pfad);
            publish(s, a);
            s.status = a != nullptr ? "Ready" : "Empty";
            if (a != nullptr) s.hash = a->hash;
            return;
        }
        s.status = "Loading";
        // The old asset is withdrawn straight away, so acquire yields null until the load is done.
        publish(s, nullptr);
    }
    // Queued after the lock is released. The job owns copies of the strings and the moved data, as
    // the caller's arguments are gone when it runs.
    pool_.addJob(std::function<void()>([this, slot, g, pfad, hash, data = std::move(data)]() mutable {
        laden(slot, g, pfad, hash, std::move(data));
    }));
}

// Runs on a pool thread and decodes without the lock, so other calls need not wait for it.
// Embedded data takes precedence over the file, which is then not looked at. fehler always names
// the stage reached and becomes the status if no asset results.
void Media::laden(int slot, uint64_t g, std::string pfad, std::string hash, juce::MemoryBlock data)
{
    std::string fehler = "Missing";
    std::shared_ptr<Asset> a;
    // Another file for the slot, or the device going away, makes this load moot.
    const auto weiter = [this, slot, g] {
        return !ende_.load(std::memory_order_relaxed)
               && slots_[static_cast<size_t>(slot)].generation.load(std::memory_order_relaxed) == g;
    };
    if (data.getSize() > 0) {
        fehler = "Invalid portable media";
        // Odd slots expect pictures, even ones sound; the same test picks the file decoder below.
        a = vonPortabel(data, (slot & 1) != 0);
        if (a != nullptr) {
            a->hash = hash;
            // Marks the asset as having come from a record, so that describe embeds it again even
            // when not asked for all.
            a->portable = true;
        }
    } else if (juce::File::isAbsolutePath(pfad)) {
        const juce::File datei(pfad);
        if (datei.existsAsFile() && datei.getSize() <= kDateiGrenze) {
            const std::string endung = datei.getFileExtension().toLowerCase().toStdString();
            const std::string fp = dateiHash(datei, weiter);
            // A file whose content differs from the recorded hash is refused, not silently used in
            // its place.
            if (!hash.empty() && hash != fp) {
                fehler = "Fingerprint changed";
            } else {
                fehler = "Unsupported or over budget";
                if ((slot & 1) != 0) {
                    a = decodeVideo(datei, weiter);
                } else {
                    static const char* endungen[] = {".wav", ".aif", ".aiff", ".flac", ".mp3", ".ogg", ".m4a", ".caf"};
                    for (const char* e : endungen)
                        if (endung == e) {
                            a = decodeAudio(std::make_unique<juce::FileInputStream>(datei));
                            break;
                        }
                }
                if (a != nullptr) a->hash = fp;
            }
        }
    }
    if (a != nullptr) a->path = pfad;
    std::shared_ptr<Asset const> fertig = std::move(a);
    std::lock_guard<std::mutex> l(mutex_);
    Slot& s = slots_[static_cast<size_t>(slot)];
    // Checked under the lock, where the number cannot change before publish. fertig is declared
    // before the lock, so a dropped asset is freed after the mutex is released.
    if (s.generation != g) return;
    publish(s, fertig);
    s.status = fertig != nullptr ? "Ready" : fehler;
    if (fertig != nullptr) s.hash = fertig->hash;
}

// Puts a finished asset into the slot without decoding; path and hash come from the asset itself.
void Media::bind(int slot, std::shared_ptr<Asset const> const& asset)
{
    if (slot < 0 || slot >= kSlots || asset == nullptr) return;
    std::lock_guard<std::mutex> l(mutex_);
    Slot& s = slots_[static_cast<size_t>(slot)];
    ++s.generation;
    s.path = asset->path;
    s.hash = asset->hash;
    s.status = "Ready";
    publish(s, asset);
}

void Media::assign(int slot, int from)
{
    if (slot < 0 || slot >= kSlots || from < 0 || from >= kSlots || slot == from) return;
    std::lock_guard<std::mutex> l(mutex_);
    Slot& s = slots_[static_cast<size_t>(slot)];
    const Slot& f = slots_[static_cast<size_t>(from)];
    ++s.generation;
    s.path = f.path;
    s.hash = f.hash;
    s.status = f.status;
    publish(s, f.owner);
}

// Exchanges 0 with 2 and 1 with 3, so sound stays in even slots and pictures in odd ones.
void Media::swapSystems()
{
    std::lock_guard<std::mutex> l(mutex_);
    for (int k = 0; k < 2; ++k) {
        Slot& a = slots_[static_cast<size_t>(k)];
        Slot& b = slots_[static_cast<size_t>(k + 2)];
        std::swap(a.path, b.path);
        std::swap(a.hash, b.hash);
        std::swap(a.status, b.status);
        ++a.generation;
        ++b.generation;
        // Both references are taken first because the first publish overwrites a.owner. The owners
        // go through publish, not std::swap, so that live and the retired list follow.
        auto assetA = a.owner, assetB = b.owner;
        publish(a, assetB);
        publish(b, assetA);
    }
}

// The caller gets strong references, so the assets outlive any later change to the slots.
std::array<std::shared_ptr<Asset const>, Media::kSlots> Media::refs() const
{
    std::lock_guard<std::mutex> l(mutex_);
    std::array<std::shared_ptr<Asset const>, kSlots> r;
    for (int i = 0; i < kSlots; ++i) r[static_cast<size_t>(i)] = slots_[static_cast<size_t>(i)].owner;
    return r;
}

// A slot still loading and one that failed both count as not ready; a slot with an empty path does
// not hold things up.
bool Media::portableReady() const
{
    std::lock_guard<std::mutex> l(mutex_);
    for (const Slot& s : slots_)
        if (!s.path.empty() && s.owner == nullptr) return false;
    return true;
}

juce::String Media::path(int slot) const
{
    if (slot < 0 || slot >= kSlots) return {};
    std::lock_guard<std::mutex> l(mutex_);
    return juce::String::fromUTF8(slots_[static_cast<size_t>(slot)].path.c_str());
}

// Shows the bare file name for an absolute path and the whole text otherwise, as in "Ready ·
// factory:film".
juce::String Media::status(int slot) const
{
    if (slot < 0 || slot >= kSlots) return {};
    std::lock_guard<std::mutex> l(mutex_);
    const Slot& s = slots_[static_cast<size_t>(slot)];
    const juce::String pfad = juce::String::fromUTF8(s.path.c_str());
    const juce::String name = istFabrik(s.path) || !juce::File::isAbsolutePath(pfad) ? pfad : juce::File(pfad).getFileName();
    return juce::String(s.status) + juce::String::fromUTF8(" \xc2\xb7 ") + name;
}

juce::Array<juce::var> Media::wave(int slot) const
{
    juce::Array<juce::var> w;
    if (slot < 0 || slot >= kSlots) return w;
    std::lock_guard<std::mutex> l(mutex_);
    const auto& a = slots_[static_cast<size_t>(slot)].owner;
    if (a != nullptr)
        for (float p : a->peaks) w.add(static_cast<double>(p));
    return w;
}

juce::ValueTree Media::describe(bool all) const
{
    std::lock_guard<std::mutex> l(mutex_);
    juce::ValueTree m("Media");
    for (int i = 0; i < kSlots; ++i) {
        const Slot& s = slots_[static_cast<size_t>(i)];
        juce::ValueTree c("Slot");
        c.setProperty("i", i, nullptr);
        c.setProperty("path", juce::String::fromUTF8(s.path.c_str()), nullptr);
        c.setProperty("hash", juce::String(s.hash), nullptr);
        // Built-in media are found again by name and need no cache. Without all, only assets that
        // arrived embedded are written out again, since their file was not what was loaded here.
        if (s.owner != nullptr && (all || s.owner->portable) && !istFabrik(s.path))
            c.setProperty("cache", portabel(*s.owner), nullptr);
        m.appendChild(c, nullptr);
    }
    return m;
}

// Slots the tree does not mention stay as they are. Without a binary cache the block stays empty
// and set goes by the path.
void Media::recall(const juce::ValueTree& media)
{
    for (const auto& c : media) {
        const int i = static_cast<int>(c.getProperty("i", -1));
        if (i < 0 || i >= kSlots) continue;
        juce::MemoryBlock cache;
        if (const auto* b = c.getProperty("cache").getBinaryData()) cache = *b;
        set(i, c.getProperty("path").toString(), c.getProperty("hash").toString(), std::move(cache));
    }
}

// For a single reader, as each slot has one hazard mark; slot must be in range. The pointer holds
// until release or the next acquire on the same slot, and may be null.
const Asset* Media::acquire(int slot) noexcept
{
    Slot& s = slots_[static_cast<size_t>(slot)];
    for (int versuch = 0; versuch < 3; ++versuch) {
        const Asset* p = s.live.load(std::memory_order_seq_cst);
        s.hazard.exchange(p, std::memory_order_seq_cst);
        // Only a pointer that is still live after being marked is protected; one replaced in
        // between may already be freed. Three attempts bound the time spent, and null then means
        // nothing for this round.
        if (s.live.load(std::memory_order_seq_cst) == p) return p;
    }
    s.hazard.exchange(nullptr, std::memory_order_seq_cst);
    return nullptr;
}

// Frees nothing itself: retired assets go at the next publish on their slot.
void Media::release() noexcept
{
    for (Slot& s : slots_) s.hazard.exchange(nullptr, std::memory_order_seq_cst);
}

// Writes a 32-byte header (version, rate, duration, channels, frames, pictures), then left, right,
// picture times and pictures. One second of stereo at 48000 Hz takes 32 + 2 * 48000 * 4 = 384032
// bytes. vonPortabel reads the same offsets, so change both together.
juce::MemoryBlock Media::portabel(const Asset& a)
{
    const int32_t kanaele = !a.right.empty() ? 2 : (!a.left.empty() ? 1 : 0);
    const int32_t n = static_cast<int32_t>(a.left.size());
    const int32_t bilder = static_cast<int32_t>(a.times.size());
    juce::MemoryOutputStream aus;
    aus.writeInt(1);
    aus.writeDouble(a.rate);
    aus.writeDouble(a.duration);
    aus.writeInt(kanaele);
    aus.writeInt(n);
    aus.writeInt(bilder);
    if (kanaele >= 1) aus.write(a.left.data(), a.left.size() * sizeof(float));
    if (kanaele == 2) {
        // A right channel shorter than the left cannot come from a decoder; pad it all the same.
        std::vector<float> r(a.right);
        r.resize(a.left.size(), 0.0f);
        aus.write(r.data(), r.size() * sizeof(float));
    }
    if (bilder > 0) {
        aus.write(a.times.data(), a.times.size() * sizeof(double));
        std::vector<uint8_t> b(a.frames);
        b.resize(static_cast<size_t>(bilder) * kBild, 0);
        aus.write(b.data(), b.size());
    }
    return aus.getMemoryBlock();
}

std::shared_ptr<Asset> Media::vonPortabel(const juce::MemoryBlock& data, bool video)
{
    const auto* p = static_cast<const uint8_t*>(data.getData());
    const size_t groesse = data.getSize();
    if (groesse < 32 || lies<int32_t>(p) != 1) return nullptr;
    const double rate = lies<double>(p + 4), dauer = lies<double>(p + 12);
    if (!std::isfinite(rate) || rate < 1000.0 || rate > 384000.0) return nullptr;
    if (!std::isfinite(dauer) || dauer < 0.0 || dauer > 120.0) return nullptr;
    // Read as unsigned so that a negative count turns huge and fails the upper limits.
    const uint32_t kanaele = lies<uint32_t>(p + 20), n = lies<uint32_t>(p + 24), bilder = lies<uint32_t>(p + 28);
    if (kanaele > 2 || n > kHoechstFrames || bilder > static_cast<uint32_t>(kHoechstBilder)) return nullptr;
    if (video ? bilder < 1 : bilder != 0) return nullptr;
    const uint64_t erwartet = uint64_t(kanaele) * n * 4 + uint64_t(bilder) * (8 + kBild);
    // The size must match exactly, and this comes before any allocation or copy: the copies below
    // rely on it to stay inside the block.
    if (groesse - 32 != erwartet) return nullptr;
    auto a = std::make_shared<Asset>();
    a->rate = rate;
    a->duration = dauer;
    const uint8_t* q = p + 32;
    // A channel of no frames copies nothing (an empty vector's data may be null).
    if (kanaele >= 1 && n > 0) { a->left.resize(n); std::memcpy(a->left.data(), q, size_t(n) * 4); q += size_t(n) * 4; }
    if (kanaele == 2 && n > 0) { a->right.resize(n); std::memcpy(a->right.data(), q, size_t(n) * 4); q += size_t(n) * 4; }
    a->saeubereUndSpitzen();
    if (bilder > 0) {
        a->times.resize(bilder);
        std::memcpy(a->times.data(), q, size_t(bilder) * 8);
        q += size_t(bilder) * 8;
        // Times may repeat but not run backwards; the negated comparison also fails when either
        // neighbour is NaN.
        for (size_t i = 1; i < a->times.size(); ++i)
            if (!(a->times[i] >= a->times[i - 1])) return nullptr;
        if (!(dauer > 0.0)) return nullptr;
        a->frames.assign(q, q + size_t(bilder) * kBild);
    }
    return a;
}

// Finds a built-in asset by its full path, or returns null. The assets are shared, so slots with
// the same key hold the same object.
std::shared_ptr<Asset const> Media::fabrik(const std::string& key)
{
    struct Satz {
        std::shared_ptr<Asset const> medien[4];
        Satz()
        {
            const char* namen[3] = {"wood", "water", "teeth"};
            const char* daten[3] = {SurlowData::wood_wav, SurlowData::water_wav, SurlowData::teeth_wav};
            const int groessen[3] = {SurlowData::wood_wavSize, SurlowData::water_wavSize, SurlowData::teeth_wavSize};
            for (int i = 0; i < 3; ++i) {
                // The stream reads the packed bytes in place (false means no copy), which works
                // because they last as long as the program.
                auto a = decodeAudio(std::make_unique<juce::MemoryInputStream>(daten[i], size_t(groessen[i]), false));
                if (a == nullptr) continue;  // cannot happen with the set the build packs
                a->path = std::string(kFabrik) + namen[i];
                a->hash = Sha256::von(daten[i], size_t(groessen[i]));
                medien[i] = a;
            }
            auto f = std::make_shared<Asset>();
            const auto* b = reinterpret_cast<const uint8_t*>(SurlowData::film_gray);
            f->frames.assign(b, b + SurlowData::film_graySize);
            const int n = SurlowData::film_graySize / kBild;
            // Picture k stands at k / 24 seconds, so picture 48 at 2.0.
            for (int k = 0; k < n; ++k) f->times.push_back(k / 24.0);
            f->duration = 4.0;
            f->path = std::string(kFabrik) + "film";
            f->hash = Sha256::von(b, size_t(SurlowData::film_graySize));
            medien[3] = f;
        }
    };
    // Built once, on the first call, with the language guarding against two threads doing it
    // together; afterwards it is only read.
    static const Satz satz;
    if (key.empty()) return nullptr;
    for (const auto& m : satz.medien)
        if (m != nullptr && m->path == key) return m;
    return nullptr;
}

} // namespace murv
