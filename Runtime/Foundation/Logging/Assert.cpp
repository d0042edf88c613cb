#include "Runtime/Foundation/Logging/Assert.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<AssertHandler> g_AssertHandler{nullptr};

// Set while this thread reports a failed check: a check that fails inside that report (in the allocators the
// report uses) goes straight to standard error instead of recursing.
thread_local bool t_ReportingAssert = false;
} // namespace

AssertHandler SetAssertHandler(AssertHandler handler)
{
    return g_AssertHandler.exchange(handler, std::memory_order_acq_rel);
}

void ReportAssertFailure(const char* condition, const char* message, const char* file, int line)
{
    if (AssertHandler handler = g_AssertHandler.load(std::memory_order_acquire)) {
        handler(condition, message, file, line);
        return;
    }
    // A fixed buffer: the check may have failed inside the allocators.
    char text[512];
    if (message)
        std::snprintf(text, sizeof(text), "Assertion failed: %s (%s) at %s:%d", condition, message, file, line);
    else
        std::snprintf(text, sizeof(text), "Assertion failed: %s at %s:%d", condition, file, line);
    if (t_ReportingAssert) {
        std::fprintf(stderr, "%s\n", text);
        return;
    }
    t_ReportingAssert = true;
    ReportMessage(text, 0, file, line, kReportAssert);
    t_ReportingAssert = false;
}
