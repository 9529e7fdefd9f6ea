#include "dev_zirkovnotes.h"
#include "dev_zirkovnotes_intern.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>

#include <pthread.h>
#include "ZahlText.h"
#include "OfflineWarten.h"

namespace qivvst {

const qivtarn::ParamInfo kP[20] = {
    { "range", "Range", 1, 3, 2, 1, "" },
    { "okt", "Octave", -3, 3, 0, 1, "" },
    { "veltiefe", "Velocity", 0, 100, 100, 1, "%" },
    { "gate", "Gate", 5, 2000, 120, 1, "ms" },
    { "quelle", "Source", 0, 16, 0, 1, "" },
    { "g_folgen", "Follow Maestrel", 0, 1, 1, 1, "" },
    { "skala", "Scale", 0, 13, 0, 1, "" },
    { "root", "Root", 0, 127, 60, 1, "" },
    { "g_stumm", "Mute", 0, 1, 0, 1, "" },
    { "walk", "Walk", 0, 100, 0, 1, "%" },
    { "leap", "Leap", 1, 7, 2, 1, "" },
    { "richtung", "Direction", -100, 100, 0, 1, "%" },
    { "gravity", "Gravity", 0, 100, 30, 1, "%" },
    { "motiv", "Motif", 0, 7, 0, 1, "" },
    { "vary", "Vary", 0, 100, 25, 1, "%" },
    { "pause", "Rest", 0, 100, 0, 1, "%" },
    { "seed", "Seed", 0, 9999, 1, 1, "" },
    { "radius", "Radius", -100, 100, 0, 1, "%" },
    { "angle", "Angle", 0, 100, 100, 1, "%" },
    { "zone", "Zone", 0, 1, 0, 1, "" },
};

namespace {

int64_t mikros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

qivtarn::JsWert zirkovNotesWort(const std::string& wort)
{
    if (!wort.empty()) {
        char* ende = nullptr;
        const double z = qivtarn::strtodC(wort.c_str(), &ende);
        if (ende == wort.c_str() + wort.size()) return qivtarn::JsWert(z);
    }
    return qivtarn::JsWert(wort);
}

K_zirkovnotes::K_zirkovnotes()
{
    for (int i = 0; i < kParam; ++i) werte[i].store(kP[i].start);
    hub = SchlagHub::aktuell();
    if (hub)
        abo = hub->anmelden([this](const std::vector<std::string>& w) {
            if (meldung.anhaengen(w)) wecken();
        });
    logikLaeuft.store(true);
    faden = std::thread([this] { arbeit(); });
}

K_zirkovnotes::~K_zirkovnotes()
{
    // The hub's lock comes before ours: leave the hub before stopping.
    if (hub) hub->abmelden(abo);
    {
        std::lock_guard<std::mutex> g(sperre);
        stop = true;
    }
    wecker.notify_all();
    if (faden.joinable()) faden.join();
}

void K_zirkovnotes::wecken()
{
    if (offlineModus.load()) {
        // Offline a message is taken at the start of the next block the logic runs.
        std::lock_guard<std::mutex> g(sperre);
        meldungNeu = true;
        return;
    }
    // A message is taken shortly before the audio thread reads what it gives;
    // the thread wakes only when that is before the time it sleeps to.
    std::lock_guard<std::mutex> g(sperre);
    const int64_t ziel = std::max(ausrichten(mikros(), letzter), letzter + 1000 * kZyklusMs);
    if (ziel < frist) {
        frist = ziel;
        wecker.notify_one();
    }
}

void K_zirkovnotes::setzeParam(int i, float wert)
{
    if (i >= 0 && i < kParam) werte[i].store(wert);
}

void K_zirkovnotes::rechne(float* L, float* R, int n)
{
    for (int i = 0; i < n; ++i) L[i] = R[i] = 0.0f;
}

void K_zirkovnotes::setzeTransport4(bool s, double t, double ppq, double)
{
    position.store(ppq);
    tempo.store(t <= 0 ? 120.0 : t);
    stand.store(mikros());
    standProbe.store(audioZaehler);
    spielt.store(s);
}

int K_zirkovnotes::holeMidiBlock(MidiOut* aus, int max, int64_t zeit, int n, bool offline)
{
    audioZaehler = zeit + std::max(n, 0);
    // No lock here: the logic thread looks again every 2 ms while it waits for this.
    if (!ersterBlock.load(std::memory_order_relaxed)) ersterBlock.store(true);
    if (offline && offlineModus.load() && logikLaeuft.load()) {
        std::unique_lock<std::mutex> g(sperre);
        audioAnfang = zeit;
        audioZiel = zeit + std::max(n, 0);
        g.unlock();
        wecker.notify_all();
        g.lock();
        fortschritt.wait_for(g, qivtarn::kOfflineWarten,
                             [&] { return logikBis >= audioZiel || stop || !logikLaeuft.load(); });
    }
    return holeMidi(aus, max);
}

std::string K_zirkovnotes::hole(int n)
{
    if (n != 0) return {};
    std::vector<std::string> alle;
    {
        std::lock_guard<std::mutex> g(sperre);
        alle.swap(anzeigen);
    }
    std::string aus = "[";
    for (const auto& t : alle) {
        if (t.size() < 3) continue;
        if (aus.size() > 1) aus += ',';
        aus.append(t, 1, t.size() - 2);
    }
    aus += ']';
    return aus;
}

int K_zirkovnotes::holeMidi(MidiOut* aus, int max)
{
    // The block clock the logic thread aligns its cycles to.
    const int64_t jetzt = mikros();
    const int64_t vorher = abrufZeit.load(std::memory_order_relaxed);
    const int64_t d = jetzt - vorher;
    if (vorher > 0 && d > 0 && d < kBlockMaxUs) {
        const int64_t a = abrufAbstand.load(std::memory_order_relaxed);
        abrufAbstand.store(a <= 0 ? d : a + (d - a) / 8, std::memory_order_relaxed);
    }
    abrufZeit.store(jetzt, std::memory_order_relaxed);
    if (max <= 0) return 0;
    const uint32_t l = ringLies.load(std::memory_order_relaxed);
    const uint32_t offen = ringSchreib.load(std::memory_order_acquire) - l;
    const int n = static_cast<int>(std::min<uint32_t>(offen, static_cast<uint32_t>(max)));
    for (int i = 0; i < n; ++i) aus[i] = ring[(l + static_cast<uint32_t>(i)) % kRing];
    ringLies.store(l + static_cast<uint32_t>(n), std::memory_order_release);
    return n;
}

int64_t K_zirkovnotes::ausrichten(int64_t d, int64_t zuletzt) const
{
    // What is done for time d reaches the host at the first block read after
    // d; done shortly before that read, it sounds as early as done at once.
    const int64_t z = abrufZeit.load(std::memory_order_relaxed);
    const int64_t a = abrufAbstand.load(std::memory_order_relaxed);
    if (z <= 0 || a < 1000 * kZyklusMs || a >= kBlockMaxUs || mikros() - z > 4 * a) return d;
    const int64_t k = std::max<int64_t>(1, (d - z + a - 1) / a);
    const int64_t ziel = z + k * a - kVorlaufUs;
    if (d <= ziel) return ziel;
    // Inside the lead: a cycle for this read has run already, and the next
    // one (at least two milliseconds on) would come after the read, so it
    // waits for the next read's cycle.
    return zuletzt >= ziel ? ziel + a : d;
}

void K_zirkovnotes::schreibeNote(int32_t status, int32_t d1, int32_t d2)
{
    const uint32_t s = ringSchreib.load(std::memory_order_relaxed);
    if (s - ringLies.load(std::memory_order_acquire) >= kRing) return;
    ring[s % kRing] = MidiOut { status, d1, d2, 0 };
    ringSchreib.store(s + 1, std::memory_order_release);
}

void K_zirkovnotes::anzeige(const std::string& text)
{
    std::lock_guard<std::mutex> g(sperre);
    if (anzeigen.size() < kAnzeigeMax) anzeigen.push_back(text);
}

std::size_t K_zirkovnotes::anzeigeWartend()
{
    std::lock_guard<std::mutex> g(sperre);
    return anzeigen.size();
}

double K_zirkovnotes::logikCpuSekunden()
{
    clockid_t uhr {};
    timespec t {};
    if (!faden.joinable() || pthread_getcpuclockid(faden.native_handle(), &uhr) != 0 || clock_gettime(uhr, &t) != 0)
        return 0.0;
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

bool K_zirkovnotes::aufLogik(const std::function<void(qivtarn::ZirkovNotes&)>& fn)
{
    std::unique_lock<std::mutex> g(sperre);
    if (!logikLaeuft.load()) return false;
    auftrag = fn;
    auftragFertig = false;
    wecker.notify_one();
    auftragWecker.wait(g, [this] { return auftragFertig || !logikLaeuft.load(); });
    return auftragFertig;
}

void K_zirkovnotes::arbeit()
{
    auto e = std::make_unique<qivtarn::ZirkovNotes>(0, 48000.0, nullptr);
    if (!e->ok()) {
        e.reset();
        std::lock_guard<std::mutex> g(sperre);
        logikLaeuft.store(false);
        auftragWecker.notify_all();
        return;
    }
    engineOk.store(true);
    int64_t t0 = mikros();
    e->nachNote = [this](const qivtarn::ZirkovNotesNote& n) { schreibeNote(n.status, n.daten1, n.daten2); };
    e->nachBus = [this](const std::vector<qivtarn::JsWert>& m) {
        if (!m.empty() && !m[0].istZahl && m[0].wort == "frage") meldung.frage();
    };
    e->nachAnzeige = [this](const std::string& t) { anzeige(t); };
    for (float& g : gesendet) g = std::nanf("");
    bool erster = true;
    using Uhr = std::chrono::steady_clock;
    auto zeitpunkt = [](int64_t us) { return Uhr::time_point(std::chrono::microseconds(us)); };
    {
        // The first cycle waits for the first block: only then is it known whether the
        // host renders offline, where the clock starts at that block. A host that renders
        // nothing for a while still gets a running script.
        const auto bis = Uhr::now() + std::chrono::milliseconds(500);
        std::unique_lock<std::mutex> g(sperre);
        while (!stop && !ersterBlock.load() && Uhr::now() < bis) wecker.wait_for(g, std::chrono::milliseconds(2));
        t0 = mikros();
        letzter = t0 - 1000 * kZyklusMs;
        frist = t0;
    }
    for (;;) {
        std::function<void(qivtarn::ZirkovNotes&)> a;
        int64_t jetzt = 0;
        {
            std::unique_lock<std::mutex> g(sperre);
            if (stop) break;
            if (offlineModus.load()) {
                // The cycles of a block run on its samples while the audio thread waits.
                wecker.wait_for(g, std::chrono::milliseconds(2),
                                [this] { return stop || auftrag || audioZiel > logikBis || !offlineModus.load(); });
                if (stop) break;
                if (!offlineModus.load()) continue;
                if (auftrag && audioZiel <= logikBis) {
                    a.swap(auftrag);
                    g.unlock();
                    a(*e);
                    g.lock();
                    auftragFertig = true;
                    auftragWecker.notify_all();
                    continue;
                }
                if (audioZiel <= logikBis) continue;
                if (!imOffline) {
                    // From where the clock stood: the first block's start is the clock's
                    // start when nothing ran before it, so every bounce is the same.
                    imOffline = true;
                    basisUs = zyklen.load() == 0 ? t0 : letzter + 1000 * kZyklusMs;
                    basisS = audioAnfang;
                    logikBis = std::max(logikBis, audioAnfang);
                    frist = basisUs;
                }
                if (meldungNeu) {
                    meldungNeu = false;
                    frist = std::min(frist, std::max(vonProbe(logikBis), letzter + 1000 * kZyklusMs));
                }
                const int64_t t = std::max(frist, letzter + 1000 * kZyklusMs);
                if (t > vonProbe(audioZiel)) {
                    logikBis = audioZiel;
                    g.unlock();
                    fortschritt.notify_all();
                    continue;
                }
                jetzt = t;
            } else {
                if (imOffline) {
                    // Live again: the clock goes on from where the samples left it.
                    imOffline = false;
                    const int64_t d = letzter - mikros();
                    t0 -= d;
                    letzteTaktZeit -= d;
                    letzter -= d;
                    frist = mikros();
                }
                // Asleep until something is due: a task, the transport, the poll
                // of parameters and key calls, or what a message or job brings
                // forward.
                while (!stop && !auftrag && !offlineModus.load() && mikros() < frist)
                    wecker.wait_until(g, zeitpunkt(frist));
                if (stop) break;
                if (offlineModus.load()) continue;
                wecker.wait_until(g, zeitpunkt(letzter + 1000 * kZyklusMs), [this] { return stop; });
                if (stop) break;
                jetzt = mikros();
            }
            a.swap(auftrag);
            letzter = jetzt;
            frist = std::numeric_limits<int64_t>::max(); // a message during the cycle brings it forward
        }
        if (a) {
            a(*e);
            std::lock_guard<std::mutex> g(sperre);
            auftragFertig = true;
            auftragWecker.notify_all();
        }
        const double naechste = zyklus(*e, t0, erster, letzter);
        zyklen.fetch_add(1);
        int64_t f = letzter + 1000 * kRuheMs;
        if (naechste >= 0) {
            // The task runs once the engine's sample clock has reached it.
            const int64_t faellig = t0 + static_cast<int64_t>(std::ceil(naechste * 1000.0)) + 21;
            f = std::min(f, faellig);
        }
        if (!imOffline) f = ausrichten(f, letzter);
        std::lock_guard<std::mutex> g(sperre);
        frist = std::min(frist, f);
    }
    e.reset();
    std::lock_guard<std::mutex> g(sperre);
    logikLaeuft.store(false);
    auftragWecker.notify_all();
}

double K_zirkovnotes::zyklus(qivtarn::ZirkovNotes& e, int64_t t0, bool& erster, int64_t jetzt)
{
    // Key calls of the audio thread become words here, before the queue is taken.
    meldung.verarbeiten();
    const std::vector<Meldung> post = meldung.nehmen();

    const int64_t f = ((jetzt - t0) * 48) / 1000;
    aufrufe.clear();
    for (int i = 0; i < kParam; ++i) {
        const float v = werte[i].load();
        if (!(v == gesendet[i])) {
            gesendet[i] = v;
            e.paramAufruf(aufrufe, kP[i].id, v);
        }
    }
    std::vector<qivtarn::JsWert> werteJs;
    for (const auto& m : post) {
        werteJs.clear();
        for (const auto& w : m) werteJs.push_back(zirkovNotesWort(w));
        e.busAufruf(aufrufe, werteJs);
    }
    const bool s = spielt.load();
    const double t = tempo.load();
    const double p = position.load();
    const int64_t u = imOffline ? vonProbe(standProbe.load()) : stand.load();
    const double schlaege = p + (s ? static_cast<double>(jetzt - u) / 1e6 * t / 60.0 : 0.0);
    const int64_t tick = std::llround(schlaege * 192.0);
    if (s != letztesSpielt || erster || t != letztesTempo || (s && jetzt - letzteTaktZeit >= 10000)) {
        if (letztesSpielt && !s) e.alleAusAufruf(aufrufe);
        e.taktAufrufe(aufrufe, s, t, tick);
        letzteTaktZeit = jetzt;
        letztesTempo = t;
        letztesSpielt = s;
    }
    erster = false;
    return e.zyklus(f, aufrufe);
}

std::unique_ptr<Kern> macheKern_zirkovnotes()
{
    return std::make_unique<K_zirkovnotes>();
}

} // namespace qivvst
