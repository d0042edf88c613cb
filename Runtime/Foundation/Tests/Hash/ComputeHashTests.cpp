#include "Runtime/Foundation/Hash/ComputeHash.h"
#include "Runtime/Foundation/Hash/GenerateHash.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <gtest/gtest.h>

#include <string>

namespace {
std::string Hex(const uint8_t* bytes, size_t count)
{
    return BytesToHexString(bytes, count).c_str();
}

TEST(ComputeHash, GivesTheStandardDigests)
{
    struct Case
    {
        std::string data;
        const char* md5;
        const char* sha1;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {std::string(1000, 'a'), "cabe45dcc9ae5b66ba86600cca6b8ba8", "291e9a6c66994949b57ba5e650361e98fc36b1ba"},
    };
    for (const Case& c : cases) {
        uint8_t md5[kMD5Size];
        EXPECT_TRUE(ComputeMD5(c.data.data(), c.data.size(), md5));
        EXPECT_EQ(Hex(md5, sizeof(md5)), c.md5);

        // The output is zeroed first, so the bytes past the digest stay as they were.
        uint8_t output[kSHA1Size + 1];
        std::fill(std::begin(output), std::end(output), 0xEE);
        EXPECT_TRUE(ComputeHash(c.data.data(), c.data.size(), false, output));
        EXPECT_EQ(Hex(output, kSHA1Size), c.sha1);
        EXPECT_EQ(output[kSHA1Size], 0xEE);
        EXPECT_EQ(GenerateHash(c.data.data(), c.data.size()), c.sha1);
    }
}
} // namespace
