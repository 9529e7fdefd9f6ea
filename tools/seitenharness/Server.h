// The loopback server both harness modes share: it serves a mode's web files,
// hands the page's native calls to the editor's web view, carries the view's
// scripts back to the page and reads the control lines on stdin.
//
// Listens on 127.0.0.1 at a random port. Every request must carry the per-run
// token, as "token=" in the query (the answer then sets a cookie) or as that
// cookie, and a Host header naming this very address; anything else is 403.
#pragma once

#include "Anfrage.h"

#include "WebAnsicht.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace qivseiten {

// Set once the harness shuts down: nobody waits for the message thread then.
inline std::atomic<bool> gStopp { false };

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

struct Datei {
    std::string inhalt;
    std::string art; // MIME type
};

// What a harness mode decides; the server does the rest.
struct Betrieb {
    // The file behind a page path, empty for 404 (connection threads).
    std::function<std::optional<Datei>(const std::string& pfad)> datei;
    // How a native call is kept in the call log (connection threads).
    std::function<juce::var(const qivweb::SeitenAufruf&)> eintrag;
    // An answer given here instead of by the web view; may be unset (connection threads).
    std::function<std::optional<juce::var>(const qivweb::SeitenAufruf&)> vorweg;
    // The one answer line to a control line other than "ende" (stdin thread).
    std::function<std::string(const std::string& zeile)> steuere;
};

class Server {
public:
    explicit Server(Betrieb b);

    // Message thread: the web view of the editor just built, null for none.
    void verbinde(qivweb::WebBrowserComponent* w);

    // The native calls the page made so far, oldest first (any thread).
    juce::Array<juce::var> rufe();
    void leereRufe();

    // Listens, prints "BEREIT <base-url> <token>", serves and runs the message
    // loop on this thread until "ende" or the end of stdin, then stops every
    // connection and calls abbau, also when listening failed. The exit code.
    int laufe(const std::function<void()>& abbau);

private:
    std::string beantworte(const Anfrage& a, const std::string& koerper);
    std::string startSkript();
    std::string ruf(const std::string& koerper);
    std::string skripteAb(long long ab);
    std::string datei(const std::string& pfad, const std::string& keks);

    Betrieb betrieb;
    std::string token;
    int port = 0;
    qivweb::WebBrowserComponent* web = nullptr; // message thread only

    std::mutex skriptSperre;
    std::deque<std::string> skripte;
    long long skriptZahl = 0;

    std::mutex rufSperre;
    std::vector<juce::var> rufLog;
};

} // namespace qivseiten
