#include "Runtime/Foundation/Utilities/LibrarySymbol.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

namespace {
TEST(LibrarySymbol, FindsExportsOfTheLibraryAndNullForWhatItLacks)
{
    void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(libc, nullptr) << dlerror();
    EXPECT_EQ(GetLibrarySymbol(libc, "getpid"), reinterpret_cast<void*>(&getpid));
    EXPECT_EQ(GetLibrarySymbol(libc, "no_such_export_in_the_c_library"), nullptr);
    EXPECT_EQ(GetLibrarySymbol(libc, nullptr), nullptr);
    // A null library is no library, not the process's default search, which would find getpid.
    EXPECT_EQ(GetLibrarySymbol(nullptr, "getpid"), nullptr);
    dlclose(libc);
}
} // namespace
