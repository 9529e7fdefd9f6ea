#include "dev_drubb.h"
#include "dev_drubb_intern.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include "ZahlText.h"
#include "OfflineWarten.h"

namespace qivvst {

namespace {
constexpr float kGewichtStart[6] = {120, 0, 0, 0, 30, 0};
constexpr int kMAb = qivtarn::drubb::kMusterAb;
constexpr int kGAb = qivtarn::drubb::kGewichtAb;
} // namespace

K_drubb::K_drubb(std::unique_ptr<qivtarn::DrubbInstrument> e)
    : KernInstrumentT(std::move(e)), liste(*engine)
{
    for (int i = 0; i < qivtarn::drubb::kAnzahlMuster; ++i) muster[size_t(i)].store(qivtarn::drubb::kMuster[i].start);
    for (int i = 0; i < 6; ++i) gewicht[size_t(i)].store(kGewichtStart[i]);
    log.reserve(16384);
    // Other devices of this host reach the script through the host's hub.
    hub = SchlagHub::aktuell();
    if (hub) hubNr = hub->anmelden([this](const std::vector<std::string>& w) { rahmen.legBus(w); });
    rahmen.setzeAnschluss(std::make_shared<taktfunk::Anschluss>(
        [this](std::vector<std::string>&& w) { rahmen.legBus(std::move(w)); }));
    logik = std::thread([this] { arbeit(); });
    userFaden = std::thread([this] { userArbeit(); });
}

K_drubb::~K_drubb()
{
    rahmen.setzeAnschluss(nullptr);
    {
        std::lock_guard<std::mutex> g(userSperre);
        userStop = true;
    }
    userWecker.notify_all();
    if (userFaden.joinable()) userFaden.join();
    if (hub) hub->abmelden(hubNr);
    {
        std::lock_guard<std::mutex> g(rahmen.haupt);
        stop = true;
    }
    rahmen.wecker.notify_all();
    fortschritt.notify_all();
    if (logik.joinable()) logik.join();
}

void K_drubb::setzeFolge(bool, int, int)
{
    const int32_t w = tonartSchreib.load(std::memory_order_relaxed);
    if (w - tonartLies.load(std::memory_order_acquire) >= kTonarten) return;
    tonarten[w % kTonarten].weg = true;
    tonartSchreib.store(w + 1, std::memory_order_release);
}

void K_drubb::setzeTonart(int grund, const float* cents, int n, float periode, double)
{
    if (n <= 0 || cents == nullptr) return;
    const int32_t w = tonartSchreib.load(std::memory_order_relaxed);
    if (w - tonartLies.load(std::memory_order_acquire) >= kTonarten) return;
    TonartEreignis& e = tonarten[w % kTonarten];
    e.weg = false;
    e.grund = grund;
    e.n = std::min(n, kCents);
    e.periode = periode;
    for (int i = 0; i < e.n; ++i) e.cents[i] = cents[i];
    tonartSchreib.store(w + 1, std::memory_order_release);
}

// Builds the words of the key events on the logic thread.
void K_drubb::tonartenWeiter()
{
    const int32_t w = tonartSchreib.load(std::memory_order_acquire);
    int32_t r = tonartLies.load(std::memory_order_relaxed);
    while (r != w) {
        const TonartEreignis& e = tonarten[r % kTonarten];
        if (e.weg) rahmen.setzeFolge();
        else rahmen.setzeTonart(e.grund, e.cents, e.n, e.periode);
        ++r;
        tonartLies.store(r, std::memory_order_release);
    }
}

void K_drubb::audioLeg(const AudioBefehl& b)
{
    const int32_t w = audioSchreib.load(std::memory_order_relaxed);
    if (w - audioLies.load(std::memory_order_acquire) >= kAudioBefehle) return;
    audioBefehle[w % kAudioBefehle] = b;
    audioBefehle[w % kAudioBefehle].stopps = stopps;
    audioSchreib.store(w + 1, std::memory_order_release);
}

const float* K_drubb::presetWerte(int i, int& anzahl) const
{
    const float* w = liste.presetWerte(i);
    anzahl = w != nullptr ? qivtarn::drubb::kListe : 0;
    return w;
}

void K_drubb::gewichtZurueck() { stufeG = qivtarn::drubbgewicht::Stufe(); }

void K_drubb::vorbereiten(int m)
{
    engine->vorbereiten(m);
    D = m < 513 ? 512 : m;
    start = 0;
    ausZahl = 0;
    gerendert = 0;
    ringLies.store(ringSchreib.load(std::memory_order_acquire), std::memory_order_release);
    audioLeg(AudioBefehl{6, 0, 0, false, 0, 0, 0});
    gewichtZurueck();
    stufeP = qivtarn::drubbpost::Stufe();
    const size_t k = size_t(std::max(m, 0) + D + 64);
    seite1.assign(k, 0.0f);
    seite2.assign(k, 0.0f);
    seite3.assign(k, 0.0f);
}

void K_drubb::setzeParam(int i, float wert)
{
    if (i < 0 || !std::isfinite(wert)) return;
    if (i < kMAb) engine->setzeParam(i, wert);
    else if (i < kGAb) muster[size_t(i - kMAb)].store(wert);
    else if (i < qivtarn::drubb::kFpost) gewicht[size_t(i - kGAb)].store(wert);
    else if (i == qivtarn::drubb::kFpost) fpost.store(wert);
}

void K_drubb::note(const qivtarn::Note& e)
{
    if (e.art != qivtarn::Note::An && e.art != qivtarn::Note::Aus) return;
    // With the figure on, the chain's note-ons go to the script.
    if (patAn()) {
        if (e.art == qivtarn::Note::An)
            audioLeg(AudioBefehl{1, int64_t(e.hoehe), 0x90 + (e.kanal % 16), false, double(e.staerke), 0, 0});
        return;
    }
    engine->note(e, 0);
}

bool K_drubb::ringLeg(int64_t zeit, const qivtarn::Note& n)
{
    const int32_t w = ringSchreib.load(std::memory_order_relaxed);
    if (w - ringLies.load(std::memory_order_acquire) >= kRing - 1) return false;
    ring[w % kRing] = RingEintrag{zeit, n, gehoerteStopps.load(std::memory_order_relaxed)};
    ringSchreib.store(w + 1, std::memory_order_release);
    return true;
}

void K_drubb::ausLeg(int32_t status, int32_t hoehe, int32_t staerke, int32_t versatz)
{
    if (ausZahl < kAusMax) ausListe[ausZahl++] = MidiOut{status, hoehe, staerke, versatz};
}

void K_drubb::logLeg(int64_t zeit, const qivtarn::Note& n)
{
    std::lock_guard<std::mutex> g(logSperre);
    if (log.size() >= log.capacity()) return; // room fixed up front: no allocation while rendering
    log.push_back({double(zeit), n.art == qivtarn::Note::An ? 1.0 : 0.0, double(n.hoehe), double(n.staerke),
                   double(n.kanal), double(n.wert)});
}

void K_drubb::rendere(float* L, float* R, int von, int bis, bool seite)
{
    if (bis <= von) return;
    if (seite)
        engine->rechneSeite(L + von, R + von, bis - von, seite1.data() + von, seite2.data() + von,
                            seite3.data() + von);
    else
        engine->rechne(L + von, R + von, bis - von);
}

void K_drubb::rechne(float* L, float* R, int n)
{
    if (n <= 0) return;
    if (gerendert > 8191) {
        ausZahl = 0;
        gerendert = 0;
    }
    if (allesAusWunsch.exchange(false)) {
        engine->allesAus();
        for (int p = 0; p < 128; ++p)
            if (klingt[p]) {
                klingt[p] = false;
                ausLeg(128, p, 0, int32_t(std::max<int64_t>(0, gerendert)));
            }
    }
    // The host's position comes with each host block, whose start the
    // rate converter's pieces do not meet exactly: while it agrees with the
    // running count it only confirms it, so the ticks keep even spacing; a
    // start or a jump takes it as it is.
    double P = endPos;
    if (hostPosDa) {
        const double toleranz = 2.0 * 1024.0 / 48000.0 * (tempo > 0 ? tempo : 120.0) / 60.0;
        if (!spielt || !spieltePos || std::fabs(hostPos - endPos) > toleranz) P = hostPos;
    }
    hostPosDa = false;
    spieltePos = spielt;
    const double t = tempo > 0 ? tempo : 120.0;
    endPos = P + double(n) / 48000.0 * t / 60.0;
    rahmen.uhr.aktualisiere(spielt, P, t, double(n));
    // Offline what other threads queued before this block (a pulse of another
    // device, say) is served right after it, whenever it came: the block names
    // the queue's count, so the audio thread neither locks nor moves it.
    const uint64_t fremdBis = offline.load() ? rahmen.gelegt.load(std::memory_order_acquire) : 0;
    audioLeg(AudioBefehl{0, start, n, spielt, t, P, fremdBis});
    // Rendering offline may wait for the script; live it never does.
    if (offline.load()) {
        std::unique_lock<std::mutex> g(rahmen.haupt);
        rahmen.wecker.notify_one();
        fortschritt.wait_for(g, qivtarn::kOfflineWarten, [&] { return verarbeitet >= start + n || stop; });
    }

    const float fp = fpost.load();
    const bool seite = (fp > 0.5f || !stufeP.schlaeft()) && seite1.size() >= size_t(n);
    const bool pat = patAn();
    const bool mitLog = logAn.load();

    int pos = 0;
    const int32_t w = ringSchreib.load(std::memory_order_acquire);
    int32_t r = ringLies.load(std::memory_order_relaxed);
    while (r != w) {
        const RingEintrag& e = ring[r % kRing];
        const int64_t faellig = e.zeit;
        if (faellig >= start + n) break;
        // The script plans a block and more ahead: a note it planned before it
        // heard of a stop does not start after the stop (its release still passes).
        if (e.note.art == qivtarn::Note::An && e.stopps != stopps) {
            ++r;
            ringLies.store(r, std::memory_order_release);
            continue;
        }
        const int off = int(std::max<int64_t>(0, faellig - start));
        if (off > pos) {
            rendere(L, R, pos, off, seite);
            pos = off;
        }
        if (mitLog) logLeg(e.zeit, e.note);
        if (pat) {
            const int h = e.note.hoehe % 128;
            const int32_t v = int32_t(std::max<int64_t>(0, gerendert + off));
            if (e.note.art == qivtarn::Note::An) {
                bool platz = true;
                if (klingt[h]) {
                    if (ausZahl < kAusMax) ausLeg(128, h, 0, v);
                    else platz = false;
                }
                klingt[h] = true;
                if (platz) ausLeg(144, h, std::clamp<int32_t>(e.note.staerke, 1, 127), v);
            } else if (klingt[h]) {
                klingt[h] = false;
                ausLeg(128, h, 0, v);
            }
        }
        engine->note(e.note, 0);
        ++r;
        ringLies.store(r, std::memory_order_release);
    }
    rendere(L, R, pos, n, seite);

    float g[6];
    for (int i = 0; i < 6; ++i) g[i] = gewicht[size_t(i)].load();
    if (gewichtReset.exchange(false)) gewichtZurueck();
    stufeG.verarbeite(L, R, n, g, P, t, spielt);
    if (seite) stufeP.verarbeite(L, R, n, fp > 0.5f, seite1.data(), seite2.data(), seite3.data());
    start += n;
    gerendert += n;
}

int K_drubb::holeBegleitMidi(MidiOut* aus, int max, int)
{
    // Each note at its engine frame counted from the previous call; the device
    // puts it at that frame's host time.
    const int grenze = std::max(max, 0);
    int k = 0, bleibt = 0;
    for (int i = 0; i < ausZahl; ++i) {
        if (k < grenze) {
            aus[k++] = ausListe[i];
            continue;
        }
        MidiOut m = ausListe[i];
        m.versatz -= int32_t(gerendert); // against the next call's span
        ausListe[bleibt++] = m;
    }
    ausZahl = bleibt;
    gerendert = 0;
    return k;
}

void K_drubb::leeren()
{
    engine->allesAus();
    for (int p = 0; p < 128; ++p)
        if (klingt[p]) {
            klingt[p] = false;
            ausLeg(128, p, 0, int32_t(std::max<int64_t>(0, gerendert)));
        }
    audioLeg(AudioBefehl{5, 0, 0, false, 0, 0, 0});
    gewichtZurueck();
}

void K_drubb::setzeTransport4(bool sp, double t, double position, double)
{
    if (spielt && !sp) ++stopps;
    spielt = sp;
    tempo = t > 0 ? t : 120.0;
    hostPos = position;
    hostPosDa = true;
    engine->setzeTempo(tempo);
}

void K_drubb::setzeZustand(const std::string& text)
{
    gewichtReset.store(true);
    auto anfang = [&](const char* k) { return text.rfind(k, 0) == 0; };
    if (!anfang("BM1")) {
        muster[size_t(qivtarn::drubb::kPatAn - kMAb)].store(0.0f);
        melde(qivtarn::drubb::kPatAn, 0.0f);
    }
    if (!anfang("BM1WP")) {
        fpost.store(0.0f);
        melde(qivtarn::drubb::kFpost, 0.0f);
    }
    if (!anfang("BM1W")) {
        for (int i = 0; i < 6; ++i) {
            gewicht[size_t(i)].store(kGewichtStart[i]);
            melde(kGAb + i, kGewichtStart[i]);
        }
    }
}

std::string K_drubb::anzeige() const
{
    std::string t, u;
    {
        std::lock_guard<std::mutex> g(anzeigeSperre);
        t = anzeigeText;
    }
    {
        std::lock_guard<std::mutex> g(userSperre);
        u = userJson;
    }
    if (t.empty()) t = "{}";
    if (t.back() != '}') return t;
    const bool mehr = t.size() > 2;
    t.pop_back();
    if (mehr) t += ",";
    return t + "\"user\":" + u + "}";
}

std::string K_drubb::hole(int n)
{
    if (n == 0) return anzeige();
    if (n != 1) return {};
    std::lock_guard<std::mutex> g(logSperre);
    std::string s = "[";
    for (size_t i = 0; i < log.size(); ++i) {
        const auto& r = log[i];
        char b[160];
        qivtarn::formatC(b, sizeof b, "%s[%.0f,%.0f,%.0f,%.0f,%.0f,%.5f]", i == 0 ? "" : ",", r[0], r[1], r[2], r[3],
                      r[4], r[5]);
        s += b;
    }
    log.clear();
    return s + "]";
}

void K_drubb::extra(const std::string& key, const std::string& wert)
{
    if (key == "log") {
        logAn.store(wert == "1");
    } else if (key == "pwahl") {
        Cmd c;
        c.art = 2;
        c.ganz = std::atoi(wert.c_str());
        rahmen.leg(std::move(c));
    } else if (key == "usave" || key == "udel") {
        // kind, tab, name, tab, text; without a tab nothing happens
        const size_t a = wert.find('\t');
        if (a == std::string::npos) return;
        const size_t b = wert.find('\t', a + 1);
        userLeg({key, wert.substr(0, a), wert.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1),
                 b == std::string::npos ? std::string() : wert.substr(b + 1)});
    } else if (key == "ufav") {
        userLeg({key, "", "", wert});
    } else if (key == "ulist") {
        userLeg({key, "", "", ""});
    } else if (key == "fn") {
        static const char* const kErlaubt[] = {"panik", "wieder", "tasten", "waehle", "neuwurf", "nwuerfeln",
                                               "rwuerfeln", "klangwurf", "rueckgaengig", "folge_schieben",
                                               "folge_umkehren"};
        const size_t b = wert.find(' ');
        const std::string name = wert.substr(0, b);
        bool ok = false;
        for (const char* e : kErlaubt) ok |= name == e;
        if (!ok) return;
        Cmd c;
        c.art = 7;
        c.text = name;
        if (b != std::string::npos) c.worte.push_back(wert.substr(b + 1));
        rahmen.leg(std::move(c));
    }
}

std::unique_ptr<Kern> macheKern_drubb()
{
    std::unique_ptr<qivtarn::Instrument> e = qivtarn::macheDrubb();
    return std::make_unique<K_drubb>(
        std::unique_ptr<qivtarn::DrubbInstrument>(static_cast<qivtarn::DrubbInstrument*>(e.release())));
}

} // namespace qivvst
