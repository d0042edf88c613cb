#pragma once

#include <atomic>
#include <mutex>

// A shared library that the engine calls by name but loads only when it is first called, the way a delay-loaded
// import works: a run that never calls into it (a batch-mode game, a game without web requests) pays nothing for
// loading it and everything it needs, which was most of the process's start. Its import file defines each function
// the engine calls with the library's own declaration and forwards it (ORBEL_DEFERRED_IMPORT); the program then does
// not link the library itself.
class DeferredLibrary
{
public:
    explicit DeferredLibrary(const char* fileName) : m_FileName(fileName), m_Handle(nullptr) {}
    DeferredLibrary(const DeferredLibrary&) = delete;
    DeferredLibrary& operator=(const DeferredLibrary&) = delete;

    const char* GetFileName() const { return m_FileName; }
    bool IsLoaded() const { return m_Handle.load(std::memory_order_acquire) != nullptr; }
    // The named function; the first request loads the library. A library or function that is not there ends the
    // process with the dynamic loader's message and status (127), as a start that linked the library would have.
    void* Resolve(const char* name);

private:
    void* Load();

    const char* m_FileName;
    std::atomic<void*> m_Handle;
    std::once_flag m_Loading;
};

// Defines the library function Name (its header declares it) to call the library's own, resolved once. The name is
// parenthesised so that a function-like macro of the same name (a header's type checks) is not expanded here.
#define ORBEL_DEFERRED_IMPORT(library, Return, Name, Parameters, Arguments)                                            \
    Return(Name) Parameters                                                                                            \
    {                                                                                                                  \
        static const auto real = reinterpret_cast<decltype(&(Name))>((library).Resolve(#Name));                        \
        return real Arguments;                                                                                         \
    }
