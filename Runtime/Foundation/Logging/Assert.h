#pragma once

// Checks of the engine's own invariants. A failed check reports "Assertion failed: <condition>" with the file and
// line as an assertion through ReportMessage and lets the caller go on (it then returns its null, false or
// unchanged result), unless a handler is installed, which receives the failure instead (tests capture with it).
//
// ORBEL_ASSERT is always compiled: it costs one predicted branch. ORBEL_SLOW_ASSERT is for checks that cost (a
// walk, a lookup) and is compiled only where ORBEL_SLOW_CHECKS is defined (debug and sanitizer builds); in
// other builds its condition is not evaluated.

// condition text, optional message (null for none), file, line.
using AssertHandler = void (*)(const char* condition, const char* message, const char* file, int line);

// Installs a handler for failed checks (null restores reporting) and returns the previous one.
AssertHandler SetAssertHandler(AssertHandler handler);

// Called by the macros on a failed check; never returns early without reporting or handing it on.
void ReportAssertFailure(const char* condition, const char* message, const char* file, int line);

#define ORBEL_ASSERT_MSG(condition, message)                                                                           \
    do {                                                                                                               \
        if (__builtin_expect(!(condition), 0))                                                                         \
            ReportAssertFailure(#condition, (message), __FILE__, __LINE__);                                            \
    } while (0)

#define ORBEL_ASSERT(condition) ORBEL_ASSERT_MSG(condition, nullptr)

#if defined(ORBEL_SLOW_CHECKS)
#define ORBEL_SLOW_ASSERT(condition) ORBEL_ASSERT(condition)
#else
#define ORBEL_SLOW_ASSERT(condition)                                                                                   \
    do {                                                                                                               \
        (void)sizeof(!(condition));                                                                                    \
    } while (0)
#endif
