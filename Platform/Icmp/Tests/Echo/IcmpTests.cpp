#include "Platform/Icmp/Icmp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace icmp_tests {

// An echo reply (type 0) with identifier 0x1234 and sequence 7, behind a 20-byte IP header when asked.
std::vector<uint8_t> Reply(bool withHeader, uint8_t type = 0)
{
    std::vector<uint8_t> bytes;
    if (withHeader) {
        bytes.assign(20, 0);
        bytes[0] = 0x45;
    }
    const uint8_t icmp[8] = {type, 0, 0, 0, 0x12, 0x34, 0, 7};
    bytes.insert(bytes.end(), icmp, icmp + 8);
    return bytes;
}

TEST(IcmpEcho, OnlyTheAnswerToOurEchoCounts)
{
    std::vector<uint8_t> raw = Reply(true);
    EXPECT_TRUE(IsEchoReplyFor(raw.data(), raw.size(), true, 0x1234, 7));
    EXPECT_FALSE(IsEchoReplyFor(raw.data(), raw.size(), true, 0x1235, 7));
    EXPECT_FALSE(IsEchoReplyFor(raw.data(), raw.size(), true, 0x1234, 8));
    for (size_t cut = 0; cut < raw.size(); ++cut)
        EXPECT_FALSE(IsEchoReplyFor(raw.data(), cut, true, 0x1234, 7)) << cut;
    // A header length beyond the datagram, and our own request seen on the loop-back, are not answers.
    raw[0] = 0x4F;
    EXPECT_FALSE(IsEchoReplyFor(raw.data(), raw.size(), true, 0x1234, 7));
    std::vector<uint8_t> request = Reply(true, 8);
    EXPECT_FALSE(IsEchoReplyFor(request.data(), request.size(), true, 0x1234, 7));
    // Datagram sockets choose the identifier themselves.
    std::vector<uint8_t> datagram = Reply(false);
    EXPECT_TRUE(IsEchoReplyFor(datagram.data(), datagram.size(), false, 0x9999, 7));
}

TEST(IcmpEcho, RepliesNeedRoomForTheRecordAndTheData)
{
    SetIcmpResponderForTests([](uint32_t) { return 5; });
    IcmpHandle handle = IcmpCreateFile();
    ASSERT_NE(handle, INVALID_HANDLE_VALUE_ICMP);
    const std::vector<uint8_t> data(56, 'X');
    std::vector<uint8_t> reply(sizeof(ICMP_ECHO_REPLY) + data.size() + 8);
    EXPECT_EQ(IcmpSendEcho(handle, 0x0100007F, data.data(), 56, nullptr, reply.data(),
                           static_cast<uint32_t>(reply.size()) - 1, 1000),
              0u);
    ASSERT_EQ(IcmpSendEcho(handle, 0x0100007F, data.data(), 56, nullptr, reply.data(),
                           static_cast<uint32_t>(reply.size()), 1000),
              1u);
    ICMP_ECHO_REPLY echo;
    std::memcpy(&echo, reply.data(), sizeof(echo));
    EXPECT_EQ(echo.RoundTripTime, 5u);
    EXPECT_EQ(echo.DataSize, 56);
    EXPECT_EQ(reply[sizeof(ICMP_ECHO_REPLY) + 55], 'X');
    EXPECT_TRUE(IcmpCloseHandle(handle));
    SetIcmpResponderForTests(nullptr);
}

} // namespace icmp_tests
