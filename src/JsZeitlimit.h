// The execution time limit of a JavaScriptCore context group. The library
// exports both functions, but only its private headers declare them.
#pragma once

#include <JavaScriptCore/JavaScript.h>

extern "C" {
typedef bool (*QivJsAbbruchFrage)(JSContextRef ctx, void* daten);
JS_EXPORT void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                                   QivJsAbbruchFrage callback, void* daten);
JS_EXPORT void JSContextGroupClearExecutionTimeLimit(JSContextGroupRef group);
}

namespace qivtarn {

// One top-level call into a script of the group may run this long.
constexpr double kSkriptGrenzeSekunden = 1.5;

// Always "terminate": a callback that once answers false is never asked
// again, and the script would run for ever.
inline bool skriptAbbrechen(JSContextRef, void*) { return true; }

// Gives the group the limit every script engine uses: a call that runs
// longer ends with an exception, and the context stays usable.
inline void setzeSkriptGrenze(JSContextGroupRef gruppe)
{
    JSContextGroupSetExecutionTimeLimit(gruppe, kSkriptGrenzeSekunden, skriptAbbrechen, nullptr);
}

} // namespace qivtarn
