// The few parts of an HTTP/1.1 request the page harness looks at. The reader
// takes outside bytes (anything on the machine can connect), so it refuses
// whatever is not a plain, small request instead of guessing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace qivseiten {

constexpr size_t kKopfGrenze = 16 * 1024;       // request line and headers
constexpr size_t kKoerperGrenze = 1024 * 1024;  // bodies of native calls

struct Anfrage {
    std::string methode;  // "GET" or "POST"
    std::string pfad;     // decoded path, starts with "/"
    std::string abfrage;  // raw text after "?", without it
    std::string host;
    std::string cookie;
    size_t laenge = 0;    // Content-Length, 0 when absent
};

// Reads the head (everything before the blank line, without it). Empty for a
// malformed head, an unknown method, a path with "..", NUL or control bytes,
// a missing Host, a body larger than kKoerperGrenze or a head over kKopfGrenze.
std::optional<Anfrage> leseAnfrage(const std::string& kopf);

// The value of name in a query ("a=1&b=2") or a cookie header ("a=1; b=2"),
// percent-decoded for queries; empty when absent.
std::string abfrageWert(const std::string& abfrage, const std::string& name);
std::string cookieWert(const std::string& cookie, const std::string& name);

// Compares without stopping at the first difference.
bool gleichKonstant(const std::string& a, const std::string& b);

} // namespace qivseiten
