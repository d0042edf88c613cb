#include "Runtime/Foundation/Utilities/DeferredLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

// The test library's function, as its header would declare it; the program does not link the library.
extern "C" int DeferredTwiceAndOne(int value);

namespace {
DeferredLibrary g_DeferredCalls(ORBEL_DEFERRED_CALLS_LIBRARY);
} // namespace

ORBEL_DEFERRED_IMPORT(g_DeferredCalls, int, DeferredTwiceAndOne, (int value), (value))

namespace {
bool IsInProcess(const char* path)
{
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

TEST(DeferredLibrary, LoadsAtTheFirstCallAndForwardsEveryCall)
{
    ASSERT_FALSE(g_DeferredCalls.IsLoaded());
    EXPECT_FALSE(IsInProcess(ORBEL_DEFERRED_CALLS_LIBRARY)) << "loaded before anything called into it";
    EXPECT_EQ(DeferredTwiceAndOne(20), 41);
    EXPECT_TRUE(g_DeferredCalls.IsLoaded());
    EXPECT_TRUE(IsInProcess(ORBEL_DEFERRED_CALLS_LIBRARY));
    EXPECT_EQ(DeferredTwiceAndOne(-3), -5);
}

TEST(DeferredLibrary, AMissingLibraryOrFunctionEndsTheRunAsTheLoaderWould)
{
    struct Case
    {
        const char* library;
        const char* function;
        const char* message;
    };
    const Case cases[] = {
        {"libOrbelNoSuchLibrary.so.7", "AnyFunction",
         "error while loading shared libraries: libOrbelNoSuchLibrary.so.7: cannot open shared object file"},
        {ORBEL_DEFERRED_CALLS_LIBRARY, "NoSuchFunction",
         "error while loading shared libraries: .*: undefined symbol: "
         "NoSuchFunction"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.function);
        EXPECT_EXIT(
            {
                DeferredLibrary library(test.library);
                library.Resolve(test.function);
            },
            testing::ExitedWithCode(127), test.message);
    }
}
} // namespace
