/*
 * Runs the Amblet script engine on a logic thread and exchanges timed events with the host's audio
 * thread. Incoming MIDI and block commands travel through a ring without locks, while commands
 * from elsewhere go through the locked queue in rahmen; a shared sequence number lets the logic
 * thread merge both in order. Each block command makes the engine compute ahead, and its notes
 * land in a second ring from which holeMidiBlock takes those due. Engine time counts at 48000 Hz,
 * so host times are converted on the way in and out. The host sets the transport before it fetches
 * a block, because the block command carries it.
 */
#include "dev_amblet.h"
#include "dev_amblet_intern.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <limits>
#include "ZahlText.h"
#include "OfflineWarten.h"

namespace qivvst {

namespace {

// In gesendet this marks a parameter the engine has not been told yet, which forces the next
// comparison in diene to send it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A word is a number when strtod takes all of it.
qivtarn::JsWert wort(const std::string& t)
{
    // An empty string would also pass the end test below and turn into the number 0, so it is kept
    // as text.
    if (!t.empty()) {
        char* e = nullptr;
        const double d = qivtarn::strtodC(t.c_str(), &e);
        if (e == t.c_str() + t.size()) return qivtarn::JsWert(d);
    }
    return qivtarn::JsWert(t);
}

std::vector<qivtarn::JsWert> meldung(const std::vector<std::string>& w)
{
    std::vector<qivtarn::JsWert> v;
    v.reserve(w.size());
    for (const std::string& s : w) v.push_back(wort(s));
    return v;
}

} // namespace

// Builds the parameter and preset tables once, from a temporary engine, and shares them between
// all instances. The static's initialisation is thread safe.
const K_amblet::Katalog& K_amblet::kat()
{
    static const Katalog k = [] {
        Katalog c;
        qivtarn::AmbletNotes probe(0, 48000.0);
        const int n = std::max(probe.anzahlParam(), 0);
        c.ids.reserve(size_t(n));
        c.namen.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            const qivtarn::AmbletParamInfo* p = probe.paramInfo(i);
            c.ids.push_back(p ? p->id : std::string());
            c.namen.push_back(p ? p->name : std::string());
            c.ganz.push_back(p && p->typ != 0 ? 1 : 0);
            // emplace keeps the first index when an id occurs twice.
            c.index.emplace(c.ids.back(), i);
        }
        // The rows take c_str() from ids and namen, so they are built only after both lists have
        // stopped growing. A reallocation could move short strings and leave such pointers
        // dangling.
        for (int i = 0; i < n; ++i) {
            const qivtarn::AmbletParamInfo* p = probe.paramInfo(i);
            c.zeilen.push_back({c.ids[size_t(i)].c_str(), c.namen[size_t(i)].c_str(), p ? float(p->min) : 0.0f,
                                p ? float(p->max) : 0.0f, p ? float(p->start) : 0.0f, 1.0f, ""});
        }
        for (int i = 0; i < probe.anzahlPresets(); ++i) {
            const char* s = probe.presetName(i);
            c.presets.emplace_back(s ? s : "");
        }
        return c;
    }();
    return k;
}

K_amblet::K_amblet() : katalog(&kat()), anzahl(int(katalog->zeilen.size()))
{
    werte = std::make_unique<std::atomic<float>[]>(size_t(std::max(anzahl, 1)));
    for (int i = 0; i < anzahl; ++i) werte[size_t(i)].store(katalog->zeilen[size_t(i)].start);
    gesendet.assign(size_t(anzahl), kNaN);
    hub = SchlagHub::aktuell();
    if (hub) hubNr = hub->anmelden([this](const std::vector<std::string>& w) { rahmen.legBus(w); });
    rahmen.setzeAnschluss(std::make_shared<taktfunk::Anschluss>(
        [this](std::vector<std::string>&& w) { rahmen.legBus(std::move(w)); }));
    // Started last, because arbeit uses the values, the bookkeeping and the connections set up
    // above.
    logik = std::thread([this] { arbeit(); });
}

// Cuts off both sources of bus messages first, since their callbacks capture this, then stops and
// joins the thread before the members go away.
K_amblet::~K_amblet()
{
    rahmen.setzeAnschluss(nullptr);
    if (hub) hub->abmelden(hubNr);
    {
        // Setting stop under the mutex keeps a waiter from checking its condition just before the
        // change and then missing the wake-up.
        std::lock_guard<std::mutex> g(rahmen.haupt);
        stop = true;
    }
    rahmen.wecker.notify_all();
    fortschritt.notify_all();
    if (logik.joinable()) logik.join();
}

int64_t K_amblet::motorZeit(int64_t hostZeit) const
{
    const double r = rate.load(std::memory_order_relaxed);
    if (r == 48000.0) return hostZeit;
    // At 44100 Hz, host sample 441 becomes engine sample 480. Rounding down is consistent for
    // every time, so neighbouring blocks meet without gap or overlap when lengths are taken as
    // differences.
    return int64_t(std::floor(double(hostZeit) * 48000.0 / r));
}

void K_amblet::setzeAbtastrate(double r)
{
    if (std::isfinite(r) && r > 0) rate.store(r);
}

void K_amblet::vorbereiten(int m)
{
    // The delay covers one host block in engine samples.
    const double r = rate.load();
    // A block of 512 at 44100 Hz needs 558 engine samples. Smaller results are raised to 512.
    const int64_t e = int64_t(std::ceil(double(std::max(m, 0)) * 48000.0 / r));
    D.store(int32_t(std::clamp<int64_t>(e, 512, 1 << 24)));
    Cmd c;
    c.art = 6;
    leg(std::move(c));
    // Discards events not fetched yet. The read index otherwise belongs to holeMidiBlock, so the
    // two must not run at the same time.
    ringLies.store(ringSchreib.load(std::memory_order_acquire), std::memory_order_release);
}

void K_amblet::setzeParam(int i, float w)
{
    // Only stores the value. diene notices the difference and passes it to the engine ahead of the
    // next command.
    if (i >= 0 && i < anzahl) werte[size_t(i)].store(w, std::memory_order_relaxed);
}

void K_amblet::rechne(float* L, float* R, int n)
{
    if (n <= 0) return;
    std::fill(L, L + n, 0.0f);
    std::fill(R, R + n, 0.0f);
}

// Called on the audio thread, the ring's only writer. A full ring drops the command instead of
// waiting, and the index is published last so that the reader never sees a half-written slot.
void K_amblet::audioLeg(const Cmd& c)
{
    const int32_t w = audioSchreib.load(std::memory_order_relaxed);
    if (w - audioLies.load(std::memory_order_acquire) >= kAudioBefehle) return;
    audioBefehle[w % kAudioBefehle] =
        AudioBefehl{c.art, c.zeit, c.a, c.b, c.c, c.spielt, c.tempo, c.position, folgeZaehler.fetch_add(1), stopps};
    audioSchreib.store(w + 1, std::memory_order_release);
}

void K_amblet::leg(Cmd c)
{
    // Takes its number from the same counter as audioLeg, which is what lets arbeit restore the
    // order across the two queues.
    c.folge = folgeZaehler.fetch_add(1);
    rahmen.leg(std::move(c));
}

void K_amblet::leeren()
{
    Cmd c;
    c.art = 5;
    audioLeg(c);
}

// Ignores its arguments and only queues a removal, which the logic thread hands to rahmen in order
// with the keys from setzeTonart.
void K_amblet::setzeFolge(bool, int, int)
{
    const int32_t w = tonartSchreib.load(std::memory_order_relaxed);
    if (w - tonartLies.load(std::memory_order_acquire) >= kTonarten) return;
    tonarten[w % kTonarten].weg = true;
    tonartSchreib.store(w + 1, std::memory_order_release);
}

void K_amblet::setzeTonart(int grund, const float* cents, int n, float periode, double)
{
    if (n <= 0 || cents == nullptr) return;
    const int32_t w = tonartSchreib.load(std::memory_order_relaxed);
    if (w - tonartLies.load(std::memory_order_acquire) >= kTonarten) return;
    TonartEreignis& e = tonarten[w % kTonarten];
    e.weg = false;
    e.grund = grund;
    e.n = std::min(n, kCents);
    e.periode = periode;
    // The cents are copied, at most kCents of them, so the caller's array is needed only during
    // this call.
    for (int i = 0; i < e.n; ++i) e.cents[i] = cents[i];
    tonartSchreib.store(w + 1, std::memory_order_release);
}

void K_amblet::tonartenWeiter()
{
    const int32_t w = tonartSchreib.load(std::memory_order_acquire);
    int32_t r = tonartLies.load(std::memory_order_relaxed);
    while (r != w) {
        const TonartEreignis& e = tonarten[r % kTonarten];
        if (e.weg) rahmen.setzeFolge();
        else rahmen.setzeTonart(e.grund, e.cents, e.n, e.periode);
        ++r;
        // The slot is released only after rahmen has taken the entry. Released earlier, the audio
        // thread could overwrite it while e still refers to it.
        tonartLies.store(r, std::memory_order_release);
    }
}

void K_amblet::setzeTransport4(bool sp, double t, double pos, double)
{
    // Set before the block's keys are queued: a key pressed in the block of
    // the stop counts as after it.
    if (spielt && !sp) ++stopps;
    spielt = sp;
    tempo = t > 0 ? t : 120.0;
    position = pos;
}

void K_amblet::ladePreset(int i)
{
    Cmd c;
    c.art = 2;
    c.a = i;
    leg(std::move(c));
}

// Handles only "ruf": the value is split at the 0x1F characters, the first part becomes the call's
// name and the rest its words. Without a separator there is one part, so teile[0] exists.
void K_amblet::extra(const std::string& key, const std::string& wert)
{
    if (key != "ruf") return;
    std::vector<std::string> teile;
    size_t a = 0;
    for (;;) {
        const size_t b = wert.find('\x1F', a);
        teile.push_back(wert.substr(a, b == std::string::npos ? std::string::npos : b - a));
        if (b == std::string::npos) break;
        a = b + 1;
    }
    if (teile[0].empty()) return;
    Cmd c;
    c.art = 4;
    c.text = std::move(teile[0]);
    c.worte.assign(std::make_move_iterator(teile.begin() + 1), std::make_move_iterator(teile.end()));
    leg(std::move(c));
}

std::string K_amblet::hole(int n)
{
    if (n != 0) return {};
    std::vector<std::string> t;
    {
        // Swapping under the lock keeps it short; the text is put together afterwards.
        std::lock_guard<std::mutex> g(rahmen.haupt);
        t.swap(bilder);
    }
    std::string s = "[";
    bool erst = true;
    for (const std::string& b : t) {
        if (b.size() < 3) continue;
        if (!erst) s += ",";
        // Strips each entry's outer brackets and joins the contents, so "[1]" and "[2,3]" become
        // "[1,2,3]". Entries under three characters, such as "[]", are skipped and leave no stray
        // comma.
        s.append(b, 1, b.size() - 2);
        erst = false;
    }
    return s + "]";
}

void K_amblet::midiEin(int64_t zeit, int status, int d1, int d2)
{
    // Lets through note on and off, controllers and pitch bend; other messages never reach the
    // script.
    if (!((status >= 0x80 && status <= 0x9F) || (status >= 0xB0 && status <= 0xBF) ||
          (status >= 0xE0 && status <= 0xEF)))
        return;
    Cmd c;
    c.art = 1;
    c.zeit = motorZeit(zeit);
    c.a = status;
    c.b = d1;
    c.c = d2;
    audioLeg(c);
}

int K_amblet::holeMidiBlock(MidiOut* aus, int max, int64_t zeit, int n, bool offline)
{
    const int64_t t0 = motorZeit(zeit);
    // The length is the difference of two converted times, not a converted length, so this block
    // ends exactly where the next begins.
    const int64_t ne = motorZeit(zeit + std::max(n, 0)) - t0;
    const double tp = tempo > 0 ? tempo : 120.0;
    rahmen.offline.store(offline, std::memory_order_relaxed);
    rahmen.uhr.aktualisiere(spielt, position, tp, double(ne));
    Cmd c;
    c.art = 0;
    c.zeit = t0;
    c.a = int32_t(ne);
    c.spielt = spielt;
    c.tempo = tp;
    c.position = position;
    audioLeg(c);
    if (offline) {
        // The script plans ahead of the block, so its notes up to the block's end are
        // made already; it still runs this block before the block returns, so that what
        // it sends another device reaches that device in this block, not whenever the
        // thread gets to it.
        const int64_t ziel = t0 + ne;
        std::unique_lock<std::mutex> g(rahmen.haupt);
        rahmen.wecker.notify_one();
        // The wait is bounded, so a stuck script cannot hang a render. An engine that is not ready
        // sets bedient so high that this returns at once.
        fortschritt.wait_for(g, qivtarn::kOfflineWarten, [&] { return bedient >= ziel || stop; });
    }
    const double r = rate.load(std::memory_order_relaxed);
    int k = 0;
    const int32_t w = ringSchreib.load(std::memory_order_acquire);
    int32_t l = ringLies.load(std::memory_order_relaxed);
    // Events beyond max stay in the ring for the next call, where they count as late and get
    // offset 0.
    while (l != w && k < max) {
        const RingEintrag& e = ring[l % kRing];
        const int64_t faellig = e.zeit;
        if (faellig >= t0 + ne) break;
        // The script plans a block and more ahead: what it planned before it
        // heard of a stop does not start after the stop (its releases still pass).
        const int art = e.status & 0xF0;
        if (e.stopps != stopps && ((art == 0x90 && e.d2 > 0) || art == 0xE0)) {
            ++l;
            continue;
        }
        int64_t off = std::max<int64_t>(faellig - t0, 0);
        // Converts back with rounding up and clamps into the block. At 44100 Hz, with zeit = 441,
        // an event at engine time 700 falls on host sample 644, offset 203.
        if (r != 48000.0)
            off = std::clamp<int64_t>(int64_t(std::ceil(double(faellig) * r / 48000.0)) - zeit, 0, std::max(n - 1, 0));
        aus[k++] = MidiOut{e.status, e.d1, e.d2, int32_t(off)};
        ++l;
    }
    ringLies.store(l, std::memory_order_release);
    return k;
}

// ---- logic thread ----

void K_amblet::schreibe(const std::string& s)
{
    if (!mitschreiben.load()) return;
    std::lock_guard<std::mutex> g(rahmen.haupt);
    protokoll.push_back(s);
}

void K_amblet::noteAus(const qivtarn::AmbletNotesNote& n)
{
    const bool an = (n.status & 0xF0) == 0x90;
    const int32_t w = ringSchreib.load(std::memory_order_relaxed);
    // A note on needs two slots, bend and note. If they do not fit, neither is written, so no note
    // starts with the bend of an earlier one.
    if (w - ringLies.load(std::memory_order_acquire) + (an ? 2 : 1) > kRing) return;
    int32_t i = w;
    const uint32_t gestoppt = gehoerteStopps.load(std::memory_order_relaxed);
    if (an) {
        // A bend of 0 is the centre 8192, and 48 is full scale, clamped to 16383. A bend of 1
        // gives 8363, sent as low part 43 and high part 65.
        const long v = std::clamp<long>(std::lround(double(n.bend) / 48.0 * 8192.0 + 8192.0), 0, 16383);
        ring[i++ % kRing] = RingEintrag{n.zeit, 0xE0 + (n.status & 15), int32_t(v & 0x7F), int32_t(v >> 7), gestoppt};
    }
    ring[i++ % kRing] = RingEintrag{n.zeit, n.status, n.note, n.velocity, gestoppt};
    ringSchreib.store(i, std::memory_order_release);
}

// Replaces the engine and resets what was remembered about the old one, so that all parameters and
// the transport are sent again. Runs on the logic thread, as do the callbacks set here.
void K_amblet::baue()
{
    motor.reset();
    motor = std::make_unique<qivtarn::AmbletNotes>(0, 48000.0);
    motor->aufNote = [this](const qivtarn::AmbletNotesNote& n) { noteAus(n); };
    motor->aufBus = [this](const std::vector<qivtarn::JsWert>& w) { rahmen.busAus(w); };
    motor->aufBild = [this](const std::string& s) {
        std::lock_guard<std::mutex> g(rahmen.haupt);
        if (bilder.size() < size_t(kBilderMax)) bilder.push_back(s);
    };
    std::fill(gesendet.begin(), gesendet.end(), kNaN);
    erster = true;
    letztSpielt = false;
    letztTempo = -1;
    schreibe("neu");
}

// Reads the engine's values as lines of id, tab and number, and reports changed ones to the host.
// gesendet is updated too, otherwise diene would send the same value straight back.
void K_amblet::echo()
{
    const std::string t = motor->werte();
    size_t p = 0;
    while (p < t.size()) {
        size_t e = t.find('\n', p);
        if (e == std::string::npos) e = t.size();
        const size_t tab = t.find('\t', p);
        if (tab != std::string::npos && tab < e) {
            auto it = katalog->index.find(t.substr(p, tab - p));
            if (it != katalog->index.end()) {
                const float v = qivtarn::strtofC(t.c_str() + tab + 1, nullptr);
                float& s = gesendet[size_t(it->second)];
                if (std::isnan(s) || std::isnan(v) || s != v) {
                    s = v;
                    werte[size_t(it->second)].store(v, std::memory_order_relaxed);
                    if (paramEcho) paramEcho(it->second, v);
                }
            }
        }
        p = e + 1;
    }
}

void K_amblet::diene(const Cmd& c)
{
    if (!motor->bereit()) return;
    // Never earlier than the time already computed, since the engine has run past that point.
    const int64_t pt = std::max(c.zeit, zuletzt);
    for (int i = 0; i < anzahl; ++i) {
        const float v = werte[size_t(i)].load(std::memory_order_relaxed);
        float& s = gesendet[size_t(i)];
        if (!std::isnan(s) && s == v) continue;
        s = v;
        motor->setzeParam(pt, katalog->ids[size_t(i)].c_str(), double(v));
    }
    switch (c.art) {
    case 0: {
        // A counter that starts again below the blocks seen: a new engine.
        if (c.zeit < audioBis) {
            baue();
            std::lock_guard<std::mutex> g(rahmen.haupt);
            zuletzt = 0;
        }
        audioBis = c.zeit + c.a;
        const int64_t d = D.load(std::memory_order_relaxed);
        const int64_t ticks = std::llround(c.position * 192.0);
        if (c.spielt != letztSpielt || erster || c.tempo != letztTempo) {
            if (letztSpielt && !c.spielt) {
                motor->alleAus(c.zeit);
                schreibe("alleAus " + std::to_string(c.zeit));
            }
            motor->takt(c.zeit, c.spielt, c.tempo, ticks);
            schreibe("takt " + std::to_string(c.zeit) + " " + (c.spielt ? "1 " : "0 ") + SkriptRahmen<Cmd>::zahl(c.tempo));
            letztSpielt = c.spielt;
            letztTempo = c.tempo;
            erster = false;
        }
        // Playing, the script runs the delay ahead of the block: it sees the
        // transport as it will be when its notes leave, so they leave on the
        // host's grid. Stopped it waits at the block's end, so that a start
        // finds it there and its first tick falls on the start.
        const int64_t bis = c.zeit + c.a + (c.spielt ? d : 0);
        motor->rechneBis(bis);
        {
            std::lock_guard<std::mutex> g(rahmen.haupt);
            zuletzt = std::max(zuletzt, bis);
            // Records the block's end and not the time computed ahead, because holeMidiBlock waits
            // for exactly that value.
            bedient = c.zeit + c.a;
        }
        fortschritt.notify_all();
        break;
    }
    case 1:
        // Played notes answer one delay later, the lead the thread needs.
        motor->midi(c.zeit + D.load(std::memory_order_relaxed), c.a, c.b, c.c);
        schreibe("midi " + std::to_string(c.zeit) + " " + std::to_string(c.a));
        break;
    case 2:
        motor->setzePreset(zuletzt, c.a);
        // Running to the time already reached lets the engine act on the preset without moving on,
        // so echo sees the new values.
        motor->rechneBis(zuletzt);
        echo();
        break;
    case 3:
        motor->bus(zuletzt, meldung(c.worte));
        motor->rechneBis(zuletzt);
        break;
    case 4: {
        std::string s = "ruf " + c.text;
        for (const std::string& w : c.worte) s += " " + w;
        motor->roh(zuletzt, c.text.c_str(), meldung(c.worte));
        motor->rechneBis(zuletzt);
        echo();
        schreibe(s);
        break;
    }
    case 5:
        motor->alleAus(zuletzt);
        motor->rechneBis(zuletzt);
        break;
    case 6: {
        baue();
        // With 0 here, the first block after the rebuild does not look like a counter that jumped
        // back and cause a second rebuild.
        audioBis = 0;
        std::lock_guard<std::mutex> g(rahmen.haupt);
        zuletzt = 0;
        bedient = 0;
        break;
    }
    default: break;
    }
}

void K_amblet::arbeit()
{
    baue();
    // When the engine is not ready, diene drops commands and bedient would never advance. The huge
    // value releases offline waits that would otherwise run to their time limit.
    auto nichtBereit = [this] {
        if (motor->bereit()) return false;
        {
            std::lock_guard<std::mutex> g(rahmen.haupt);
            bedient = (int64_t(1) << 62) - 1;
        }
        fortschritt.notify_all();
        return true;
    };
    nichtBereit();
    for (;;) {
        std::deque<Cmd> fremd;
        int32_t w = 0;
        {
            std::unique_lock<std::mutex> g(rahmen.haupt);
            // In real time the audio thread does not signal after queuing, so the 2 ms limit is
            // what makes its commands noticed.
            rahmen.wecker.wait_for(g, std::chrono::milliseconds(2), [this] {
                return stop || !rahmen.schlange.empty() ||
                       audioSchreib.load(std::memory_order_acquire) != audioLies.load(std::memory_order_relaxed) ||
                       tonartSchreib.load(std::memory_order_acquire) != tonartLies.load(std::memory_order_relaxed);
            });
            if (stop) break;
        }
        // A key the audio thread set before a block queues its words before that block is
        // taken, however soon this thread woke.
        tonartenWeiter();
        {
            std::lock_guard<std::mutex> g(rahmen.haupt);
            // The audio commands seen now came after every command waiting now.
            w = audioSchreib.load(std::memory_order_acquire);
            fremd.swap(rahmen.schlange);
        }
        int32_t r = audioLies.load(std::memory_order_relaxed);
        auto f = fremd.begin();
        while (r != w || f != fremd.end()) {
            // Merges by sequence number: queued commands 5 and 8 and audio commands 6 and 7 are
            // served as 5, 6, 7, 8.
            if (f != fremd.end() && (r == w || f->folge < audioBefehle[r % kAudioBefehle].folge)) {
                const bool neu = f->art == 6;
                diene(*f);
                // The rebuild set bedient to 0, so readiness has to be checked again.
                if (neu) nichtBereit();
                ++f;
                continue;
            }
            const AudioBefehl& b = audioBefehle[r % kAudioBefehle];
            Cmd c;
            c.art = b.art;
            c.zeit = b.zeit;
            c.a = b.a;
            c.b = b.b;
            c.c = b.c;
            c.spielt = b.spielt;
            c.tempo = b.tempo;
            c.position = b.position;
            // Set before the command is served, so notes it produces carry the stop count it was
            // queued with. holeMidiBlock uses that to discard starts planned before a stop.
            gehoerteStopps.store(b.stopps, std::memory_order_relaxed);
            ++r;
            // Everything needed from the slot has been copied by now, so the audio thread may
            // reuse it.
            audioLies.store(r, std::memory_order_release);
            diene(c);
        }
    }
    // Destroys the engine on the thread that built and ran it.
    motor.reset();
}

std::unique_ptr<Kern> macheKern_amblet() { return std::make_unique<K_amblet>(); }

} // namespace qivvst
