// Where the installed MTS-ESP library is looked for, in order. The master
// binding and the client binding both read this list, so they always find
// the same library.
#pragma once

namespace qivmts {

#if defined(__APPLE__)
inline constexpr const char* kBibliotheksNamen[] = { "/Library/Application Support/MTS-ESP/libMTS.dylib" };
#else
inline constexpr const char* kBibliotheksNamen[] = { "/usr/local/lib/libMTS.so", "libMTS.so" };
#endif

} // namespace qivmts
