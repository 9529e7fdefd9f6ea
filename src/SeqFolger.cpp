// The sequencer worker's two links to the rest of the system: the bus
// follower, which tells the engine the Maestrel's section, key and scale
// (ahead of time while playing), and the clock relay between the engine's
// bus outlet and the in-process message channel. Worker thread only, except
// the clock queue.
#include "SeqWerk.h"

#include "Kette.h"
#include "Skalen.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "ZahlText.h"

namespace qivvst {
namespace {

constexpr int64_t kMaestrelKennung = 1990000001;
constexpr std::size_t kTaktGrenze = 4000;

double msJetzt()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

const BusAbschnitt& eintrag(const BusKanal& k, int u)
{
    if (u < 0 || u >= busAbschnittAnzahl(k))
        return k.basis;
    return k.abschnitte[u];
}

int stufenVon(const BusAbschnitt& a) { return std::clamp(static_cast<int>(a.stufen), 1, kBusStufen); }

int grundKlasse(int32_t grund) { return ((grund % 12) + 12) % 12; }

// What a send of section u says: its index, root, steps and period.
std::string sendeSchluessel(const BusKanal& k, int u)
{
    const BusAbschnitt& e = eintrag(k, u);
    const int n = stufenVon(e);
    std::string liste;
    for (int j = 1; j < n; ++j)
        liste += zahl(e.cents[j]) + ",";
    liste += zahl(e.periode);
    return std::to_string(u) + "|" + std::to_string(e.grundton) + "|" + liste;
}

// The first table scale with the same steps, period and cents (0.05 cent),
// without the "Ableton/" prefix.
std::string tabellenName(const BusAbschnitt& a, int n)
{
    for (int i = 0; i < kAnzahlSkalen; ++i) {
        const Skala& s = kSkalen[i];
        if (s.stufen != n || !(std::fabs(double(s.periode) - double(a.periode)) <= 0.05))
            continue;
        bool gleich = true;
        for (int j = 0; j < n && gleich; ++j)
            gleich = std::fabs(double(s.cents[j]) - double(a.cents[j])) <= 0.05;
        if (!gleich)
            continue;
        const char* name = s.name;
        if (std::strncmp(name, "Ableton/", 8) == 0)
            name += 8;
        return name;
    }
    return {};
}

} // namespace

std::string SeqEinschub::folgeSkala() const
{
    std::lock_guard<std::mutex> l(skalaMutex_);
    return skalaPub_;
}

double SeqEinschub::staffel() const
{
    const Werk& w = *werk_;
    if (!w.kopie)
        return 0;
    // Written by the host on the audio thread at every block.
    const int32_t ueber = __atomic_load_n(&ebeneUeber, __ATOMIC_RELAXED);
    const int rolle = (ueber >= 0 && ueber <= 5) ? ueber : kette::ebeneVon(w.geraetId);
    return busStaffelSchlaege(*w.kopie, rolle, __atomic_load_n(&kettenAnzahl, __ATOMIC_RELAXED),
                              __atomic_load_n(&kettenPos, __ATOMIC_RELAXED));
}

// A delayed device hears each section D quarter notes late, but never
// earlier than the song's first section.
double SeqEinschub::gestaffelt(double p) const
{
    const Werk& w = *werk_;
    if (!w.kopie || busAbschnittAnzahl(*w.kopie) <= 0)
        return p;
    const double d = staffel();
    const double s0 = w.kopie->abschnitte[0].start;
    if (d > 0 && p >= s0)
        return std::max(s0, p - d);
    return p;
}

int SeqEinschub::abschnittBei(double p) const
{
    const Werk& w = *werk_;
    if (!w.kopie)
        return -1;
    const int n = busAbschnittAnzahl(*w.kopie);
    if (n <= 0 || p + 1e-9 < w.kopie->abschnitte[0].start)
        return -1;
    int s = -1;
    for (int i = 0; i < n; ++i)
        if (w.kopie->abschnitte[i].start <= p + 1e-9)
            s = i;
    return s;
}

std::string SeqEinschub::abschnittText(int i) const
{
    const BusAbschnitt& a = eintrag(*werk_->kopie, i);
    const int n = std::clamp(static_cast<int>(a.stufen), 0, kBusStufen);
    std::string t = std::to_string(a.grundton) + "|" + zahl(a.periode);
    if (n > 1) {
        t += ",";
        for (int j = 1; j < n; ++j) {
            if (j > 1)
                t += ",";
            t += zahl(a.cents[j]);
        }
    }
    return t;
}

// Script devices read the lead-in in 480ths of a quarter note; QIVS and
// Mumbel count it in ticks.
std::string SeqEinschub::versatzWort(int64_t ticks) const
{
    const int64_t t = std::max<int64_t>(ticks, 0);
    if (profil_ != nullptr && profil_->grundSenden)
        return std::to_string(std::llround(double(t) * 480.0 / 192.0));
    return std::to_string(t);
}

void SeqEinschub::busPruefen()
{
    Werk& w = *werk_;
    w.letztePruefung = msJetzt();
    if (w.bus == nullptr)
        w.bus = busOeffnen();
    if (!w.kopie) {
        w.kopie = std::make_unique<BusKanal>();
        w.lesePuffer = std::make_unique<BusKanal>();
        std::memset(static_cast<void*>(w.kopie.get()), 0, sizeof(BusKanal));
        std::memset(static_cast<void*>(w.lesePuffer.get()), 0, sizeof(BusKanal));
    }
    const int c = std::clamp(hostKanal(), 0, kBusKanaele - 1);
    // Offline the heartbeat's age says only how slow the render is: a channel live at the
    // last check stays live until its writer clears it.
    bool lebt = w.bus != nullptr
                && (w.offline ? busLebendigOffline(w.bus->kanal[c], busJetztMs(), w.lebt && c == w.letzterKanal)
                              : busLebendig(w.bus->kanal[c]));
    if (lebt && !(c == w.letzterKanal && busSeq(w.bus->kanal[c]) == w.letzteSeq)) {
        int32_t seq = w.letzteSeq;
        if (busLesen(w.bus->kanal[c], *w.lesePuffer, seq)) {
            std::swap(w.kopie, w.lesePuffer);
            w.letzteSeq = seq;
        } else {
            // Torn: the old copy stays in use, but only for the same channel.
            lebt = w.lebt && c == w.letzterKanal;
        }
    }
    busLebtPub_.store(lebt);
    const bool folgen = lebt && w.folgeIndex >= 0 && hostWert(w.folgeIndex) >= 0.5f;
    if (c != w.letzterKanal) {
        folgenStoppen();
        w.letzterKanal = c;
        w.letzteSeq = -1;
    }
    w.lebt = lebt;
    if (!folgen) {
        folgenStoppen();
        return;
    }
    if (!w.folgt) {
        w.folgt = true;
        w.letzterAbschnitt = -99;
    }
    if (w.laeuft) {
        if (w.letzterAbschnitt == -99) {
            // Remembered as sent, so the next tick does not send it once more.
            const int s = abschnittBei(gestaffelt(w.gewickelt(double(w.tick) / 192.0)));
            abschnittSenden(s, 0, true);
            w.letzterAbschnitt = s;
        } else {
            abschnittSenden(w.letzterAbschnitt, 0, false);
        }
    } else {
        const int s = abschnittBei(gestaffelt(ppqPub_.load()));
        abschnittSenden(s, 0, s != w.letzterAbschnitt);
        w.letzterAbschnitt = s;
    }
    // The repeat at least once a second is for a listener that missed a message live; offline
    // it would depend on the machine's speed, and every section is sent on the audio clock.
    if (w.nochmal || (!w.offline && msJetzt() - w.letztesSenden > 1000)) {
        w.nochmal = false;
        abschnittSenden(w.letzterAbschnitt, 0, true);
    }
}

void SeqEinschub::abschnittPlanen(int64_t k)
{
    Werk& w = *werk_;
    if (!w.folgt || !w.kopie || busAbschnittAnzahl(*w.kopie) <= 0)
        return;
    const double U = gestaffelt(w.gewickelt(double(k) / 192.0));
    const double W = gestaffelt(w.gewickelt(double(k + 60) / 192.0));
    const int b = abschnittBei(U);
    int a = abschnittBei(W);
    int64_t versatz = 0;
    const bool gewickeltVoraus = W < U;
    if (gewickeltVoraus) {
        a = b;
    } else if (a != b && a >= 0) {
        const double start = w.kopie->abschnitte[a].start + (a > 0 ? staffel() : 0.0);
        // Starts come from another process: bounded before they become integers.
        const double v = std::ceil(start * 192.0 - 1e-6) - double(k - 1);
        versatz = v > 0 ? static_cast<int64_t>(std::min(v, 1e9)) : 0;
    }
    if (a == w.letzterAbschnitt || (gewickeltVoraus && b == w.letzterAbschnitt))
        return;
    if (!gewickeltVoraus && a >= 0 && w.letzterAbschnitt >= 0 && abschnittText(a) == w.letzterAbschnittText) {
        w.letzterAbschnitt = a;
        // The same key goes on: a later bus check must not send it as news.
        w.letzterSchluessel = sendeSchluessel(*w.kopie, a);
        return;
    }
    abschnittSenden(a, versatz, true);
    w.letzterAbschnitt = a;
}

void SeqEinschub::abschnittSenden(int u, int64_t versatz, bool zwingend)
{
    Werk& w = *werk_;
    SeqMotor& m = *w.motor;
    const BusKanal& k = *w.kopie;
    const BusAbschnitt& e = eintrag(k, u);
    const int n = stufenVon(e);
    const int pc = grundKlasse(e.grundton);

    bool zwoelf = std::fabs(double(e.periode) - 1200.0) <= 1.0;
    for (int j = 0; j < n && zwoelf; ++j) {
        const double c = e.cents[j];
        zwoelf = std::fabs(c - 100.0 * std::round(c / 100.0)) <= 1.0;
    }
    stufenPub_.store(n);
    periodePub_.store(e.periode);
    grundPub_.store(pc);
    zwoelfPub_.store(zwoelf);

    std::vector<std::string> stufen;
    for (int j = 1; j < n; ++j)
        stufen.push_back(zahl(e.cents[j]));
    stufen.push_back(zahl(e.periode));
    std::string liste;
    for (std::size_t j = 0; j < stufen.size(); ++j)
        liste += (j > 0 ? "," : "") + stufen[j];
    const std::string schluessel = sendeSchluessel(k, u);
    if (!zwingend && versatz == 0 && schluessel == w.letzterSchluessel)
        return;
    w.letzterSchluessel = schluessel;
    w.letzterAbschnittText = abschnittText(u);

    {
        std::string name = tabellenName(e, n);
        std::lock_guard<std::mutex> l(skalaMutex_);
        skalaPub_ = std::move(name);
    }
    if (liste != w.skalaGefragt) {
        std::string antwort = m.skalaName(liste);
        if (antwort.empty())
            antwort = "Maestrel scale";
        w.skalaGefragt = liste;
        w.skalaAntwort = antwort;
    }
    std::string skala = w.skalaAntwort;
    std::replace(skala.begin(), skala.end(), ' ', '_');

    const std::string id = std::to_string(kMaestrelKennung + w.letzterKanal);
    const std::string v = versatzWort(versatz);
    m.rufe("fern", {"dirigent", id, std::to_string(std::max(u, 0) + 1),
                    std::to_string(std::max(busAbschnittAnzahl(k), 1)), ""});
    std::vector<std::string> leiter = {"leiter", id, "0", "3", "1", v, std::to_string(48 + pc), zahl(e.periode),
                                       std::to_string(n)};
    leiter.insert(leiter.end(), stufen.begin(), stufen.end());
    leiter.push_back("QIV_Maestrel");
    leiter.push_back(std::string("Maestrel_") + char('A' + std::clamp(w.letzterKanal, 0, kBusKanaele - 1)));
    leiter.push_back(skala);
    m.rufe("fern", leiter);
    if (profil_ != nullptr && profil_->grundSenden)
        m.rufe("fern", {"grund", id, v, std::to_string(pc), "2"});
    w.letztesSenden = msJetzt();
    w.echoWunsch = true;
}

void SeqEinschub::folgenStoppen()
{
    Werk& w = *werk_;
    if (!w.folgt)
        return;
    const std::string id = std::to_string(kMaestrelKennung + w.letzterKanal);
    w.motor->rufe("fern", {"leiterweg", id});
    w.motor->rufe("fern", {"weg", id});
    w.folgt = false;
    w.letzterAbschnitt = -99;
    w.letzterSchluessel.clear();
    stufenPub_.store(0);
    grundPub_.store(-1);
}

void SeqEinschub::taktOeffnen()
{
    Werk* w = werk_.get();
    w->takt = std::make_unique<taktfunk::Anschluss>([this, w](std::vector<std::string>&& worte) {
        {
            std::lock_guard<std::mutex> l(w->taktMutex);
            if (w->taktEin.size() >= kTaktGrenze)
                return;
            w->taktEin.push_back(std::move(worte));
        }
        wecken();
    });
}

void SeqEinschub::taktAus(const std::vector<qivtarn::JsWert>& l)
{
    Werk& w = *werk_;
    if (l.empty() || l[0].istZahl)
        return;
    if (l[0].wort == "frage")
        w.nochmal = true;
    if (!w.takt || !taktfunk::erlaubt(l[0].wort))
        return;
    std::vector<std::string> worte;
    worte.reserve(l.size());
    for (const auto& x : l)
        worte.push_back(x.text());
    w.takt->aus(worte);
}

// Relays the waiting clock messages; a pulse's count is shortened by how far
// the engine runs ahead of the host.
bool SeqEinschub::taktWeiter()
{
    Werk& w = *werk_;
    std::deque<std::vector<std::string>> ein;
    {
        std::lock_guard<std::mutex> l(w.taktMutex);
        ein.swap(w.taktEin);
    }
    for (auto& worte : ein) {
        if (stop_.load())
            break;
        if (worte.size() >= 3 && worte[0] == "puls" && w.laeuft && !w.offline && w.hatBlock && w.proSchlag > 0) {
            const double vergangen = std::min(msJetzt() - w.letzterBlockMs, 500.0);
            const double host = w.schlagAnker
                                + (vergangen * w.letzterBlock.rate / 1000.0 + double(w.letzterBlock.zeit)
                                   - w.schlagAnkerZeit)
                                      / w.proSchlag;
            const double vorlauf = std::max(double(w.tick) / 192.0 - host, 0.0) * 480.0;
            double wert = qivtarn::strtodC(worte[2].c_str(), nullptr);
            if (!(std::fabs(wert) < 1e15))
                wert = 0;
            worte[2] = std::to_string(std::llround(std::max(wert - vorlauf, 0.0)));
        }
        w.motor->rufe("fern", worte);
    }
    return !ein.empty();
}

} // namespace qivvst
