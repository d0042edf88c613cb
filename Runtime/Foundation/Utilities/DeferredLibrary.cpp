#include "Runtime/Foundation/Utilities/DeferredLibrary.h"

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>

namespace {
// The dynamic loader's own words and status for a library that a starting program cannot have.
[[noreturn]] void EndAsTheLoaderWould(const char* reason)
{
    std::fprintf(stderr, "%s: error while loading shared libraries: %s\n", program_invocation_name,
                 reason ? reason : "unknown error");
    std::fflush(stderr);
    _exit(127);
}
} // namespace

void* DeferredLibrary::Load()
{
    std::call_once(m_Loading, [this] {
        // Local: the library's names stay out of the global scope, where the program's own forwarders are.
        void* handle = dlopen(m_FileName, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            EndAsTheLoaderWould(dlerror());
        m_Handle.store(handle, std::memory_order_release);
    });
    return m_Handle.load(std::memory_order_acquire);
}

void* DeferredLibrary::Resolve(const char* name)
{
    void* handle = Load();
    dlerror();
    void* symbol = dlsym(handle, name);
    if (!symbol) {
        char reason[512];
        std::snprintf(reason, sizeof(reason), "%s: undefined symbol: %s", m_FileName, name);
        EndAsTheLoaderWould(reason);
    }
    return symbol;
}
