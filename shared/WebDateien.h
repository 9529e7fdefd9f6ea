// The embedded web-file table of a plug-in image: every page, script, style
// sheet and font, served from memory. Generated at build time from web/ by
// tools/webtabelle/webtabelle.py (CMake: qiv_webtabelle).
#pragma once

#include <cstdint>

namespace qivvst {

struct WebDatei {
    const char* pfad;            // "/folder/file.ext": starts with "/", no trailing "/"
    const unsigned char* daten;  // the bytes as in the file, followed by one uncounted NUL
    int32_t groesse;             // byte count, 0 allowed
};

// The table, sorted by path in ascending byte order, each path once.
const WebDatei* webDateien(int& anzahl);

// The row of a path (compared whole and case-sensitively), or null.
const WebDatei* webDatei(const char* pfad);

} // namespace qivvst
