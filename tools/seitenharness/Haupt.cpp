// Page harness: runs a real device processor with the real device web editor
// and its native functions, serves the embedded web-file table over loopback
// and relays the page's native calls, so a headless browser can load the real
// pages against the real device. Test tooling only.
//
// --geraet <id> names the device: a known id ("nimsel") builds that device's
// real kernel, any other id the probe instrument under that id.
//
// Listens on 127.0.0.1 at a random port. Every request must carry the per-run
// token, as "token=" in the query (the answer then sets a cookie) or as that
// cookie, and a Host header naming this very address; anything else is 403.
//
// Control lines on stdin, one answer line each on stdout:
//   note <pitch> <velocity>   note on (velocity 0: note off)
//   param <index> <value>     sets a parameter from the device side
//   hole <0|1> <text>         the probe kernel answers qiv_hole(block) once with text
//   startweg                  the native side clears the start flag
//   datei <text>              the answer of the next qiv_datei (no chooser here)
//   neu                       a fresh device and editor
//   zustand                   {"zoom":..,"start":..,"pegel":..,"rufe":[[name,args..]..]}
//   ende
#include "Anfrage.h"

#include "QivEditorIntern.h"
#include "QivProcessor.h"
#include "TestKerne.h"
#include "WebAnsicht.h"

#if QIV_HARNESS_NIMSEL
#include "dev_nimsel.h"
#endif

#include <juce_events/juce_events.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <future>
#include <iostream>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <type_traits>

namespace {

using qivvst::QivEditor;
using qivvst::QivProcessor;
using qivweb::WebBrowserComponent;

constexpr int kBlock = 480; // 10 ms at 48 kHz

// Set once the harness shuts down: nobody waits for the message thread then.
std::atomic<bool> gStopp { false };

template <typename Z>
bool warte(Z& z, int sekunden)
{
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(sekunden);
    while (!gStopp.load() && std::chrono::steady_clock::now() < ende)
        if (z.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready)
            return true;
    return false;
}

// Runs f on the message thread and waits for its result, at most a few
// seconds; the result lives in shared state, so a late run writes nowhere stale.
template <typename F>
auto aufNachricht(F f)
{
    using T = decltype(f());
    if constexpr (std::is_void_v<T>) {
        return aufNachricht([f]() mutable {
                   f();
                   return true;
               })
            .has_value();
    } else {
        auto ergebnis = std::make_shared<std::promise<T>>();
        auto z = ergebnis->get_future();
        juce::MessageManager::callAsync([f, ergebnis]() mutable { ergebnis->set_value(f()); });
        if (!warte(z, 10))
            return std::optional<T>();
        return std::optional<T>(z.get());
    }
}

std::string zufallsToken()
{
    std::random_device rd;
    std::string t;
    const char* hex = "0123456789abcdef";
    for (int i = 0; i < 32; ++i)
        t += hex[rd() & 15u];
    return t;
}

// The test instrument with scripted answers for the page's block requests,
// so the host page's device bridge can be driven from a test.
class Bruecke : public qivvst::Kern {
public:
    explicit Bruecke(std::unique_ptr<qivvst::Kern> k) : innen(std::move(k)) {}
    bool istInstrument() const override { return innen->istInstrument(); }
    int anzahlParam() const override { return innen->anzahlParam(); }
    const qivtarn::ParamInfo* param(int i) const override { return innen->param(i); }
    void vorbereiten(int n) override { innen->vorbereiten(n); }
    void setzeAbtastrate(double r) override { innen->setzeAbtastrate(r); }
    void setzeParam(int i, float w) override { innen->setzeParam(i, w); }
    void rechne(float* l, float* r, int n) override { innen->rechne(l, r, n); }
    void note(const qivtarn::Note& n) override { innen->note(n); }
    void leeren() override { innen->leeren(); }
    bool paramVersteckt(int i) const override { return innen->paramVersteckt(i); }

    // Message thread only, like every page call.
    std::string hole(int block) override
    {
        auto& q = bloecke[block == 1 ? 1 : 0];
        if (q.empty())
            return {};
        auto t = q.front();
        q.pop_front();
        return t;
    }
    void legeAb(int block, std::string text) { bloecke[block == 1 ? 1 : 0].push_back(std::move(text)); }

private:
    std::unique_ptr<qivvst::Kern> innen;
    std::deque<std::string> bloecke[2];
};

// Devices the harness builds for real when --geraet names them; any other id
// gets the probe instrument with scripted block answers.
struct EchtesGeraet {
    const char* id;
    const char* name;
    std::unique_ptr<qivvst::Kern> (*fabrik)();
    bool midi;
};

constexpr EchtesGeraet kEchteGeraete[] = {
#if QIV_HARNESS_NIMSEL
    { qivvst::kGeraeteId_nimsel, qivvst::kGeraeteName_nimsel, &qivvst::macheKern_nimsel, true },
#endif
    { nullptr, nullptr, nullptr, false },
};

const EchtesGeraet* echtesGeraet(const std::string& id)
{
    for (const auto& g : kEchteGeraete)
        if (g.id != nullptr && id == g.id)
            return &g;
    return nullptr;
}

class Harness {
public:
    Harness(std::string id, juce::File zusatz) : geraetId(std::move(id)), zusatzOrdner(std::move(zusatz)) {}

    // Message thread.
    void baue()
    {
        stoppeAudio();
        editor.reset();
        proc.reset();
        qivvst::GeraetInfo info;
        if (const auto* g = echtesGeraet(geraetId)) {
            // The device's own kernel, unwrapped: every operation it has reaches the page.
            info.fabrik = g->fabrik;
            info.id = g->id;
            info.name = g->name;
            info.midi = g->midi;
        } else {
            info.fabrik = []() -> std::unique_ptr<qivvst::Kern> {
                return std::make_unique<Bruecke>(qivtest::macheTestInstrument());
            };
            info.id = geraetId;
            info.name = "Probe " + geraetId;
            info.midi = true;
        }
        proc = std::make_unique<QivProcessor>(info);
        proc->prepareToPlay(48000.0, kBlock);
        // The editor class itself: the harness serves its page whatever the table holds.
        editor = std::make_unique<QivEditor>(*proc);
        web = editor->ansicht();
        web->beiSkript = [this](const juce::String& s) {
            std::lock_guard<std::mutex> l(skriptSperre);
            skripte.push_back(s.toStdString());
            ++skriptZahl;
        };
        starteAudio();
    }

    void abbau()
    {
        stoppeAudio();
        editor.reset();
        proc.reset();
    }

    // The answer to one HTTP request (any thread).
    std::string beantworte(const qivseiten::Anfrage& a, const std::string& koerper)
    {
        const std::string erwartet = "127.0.0.1:" + std::to_string(port);
        const std::string ausAbfrage = qivseiten::abfrageWert(a.abfrage, "token");
        const bool perAbfrage = qivseiten::gleichKonstant(ausAbfrage, token);
        const bool perCookie = qivseiten::gleichKonstant(qivseiten::cookieWert(a.cookie, "qivharness"), token);
        if (a.host != erwartet || !(perAbfrage || perCookie))
            return antwort(403, "text/plain", "forbidden");
        const std::string keks = perAbfrage ? "Set-Cookie: qivharness=" + token + "; Path=/; HttpOnly; SameSite=Strict\r\n"
                                            : std::string();
        if (a.pfad == "/__harness/start.js")
            return antwort(200, "text/javascript", startSkript(), keks);
        if (a.pfad == "/__harness/ruf" && a.methode == "POST")
            return antwort(200, "application/json", ruf(koerper), keks);
        if (a.pfad == "/__harness/skripte")
            return antwort(200, "application/json", skripteAb(std::atoll(qivseiten::abfrageWert(a.abfrage, "ab").c_str())),
                           keks);
        if (a.methode != "GET")
            return antwort(405, "text/plain", "method not allowed");
        return datei(a.pfad, keks);
    }

    std::string steuere(const std::string& zeile)
    {
        std::istringstream in(zeile);
        std::string befehl;
        in >> befehl;
        if (befehl == "note") {
            int p = 60, v = 100;
            in >> p >> v;
            const int w = notenSchreib.load();
            if (w - notenLies.load() >= kNoten)
                return "fehler voll";
            noten[w % kNoten] = (juce::jlimit(0, 127, p) << 8) | juce::jlimit(0, 127, v);
            notenSchreib.store(w + 1);
            return "ok";
        }
        if (befehl == "param") {
            int i = 0;
            float v = 0.0f;
            in >> i >> v;
            aufNachricht([this, i, v] { proc->setzeRohWert(i, v, true); });
            return "ok";
        }
        if (befehl == "hole") {
            int block = 0;
            in >> block;
            std::string rest;
            std::getline(in, rest);
            if (!rest.empty() && rest[0] == ' ')
                rest.erase(0, 1);
            const auto gelegt = aufNachricht([this, block, rest] {
                auto* b = dynamic_cast<Bruecke*>(proc->holeKern());
                if (b != nullptr)
                    b->legeAb(block, rest);
                return b != nullptr;
            });
            // A real device answers its own block requests.
            return gelegt.value_or(false) ? "ok" : "fehler echtes Geraet";
        }
        if (befehl == "startweg") {
            aufNachricht([this] { proc->loescheStartFlag(); });
            return "ok";
        }
        if (befehl == "datei") {
            std::string rest;
            std::getline(in, rest);
            if (!rest.empty() && rest[0] == ' ')
                rest.erase(0, 1);
            std::lock_guard<std::mutex> l(rufSperre);
            dateiAntworten.push_back(rest);
            return "ok";
        }
        if (befehl == "neu") {
            aufNachricht([this] { baue(); });
            std::lock_guard<std::mutex> l(rufSperre);
            rufLog.clear();
            return "ok";
        }
        if (befehl == "zustand") {
            auto s = aufNachricht([this] {
                auto* o = new juce::DynamicObject();
                o->setProperty("zoom", proc->zoom());
                o->setProperty("start", proc->startFlag() ? 1 : 0);
                o->setProperty("pegel", proc->pegel());
                juce::Array<juce::var> rufe;
                {
                    std::lock_guard<std::mutex> l(rufSperre);
                    for (auto& r : rufLog)
                        rufe.add(r);
                }
                o->setProperty("rufe", rufe);
                return juce::JSON::toString(juce::var(o), true).toStdString();
            });
            return s ? *s : std::string("fehler");
        }
        return "fehler unbekannt";
    }

    std::string token = zufallsToken();
    int port = 0;

private:
    static std::string antwort(int code, const std::string& art, const std::string& text,
                               const std::string& zusatz = {})
    {
        const char* wort = code == 200 ? "OK" : code == 403 ? "Forbidden" : code == 404 ? "Not Found" : "Error";
        std::string s = "HTTP/1.1 " + std::to_string(code) + " " + wort + "\r\nContent-Type: " + art
                        + "\r\nContent-Length: " + std::to_string(text.size())
                        + "\r\nCache-Control: no-store\r\nConnection: close\r\n" + zusatz + "\r\n";
        return s + text;
    }

    // The editor's own bootstrap, delivered over fetch instead of the helper's pipe.
    std::string startSkript()
    {
        const auto start = aufNachricht([this] { return web->startSkript(); }).value_or(juce::String());
        const std::string shim = R"JS((function(){
var ab=0;
function erfuelle(a){if(window.__JUCE__&&a)window.__JUCE__.backend.emitByBackend("__juce__complete",a);}
window.webkit={messageHandlers:{__JUCE__backend:{postMessage:function(text){
fetch("/__harness/ruf",{method:"POST",body:text,credentials:"same-origin"})
.then(function(r){return r.ok?r.json():null;}).then(erfuelle,function(){});}}}};
function hole(){fetch("/__harness/skripte?ab="+ab,{credentials:"same-origin"}).then(function(r){return r.json();})
.then(function(a){ab=a.ab;for(var i=0;i<a.s.length;i++){try{(0,eval)(a.s[i]);}catch(e){console.error(e);}}},function(){})
.then(function(){setTimeout(hole,50);});}
setTimeout(hole,0);
})();
)JS";
        return shim + start.toStdString();
    }

    std::string ruf(const std::string& koerper)
    {
        auto aufruf = qivweb::leseSeitenAufruf(juce::String::fromUTF8(koerper.data(), static_cast<int>(koerper.size())));
        if (!aufruf)
            return "null";
        {
            juce::Array<juce::var> eintrag;
            eintrag.add(aufruf->name);
            for (auto& v : aufruf->argumente)
                eintrag.add(v);
            std::lock_guard<std::mutex> l(rufSperre);
            if (rufLog.size() < 20000)
                rufLog.push_back(juce::var(eintrag));
        }
        auto ergebnis = std::make_shared<std::promise<juce::var>>();
        auto z = ergebnis->get_future();
        auto einmal = std::make_shared<std::atomic<bool>>(false);
        auto fertig = [ergebnis, einmal](juce::var v) {
            if (!einmal->exchange(true))
                ergebnis->set_value(v);
        };
        if (aufruf->name == "qiv_datei") {
            // No chooser can open here: the test scripts the chosen path.
            std::string t;
            {
                std::lock_guard<std::mutex> l(rufSperre);
                if (!dateiAntworten.empty()) {
                    t = dateiAntworten.front();
                    dateiAntworten.pop_front();
                }
            }
            fertig(juce::String::fromUTF8(t.c_str()));
        } else {
            const auto name = aufruf->name;
            const auto args = aufruf->argumente;
            juce::MessageManager::callAsync([this, name, args, fertig] {
                if (web == nullptr || !web->rufeNativ(name, args, fertig))
                    fertig(juce::var());
            });
        }
        if (!warte(z, 20))
            return "null";
        auto* o = new juce::DynamicObject();
        o->setProperty("promiseId", aufruf->id);
        o->setProperty("result", z.get());
        return juce::JSON::toString(juce::var(o), true).toStdString();
    }

    std::string skripteAb(long long ab)
    {
        std::lock_guard<std::mutex> l(skriptSperre);
        const long long erstes = skriptZahl - static_cast<long long>(skripte.size());
        juce::Array<juce::var> liste;
        for (long long i = std::max(ab, erstes); i < skriptZahl; ++i)
            liste.add(juce::String(skripte[static_cast<size_t>(i - erstes)]));
        while (skripte.size() > 500)
            skripte.pop_front();
        auto* o = new juce::DynamicObject();
        o->setProperty("ab", skriptZahl);
        o->setProperty("s", liste);
        return juce::JSON::toString(juce::var(o), true).toStdString();
    }

    std::string datei(const std::string& pfad, const std::string& keks)
    {
        std::string inhalt, art;
        bool gefunden = false;
        // Fixture files first; the path was refused earlier if it held "..".
        if (zusatzOrdner != juce::File() && pfad.size() > 1) {
            const auto f = zusatzOrdner.getChildFile(juce::String::fromUTF8(pfad.c_str() + 1));
            if (f.isAChildOf(zusatzOrdner) && f.existsAsFile()) {
                juce::MemoryBlock mb;
                f.loadFileAsData(mb);
                inhalt.assign(static_cast<const char*>(mb.getData()), mb.getSize());
                art = qivvst::webseite::mimeFuer(juce::String::fromUTF8(pfad.c_str())).toStdString();
                gefunden = true;
            }
        }
        if (!gefunden) {
            const auto a = aufNachricht([this, pfad] {
                               return qivvst::webseite::ressource(proc->holeKern(), juce::String::fromUTF8(pfad.c_str()));
                           }).value_or(std::nullopt);
            if (!a)
                return antwort(404, "text/plain", "not found");
            inhalt.assign(reinterpret_cast<const char*>(a->daten.data()), a->daten.size());
            art = a->mime.toStdString();
        }
        if (art == "text/html") {
            // The bridge must exist before any page script runs.
            const std::string marke = "<script src=\"/__harness/start.js\"></script>";
            const auto kopf = inhalt.find("<head>");
            if (kopf != std::string::npos)
                inhalt.insert(kopf + 6, marke);
            else
                inhalt.insert(0, marke);
        }
        return antwort(200, art, inhalt, keks);
    }

    void starteAudio()
    {
        laeuft.store(true);
        audio = std::thread([this] {
            juce::AudioBuffer<float> puffer(2, kBlock);
            juce::MidiBuffer midi;
            auto naechster = std::chrono::steady_clock::now();
            while (laeuft.load()) {
                midi.clear();
                while (notenLies.load() < notenSchreib.load()) {
                    const int r = notenLies.load();
                    const int n = noten[r % kNoten];
                    const int p = n >> 8, v = n & 127;
                    midi.addEvent(v > 0 ? juce::MidiMessage::noteOn(1, p, static_cast<juce::uint8>(v))
                                        : juce::MidiMessage::noteOff(1, p),
                                  0);
                    notenLies.store(r + 1);
                }
                puffer.clear();
                proc->processBlock(puffer, midi);
                naechster += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(naechster);
            }
        });
    }

    void stoppeAudio()
    {
        laeuft.store(false);
        if (audio.joinable())
            audio.join();
    }

    std::string geraetId;
    juce::File zusatzOrdner;
    std::unique_ptr<QivProcessor> proc;
    std::unique_ptr<QivEditor> editor;
    WebBrowserComponent* web = nullptr;

    std::mutex skriptSperre;
    std::deque<std::string> skripte;
    long long skriptZahl = 0;

    std::mutex rufSperre;
    std::vector<juce::var> rufLog;
    std::deque<std::string> dateiAntworten;

    static constexpr int kNoten = 64;
    int noten[kNoten] = {};
    std::atomic<int> notenSchreib { 0 }, notenLies { 0 };
    std::atomic<bool> laeuft { false };
    std::thread audio;
};

// Reads one request (head and body) from a connection; empty on any fault.
bool leseVerbindung(int fd, qivseiten::Anfrage& a, std::string& koerper)
{
    std::string daten;
    char puffer[4096];
    size_t kopfEnde = std::string::npos;
    while (kopfEnde == std::string::npos) {
        const ssize_t n = ::recv(fd, puffer, sizeof puffer, 0);
        if (n <= 0)
            return false;
        daten.append(puffer, static_cast<size_t>(n));
        kopfEnde = daten.find("\r\n\r\n");
        if (kopfEnde == std::string::npos && daten.size() > qivseiten::kKopfGrenze)
            return false;
    }
    auto gelesen = qivseiten::leseAnfrage(daten.substr(0, kopfEnde));
    if (!gelesen)
        return false;
    a = *gelesen;
    koerper = daten.substr(kopfEnde + 4);
    while (koerper.size() < a.laenge) {
        const ssize_t n = ::recv(fd, puffer, sizeof puffer, 0);
        if (n <= 0)
            return false;
        koerper.append(puffer, static_cast<size_t>(n));
    }
    koerper.resize(a.laenge);
    return true;
}

void sendeAlles(int fd, const std::string& s)
{
    size_t weg = 0;
    while (weg < s.size()) {
        const ssize_t n = ::send(fd, s.data() + weg, s.size() - weg, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        weg += static_cast<size_t>(n);
    }
}

} // namespace

#if QIV_HARNESS_MAESTREL
int maestrelSeiteHaupt(); // MaestrelSeite.cpp
#endif

int main(int argc, char** argv)
{
    std::string id = "probe";
    juce::File zusatz;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        if (k == "--geraet")
            id = argv[i + 1];
        else if (k == "--zusatz")
            zusatz = juce::File(juce::File::getCurrentWorkingDirectory().getChildFile(argv[i + 1]));
    }
#if QIV_HARNESS_MAESTREL
    if (id == "maestrel")
        return maestrelSeiteHaupt();
#endif
    // No editor window is ever opened: the browser is the screen.
    unsetenv("DISPLAY");
    juce::ScopedJuceInitialiser_GUI juce;
    Harness h(id, zusatz);
    h.baue();

    const int lauscher = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in adr {};
    adr.sin_family = AF_INET;
    adr.sin_port = 0;
    adr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t laenge = sizeof adr;
    if (lauscher < 0 || ::bind(lauscher, reinterpret_cast<sockaddr*>(&adr), sizeof adr) != 0
        || ::listen(lauscher, 64) != 0 || ::getsockname(lauscher, reinterpret_cast<sockaddr*>(&adr), &laenge) != 0) {
        std::fprintf(stderr, "seitenharness: cannot listen on 127.0.0.1\n");
        return 1;
    }
    h.port = ntohs(adr.sin_port);

    std::atomic<bool> ende { false };
    std::mutex verbSperre;
    std::vector<std::thread> verbindungen;
    std::set<int> offen; // connections still being served
    std::thread annahme([&] {
        while (!ende.load()) {
            const int fd = ::accept(lauscher, nullptr, nullptr);
            if (fd < 0)
                continue;
            if (ende.load()) {
                ::close(fd);
                break;
            }
            timeval frist { 30, 0 };
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &frist, sizeof frist);
            std::lock_guard<std::mutex> l(verbSperre);
            offen.insert(fd);
            verbindungen.emplace_back([&h, &verbSperre, &offen, fd] {
                qivseiten::Anfrage a;
                std::string koerper;
                if (leseVerbindung(fd, a, koerper))
                    sendeAlles(fd, h.beantworte(a, koerper));
                else
                    sendeAlles(fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                std::lock_guard<std::mutex> l2(verbSperre);
                offen.erase(fd);
                ::close(fd);
            });
        }
    });

    std::cout << "BEREIT http://127.0.0.1:" << h.port << "/ " << h.token << std::endl;
    std::thread steuerung([&] {
        std::string zeile;
        while (std::getline(std::cin, zeile)) {
            if (zeile == "ende")
                break;
            const auto a = h.steuere(zeile);
            std::cout << a << std::endl;
        }
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });

    juce::MessageManager::getInstance()->runDispatchLoop();

    ende.store(true);
    gStopp.store(true);
    ::shutdown(lauscher, SHUT_RDWR);
    ::close(lauscher);
    annahme.join();
    {
        // Browsers open connections ahead that may never send a request.
        std::lock_guard<std::mutex> l(verbSperre);
        for (int fd : offen)
            ::shutdown(fd, SHUT_RDWR);
    }
    std::vector<std::thread> alle;
    {
        std::lock_guard<std::mutex> l(verbSperre);
        alle.swap(verbindungen);
    }
    for (auto& t : alle)
        t.join();
    steuerung.join();
    h.abbau();
    std::cout << "ENDE" << std::endl;
    return 0;
}
