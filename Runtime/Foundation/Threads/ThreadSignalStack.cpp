#include "Runtime/Foundation/Threads/ThreadSignalStack.h"

#include <csignal>
#include <pthread.h>
#include <sys/mman.h>

namespace {
// Enough for the crash handler's stack walk, whose frame descriptions are large.
constexpr size_t kSignalStackSize = 256 * 1024;

thread_local void* t_SignalStack = nullptr;
thread_local uintptr_t t_StackBase = 0;
} // namespace

void SetupThreadSignalStack()
{
    pthread_attr_t attributes;
    if (t_StackBase == 0 && pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void* low = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attributes, &low, &size) == 0)
            t_StackBase = reinterpret_cast<uintptr_t>(low) + size;
        pthread_attr_destroy(&attributes);
    }
    stack_t current = {};
    if (t_SignalStack || (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)))
        return;
    void* memory =
        mmap(nullptr, kSignalStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED)
        return;
    stack_t stack = {};
    stack.ss_sp = memory;
    stack.ss_size = kSignalStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, kSignalStackSize);
        return;
    }
    t_SignalStack = memory;
}

void CleanupThreadSignalStack()
{
    if (!t_SignalStack)
        return;
    stack_t disabled = {};
    disabled.ss_flags = SS_DISABLE;
    sigaltstack(&disabled, nullptr);
    munmap(t_SignalStack, kSignalStackSize);
    t_SignalStack = nullptr;
}

uintptr_t GetThreadStackBase()
{
    return t_StackBase;
}
