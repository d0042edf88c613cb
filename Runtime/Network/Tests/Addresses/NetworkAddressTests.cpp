#include "Platform/Icmp/Icmp.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Network/NetworkAddresses.h"
#include "Runtime/Network/NetworkPing.h"
#include "Runtime/Network/Tests/Support/NetworkFixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <condition_variable>
#include <map>
#include <mutex>

namespace network_address_tests {

uint32_t Address(const char* text)
{
    in_addr address{};
    inet_pton(AF_INET, text, &address);
    return address.s_addr;
}

class Addresses : public testing::Test
{
protected:
    void TearDown() override
    {
        SetInterfaceAddressSourceForTests(nullptr);
        SetDnsRecordSourceForTests(nullptr);
    }
};

TEST_F(Addresses, LoopbackIsLeftOutAndTenAreListed)
{
    SetInterfaceAddressSourceForTests([] {
        return std::vector<uint32_t>{Address("127.0.0.1"), Address("192.168.1.4")};
    });
    char buffer[kMaxLocalAddresses * kLocalAddressSize];
    ASSERT_EQ(GetLocalAddresses(buffer), 1);
    EXPECT_STREQ(buffer, "192.168.1.4");
    EXPECT_FALSE(HavePublicAddress());

    SetInterfaceAddressSourceForTests([] {
        std::vector<uint32_t> many{Address("127.0.0.1")};
        for (int i = 1; i <= 11; ++i)
            many.push_back(Address(("10.0.0." + std::to_string(i)).c_str()));
        return many;
    });
    ASSERT_EQ(GetLocalAddresses(buffer), 10);
    EXPECT_STREQ(buffer + 9 * kLocalAddressSize, "10.0.0.10");

    // Any public address makes the machine reachable.
    SetInterfaceAddressSourceForTests([] { return std::vector<uint32_t>{Address("192.168.1.4"), Address("8.8.4.4")}; });
    EXPECT_TRUE(HavePublicAddress());
    SetInterfaceAddressSourceForTests([] { return std::vector<uint32_t>{}; });
    EXPECT_FALSE(HavePublicAddress());
}

TEST_F(Addresses, PrivateRangesAreOpenAtBothEnds)
{
    const std::pair<const char*, bool> cases[] = {
        {"10.0.0.0", true},    {"10.0.0.1", false},      {"10.255.255.255", true}, {"169.254.3.3", false},
        {"172.16.0.1", false}, {"172.31.255.255", true}, {"192.168.0.0", true},    {"192.168.7.7", false},
        {"127.0.0.1", false},  {"127.0.0.2", true},      {"8.8.8.8", true},
    };
    for (const auto& [text, isPublic] : cases)
        EXPECT_EQ(IsPublicIPv4(ntohl(Address(text))), isPublic) << text;
}

TEST_F(Addresses, AliasesAreFollowedButNotForever)
{
    std::map<std::string, DnsRecord> zone = {
        {"master.example", {5, "hop1.example"}},
        {"hop1.example", {1, "203.0.113.7"}},
        {"loop.example", {5, "loop.example"}},
    };
    SetDnsRecordSourceForTests([&](const char* host, DnsRecord& record) {
        auto found = zone.find(host);
        if (found == zone.end())
            return 3;
        record = found->second;
        return 0;
    });
    EXPECT_EQ(DNSLookup("master.example"), "203.0.113.7");
    ReportCapture capture;
    EXPECT_EQ(DNSLookup("loop.example"), "");
    EXPECT_EQ(DNSLookup("missing.example"), "");
    const std::string& text = capture.Finish();
    EXPECT_NE(text.find("DNSLookup: Too many aliases for loop.example"), std::string::npos);
    EXPECT_NE(text.find("DNSLookup: Error looking up missing.example (3)"), std::string::npos);

    // An unset address takes the host's address and keeps its port; an unresolvable host reports the text.
    SystemAddress facilitator;
    facilitator.binaryAddress = 0;
    facilitator.port = 50005;
    ResolveDefaultAddress(facilitator, "master.example", "cannot resolve");
    EXPECT_EQ(facilitator.ToString(), "203.0.113.7:50005");
    SystemAddress proxy;
    proxy.binaryAddress = 0;
    ReportCapture failure;
    ResolveDefaultAddress(proxy, "missing.example", "Cannot resolve proxy address");
    EXPECT_TRUE(failure.Contains("Cannot resolve proxy address"));
}

TEST_F(Addresses, TheLocalIPProbeIsASetting)
{
    GetNetworkServiceHosts().localIPProbe.clear();
    EXPECT_EQ(GetLocalIP(), "0.0.0.0");
    GetNetworkServiceHosts().localIPProbe = "127.0.0.1";
    EXPECT_EQ(GetLocalIP(), "127.0.0.1");
    GetNetworkServiceHosts().localIPProbe.clear();
}

class Pings : public NetworkTest
{
protected:
    void TearDown() override
    {
        SetIcmpResponderForTests(nullptr);
        NetworkTest::TearDown();
    }
};

TEST_F(Pings, APingToLoopbackCompletes)
{
    IcmpHandle probe = IcmpCreateFile();
    if (probe == INVALID_HANDLE_VALUE_ICMP)
        GTEST_SKIP() << "this machine allows neither ICMP datagram nor raw sockets";
    IcmpCloseHandle(probe);
    NetworkManager* manager = MakeManager();
    PingState* ping = new PingState("127.0.0.1");
    manager->StartPing(ping);
    manager->WaitForPingThread();
    EXPECT_TRUE(ping->GetIsDone());
    EXPECT_GE(ping->GetTime(), 0);
    EXPECT_EQ(ping->GetReferenceCount(), 1);
    ping->Release();
}

TEST_F(Pings, AReleasedPingLivesUntilTheThreadLetsGo)
{
    std::mutex lock;
    std::condition_variable changed;
    bool answering = false, release = false;
    SetIcmpResponderForTests([&](uint32_t) {
        std::unique_lock<std::mutex> hold(lock);
        answering = true;
        changed.notify_all();
        changed.wait(hold, [&] { return release; });
        return 3;
    });
    NetworkManager* manager = MakeManager();
    PingState* running = new PingState("192.0.2.1");
    PingState* queued = new PingState("192.0.2.2");
    manager->StartPing(running);
    manager->StartPing(queued);
    EXPECT_EQ(manager->GetQueuedPingCount(), 1u);
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return answering; });
    }
    // The script lets go while the echo is out: the thread's reference keeps the ping.
    running->Release();
    EXPECT_EQ(running->GetReferenceCount(), 1);
    EXPECT_EQ(running->GetAddress(), "192.0.2.1");
    {
        std::lock_guard<std::mutex> hold(lock);
        release = true;
    }
    changed.notify_all();
    manager->WaitForPingThread();
    // The next frame starts the queued ping.
    manager->Update();
    manager->WaitForPingThread();
    EXPECT_EQ(manager->GetQueuedPingCount(), 0u);
    EXPECT_TRUE(queued->GetIsDone());
    EXPECT_EQ(queued->GetTime(), 3);
    queued->Release();
}

TEST_F(Pings, AnUnansweredPingStaysNotDone)
{
    SetIcmpResponderForTests([](uint32_t) { return -1; });
    NetworkManager* manager = MakeManager();
    PingState* ping = new PingState("192.0.2.9");
    ReportCapture capture;
    manager->StartPing(ping);
    manager->WaitForPingThread();
    EXPECT_FALSE(ping->GetIsDone());
    EXPECT_EQ(ping->GetTime(), -1);
    EXPECT_TRUE(capture.Contains("Ping: Error performing ICMP transmission. Possibly because of a timeout"));
    ping->Release();
}

} // namespace network_address_tests
