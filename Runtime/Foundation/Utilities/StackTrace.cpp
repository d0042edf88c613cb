#include "Runtime/Foundation/Utilities/StackTrace.h"

#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Foundation/Utilities/StackTraceWalker.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <unistd.h>

namespace {
Mutex& StackTraceMutex()
{
    // Never destroyed: reports made while the process exits may still ask for a trace.
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* mutex = new (storage) Mutex();
    return *mutex;
}

// Appends one line per frame to the string it is given; the walker's other lines go nowhere.
class StackTraceFormatter : public StackTraceWalker
{
public:
    StackTraceFormatter() : StackTraceWalker(kOptionsAll, nullptr, getpid()) {}

    void Format(EngineString& out, const void* start, int framesToSkip)
    {
        m_Out = &out;
        m_FramesToSkip = framesToSkip;
        // New modules (a plug-in, the managed runtime) since the last trace.
        LoadNewModules();
        ShowCallstackFrom(start, false, kMaximumFrames);
        m_Out = nullptr;
    }

protected:
    void OnSymbolsInitialized(const char*, uint32_t, const char*) override {}
    void OnModuleLoaded(const char*, const char*, uint64_t, uint64_t, uint32_t, const char*, const char*,
                        uint64_t) override
    {
    }
    void OnError(const char*, uint32_t, uint64_t) override {}
    void OnOutput(const char* text) override
    {
        if (m_Out)
            *m_Out += text;
    }

    void OnStackEntry(StackEntryKind kind, const StackEntry& entry) override
    {
        if (m_FramesToSkip > 0) {
            --m_FramesToSkip;
            return;
        }
        if (kind == kLastStackEntry || entry.address == 0 || !m_Out)
            return;
        const char* module = entry.moduleName[0] ? entry.moduleName : "(<unknown>)";
        char address[32];
        std::snprintf(address, sizeof(address), "0x%016" PRIx64 " (", entry.address);
        EngineString& out = *m_Out;
        out += address;
        out += module;
        out += ") ";
        if (entry.lineFileName[0]) {
            // The file's own name only, in the forward-slash form.
            char file[kStackEntryTextLength];
            std::memcpy(file, entry.lineFileName, sizeof(file));
            file[sizeof(file) - 1] = '\0';
            ConvertBackslashesToSlashes(file);
            char line[16];
            std::snprintf(line, sizeof(line), ":%u] ", entry.lineNumber);
            out += '[';
            out += GetLastPathNameComponentOfRange(file, std::strlen(file));
            out += line;
            out += StackEntryFunctionName(entry);
            out += " \n";
        } else {
            out += StackEntryFunctionName(entry);
            out += '\n';
        }
    }

private:
    EngineString* m_Out = nullptr;
    int m_FramesToSkip = 0;
};
} // namespace

__attribute__((noinline)) EngineString& GetStackTrace(EngineString& out, int framesToSkip)
{
    MutexLock lock(StackTraceMutex());
    out.clear();
    // Created on first use and kept: the symbols stay loaded for every later trace.
    static StackTraceFormatter* formatter = new StackTraceFormatter();
    // From the caller's frame on.
    formatter->Format(out, __builtin_return_address(0), framesToSkip > 0 ? framesToSkip : 0);
    return out;
}
