/*
 * Runs the web view for the editor: it spawns the helper process, embeds the helper's window and
 * answers its requests. Frames go out through sende() into a queue that a writer thread empties
 * into the pipe; a reader thread cuts incoming bytes into frames, and handleAsyncUpdate() passes
 * them to bearbeite() on the message thread, where the callbacks run. The process starts only once
 * the component is showing, with Start as the first frame. The top part holds the checks for text
 * and JSON from the page and the JSON writer for answers.
 */
#include "WebAnsicht.h"

#include "Rahmen.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <cerrno>
#include <csignal>
#include <deque>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include "ZahlText.h"

extern char** environ;

namespace qivweb {

void xAbgleich();

namespace {

constexpr const char* kWurzel = "juce://juce.backend/";

// Asks the loader which file holds this very function. In a plug-in that is the plug-in's own
// binary and not the host's, so the helper is looked for next to it. The executable's folder is
// the fallback.
juce::File eigenerOrdner()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&eigenerOrdner), &info) != 0 && info.dli_fname != nullptr)
        return juce::File(juce::String::fromUTF8(info.dli_fname)).getParentDirectory();
    return juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory();
}

// The bootstrap the page sees as window.__JUCE__, before any of its scripts.
juce::String bruecke(const juce::StringArray& namen)
{
    // A page call travels through emitEvent and post to the helper's message handler and arrives
    // in seitenNachricht(); results return through emitByBackend. Listeners are kept per event id
    // under a running number, which removeEventListener needs. An exception in one listener is
    // logged and the others still run.
    juce::Array<juce::var> liste;
    for (auto& n : namen)
        liste.add(n);
    const auto namenJson = juce::JSON::toString(juce::var(liste), true);
    return "(function(){if(window.__JUCE__)return;"
           "var h={},n=1;"
           "function post(id,p){window.webkit.messageHandlers.__JUCE__backend.postMessage("
           "JSON.stringify({eventId:id,payload:p}));}"
           "window.__JUCE__={initialisationData:{__juce__platform:[\"Linux\"],__juce__functions:"
           + namenJson
           + ",__juce__registeredGlobalEventIds:[]},"
             "postMessage:function(){},"
             "backend:{"
             "addEventListener:function(id,f){var t=n++;(h[id]=h[id]||{})[t]=f;return [id,t];},"
             "removeEventListener:function(k){if(h[k[0]])delete h[k[0]][k[1]];},"
             "emitEvent:function(id,p){post(id,p);},"
             "emitByBackend:function(id,p){if(typeof p==='string'){try{p=JSON.parse(p);}catch(e){}}"
             "var m=h[id];if(!m)return;for(var t in m){try{m[t](p);}catch(e){console.error(e);}}}"
             "}};})();";
}

// Tearing down an embedding can touch windows the X server already
// destroyed with their parent; inside a host whose X error handler is the
// default one, that would end the whole process. Errors are swallowed
// while it runs, as JUCE itself does around such calls.
void ohneXFehler(const std::function<void()>& fn)
{
    using Handler = int (*)(void*, void*);
    using Setzer = Handler (*)(Handler);
    // Looked up once. RTLD_NOLOAD finds libX11 only if the process has already loaded it; if not,
    // the function below simply runs without a handler.
    static const auto setzer = [] {
        void* x = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        return x != nullptr ? reinterpret_cast<Setzer>(dlsym(x, "XSetErrorHandler")) : nullptr;
    }();
    if (setzer == nullptr) {
        fn();
        return;
    }
    const Handler alt = setzer([](void*, void*) { return 0; });
    fn();
    // X errors arrive asynchronously, so the silent handler stays in place until this call has
    // returned. Only then does the previous one come back.
    xAbgleich();
    setzer(alt);
}

// Embedders waiting for their deletion. One still waiting when JUCE shuts
// down goes with the other shutdown objects, while the X display is open.
struct SpaetLoeschen : juce::DeletedAtShutdown {
    // Owned here. Normally the call queued by the WebBrowserComponent destructor removes and
    // deletes an entry; the destructor below deletes those that are left.
    std::vector<juce::Component*> warten;
    static SpaetLoeschen*& instanz()
    {
        static SpaetLoeschen* p = nullptr;
        return p;
    }
    static SpaetLoeschen& holen()
    {
        auto*& p = instanz();
        if (p == nullptr)
            p = new SpaetLoeschen();
        return *p;
    }
    ~SpaetLoeschen() override
    {
        // Cleared first, so that a queued deletion that still runs afterwards sees null and does
        // not delete a second time.
        instanz() = nullptr;
        for (auto* x : warten)
            ohneXFehler([x] { delete x; });
    }
};

// JUCE's JSON parser recurses per level; pages never nest deeply.
bool flachGenug(const juce::String& text, int grenze)
{
    // Counts open brackets without parsing. Brackets inside strings do not count, and the
    // character after a backslash is skipped, so an escaped quote does not end the string.
    int tiefe = 0;
    bool inText = false, maskiert = false;
    for (auto c : text) {
        if (inText) {
            if (maskiert)
                maskiert = false;
            else if (c == '\\')
                maskiert = true;
            else if (c == '"')
                inText = false;
        } else if (c == '"') {
            inText = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 64, text with 64 nested brackets passes and the 65th opening one is
            // refused.
            if (++tiefe > grenze)
                return false;
        } else if (c == ']' || c == '}') {
            --tiefe;
        }
    }
    return true;
}


// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool utf8Gueltig(const std::string& s)
{
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        int folge = 0;
        uint32_t cp = 0;
        if (b < 0x80) {
            // A NUL byte is refused too, although it is valid UTF-8.
            if (b == 0)
                return false;
            ++i;
            continue;
        }
        // 0xc0 and 0xc1 could only start overlong forms, so two-byte sequences begin at 0xc2.
        // Bytes from 0x80 to 0xc1 and above 0xf4 end in the refusal below.
        if (b >= 0xc2 && b <= 0xdf) {
            folge = 1;
            cp = b & 0x1f;
        } else if (b >= 0xe0 && b <= 0xef) {
            folge = 2;
            cp = b & 0x0f;
        } else if (b >= 0xf0 && b <= 0xf4) {
            folge = 3;
            cp = b & 0x07;
        } else {
            return false;
        }
        // The last continuation byte has to lie inside the text: a two-byte lead at index 4 of a
        // 5-byte string gives 5 >= 5 and is refused.
        if (i + static_cast<size_t>(folge) >= s.size())
            return false;
        for (int k = 1; k <= folge; ++k) {
            const auto f = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((f & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (f & 0x3f);
        }
        // Checks what the lead byte cannot show. The bytes e0 80 80 decode to 0, below 0x800, and
        // are overlong; ed a0 80 decodes to 0xd800, a surrogate; f4 90 80 80 gives 0x110000, past
        // the end.
        if ((folge == 2 && cp < 0x800) || (folge == 3 && (cp < 0x10000 || cp > 0x10ffff)) ||
            (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += static_cast<size_t>(folge) + 1;
    }
    return true;
}

} // namespace

// JUCE's JSON reader collects the digits before a point or exponent in a
// 64-bit integer and overflows past 18 of them (JSON.stringify writes 1e20
// that way). Such numbers are rewritten in exponent form before parsing.
juce::String entschaerfeZahlen(const juce::String& text)
{
    const std::string s = text.toStdString();
    std::string aus;
    bool inText = false, maskiert = false, geaendert = false;
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        // Text inside strings is copied as it is, so digits in a name or argument stay untouched.
        if (inText) {
            if (maskiert)
                maskiert = false;
            else if (c == '\\')
                maskiert = true;
            else if (c == '"')
                inText = false;
            aus += c;
            ++i;
            continue;
        }
        if (c == '"') {
            inText = true;
            aus += c;
            ++i;
            continue;
        }
        if (c >= '0' && c <= '9') {
            size_t j = i;
            while (j < s.size() && s[j] >= '0' && s[j] <= '9')
                ++j;
            if (j - i > 18) {
                size_t ende = j;
                while (ende < s.size() && std::strchr("0123456789.eE+-", s[ende]) != nullptr)
                    ++ende;
                char t[40];
                qivtarn::formatC(t, sizeof t, "%.17g", qivtarn::strtodC(s.substr(i, ende - i).c_str(), nullptr));
                aus += t;
                i = ende;
                geaendert = true;
                continue;
            }
            aus.append(s, i, j - i);
            i = j;
            continue;
        }
        aus += c;
        ++i;
    }
    // Unchanged input is returned as the original string, without a second conversion.
    return geaendert ? juce::String::fromUTF8(aus.data(), static_cast<int>(aus.size())) : text;
}

// Turns a page message into a call, or gives nullopt if it is not one. The nesting is checked
// first, because the parser recurses and would already have used the stack by the time it
// returned.
std::optional<SeitenAufruf> leseSeitenAufruf(const juce::String& text)
{
    if (!flachGenug(text, 64))
        return std::nullopt;
    juce::var nachricht;
    if (juce::JSON::parse(entschaerfeZahlen(text), nachricht).failed())
        return std::nullopt;
    // Only invocations of native functions go further; other events emitted by the page are
    // dropped here.
    if (nachricht["eventId"].toString() != "__juce__invoke")
        return std::nullopt;
    const auto nutz = nachricht["payload"];
    const auto idVar = nutz["resultId"];
    if (!(idVar.isInt() || idVar.isInt64() || idVar.isDouble()))
        return std::nullopt;
    const double id = static_cast<double>(idVar);
    // The limit is 2^53, up to which a double holds every whole number exactly. Range and
    // finiteness are checked before the cast, which is undefined for values that do not fit.
    if (!std::isfinite(id) || id < 0 || id > 9007199254740992.0)
        return std::nullopt;
    SeitenAufruf a;
    a.name = nutz["name"].toString();
    a.id = static_cast<juce::int64>(id);
    // Missing params, or params that are no array, leave the argument list empty; the call itself
    // still counts.
    if (auto* liste = nutz["params"].getArray())
        a.argumente = *liste;
    return a;
}

// The gate for all text from the helper. JUCE takes the length as an int, so longer input is
// refused before the cast. On failure aus keeps its old value.
bool alsText(const std::string& roh, juce::String& aus)
{
    if (roh.size() > static_cast<size_t>(std::numeric_limits<int>::max() / 2))
        return false;
    if (!utf8Gueltig(roh))
        return false;
    aus = juce::String::fromUTF8(roh.data(), static_cast<int>(roh.size()));
    return true;
}

std::optional<SeitenAufruf> leseSeitenAufruf(const char* daten, size_t anzahl)
{
    juce::String text;
    if (!alsText(std::string(daten, anzahl), text))
        return std::nullopt;
    return leseSeitenAufruf(text);
}

// Gives a quoted literal that is valid both as JSON and as script source. "<" is escaped so that
// "</script>" cannot appear in it, and U+2028 and U+2029 because older JavaScript treats them as
// line ends inside a string.
juce::String jsText(const juce::String& t)
{
    juce::String s = "\"";
    for (auto c : t) {
        switch (c) {
        case '"': s << "\\\""; break;
        case '\\': s << "\\\\"; break;
        case '\n': s << "\\n"; break;
        case '\r': s << "\\r"; break;
        case '\t': s << "\\t"; break;
        case '<': s << "\\u003c"; break;
        case 0x2028: s << "\\u2028"; break;
        case 0x2029: s << "\\u2029"; break;
        default:
            if (c < 0x20)
                s << "\\u" << juce::String::toHexString(static_cast<int>(c)).paddedLeft('0', 4);
            else
                s << juce::String::charToString(c);
        }
    }
    return s + "\"";
}

namespace {

void jsonSchreiben(juce::String& s, const juce::var& v, int tiefe)
{
    // The depth limit also ends the recursion for an object that contains itself; anything below
    // level 64 is written as null.
    if (tiefe > 64 || v.isVoid() || v.isUndefined() || v.isMethod()) {
        s << "null";
    } else if (v.isBool()) {
        s << (static_cast<bool>(v) ? "true" : "false");
    } else if (v.isInt() || v.isInt64()) {
        s << juce::String(static_cast<juce::int64>(v));
    } else if (v.isDouble()) {
        // The shortest text that reads back as the same double.
        const double d = v;
        // JSON has no form for NaN or infinity.
        if (!std::isfinite(d)) {
            s << "null";
        } else {
            char z[32];
            // to_chars ignores the locale, so the decimal sign is always a point. It writes no
            // final NUL, hence the explicit length. The longest double takes 24 characters, which
            // fits in 32.
            const auto r = std::to_chars(z, z + sizeof(z), d);
            s << juce::String(z, static_cast<size_t>(r.ptr - z));
        }
    } else if (v.isString()) {
        s << jsText(v.toString());
    } else if (const auto* feld = v.getArray()) {
        s << "[";
        for (int i = 0; i < feld->size(); ++i) {
            if (i > 0)
                s << ",";
            jsonSchreiben(s, feld->getReference(i), tiefe + 1);
        }
        s << "]";
    } else if (auto* o = v.getDynamicObject()) {
        s << "{";
        bool erst = true;
        for (const auto& e : o->getProperties()) {
            // A method is left out together with its key, while in an array it becomes null so
            // that the later elements keep their index.
            if (e.value.isMethod())
                continue;
            if (!erst)
                s << ",";
            erst = false;
            s << jsText(e.name.toString()) << ":";
            jsonSchreiben(s, e.value, tiefe + 1);
        }
        s << "}";
    } else {
        // Any other kind of var goes to JUCE's own writer.
        s << juce::JSON::toString(v, true);
    }
}

} // namespace

juce::String jsonText(const juce::var& v)
{
    juce::String s;
    s.preallocateBytes(256);
    jsonSchreiben(s, v, 0);
    return s;
}

//==============================================================================
// The helper process and the two threads that move bytes on its pipes.
struct WebBrowserComponent::Prozess : private juce::AsyncUpdater {
    Prozess(WebBrowserComponent& b) : besitzer(b) {}

    // Ends in a fixed order: writer, then helper, then reader. Frames not yet sent are dropped, so
    // Ende is the next one to go out. Each of the two waits lasts at most about 50 times 10 ms
    // before the helper is killed, which bounds the time the closing editor is held up.
    ~Prozess() override
    {
        cancelPendingUpdate();
        {
            std::lock_guard<std::mutex> l(schreibSperre);
            aus.clear();
            aus.push_back(Schreiber().fertig(Art::Ende));
            schluss = true;
        }
        schreibSignal.notify_all();
        // A helper that stopped reading would hold the writer in write(): stop it.
        for (int i = 0; i < 50 && !schreiberFertig; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!schreiberFertig && pid > 0)
            ::kill(pid, SIGKILL);
        if (schreiber.joinable())
            schreiber.join();
        // Closed only after the writer has been joined, since the thread uses the descriptor
        // without a lock. For the helper this is the end of its input.
        if (fdAus >= 0)
            ::close(fdAus);
        // The helper quits on the end frame or on EOF; a stuck one is stopped.
        bool weg = false;
        for (int i = 0; i < 50 && pid > 0; ++i) {
            int st = 0;
            // Also collects the exit status, without which the dead helper would remain as a
            // zombie.
            if (::waitpid(pid, &st, WNOHANG) == pid) {
                weg = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (pid > 0 && !weg) {
            ::kill(pid, SIGKILL);
            int st = 0;
            ::waitpid(pid, &st, 0);
        }
        // The reader wakes from poll() at least every 100 ms and then sees this flag; its
        // descriptor has to stay open until the join.
        leserStopp = true;
        if (leser.joinable())
            leser.join();
        if (fdEin >= 0)
            ::close(fdEin);
    }

    // Creates the two pipes, spawns the helper and starts the threads. On failure it closes what
    // it has opened and returns false.
    bool starte(const juce::File& programm)
    {
        int zumHelfer[2], vomHelfer[2];
        // Close-on-exec keeps other programs started by the host from inheriting the pipe ends; a
        // stray copy would prevent the end-of-file both sides rely on.
        if (::pipe2(zumHelfer, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(vomHelfer, O_CLOEXEC) != 0) {
            ::close(zumHelfer[0]);
            ::close(zumHelfer[1]);
            return false;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The helper finds its input on 3 and its output on 4, the same numbers as in argv.
        // Everything from 5 up is closed, so it inherits no open files of the host.
        posix_spawn_file_actions_adddup2(&fa, zumHelfer[0], 3);
        posix_spawn_file_actions_adddup2(&fa, vomHelfer[1], 4);
        posix_spawn_file_actions_addclosefrom_np(&fa, 5);
        const std::string pfad = programm.getFullPathName().toStdString();
        char* argv[] = { const_cast<char*>(pfad.c_str()), const_cast<char*>("3"), const_cast<char*>("4"), nullptr };
        const int rc = ::posix_spawn(&pid, pfad.c_str(), &fa, nullptr, argv, environ);
        // The child has its own copies by now, so its two ends are closed on this side. If the
        // write end stayed open here, the reader would never see end-of-file when the helper
        // exits.
        posix_spawn_file_actions_destroy(&fa);
        ::close(zumHelfer[0]);
        ::close(vomHelfer[1]);
        if (rc != 0) {
            // A failed spawn may leave any value in pid, and the destructor would wait for it or
            // kill it.
            pid = -1;
            ::close(zumHelfer[1]);
            ::close(vomHelfer[0]);
            return false;
        }
        fdAus = zumHelfer[1];
        fdEin = vomHelfer[0];
        // Started last, because both threads read the descriptors without a lock.
        schreiber = std::thread([this] { schreibSchleife(); });
        leser = std::thread([this] { leseSchleife(); });
        return true;
    }

    // Only queues the frame, so a slow helper does not block the caller. Once the destructor has
    // queued Ende, later frames are dropped.
    void sende(std::string rahmen)
    {
        {
            std::lock_guard<std::mutex> l(schreibSperre);
            if (schluss)
                return;
            aus.push_back(std::move(rahmen));
        }
        schreibSignal.notify_one();
    }

    void schreibSchleife()
    {
        // Sets the flag on every way out of the thread, including a failed write. The destructor
        // watches it, as a join cannot be given a time limit.
        struct Fertig {
            std::atomic<bool>& f;
            ~Fertig() { f = true; }
        } fertigMelden{ schreiberFertig };
        // A helper that died must not take the host down with SIGPIPE.
        sigset_t menge;
        sigemptyset(&menge);
        sigaddset(&menge, SIGPIPE);
        // Blocks the signal for this thread only; the host's own handling in other threads stays
        // as it was.
        pthread_sigmask(SIG_BLOCK, &menge, nullptr);
        for (;;) {
            std::string rahmen;
            {
                std::unique_lock<std::mutex> l(schreibSperre);
                schreibSignal.wait(l, [this] { return !aus.empty() || schluss; });
                if (aus.empty())
                    return;
                // Moved out under the lock and written without it, so sende() never waits for the
                // pipe.
                rahmen = std::move(aus.front());
                aus.pop_front();
            }
            size_t weg = 0;
            while (weg < rahmen.size()) {
                const auto n = ::write(fdAus, rahmen.data() + weg, rahmen.size() - weg);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    // The failed write may have left a blocked SIGPIPE pending on this thread; it
                    // is taken with a wait of zero before the thread ends.
                    timespec null{};
                    sigtimedwait(&menge, nullptr, &null);
                    std::lock_guard<std::mutex> l(schreibSperre);
                    aus.clear();
                    kaputt = true;
                    return;
                }
                weg += static_cast<size_t>(n);
            }
            std::lock_guard<std::mutex> l(schreibSperre);
            // Once the destructor has begun, the thread leaves as soon as the queue is empty, that
            // is, after the Ende frame.
            if (schluss && aus.empty())
                return;
        }
    }

    void leseSchleife()
    {
        std::vector<char> puffer(1 << 20);
        while (!leserStopp) {
            pollfd p{ fdEin, POLLIN, 0 };
            // The timeout lets the loop look at leserStopp even when the helper sends nothing.
            const int r = ::poll(&p, 1, 100);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                continue;
            const auto n = ::read(fdEin, puffer.data(), puffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            // End-of-file, a read error and a broken stream all count as the end of the helper.
            // Frames completed before that are still handed over below.
            bool gut = n > 0 && zerleger.fuettere(puffer.data(), static_cast<size_t>(n));
            {
                std::lock_guard<std::mutex> l(einSperre);
                Rahmen rahmen;
                // The Zerleger belongs to this thread alone; only ein and beendet are shared with
                // the message thread.
                while (zerleger.naechster(rahmen))
                    ein.push_back(std::move(rahmen));
                if (!gut)
                    beendet = true;
            }
            triggerAsyncUpdate();
            if (!gut)
                return;
        }
    }

    // Runs on the message thread. Several triggers may collapse into one call, so it takes
    // everything that has queued up.
    void handleAsyncUpdate() override
    {
        std::deque<Rahmen> jetzt;
        bool ende = false;
        {
            std::lock_guard<std::mutex> l(einSperre);
            // Swapped out so that the callbacks run without the lock and the reader can go on
            // filling the queue.
            jetzt.swap(ein);
            ende = beendet;
        }
        // A callback may delete the component and with it this object. The flag is therefore
        // copied to a local first and checked after each call, before any member is touched again.
        auto lebt = besitzer.lebt;
        for (auto& r : jetzt) {
            besitzer.bearbeite(static_cast<int>(r.art), r.nutzlast);
            if (!*lebt)
                return;
        }
        if (ende && !endeGemeldet) {
            // Set before the callbacks, so the end is reported only once.
            endeGemeldet = true;
            // Scripts still waiting for the gone page get their failure now.
            auto offen = std::move(besitzer.offeneSkripte);
            // A moved-from map has no guaranteed content. Clearing it also leaves the member ready
            // for entries added by the callbacks.
            besitzer.offeneSkripte.clear();
            for (auto& [id, fn] : offen) {
                fn(false, "no page");
                if (!*lebt)
                    return;
            }
            if (besitzer.beiHelferEnde)
                besitzer.beiHelferEnde();
        }
    }

    // True from a successful start until the reader has seen the end of the stream; a helper that
    // has just exited can still count as running for a moment.
    bool laeuft() const
    {
        std::lock_guard<std::mutex> l(einSperre);
        return pid > 0 && !beendet;
    }

    WebBrowserComponent& besitzer;
    pid_t pid = -1;
    int fdAus = -1, fdEin = -1;
    std::thread schreiber, leser;
    // Guards aus and schluss, which the message thread and the writer share.
    std::mutex schreibSperre;
    std::condition_variable schreibSignal;
    std::deque<std::string> aus;
    bool schluss = false, kaputt = false;
    std::atomic<bool> schreiberFertig{ false };
    std::atomic<bool> leserStopp{ false };
    Zerleger zerleger;
    // Guards ein and beendet, which the reader fills and the message thread takes. It is mutable
    // because laeuft() is const.
    mutable std::mutex einSperre;
    std::deque<Rahmen> ein;
    bool beendet = false, endeGemeldet = false;
};

//==============================================================================
using WBC = WebBrowserComponent;

// Like the other with... functions, this changes a copy and returns it, so calls can be chained
// and the original stays as it was.
WBC::Options WBC::Options::withNativeIntegrationEnabled(bool an) const
{
    auto o = *this;
    o.nativeIntegration = an;
    return o;
}

WBC::Options WBC::Options::withKeepPageLoadedWhenBrowserIsHidden() const
{
    auto o = *this;
    o.seiteBleibt = true;
    return o;
}

WBC::Options WBC::Options::withResourceProvider(ResourceProvider a, std::optional<juce::String> u) const
{
    auto o = *this;
    o.anbieter = std::move(a);
    o.ursprung = std::move(u);
    return o;
}

WBC::Options WBC::Options::withNativeFunction(const juce::String& name, NativeFunction fn) const
{
    auto o = *this;
    // Names are not checked for duplicates; rufeNativ() takes the first match, so the earlier
    // entry wins.
    o.funktionen.emplace_back(name, std::move(fn));
    return o;
}

WBC::Options WBC::Options::withUserScript(const juce::String& skript) const
{
    auto o = *this;
    o.nutzerSkripte.add(skript);
    return o;
}

WBC::Options WBC::Options::withHelper(const juce::File& programm) const
{
    auto o = *this;
    o.helfer = programm;
    return o;
}

WBC::WebBrowserComponent(const Options& optionen) : opt(optionen)
{
    if (opt.helfer == juce::File())
        opt.helfer = eigenerOrdner().getChildFile("qiv_webhelfer");
    // Whether the component is showing also depends on its parents, so besides the callbacks below
    // a timer asks every 100 ms until a start has been tried.
    startTimer(100);
}

WBC::~WebBrowserComponent()
{
    *lebt = false;
    stopTimer();
    if (einbettung != nullptr) {
        // JUCE answers a configure event of the embedded window with a queued
        // call holding the embedder's own pointer: stop its events now and
        // delete it only once the calls queued before have run.
        if (auto* xe = dynamic_cast<juce::XEmbedComponent*>(einbettung.get()))
            ohneXFehler([xe] { xe->removeClient(); });
        ohneXFehler([this] { removeChildComponent(einbettung.get()); });
        // Ownership passes to SpaetLoeschen, so the embedder is deleted either by the queued call
        // or at shutdown, whichever comes first.
        auto* x = einbettung.release();
        SpaetLoeschen::holen().warten.push_back(x);
        const auto weg = [x] {
            auto* s = SpaetLoeschen::instanz();
            if (s == nullptr)
                return; // deleted at shutdown already
            s->warten.erase(std::remove(s->warten.begin(), s->warten.end(), x), s->warten.end());
            ohneXFehler([x] { delete x; });
        };
        // If the message cannot be queued, the deletion is done right here.
        if (!juce::MessageManager::callAsync(weg))
            weg();
    }
    prozess.reset();
}

juce::String WBC::getResourceProviderRoot()
{
    return kWurzel;
}

juce::String WBC::adresseFuer(const juce::String& pfad)
{
    auto rest = pfad;
    while (rest.startsWithChar('/'))
        rest = rest.substring(1);
    return juce::String(kWurzel) + rest;
}

// The address is kept even without a helper; pruefeStart() sends the last one once the process
// runs.
void WBC::goToURL(const juce::String& u)
{
    url = u;
    if (prozess != nullptr)
        sende(Schreiber().text(url.toStdString()).fertig(Art::Laden));
}

// beiSkript sees every script, even one that cannot run. Without a running helper the completion
// is called at once, before this function returns; otherwise it is called later from bearbeite()
// or when the helper ends.
void WBC::evaluateJavascript(const juce::String& skript, std::function<void(bool, const juce::String&)> fertig)
{
    if (beiSkript)
        beiSkript(skript);
    if (prozess == nullptr || !prozess->laeuft()) {
        if (fertig)
            fertig(false, "no page");
        return;
    }
    // Id 0 tells the helper that no answer is wanted, so nothing is entered in offeneSkripte.
    uint64_t id = 0;
    if (fertig) {
        id = naechsteSkriptId++;
        offeneSkripte[id] = std::move(fertig);
    }
    sende(Schreiber().zahl(id).text(skript.toStdString()).fertig(Art::Skript));
}

void WBC::ziehenFreigeben()
{
    // Remembered as well as sent: without a process sende() does nothing, and pruefeStart()
    // repeats the frame after Start.
    ziehenFrei = true;
    sende(Schreiber().fertig(Art::ZiehenFrei));
}

// Returns false if no function has this name; fertig has then not been called, and the caller has
// to answer.
bool WBC::rufeNativ(const juce::String& name, const juce::Array<juce::var>& argumente, NativeFunctionCompletion fertig)
{
    for (auto& [n, fn] : opt.funktionen) {
        if (n == name) {
            fn(argumente, std::move(fertig));
            return true;
        }
    }
    return false;
}

std::optional<WBC::Resource> WBC::holeRessource(const juce::String& pfad) const
{
    if (!opt.anbieter)
        return std::nullopt;
    return opt.anbieter(pfad);
}

juce::StringArray WBC::funktionsNamen() const
{
    juce::StringArray s;
    for (auto& f : opt.funktionen)
        s.add(f.first);
    return s;
}

// The bridge comes first, so user scripts can already use window.__JUCE__.
juce::String WBC::startSkript() const
{
    juce::String s;
    if (opt.nativeIntegration)
        s << bruecke(funktionsNamen()) << "\n";
    for (auto& n : opt.nutzerSkripte)
        s << n << "\n";
    return s;
}

bool WBC::helferLaeuft() const
{
    return prozess != nullptr && prozess->laeuft();
}

juce::Component* WBC::eingebettet() const
{
    return einbettung.get();
}

void WBC::resized()
{
    if (einbettung != nullptr)
        einbettung->setBounds(getLocalBounds());
    pruefeStart();
}

void WBC::visibilityChanged()
{
    pruefeStart();
}

void WBC::parentHierarchyChanged()
{
    pruefeStart();
}

void WBC::timerCallback()
{
    pruefeStart();
    // Stops after the first attempt, whether or not the helper came up.
    if (gestartet)
        stopTimer();
}

// The helper starts once the view is really on screen: editors built
// without a window (state checks, tests) never spawn a process.
void WBC::pruefeStart()
{
    if (gestartet || !isShowing() || getPeer() == nullptr)
        return;
    // Set before the checks that can fail, so each component tries only once; a missing or
    // unstartable helper leaves prozess null.
    gestartet = true;
    if (!opt.helfer.existsAsFile())
        return;
    auto p = std::make_unique<Prozess>(*this);
    if (!p->starte(opt.helfer))
        return;
    // Assigned only after a successful start, so a non-null prozess always has its threads and
    // pipes.
    prozess = std::move(p);
    // Start goes first because it carries the root and creates the view that the next two frames
    // act on.
    sende(Schreiber().text(kWurzel).text(startSkript().toStdString()).fertig(Art::Start));
    if (ziehenFrei)
        sende(Schreiber().fertig(Art::ZiehenFrei));
    if (url.isNotEmpty())
        sende(Schreiber().text(url.toStdString()).fertig(Art::Laden));
}

void WBC::sende(const std::string& rahmen)
{
    if (prozess != nullptr)
        prozess->sende(rahmen);
}

// Handles one frame from the helper on the message thread. Payloads with missing fields are
// dropped, and text has to pass alsText() before a callback sees it.
void WBC::bearbeite(int art, const std::string& nutzlast)
{
    Leser l(nutzlast);
    switch (static_cast<Art>(art)) {
    case Art::Fenster: {
        uint64_t fenster = 0;
        // Only the first window is embedded; a zero id or a further frame of this kind is ignored.
        if (!l.zahl(fenster) || fenster == 0 || einbettung != nullptr)
            return;
        // The two flags let the embedded window take keyboard focus but not resize this component.
        auto x = std::make_unique<juce::XEmbedComponent>(static_cast<unsigned long>(fenster), true, false);
        addAndMakeVisible(*x);
        x->setBounds(getLocalBounds());
        einbettung = std::move(x);
        return;
    }
    case Art::Anfrage: {
        uint64_t id = 0;
        std::string pfad;
        if (!l.zahl(id) || !l.text(pfad))
            return;
        juce::String p;
        std::optional<Resource> r;
        // A path that is not valid UTF-8 never reaches the provider and is answered as not found.
        if (alsText(pfad, p))
            r = holeRessource(p);
        // An answer goes out in every case, because the helper holds the page's request open until
        // one comes. All four fields are written even when nothing was found, since the helper
        // reads all four.
        Schreiber s;
        s.zahl(id).zahl(r ? 1 : 0).text(r ? r->mimeType.toStdString() : std::string());
        if (r)
            s.bytes(r->data.data(), r->data.size());
        else
            s.bytes(nullptr, 0);
        sende(s.fertig(Art::Ressource));
        return;
    }
    case Art::Nativ: {
        std::string roh;
        juce::String text;
        if (l.text(roh) && alsText(roh, text))
            seitenNachricht(text);
        return;
    }
    case Art::SkriptErgebnis: {
        uint64_t id = 0, ok = 0;
        std::string text;
        if (!l.zahl(id) || !l.zahl(ok) || !l.text(text))
            return;
        auto it = offeneSkripte.find(id);
        if (it == offeneSkripte.end())
            return;
        // Taken out and erased before the call: the callback may start another script, which
        // changes the map, or delete this component.
        auto fn = std::move(it->second);
        offeneSkripte.erase(it);
        juce::String ergebnis;
        const bool gut = alsText(text, ergebnis);
        // A result that is not valid UTF-8 is reported as a failure with empty text, even if the
        // script succeeded.
        fn(ok != 0 && gut, ergebnis);
        return;
    }
    case Art::Geladen:
    case Art::Abgelehnt: {
        std::string text;
        if (!l.text(text))
            return;
        juce::String u;
        if (!alsText(text, u))
            return;
        auto& fn = static_cast<Art>(art) == Art::Geladen ? beiGeladen : beiAbgelehnt;
        if (fn)
            fn(u);
        return;
    }
    default:
        return;
    }
}

// Runs a native function for the page and returns its result through the bridge. The function may
// call its completion at once or keep it and call it later.
void WBC::seitenNachricht(const juce::String& text)
{
    if (!opt.nativeIntegration)
        return;
    auto aufruf = leseSeitenAufruf(text);
    if (!aufruf)
        return;
    const auto id = aufruf->id;
    const auto name = aufruf->name;
    const auto argumente = aufruf->argumente;

    // Shared by all copies of the completion, so only the first answer reaches the page.
    auto beantwortet = std::make_shared<bool>(false);
    // Becomes null when the component is deleted, so a late answer has no effect.
    juce::Component::SafePointer<WebBrowserComponent> selbst(this);
    auto antwort = [selbst, id, beantwortet](juce::var ergebnis) {
        if (*beantwortet || selbst == nullptr)
            return;
        *beantwortet = true;
        auto* o = new juce::DynamicObject();
        // The page finds the waiting promise by this id, the resultId it sent with the call.
        o->setProperty("promiseId", id);
        o->setProperty("result", ergebnis);
        const auto json = jsonText(juce::var(o));
        selbst->evaluateJavascript("window.__JUCE__&&window.__JUCE__.backend.emitByBackend(\"__juce__complete\","
                                   + json + ");");
    };
    // An unknown name is answered at once with an empty var, which jsonText() writes as null, so
    // the page does not wait for a result that never comes.
    if (!rufeNativ(name, argumente, antwort))
        antwort(juce::var());
}

} // namespace qivweb
