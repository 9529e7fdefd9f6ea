/*
 * Broadcasts short word lists between the Anschluss objects of a process and shortens "puls"
 * messages by the time already used up. aus puts its own id into word 1, senden packs the words
 * into one string, and posten hands it to each registered Lauscher, whose ankunft drops its own
 * echoes and passes the rest on. Delivery is synchronous on the sending thread, except that a post
 * made inside a callback is queued until the current one is done. BlockUhr stands apart:
 * aktualisiere records the timing of a block and kuerze reads it.
 */
#include "Taktfunk.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <random>
#include "ZahlText.h"

namespace qivvst {
namespace taktfunk {

namespace innen {

// The observer record. Shared with every delivery in flight, so a delivery that
// runs while its connection goes away still has a valid lock to take.
struct Lauscher {
    // Held for the whole callback, so whoever clears empfang under it knows that no call is still
    // running.
    std::mutex m;
    std::function<void(std::vector<std::string> const&)> empfang;
};

namespace {

struct Beobachter {
    std::string name;
    std::shared_ptr<Lauscher> lauscher;
};

// Process-wide notification centre: delivers synchronously on the posting thread
// to every observer of the name. Its own lock is never held during a callback.
class Zentrale {
public:
    void anmelden(std::string const& name, std::shared_ptr<Lauscher> const& l)
    {
        std::lock_guard<std::mutex> g(m);
        liste.push_back({name, l});
    }

    void abmelden(std::string const& name, Lauscher const* l)
    {
        std::lock_guard<std::mutex> g(m);
        liste.erase(std::remove_if(liste.begin(), liste.end(),
                                   [&](Beobachter const& b) { return b.name == name && b.lauscher.get() == l; }),
                    liste.end());
    }

    // Returns a snapshot with shared ownership. Callbacks can then register or remove observers
    // without deadlock, and a removed observer may still get a delivery that had already begun.
    std::vector<std::shared_ptr<Lauscher>> empfaenger(std::string const& name)
    {
        std::lock_guard<std::mutex> g(m);
        std::vector<std::shared_ptr<Lauscher>> r;
        for (auto const& b : liste)
            if (b.name == name)
                r.push_back(b.lauscher);
        return r;
    }

private:
    std::mutex m;
    std::vector<Beobachter> liste;
};

Zentrale& zentrale()
{
    static Zentrale* z = new Zentrale; // outlives every static destructor that may still send
    return *z;
}

// Owns a copy of the dictionary, because a queued post can outlive the caller's. mitInfo keeps a
// null dictionary apart from an empty one.
struct Post {
    std::string name;
    bool mitInfo;
    Woerterbuch info;
};

// A post from inside a callback waits here until the delivery on this thread is done,
// so that no thread ever holds one observer lock while taking another.
thread_local int tiefe = 0;
// Points to the queue on the stack of the outermost posten and is null whenever tiefe is 0.
thread_local std::deque<Post>* warteschlange = nullptr;

void ruf(Lauscher* l, Woerterbuch const* info)
{
    if (l == nullptr || info == nullptr)
        return;
    auto it = info->find("w");
    if (it == info->end())
        return;
    std::string text = it->second;
    // The text ends at the first NUL; anything behind it is dropped before splitting.
    auto nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    auto worte = trennen(text);
    std::lock_guard<std::mutex> g(l->m);
    if (l->empfang)
        l->empfang(worte);
}

void zustellen(Post const& p)
{
    for (auto const& l : zentrale().empfaenger(p.name))
        ruf(l.get(), p.mitInfo ? &p.info : nullptr);
}

} // namespace

void posten(std::string const& name, Woerterbuch const* info)
{
    Post p{name, info != nullptr, info ? *info : Woerterbuch{}};
    if (tiefe > 0) {
        warteschlange->push_back(std::move(p));
        return;
    }
    std::deque<Post> eigene;
    // Restores the thread's state even when a callback throws.
    struct Tiefe {
        explicit Tiefe(std::deque<Post>* q)
        {
            warteschlange = q;
            ++tiefe;
        }
        ~Tiefe()
        {
            --tiefe;
            warteschlange = nullptr;
        }
    } tiefeWache(&eigene);
    zustellen(p);
    // Callbacks run here may append to the same queue, so the loop goes on until nothing new
    // arrives, in posting order. If one throws, the posts still waiting are discarded.
    while (!eigene.empty()) {
        Post n = std::move(eigene.front());
        eigene.pop_front();
        zustellen(n);
    }
}

void senden(std::vector<std::string> const& worte)
{
    Woerterbuch info{{"w", verbinden(worte)}};
    posten(kName, &info);
}

void anmelden(std::shared_ptr<Lauscher> const& l) { zentrale().anmelden(kName, l); }
void abmelden(Lauscher const* l) { zentrale().abmelden(kName, l); }

} // namespace innen

bool erlaubt(std::string const& kopf)
{
    static const char* const koepfe[] = {"taktgeber", "taktfrage", "puls", "takthoerer", "frage", "weg", "folgeweg"};
    for (const char* k : koepfe)
        if (kopf == k)
            return true;
    return false;
}

int64_t neueKennung()
{
    static std::mutex m;
    static std::mt19937_64* gen = nullptr;
    std::lock_guard<std::mutex> g(m);
    if (gen == nullptr) {
        std::random_device rd;
        const uint64_t lo = rd();
        const uint64_t hi = rd();
        gen = new std::mt19937_64((hi << 32) | (lo & 0xFFFFFFFFu));
    }
    const uint64_t z = (*gen)();
    // Clears all but the low 30 bits and sets bit 30, giving 1073741824 to 2147483647: always
    // positive, ten digits long and within a signed 32-bit integer.
    return static_cast<int64_t>((z & 0x3FFFFFFFu) | 0x40000000u);
}

std::string verbinden(std::vector<std::string> const& worte)
{
    std::string r;
    for (size_t i = 0; i < worte.size(); ++i) {
        if (i > 0)
            r += kTrenner;
        r += worte[i];
    }
    return r;
}

// Keeps empty words: an empty text gives one empty word, and two separators in a row give one
// between them. It undoes verbinden only for a non-empty list whose words do not contain the
// separator.
std::vector<std::string> trennen(std::string const& text)
{
    std::vector<std::string> r;
    size_t von = 0;
    for (;;) {
        size_t bis = text.find(kTrenner, von);
        if (bis == std::string::npos) {
            r.push_back(text.substr(von));
            return r;
        }
        r.push_back(text.substr(von, bis - von));
        von = bis + 1;
    }
}

Anschluss::Anschluss(Empfang e)
    : kennung(neueKennung()), kennungText(std::to_string(kennung)), lauscher(std::make_shared<innen::Lauscher>()),
      empfang(std::move(e))
{
    // The function captures this, which is why the destructor has to clear it. Registration comes
    // afterwards, since deliveries from other threads can start at that moment.
    lauscher->empfang = [this](std::vector<std::string> const& w) { ankunft(w); };
    innen::anmelden(lauscher);
}

Anschluss::~Anschluss()
{
    // The farewells go out while the object is still registered; its own copies are dropped in
    // ankunft because word 1 is its own id. Must not run inside this object's own callback, where
    // the thread already holds the lock taken below.
    innen::senden({"taktgeber", kennungText, "0"});
    innen::senden({"folgeweg", kennungText});
    innen::senden({"weg", kennungText});
    innen::abmelden(lauscher.get());
    // Waits for a delivery running on another thread; later ones find no function.
    std::lock_guard<std::mutex> g(lauscher->m);
    lauscher->empfang = nullptr;
}

bool Anschluss::aus(std::vector<std::string> const& worte)
{
    if (worte.size() < 2 || !erlaubt(worte[0]))
        return false;
    {
        std::lock_guard<std::mutex> g(sperre);
        // Remembers the sender's local id, which the next lines replace by kennungText, so that
        // ankunft can translate an answer back.
        absenderWort = worte[1];
    }
    auto kopie = worte;
    kopie[1] = kennungText;
    innen::senden(kopie);
    return true;
}

void Anschluss::ankunft(std::vector<std::string> const& worte)
{
    if (worte.size() < 2 || !erlaubt(worte[0]) || worte[1] == kennungText)
        return;
    auto kopie = worte;
    if (kopie[0] == "taktgeber" && kopie.size() >= 4) {
        // Word 3 names the addressee. If a device "7" sent through the id 1500000000, a
        // "taktgeber" with 1500000000 in word 3 arrives with "7" there; one for another id is
        // dropped, as is one that comes before anything was sent.
        if (kopie[3] != kennungText)
            return;
        std::string eigenes;
        {
            std::lock_guard<std::mutex> g(sperre);
            eigenes = absenderWort;
        }
        if (eigenes.empty())
            return;
        kopie[3] = std::move(eigenes);
    }
    // sperre is free again here, so the receiver may call aus.
    if (empfang)
        empfang(std::move(kopie));
}

int64_t BlockUhr::jetztNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void BlockUhr::aktualisiere(bool l, double start, double t, double proben)
{
    aktualisiere(l, start, t, proben, jetztNs());
}

void BlockUhr::aktualisiere(bool l, double start, double t, double proben, int64_t stempelNs)
{
    // All timing fields change under one lock, so kuerze never combines the start of one block
    // with the tempo of another.
    std::lock_guard<std::mutex> g(sperre);
    gesetzt = true;
    laeuft = l;
    startSchlag = start;
    tempo = (t > 0.0 && std::isfinite(t)) ? t : 120.0;
    endSchlag = startSchlag + proben / 48000.0 * tempo / 60.0;
    stempel = stempelNs;
}

void BlockUhr::kuerze(std::vector<std::string>& worte, double proben, double rate)
{
    if (worte.size() < 3 || worte[0] != "puls")
        return;
    // Written as a negated comparison so that a NaN rate is refused along with zero and negative
    // ones.
    if (!(rate > 0.0) || !std::isfinite(rate) || !std::isfinite(proben))
        return;
    double ticks;
    {
        std::lock_guard<std::mutex> g(sperre);
        if (!gesetzt || !laeuft)
            return;
        // A stamp in the future counts as no time passed, and a stale one as at most half a
        // second.
        const double ms = std::clamp(static_cast<double>(jetztNs() - stempel) / 1000000.0, 0.0, 500.0);
        const double vergangen = ms / 1000.0;
        const double rest = std::max(0.0, endSchlag - (startSchlag + vergangen * tempo / 60.0));
        // Beats become ticks at 480 per beat. At tempo 120, proben worth 10 ms are 0.02 beats;
        // with 0.03 beats left in the block that makes 24 ticks, so a value of 100 becomes 76.
        ticks = (proben / rate * tempo / 60.0 + rest) * 480.0;
    }
    double wert = qivtarn::atofC(worte[2].c_str()) - ticks;
    // Non-numbers, negatives and absurd values stay within what llround can represent.
    if (!(wert > 0.0))
        wert = 0.0;
    if (wert > 1e15)
        wert = 1e15;
    worte[2] = std::to_string(std::llround(wert));
}

} // namespace taktfunk
} // namespace qivvst
