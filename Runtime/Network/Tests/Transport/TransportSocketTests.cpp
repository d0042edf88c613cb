// The socket layer on loopback: binding, exchanging datagrams, the silent error cases, numeric address texts and
// the broadcast addresses of an injected interface list.
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Network/Transport/TransportSockets.h"

#include <gtest/gtest.h>

#include <cstring>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

namespace transport_socket_tests {

using namespace onet;

uint32_t Stored(const char* text)
{
    in_addr address{};
    inet_pton(AF_INET, text, &address);
    return address.s_addr;
}

// Waits for the socket's readiness (or error), not for a time: the generous limit only ends a broken run.
bool WaitReadable(int handle)
{
    pollfd entry{handle, POLLIN, 0};
    return poll(&entry, 1, 10000) == 1;
}

class TransportSockets : public testing::Test
{
protected:
    void TearDown() override { SetInterfaceSourceForTests(nullptr); }
};

TEST_F(TransportSockets, BoundLoopbackSocketsExchangeDatagrams)
{
    int family = 0;
    UdpSocket receiver(OpenBoundSocket("127.0.0.1", 0, &family), kFamilyIPv4);
    ASSERT_TRUE(receiver.IsUsable());
    EXPECT_EQ(family, kFamilyIPv4);
    const uint16_t port = LocalPort(receiver.GetHandle());
    ASSERT_NE(port, 0);
    ASSERT_NE(port, 0xFFFF);

    UdpSocket sender;
    ASSERT_TRUE(sender.IsUsable());
    sockaddr_storage to{};
    const int length = ResolveAddress("127.0.0.1", port, reinterpret_cast<sockaddr*>(&to), sizeof(to), kFamilyIPv4);
    ASSERT_GT(length, 0);

    ReportCapture log;
    char buffer[64];
    sockaddr_storage from{};
    socklen_t fromLength = sizeof(from);
    // Nothing waits yet: "would block" is silent.
    EXPECT_EQ(ReceiveFrom(receiver, buffer, sizeof(buffer), reinterpret_cast<sockaddr*>(&from), &fromLength), 0);

    ASSERT_TRUE(SendTo(sender, "hello", 5, reinterpret_cast<sockaddr*>(&to), static_cast<socklen_t>(length)));
    ASSERT_TRUE(WaitReadable(receiver.GetHandle()));
    fromLength = sizeof(from);
    ASSERT_EQ(ReceiveFrom(receiver, buffer, sizeof(buffer), reinterpret_cast<sockaddr*>(&from), &fromLength), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(AddressToText(reinterpret_cast<sockaddr*>(&from), fromLength),
              "127.0.0.1:" + std::to_string(LocalPort(sender.GetHandle())));
    EXPECT_EQ(receiver.GetLastReceiveAddressLength(), fromLength);
    EXPECT_EQ(log.Finish().find("Error:"), std::string::npos) << log.Finish();
}

TEST_F(TransportSockets, DualStackSocketTakesIPv4PeersAndARefusedPeerIsSilent)
{
    // An IPv6 socket in dual mode, bound to the mapped loopback, hears a plain IPv4 sender.
    int family = 0;
    UdpSocket receiver(OpenBoundSocket("::ffff:127.0.0.1", 0, &family), kFamilyIPv6);
    ASSERT_TRUE(receiver.IsUsable());
    EXPECT_EQ(family, kFamilyIPv6);
    UdpSocket sender;
    sockaddr_storage to{};
    const int length = ResolveAddress("127.0.0.1", LocalPort(receiver.GetHandle()), reinterpret_cast<sockaddr*>(&to),
                                      sizeof(to), kFamilyIPv4);
    ASSERT_TRUE(SendTo(sender, "four", 4, reinterpret_cast<sockaddr*>(&to), static_cast<socklen_t>(length)));
    ASSERT_TRUE(WaitReadable(receiver.GetHandle()));
    char buffer[8];
    sockaddr_storage from{};
    socklen_t fromLength = sizeof(from);
    ASSERT_EQ(ReceiveFrom(receiver, buffer, sizeof(buffer), reinterpret_cast<sockaddr*>(&from), &fromLength), 4);
    EXPECT_EQ(AddressToText(reinterpret_cast<sockaddr*>(&from), fromLength),
              "::ffff:127.0.0.1:" + std::to_string(LocalPort(sender.GetHandle())));

    // A port nobody listens on: the connected send goes out, the refusal comes back as a silent 0.
    int closedFamily = 0;
    const int closedHandle = OpenBoundSocket("127.0.0.1", 0, &closedFamily);
    ASSERT_NE(closedHandle, kInvalidSocket);
    const uint16_t closedPort = LocalPort(closedHandle);
    close(closedHandle);
    UdpSocket connected;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(closedPort);
    target.sin_addr.s_addr = Stored("127.0.0.1");
    ASSERT_EQ(connect(connected.GetHandle(), reinterpret_cast<sockaddr*>(&target), sizeof(target)), 0);
    ReportCapture log;
    ASSERT_TRUE(SendTo(connected, "x", 1, nullptr, 0));
    ASSERT_TRUE(WaitReadable(connected.GetHandle()));
    EXPECT_EQ(ReceiveFrom(connected, buffer, sizeof(buffer), nullptr, nullptr), 0);
    EXPECT_EQ(log.Finish().find("Error:"), std::string::npos) << log.Finish();
}

TEST_F(TransportSockets, ResolutionIsNumericAndIPv4TextsAreMappedForIPv6)
{
    struct Case
    {
        const char* text;
        int family;
        int expectedLength;
        const char* expectedText;
    };
    const Case cases[] = {
        {"192.168.1.5", kFamilyIPv4, static_cast<int>(sizeof(sockaddr_in)), "192.168.1.5:7777"},
        {"192.168.1.5", kFamilyIPv6, static_cast<int>(sizeof(sockaddr_in6)), "::ffff:192.168.1.5:7777"},
        {"fe80::1:2", kFamilyIPv6, static_cast<int>(sizeof(sockaddr_in6)), "fe80::1:2:7777"},
        {"localhost", kFamilyIPv4, -1, nullptr},
        {"localhost", kFamilyIPv6, -1, nullptr},
        {"fe80::1", kFamilyIPv4, -1, nullptr},
        {"10.0.0.1", 7, -1, nullptr},
    };
    for (const Case& c : cases) {
        sockaddr_storage address;
        std::memset(&address, 0xAB, sizeof(address));
        ReportCapture log;
        const int length =
            ResolveAddress(c.text, 7777, reinterpret_cast<sockaddr*>(&address), sizeof(address), c.family);
        ASSERT_EQ(length, c.expectedLength) << c.text << " " << c.family;
        if (c.expectedText) {
            EXPECT_EQ(AddressToText(reinterpret_cast<sockaddr*>(&address), static_cast<socklen_t>(length)),
                      c.expectedText);
            // Zeroed before the copy: nothing of the old bytes stays past the address.
            EXPECT_EQ(reinterpret_cast<unsigned char*>(&address)[sizeof(address) - 1], 0);
        } else if (c.family == 7) {
            EXPECT_TRUE(log.Contains("invalid address {10.0.0.1} or port {7777}\n"));
        } else {
            EXPECT_TRUE(log.Contains("getaddrinfo: "));
        }
    }
    sockaddr_storage address{};
    EXPECT_EQ(ResolveAddress(nullptr, 1, reinterpret_cast<sockaddr*>(&address), sizeof(address), kFamilyIPv4), -1);
    // A destination too small for the address is never overrun.
    sockaddr_in small{};
    EXPECT_EQ(ResolveAddress("::1", 1, reinterpret_cast<sockaddr*>(&small), sizeof(small), kFamilyIPv6), -1);

    char host[64];
    const int length =
        ResolveAddress("::1", 65000, reinterpret_cast<sockaddr*>(&address), sizeof(address), kFamilyIPv6);
    EXPECT_EQ(
        AddressToHostAndPort(reinterpret_cast<sockaddr*>(&address), static_cast<socklen_t>(length), host, sizeof(host)),
        65000);
    EXPECT_STREQ(host, "::1");
    ReportCapture log;
    sockaddr bad{};
    bad.sa_family = 77;
    EXPECT_EQ(AddressToText(&bad, sizeof(bad)), "xxxx:xx");
    EXPECT_EQ(AddressToHostAndPort(&bad, sizeof(bad), host, sizeof(host)), -1);
    EXPECT_TRUE(log.Contains("getnameinfo: "));
}

TEST_F(TransportSockets, BroadcastAddressesComeFromUsableInterfacesOnly)
{
    SetInterfaceSourceForTests([](std::vector<InterfaceRecord>& records) {
        records = {{true, true, true, Stored("127.0.0.1"), Stored("255.0.0.0")},
                   {true, true, false, Stored("10.0.0.7"), Stored("255.255.255.0")}};
        return true;
    });
    uint32_t table[16] = {};
    ASSERT_EQ(FindBroadcastAddresses(table, 16), 1);
    EXPECT_EQ(table[0], Stored("10.0.0.255"));

    SetInterfaceSourceForTests([](std::vector<InterfaceRecord>& records) {
        records = {{true, true, false, Stored("192.168.1.9"), Stored("255.255.0.0")},
                   {false, true, false, Stored("172.16.0.1"), Stored("255.255.255.0")},
                   {true, false, false, Stored("172.17.0.1"), Stored("255.255.255.0")},
                   {true, true, false, Stored("10.0.0.7"), Stored("255.255.255.0")},
                   {true, true, false, Stored("10.0.0.8"), Stored("255.255.255.0")},
                   {true, true, false, Stored("10.1.0.1"), Stored("255.255.255.0")}};
        return true;
    });
    ASSERT_EQ(FindBroadcastAddresses(table, 16), 3);
    // Ascending by the stored value, one entry per address.
    EXPECT_LT(table[0], table[1]);
    EXPECT_LT(table[1], table[2]);
    EXPECT_EQ(std::vector<uint32_t>(table, table + 3),
              (std::vector<uint32_t>{Stored("10.0.0.255"), Stored("10.1.0.255"), Stored("192.168.255.255")}));
    // Room for the first four interface records only.
    ASSERT_EQ(FindBroadcastAddresses(table, 4), 2);

    SetInterfaceSourceForTests([](std::vector<InterfaceRecord>&) { return false; });
    EXPECT_EQ(FindBroadcastAddresses(table, 16), -1);
}

TEST_F(TransportSockets, CheckSocketResultReportsUnexpectedErrorsOfInvalidHandles)
{
    ReportCapture log;
    errno = EBADF;
    EXPECT_FALSE(CheckSocketResult(kInvalidSocket, "bind", EBADF));
    errno = EBADF;
    EXPECT_TRUE(CheckSocketResult(kInvalidSocket, nullptr, 0));
    EXPECT_EQ(log.Finish().find("Socket:"), std::string::npos);

    ReportCapture reported;
    errno = EBADF;
    EXPECT_TRUE(CheckSocketResult(kInvalidSocket, "bind", 0));
    EXPECT_TRUE(reported.Contains("Socket: bind, error: "));
    EXPECT_TRUE(reported.Contains("(" + std::to_string(EBADF) + ")"));

    errno = EBADF;
    EXPECT_FALSE(CheckSocketResult(3, "bind", 0));
    EXPECT_EQ(errno, 0);

    // An adopted invalid handle stays unusable; a bind clash closes the socket and gives -1.
    UdpSocket none(kInvalidSocket);
    EXPECT_FALSE(none.IsUsable());
    int family = 0;
    UdpSocket first(OpenBoundSocket("127.0.0.1", 0, &family));
    ReportCapture clash;
    EXPECT_EQ(OpenBoundSocket("127.0.0.1", LocalPort(first.GetHandle()), &family), kInvalidSocket);
    EXPECT_TRUE(clash.Contains("Socket: bind failed, error: "));
}

} // namespace transport_socket_tests
