// In-process clock and message channel between device instances of one host
// process. A message is a list of short UTF-8 words: word 1 is one of seven
// known heads, word 2 carries the sender's connection id on the way.
//
// Delivery is synchronous: the callbacks of all other connections run on the
// sending thread before aus() returns, each under its own connection's lock.
// Callbacks must be short and thread-safe (copy the words into a queue).
// A message sent from inside a callback is delivered after the current
// delivery has finished, still before the outer aus() returns.
// A connection must not be destroyed from inside its own callback.
//
// Not real-time safe: never call any of this on the audio thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qivvst {
namespace taktfunk {

constexpr const char* kName = "com.qivtrone.takt";
constexpr char kTrenner = '\x1F';

namespace innen {
struct Lauscher;
// The user-info dictionary of one notification.
using Woerterbuch = std::map<std::string, std::string>;
// Posts one message with the words as they are (no whitelist check, no id).
void senden(std::vector<std::string> const& worte);
// Posts a raw notification to every observer of `name` (info may be null).
void posten(std::string const& name, Woerterbuch const* info);
} // namespace innen

// True for the seven heads the channel carries.
bool erlaubt(std::string const& kopf);
// A new connection id in 1073741824..2147483647 (always 10 decimal digits).
int64_t neueKennung();
// Words joined with 0x1F; the empty list gives the empty text.
std::string verbinden(std::vector<std::string> const& worte);
// The text split at every 0x1F; empty words remain, the empty text is one empty word.
std::vector<std::string> trennen(std::string const& text);

// One endpoint, owned by its device.
class Anschluss {
public:
    using Empfang = std::function<void(std::vector<std::string>&&)>;

    explicit Anschluss(Empfang empfang);
    ~Anschluss();   // sends "taktgeber id 0", "folgeweg id", "weg id"; no callback runs afterwards
    Anschluss(const Anschluss&) = delete;
    Anschluss& operator=(const Anschluss&) = delete;

    // Sends to every other connection, word 2 replaced by this connection's id.
    // False (nothing sent) for fewer than 2 words or an unknown head.
    bool aus(std::vector<std::string> const& worte);

    // Receive step: filters own and foreign-addressed messages, rewrites the
    // address of a "taktgeber" reply and hands the words to the callback.
    void ankunft(std::vector<std::string> const& worte);

    int64_t holeKennung() const { return kennung; }

private:
    const int64_t kennung;
    const std::string kennungText;
    std::shared_ptr<innen::Lauscher> lauscher;
    Empfang empfang;
    std::mutex sperre;          // guards absenderWort
    std::string absenderWort;   // word 2 of the last list given to aus()
};

// Block clock of a receiving device: lets it shorten a pulse's tick count by
// the part of its last block that has not yet been played out.
class BlockUhr {
public:
    // Once per rendered block. proben = block length in 48 kHz samples; tempo <= 0 means 120.
    void aktualisiere(bool laeuft, double startSchlag, double tempo, double proben);
    // The same with the steady-clock time of the update given (nanoseconds).
    void aktualisiere(bool laeuft, double startSchlag, double tempo, double proben, int64_t stempelNs);

    // Corrects word 3 (ticks) of a "puls" message in place.
    void kuerze(std::vector<std::string>& worte, double proben, double rate);

    static int64_t jetztNs();

private:
    std::mutex sperre;
    bool gesetzt = false;
    bool laeuft = false;
    double startSchlag = 0.0;
    double endSchlag = 0.0;
    double tempo = 120.0;
    int64_t stempel = 0;
};

} // namespace taktfunk
} // namespace qivvst
