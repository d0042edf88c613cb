#include "Runtime/Shaders/ShaderPropertyNames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {
int Intern(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name.GetIndex();
}

// The loading thread interns while the main thread does; equal texts still share one index and reads of
// names interned earlier need no lock.
TEST(PropertyNameThreads, ThreadsInterningAtOnceAgreeOnIndices)
{
    InitializeFastPropertyNames();
    constexpr int kNames = 3000;
    std::vector<int> first(kNames);
    std::vector<int> second(kNames);
    std::atomic<bool> namesReadBack{true};
    auto intern = [&](std::vector<int>* out, bool reverse) {
        for (int i = 0; i < kNames; ++i) {
            const int n = reverse ? kNames - 1 - i : i;
            const std::string text = "_Shared" + std::to_string(n);
            (*out)[n] = Intern(text.c_str());
            FastPropertyName name;
            name.SetIndex((*out)[n]);
            if (text != name.GetName())
                namesReadBack = false;
        }
    };
    std::thread loading(intern, &second, true);
    intern(&first, false);
    loading.join();
    EXPECT_EQ(first, second);
    EXPECT_TRUE(namesReadBack);
    CleanupFastPropertyNames();
}
} // namespace
