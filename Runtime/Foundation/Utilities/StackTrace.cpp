#include "Runtime/Foundation/Utilities/StackTrace.h"

#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <new>

namespace {
constexpr int kMaxStackFrames = 1024;

Mutex& StackTraceMutex()
{
    // Never destroyed: reports made while the process exits may still ask for a trace.
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* mutex = new (storage) Mutex();
    return *mutex;
}

void AppendFrame(EngineString& out, void* address)
{
    Dl_info info{};
    const char* module = "(<unknown>)";
    const char* symbol = "";
    char* demangled = nullptr;
    if (dladdr(address, &info) != 0) {
        if (info.dli_fname && info.dli_fname[0] != '\0')
            module = GetLastPathNameComponentOfRange(info.dli_fname, std::strlen(info.dli_fname));
        if (info.dli_sname) {
            int status = 0;
            demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
            symbol = status == 0 && demangled ? demangled : info.dli_sname;
        }
    }
    char prefix[64];
    std::snprintf(prefix, sizeof(prefix), "0x%016" PRIxPTR " ", reinterpret_cast<uintptr_t>(address));
    out += prefix;
    out += '(';
    out += module;
    out += ") ";
    out += symbol;
    out += '\n';
    std::free(demangled);
}
} // namespace

EngineString& GetStackTrace(EngineString& out, int framesToSkip)
{
    MutexLock lock(StackTraceMutex());
    out.clear();
    void* frames[kMaxStackFrames];
    int count = backtrace(frames, kMaxStackFrames);
    if (count <= 0) {
        out = "<Missing stacktrace information>\n";
        return out;
    }
    for (int index = 1 + (framesToSkip > 0 ? framesToSkip : 0); index < count; ++index) {
        if (frames[index])
            AppendFrame(out, frames[index]);
    }
    return out;
}
