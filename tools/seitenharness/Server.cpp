/*
 * Serves a page over loopback HTTP, one request per connection and one thread per connection,
 * while the calling thread runs the JUCE message loop. A call posted by the page is logged,
 * answered by the mode's early hook or on the message thread, and returned as a JSON completion.
 * Scripts from the web view go the other way: they are queued under running numbers and the page
 * polls for those it has not yet had. Call log and script queue each have their own mutex. The
 * port is set before any thread starts, because request checks compare the Host header with it.
 */
#include "Server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <set>
#include <thread>

namespace qivseiten {

namespace {

// Each draw gives one hex digit from its low four bits, so 32 digits carry 128 bits. Hex digits
// need no escaping in a query, a cookie or a header line.
std::string zufallsToken()
{
    std::random_device rd;
    std::string t;
    const char* hex = "0123456789abcdef";
    for (int i = 0; i < 32; ++i)
        t += hex[rd() & 15u];
    return t;
}

// The extra headers must be empty or whole lines ending in CRLF, because the blank line that
// closes the head follows them directly. The length counts bytes, not characters.
std::string antwort(int code, const std::string& art, const std::string& text, const std::string& zusatz = {})
{
    const char* wort = code == 200 ? "OK" : code == 403 ? "Forbidden" : code == 404 ? "Not Found" : "Error";
    return "HTTP/1.1 " + std::to_string(code) + " " + wort + "\r\nContent-Type: " + art
           + "\r\nContent-Length: " + std::to_string(text.size())
           + "\r\nCache-Control: no-store\r\nConnection: close\r\n" + zusatz + "\r\n" + text;
}

// Reads one request (head and body) from a connection; false on any fault.
bool leseVerbindung(int fd, Anfrage& a, std::string& koerper)
{
    std::string daten;
    char puffer[4096];
    size_t kopfEnde = std::string::npos;
    while (kopfEnde == std::string::npos) {
        const ssize_t n = ::recv(fd, puffer, sizeof puffer, 0);
        if (n <= 0)
            return false;
        // A head may arrive in pieces. Searching the whole buffer again finds a blank line that
        // was split between two reads.
        daten.append(puffer, static_cast<size_t>(n));
        kopfEnde = daten.find("\r\n\r\n");
        if (kopfEnde == std::string::npos && daten.size() > kKopfGrenze)
            return false;
    }
    auto gelesen = leseAnfrage(daten.substr(0, kopfEnde));
    if (!gelesen)
        return false;
    a = *gelesen;
    // The last read may already hold the start of the body, so those bytes are kept and only the
    // rest is fetched.
    koerper = daten.substr(kopfEnde + 4);
    while (koerper.size() < a.laenge) {
        const ssize_t n = ::recv(fd, puffer, sizeof puffer, 0);
        if (n <= 0)
            return false;
        koerper.append(puffer, static_cast<size_t>(n));
    }
    // At least the declared length is present here, so this only cuts surplus bytes and never
    // pads.
    koerper.resize(a.laenge);
    return true;
}

void sendeAlles(int fd, const std::string& s)
{
    size_t weg = 0;
    while (weg < s.size()) {
        // Without MSG_NOSIGNAL, a browser that has closed the connection would raise SIGPIPE and
        // end the process. A partial send moves the offset and the loop sends the rest.
        const ssize_t n = ::send(fd, s.data() + weg, s.size() - weg, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        weg += static_cast<size_t>(n);
    }
}

} // namespace

Server::Server(Betrieb b) : betrieb(std::move(b)), token(zufallsToken()) {}

// The hook numbers scripts by counting all that ever arrived. The oldest one still queued
// therefore has the number skriptZahl minus the queue size, which skripteAb relies on.
void Server::verbinde(qivweb::WebBrowserComponent* w)
{
    web = w;
    if (web != nullptr)
        web->beiSkript = [this](const juce::String& s) {
            std::lock_guard<std::mutex> l(skriptSperre);
            skripte.push_back(s.toStdString());
            ++skriptZahl;
        };
}

juce::Array<juce::var> Server::rufe()
{
    juce::Array<juce::var> alle;
    std::lock_guard<std::mutex> l(rufSperre);
    for (auto& r : rufLog)
        alle.add(r);
    return alle;
}

void Server::leereRufe()
{
    std::lock_guard<std::mutex> l(rufSperre);
    rufLog.clear();
}

std::string Server::beantworte(const Anfrage& a, const std::string& koerper)
{
    // The comparison is exact and includes the port, so a request addressed to "localhost" gets
    // 403 even with the right token.
    const std::string erwartet = "127.0.0.1:" + std::to_string(port);
    const bool perAbfrage = gleichKonstant(abfrageWert(a.abfrage, "token"), token);
    const bool perCookie = gleichKonstant(cookieWert(a.cookie, "qivharness"), token);
    if (a.host != erwartet || !(perAbfrage || perCookie))
        return antwort(403, "text/plain", "forbidden");
    // Only a request that brought the token in its query gets the cookie; later requests for
    // scripts and assets then pass with the cookie alone.
    const std::string keks = perAbfrage ? "Set-Cookie: qivharness=" + token + "; Path=/; HttpOnly; SameSite=Strict\r\n"
                                        : std::string();
    if (a.pfad == "/__harness/start.js")
        return antwort(200, "text/javascript", startSkript(), keks);
    if (a.pfad == "/__harness/ruf" && a.methode == "POST")
        return antwort(200, "application/json", ruf(koerper), keks);
    // A missing or non-numeric "ab" becomes 0, which asks for everything still queued.
    if (a.pfad == "/__harness/skripte")
        return antwort(200, "application/json", skripteAb(std::atoll(abfrageWert(a.abfrage, "ab").c_str())), keks);
    // The method is tested after the harness routes, so the POST to the call route gets through,
    // while a GET to that path is looked up as a file.
    if (a.methode != "GET")
        return antwort(405, "text/plain", "method not allowed");
    return datei(a.pfad, keks);
}

// The editor's own bootstrap, delivered over fetch instead of the helper's pipe.
std::string Server::startSkript()
{
    // The view belongs to the message thread, so the text is fetched there. A missing view or a
    // timeout gives an empty string, and the page still receives the bridge.
    const auto start =
        aufNachricht([this] { return web != nullptr ? web->startSkript() : juce::String(); }).value_or(juce::String());
    const std::string shim = R"JS((function(){
var ab=0,kette=Promise.resolve(),gelegt=0,fertig=0;
function erfuelle(a){if(window.__JUCE__&&a)window.__JUCE__.backend.emitByBackend("__juce__complete",a);}
// Calls made and calls the harness has recorded: a test reads the record only
// once every call made before it has arrived.
window.__harnessRufe=function(){return [gelegt,fertig];};
// One call after the other, as the web view delivers its messages in order.
window.webkit={messageHandlers:{__JUCE__backend:{postMessage:function(text){
gelegt++;
kette=kette.then(function(){return fetch("/__harness/ruf",{method:"POST",body:text,credentials:"same-origin"})
.then(function(r){return r.ok?r.json():null;}).then(erfuelle,function(){}).then(function(){fertig++;});});}}}};
function hole(){fetch("/__harness/skripte?ab="+ab,{credentials:"same-origin"}).then(function(r){return r.json();})
.then(function(a){ab=a.ab;for(var i=0;i<a.s.length;i++){try{(0,eval)(a.s[i]);}catch(e){console.error(e);}}},function(){})
.then(function(){setTimeout(hole,50);});}
setTimeout(hole,0);
})();
)JS";
    // The bridge comes first so that the message handler already exists when the view's own start
    // script runs.
    return shim + start.toStdString();
}

std::string Server::ruf(const std::string& koerper)
{
    auto aufruf = qivweb::leseSeitenAufruf(juce::String::fromUTF8(koerper.data(), static_cast<int>(koerper.size())));
    if (!aufruf)
        return "null";
    {
        // The entry is built before the lock is taken, so the mode's function never runs under it.
        // Logging comes before the call itself, so a call that times out is recorded too. Past
        // 20000 entries calls are still answered but no longer logged.
        const auto eintrag = betrieb.eintrag(*aufruf);
        std::lock_guard<std::mutex> l(rufSperre);
        if (rufLog.size() < 20000)
            rufLog.push_back(eintrag);
    }
    // The completion may arrive after this function has given up waiting, so the promise is shared
    // with the callback. The flag lets only the first completion through, since setting a promise
    // twice throws.
    auto ergebnis = std::make_shared<std::promise<juce::var>>();
    auto z = ergebnis->get_future();
    auto einmal = std::make_shared<std::atomic<bool>>(false);
    auto fertig = [ergebnis, einmal](juce::var v) {
        if (!einmal->exchange(true))
            ergebnis->set_value(v);
    };
    if (auto sofort = betrieb.vorweg ? betrieb.vorweg(*aufruf) : std::nullopt) {
        fertig(*sofort);
    } else {
        // Name and arguments are copied because the queued lambda may run after this function has
        // returned.
        const auto name = aufruf->name;
        const auto args = aufruf->argumente;
        juce::MessageManager::callAsync([this, name, args, fertig] {
            if (web == nullptr || !web->rufeNativ(name, args, fertig))
                fertig(juce::var());
        });
    }
    // Gives up after 20 seconds, or sooner once shutdown sets gStopp. The page skips a "null"
    // answer.
    if (!warte(z, 20))
        return "null";
    auto* o = new juce::DynamicObject();
    o->setProperty("promiseId", aufruf->id);
    o->setProperty("result", z.get());
    return qivweb::jsonText(juce::var(o)).toStdString();
}

std::string Server::skripteAb(long long ab)
{
    std::lock_guard<std::mutex> l(skriptSperre);
    // With 12 scripts seen and 5 queued, the oldest has number 7. A page asking from 9 gets queue
    // positions 2, 3 and 4; one asking from 3 starts at 7.
    const long long erstes = skriptZahl - static_cast<long long>(skripte.size());
    juce::Array<juce::var> liste;
    for (long long i = std::max(ab, erstes); i < skriptZahl; ++i)
        liste.add(juce::String(skripte[static_cast<size_t>(i - erstes)]));
    // Trimming follows the copying, so this answer still holds all that was queued. The numbers
    // stay valid because the total is never reduced.
    while (skripte.size() > 500)
        skripte.pop_front();
    auto* o = new juce::DynamicObject();
    o->setProperty("ab", skriptZahl);
    o->setProperty("s", liste);
    return juce::JSON::toString(juce::var(o), true).toStdString();
}

std::string Server::datei(const std::string& pfad, const std::string& keks)
{
    auto d = betrieb.datei(pfad);
    if (!d)
        return antwort(404, "text/plain", "not found");
    if (d->art == "text/html") {
        // The bridge must exist before any page script runs.
        const std::string marke = "<script src=\"/__harness/start.js\"></script>";
        // The tag goes right behind the six characters of "<head>", or to the very front if that
        // exact text is absent.
        const auto kopf = d->inhalt.find("<head>");
        d->inhalt.insert(kopf != std::string::npos ? kopf + 6 : 0, marke);
    }
    return antwort(200, d->art, d->inhalt, keks);
}

int Server::laufe(const std::function<void()>& abbau)
{
    const int lauscher = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in adr {};
    adr.sin_family = AF_INET;
    // Port 0 lets the system choose a free port; getsockname below reads back which one it was.
    adr.sin_port = 0;
    adr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t laenge = sizeof adr;
    if (lauscher < 0 || ::bind(lauscher, reinterpret_cast<sockaddr*>(&adr), sizeof adr) != 0
        || ::listen(lauscher, 64) != 0 || ::getsockname(lauscher, reinterpret_cast<sockaddr*>(&adr), &laenge) != 0) {
        std::fprintf(stderr, "seitenharness: cannot listen on 127.0.0.1\n");
        if (lauscher >= 0)
            ::close(lauscher);
        abbau();
        return 1;
    }
    port = ntohs(adr.sin_port);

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
            // A connection that stays silent for 30 seconds fails its read, so its thread ends.
            timeval frist { 30, 0 };
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &frist, sizeof frist);
            // The descriptor is entered before its thread starts, and the thread needs this lock
            // to remove it, so removal cannot come before insertion.
            std::lock_guard<std::mutex> l(verbSperre);
            offen.insert(fd);
            verbindungen.emplace_back([this, &verbSperre, &offen, fd] {
                Anfrage a;
                std::string koerper;
                if (leseVerbindung(fd, a, koerper))
                    sendeAlles(fd, beantworte(a, koerper));
                else
                    sendeAlles(fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                // Removing and closing under one lock means the shutdown loop never touches a
                // number that the system has already given to another descriptor.
                std::lock_guard<std::mutex> l2(verbSperre);
                offen.erase(fd);
                ::close(fd);
            });
        }
    });

    // The flush matters: a process reading through a pipe waits for this line to learn address and
    // token.
    std::cout << "BEREIT http://127.0.0.1:" << port << "/ " << token << std::endl;
    std::thread steuerung([&] {
        std::string zeile;
        while (std::getline(std::cin, zeile)) {
            if (zeile == "ende")
                break;
            std::cout << betrieb.steuere(zeile) << std::endl;
        }
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });

    juce::MessageManager::getInstance()->runDispatchLoop();

    // The flags go up before the listener is shut down, so the accept thread sees them when it
    // wakes. gStopp releases connection threads waiting for a message loop that no longer runs.
    ende.store(true);
    gStopp.store(true);
    ::shutdown(lauscher, SHUT_RDWR);
    ::close(lauscher);
    // Joined first, so that no connection can be added while the open ones are shut down.
    annahme.join();
    {
        // Browsers open connections ahead that may never send a request.
        std::lock_guard<std::mutex> l(verbSperre);
        for (int fd : offen)
            ::shutdown(fd, SHUT_RDWR);
    }
    std::vector<std::thread> alle;
    {
        // The threads are moved out under the lock but joined without it, because each needs the
        // lock to finish.
        std::lock_guard<std::mutex> l(verbSperre);
        alle.swap(verbindungen);
    }
    for (auto& t : alle)
        t.join();
    steuerung.join();
    // Runs after every thread here has ended, so none of them can still use what it tears down.
    abbau();
    std::cout << "ENDE" << std::endl;
    return 0;
}

} // namespace qivseiten
