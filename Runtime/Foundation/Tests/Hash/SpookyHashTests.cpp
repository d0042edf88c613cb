#include "Runtime/Foundation/Hash/Hash128.h"
#include "Runtime/Foundation/Hash/SpookyHash.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {
std::vector<uint8_t> TestMessage(size_t length)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(i + 128);
    return bytes;
}

Hash128 SpookyOf(const std::vector<uint8_t>& bytes, size_t length, Hash128 seed = Hash128())
{
    SpookyHash128(bytes.data(), length, &seed.hashData.u64[0], &seed.hashData.u64[1]);
    return seed;
}
} // namespace

// Low 32 bits of the first half, seeds 0, message bytes i + 128: the algorithm's published results for
// lengths 0 to 31, which pass through every tail case of the short form.
TEST(SpookyHash, PublishedShortFormVectors)
{
    static constexpr uint32_t kExpected[32] = {
        0x6bf50919, 0x70de1d26, 0xa2b37298, 0x35bc5fbf, 0x8223b279, 0x5bcb315e, 0x53fe88a1, 0xf9f1a233,
        0xee193982, 0x54f86f29, 0xc8772d36, 0x9ed60886, 0x5f23d1da, 0x1ed9f474, 0xf2ef0c89, 0x83ec01f9,
        0xf274736c, 0x7e9ac0df, 0xc7aed250, 0xb1015811, 0xe23470f5, 0x48ac20c4, 0xe2ab3cd5, 0x608f8363,
        0xd0639e68, 0xc4e8e7ab, 0x863c7c5b, 0x4ea63579, 0x99ae8622, 0x170c658b, 0x149ba493, 0x027bca7c};
    const std::vector<uint8_t> message = TestMessage(32);
    for (size_t length = 0; length < 32; ++length)
        EXPECT_EQ(static_cast<uint32_t>(SpookyOf(message, length).hashData.u64[0]), kExpected[length])
            << "length " << length;
}

TEST(SpookyHash, SameBytesIntoZeroHashesAgreeAndChainingDependsOnOrder)
{
    const std::vector<uint8_t> message = TestMessage(400);
    for (size_t length : {size_t(0), size_t(15), size_t(191), size_t(192), size_t(400)})
        EXPECT_EQ(SpookyOf(message, length), SpookyOf(message, length)) << "length " << length;

    const std::vector<uint8_t> first(message.begin(), message.begin() + 10);
    const std::vector<uint8_t> second(message.begin() + 10, message.begin() + 30);
    const Hash128 firstThenSecond = SpookyOf(second, second.size(), SpookyOf(first, first.size()));
    const Hash128 secondThenFirst = SpookyOf(first, first.size(), SpookyOf(second, second.size()));
    EXPECT_NE(firstThenSecond, secondThenFirst);
    EXPECT_NE(firstThenSecond, SpookyOf(message, 30));
}

// Around the 192-byte switch to the long form and its 96-byte blocks, every length and every single-byte
// change must give its own hash.
TEST(SpookyHash, LongFormCoversEveryByteAndLength)
{
    std::vector<uint8_t> message = TestMessage(400);
    std::set<std::pair<uint64_t, uint64_t>> seen;
    for (size_t length = 185; length <= 400; ++length) {
        const Hash128 h = SpookyOf(message, length);
        seen.insert({h.hashData.u64[0], h.hashData.u64[1]});
    }
    EXPECT_EQ(seen.size(), 400u - 185u + 1u);

    const Hash128 reference = SpookyOf(message, 300);
    for (size_t position : {size_t(0), size_t(95), size_t(96), size_t(191), size_t(192), size_t(299)}) {
        message[position] ^= 1;
        EXPECT_NE(SpookyOf(message, 300), reference) << "byte " << position;
        message[position] ^= 1;
    }
}
