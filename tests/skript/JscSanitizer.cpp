// JavaScriptCore is not built for the sanitizers.
#include <cstdlib>

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer holds a signal back until the thread calls into the
// runtime, which a script spinning in compiled code never does; so the
// limit's signal would never stop it. Polling traps check the limit in the
// code itself (read when the first context group is made).
__attribute__((constructor)) static void qivPollendeFallen()
{
    setenv("JSC_usePollingTraps", "true", 0);
    // The concurrent collector stops a script thread by a signal too and
    // waits for it, which under held-back signals can wait for ever.
    setenv("JSC_useConcurrentGC", "false", 0);
}
#endif

// Its own locks and atomics (WTF::ParkingLot, the watchdog's signal thread,
// glib's wake-ups) look like races to ThreadSanitizer, so calls out of those
// libraries are not checked; ours are.
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libjavascriptcoregtk-4.0.so.18\n"
           "called_from_lib:libglib-2.0.so.0\n"
           // The collector's thread-suspension handler leaves errno changed
           // when it interrupts a native call.
           "signal:libjavascriptcoregtk-4.0.so.18\n";
}

// The collector keeps block bitmaps reachable only from its own mapped heap,
// which the leak check does not scan; the full stack is needed to tell them
// from other allocations of the library.
#ifndef QIV_JSC_FUZZ
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
#endif

extern "C" const char* __lsan_default_suppressions()
{
#ifdef QIV_JSC_FUZZ
    // Under the fuzzer every input is checked while the collector still
    // holds objects of earlier inputs.
    return "leak:libjavascriptcoregtk-4.0.so.18\n";
#else
    // A compiler thread of the library may still hold a string it built
    // when the process ends, now and then.
    return "leak:JSC::LocalAllocator::allocateSlowCase\n"
           "leak:WTF::StringBuilder::shrinkToFit\n";
#endif
}
