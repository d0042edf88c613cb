#include "Runtime/Foundation/Hash/GenerateHash.h"
#include "Runtime/Foundation/Hash/MD5.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {
std::vector<uint8_t> OpenSSLDigest(const EVP_MD* type, const std::string& data)
{
    std::vector<uint8_t> digest(EVP_MAX_MD_SIZE);
    unsigned int size = 0;
    EXPECT_EQ(EVP_Digest(data.data(), data.size(), digest.data(), &size, type, nullptr), 1);
    digest.resize(size);
    return digest;
}

std::string ToHex(const std::vector<uint8_t>& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0xF];
    }
    return text;
}

// MD5 of the data fed in pieces of the given size.
std::vector<uint8_t> MD5InPieces(const std::string& data, size_t pieceSize)
{
    MD5Context context;
    MD5Init(&context);
    for (size_t offset = 0; offset < data.size(); offset += pieceSize)
        MD5Update(&context, data.data() + offset, std::min(pieceSize, data.size() - offset));
    std::vector<uint8_t> digest(16);
    MD5Final(&context, digest.data());
    return digest;
}

std::string MessageOfLength(size_t length)
{
    std::string text(length, '\0');
    for (size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>('a' + (i * 7) % 26);
    return text;
}
} // namespace

TEST(MD5, StandardDigests)
{
    EXPECT_EQ(ToHex(MD5InPieces("abc", 3)), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(ToHex(MD5InPieces("", 1)), "d41d8cd98f00b204e9800998ecf8427e");
}

// Lengths around the 56-byte padding limit and block edges, fed whole and in odd pieces.
TEST(MD5, MatchesOpenSSLAcrossPaddingAndBlockEdges)
{
    for (size_t length : {size_t(1), size_t(55), size_t(56), size_t(63), size_t(64), size_t(65), size_t(119),
                          size_t(120), size_t(1000)}) {
        const std::string data = MessageOfLength(length);
        const std::vector<uint8_t> expected = OpenSSLDigest(EVP_md5(), data);
        EXPECT_EQ(MD5InPieces(data, length), expected) << "length " << length;
        EXPECT_EQ(MD5InPieces(data, 7), expected) << "length " << length << " in pieces of 7";
        EXPECT_EQ(MD5InPieces(data, 64), expected) << "length " << length << " in pieces of 64";
    }
}

TEST(MD5, EmptyUpdateChangesNothing)
{
    MD5Context a;
    MD5Context b;
    MD5Init(&a);
    MD5Init(&b);
    MD5Update(&a, "abc", 3);
    MD5Update(&b, "abc", 3);
    MD5Update(&b, "xyz", 0);
    uint8_t digestA[16];
    uint8_t digestB[16];
    MD5Final(&a, digestA);
    MD5Final(&b, digestB);
    EXPECT_EQ(0, std::memcmp(digestA, digestB, 16));
}

TEST(GenerateHash, SHA1AsLowercaseHex)
{
    EXPECT_EQ(GenerateHash("abc", 3), EngineString("a9993e364706816aba3e25717850c26c9cd0d89d"));
    EXPECT_EQ(GenerateHash("", 0), EngineString("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
    const std::string data = MessageOfLength(1000);
    EXPECT_EQ(GenerateHash(data.data(), data.size()).c_str(), ToHex(OpenSSLDigest(EVP_sha1(), data)));
}
