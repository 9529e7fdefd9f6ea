// Page harness, Maestrel mode (--geraet maestrel): a real, prepared Maestrel
// processor with a small audio thread, its real editor and natives behind the
// same token-guarded loopback server and page-side bridge as the device mode,
// serving the Maestrel's own web-file table. Test tooling only.
//
// Control lines on stdin, one answer line each on stdout:
//   zustand   {"rufe":[{"n":name,"t":ms,"a":[args..]}..],"sek":<section count>}
//   ende
#include "Anfrage.h"

#include "MaestrelProcessor.h"
#include "WebAnsicht.h"

#include <juce_events/juce_events.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <future>
#include <iostream>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace {

using qivweb::WebBrowserComponent;

constexpr int kBlock = 480; // 10 ms at 48 kHz

std::atomic<bool> gStopp { false };

template <typename T>
std::optional<T> aufNachricht(std::function<T()> f)
{
    auto ergebnis = std::make_shared<std::promise<T>>();
    auto z = ergebnis->get_future();
    juce::MessageManager::callAsync([f, ergebnis] { ergebnis->set_value(f()); });
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!gStopp.load() && std::chrono::steady_clock::now() < ende)
        if (z.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready)
            return z.get();
    return std::nullopt;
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

std::string antwort(int code, const std::string& art, const std::string& text, const std::string& zusatz = {})
{
    const char* wort = code == 200 ? "OK" : code == 403 ? "Forbidden" : code == 404 ? "Not Found" : "Error";
    return "HTTP/1.1 " + std::to_string(code) + " " + wort + "\r\nContent-Type: " + art
           + "\r\nContent-Length: " + std::to_string(text.size())
           + "\r\nCache-Control: no-store\r\nConnection: close\r\n" + zusatz + "\r\n" + text;
}

class MaestrelHarness {
public:
    // Message thread.
    void baue()
    {
        proc = std::make_unique<qivvst::MaestrelProcessor>();
        proc->prepareToPlay(48000.0, kBlock);
        editor.reset(proc->createEditor());
        for (int i = 0; editor != nullptr && i < editor->getNumChildComponents() && web == nullptr; ++i)
            web = dynamic_cast<WebBrowserComponent*>(editor->getChildComponent(i));
        if (web != nullptr)
            web->beiSkript = [this](const juce::String& s) {
                std::lock_guard<std::mutex> l(skriptSperre);
                skripte.push_back(s.toStdString());
                ++skriptZahl;
            };
        beginn = std::chrono::steady_clock::now();
        laeuft.store(true);
        audio = std::thread([this] {
            juce::AudioBuffer<float> puffer(2, kBlock);
            juce::MidiBuffer midi;
            auto naechster = std::chrono::steady_clock::now();
            while (laeuft.load()) {
                midi.clear();
                puffer.clear();
                proc->processBlock(puffer, midi);
                naechster += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(naechster);
            }
        });
    }

    void abbau()
    {
        laeuft.store(false);
        if (audio.joinable())
            audio.join();
        web = nullptr;
        editor.reset();
        proc.reset();
    }

    bool bereit() const { return web != nullptr; }

    std::string beantworte(const qivseiten::Anfrage& a, const std::string& koerper)
    {
        const std::string erwartet = "127.0.0.1:" + std::to_string(port);
        const bool perAbfrage = qivseiten::gleichKonstant(qivseiten::abfrageWert(a.abfrage, "token"), token);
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
            return antwort(200, "application/json",
                           skripteAb(std::atoll(qivseiten::abfrageWert(a.abfrage, "ab").c_str())), keks);
        if (a.methode != "GET")
            return antwort(405, "text/plain", "method not allowed");
        return datei(a.pfad, keks);
    }

    std::string steuere(const std::string& zeile)
    {
        if (zeile != "zustand")
            return "fehler unbekannt";
        auto s = aufNachricht<std::string>([this] {
            auto* o = new juce::DynamicObject();
            juce::Array<juce::var> rufe;
            {
                std::lock_guard<std::mutex> l(rufSperre);
                for (auto& r : rufLog)
                    rufe.add(r);
            }
            o->setProperty("rufe", rufe);
            o->setProperty("sek", static_cast<int>(proc->abschnitte().size()));
            return juce::JSON::toString(juce::var(o), true).toStdString();
        });
        return s ? *s : std::string("fehler");
    }

    std::string token = zufallsToken();
    int port = 0;

private:
    std::string startSkript()
    {
        const auto start = aufNachricht<juce::String>([this] { return web->startSkript(); }).value_or(juce::String());
        // The page's messages go over fetch instead of the helper's pipe.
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
            auto* e = new juce::DynamicObject();
            e->setProperty("n", aufruf->name);
            e->setProperty("t", static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                        std::chrono::steady_clock::now() - beginn)
                                                        .count()));
            e->setProperty("a", aufruf->argumente);
            std::lock_guard<std::mutex> l(rufSperre);
            if (rufLog.size() < 20000)
                rufLog.push_back(juce::var(e));
        }
        auto ergebnis = std::make_shared<std::promise<juce::var>>();
        auto z = ergebnis->get_future();
        auto einmal = std::make_shared<std::atomic<bool>>(false);
        auto fertig = [ergebnis, einmal](juce::var v) {
            if (!einmal->exchange(true))
                ergebnis->set_value(v);
        };
        const auto name = aufruf->name;
        const auto args = aufruf->argumente;
        juce::MessageManager::callAsync([this, name, args, fertig] {
            if (web == nullptr || !web->rufeNativ(name, args, fertig))
                fertig(juce::var());
        });
        const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!gStopp.load() && z.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            if (std::chrono::steady_clock::now() > ende)
                return "null";
        if (z.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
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
        // The editor's own resource provider decides what exists.
        const auto a = aufNachricht<std::optional<WebBrowserComponent::Resource>>(
                           [this, pfad] { return web->holeRessource(juce::String::fromUTF8(pfad.c_str())); })
                           .value_or(std::nullopt);
        if (!a)
            return antwort(404, "text/plain", "not found");
        std::string inhalt(reinterpret_cast<const char*>(a->data.data()), a->data.size());
        const std::string art = a->mimeType.toStdString();
        if (art == "text/html") {
            // The bridge must exist before any page script runs.
            const std::string marke = "<script src=\"/__harness/start.js\"></script>";
            const auto kopf = inhalt.find("<head>");
            inhalt.insert(kopf != std::string::npos ? kopf + 6 : 0, marke);
        }
        return antwort(200, art, inhalt, keks);
    }

    std::unique_ptr<qivvst::MaestrelProcessor> proc;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    WebBrowserComponent* web = nullptr;
    std::chrono::steady_clock::time_point beginn;

    std::mutex skriptSperre;
    std::deque<std::string> skripte;
    long long skriptZahl = 0;

    std::mutex rufSperre;
    std::vector<juce::var> rufLog;

    std::atomic<bool> laeuft { false };
    std::thread audio;
};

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

int maestrelSeiteHaupt()
{
    unsetenv("DISPLAY");
    juce::ScopedJuceInitialiser_GUI juce;
    MaestrelHarness h;
    h.baue();
    if (!h.bereit()) {
        std::fprintf(stderr, "seitenharness: the Maestrel editor has no web view\n");
        h.abbau();
        return 1;
    }

    const int lauscher = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in adr {};
    adr.sin_family = AF_INET;
    adr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t laenge = sizeof adr;
    if (lauscher < 0 || ::bind(lauscher, reinterpret_cast<sockaddr*>(&adr), sizeof adr) != 0
        || ::listen(lauscher, 64) != 0 || ::getsockname(lauscher, reinterpret_cast<sockaddr*>(&adr), &laenge) != 0) {
        std::fprintf(stderr, "seitenharness: cannot listen on 127.0.0.1\n");
        h.abbau();
        return 1;
    }
    h.port = ntohs(adr.sin_port);

    std::atomic<bool> ende { false };
    std::mutex verbSperre;
    std::vector<std::thread> verbindungen;
    std::set<int> offen;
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
            std::cout << h.steuere(zeile) << std::endl;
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
