// The library's hosts as scripts see them: their limit, the reuse of a removed host's id, removal twice, the reads of
// an empty library and the length checks of a send.
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Network/Tests/Support/TransportTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace transport_host_tests {

using namespace onet;
using namespace transport_test;

class TransportHosts : public testing::Test
{
protected:
    ManualClock m_Clock;
    SteppedLibrary m_Net;
};

TEST_F(TransportHosts, ReceiveWithoutHostsGivesNothing)
{
    uint8_t error = 0;
    ReceivedEvent event;
    uint8_t buffer[16];
    EXPECT_EQ(m_Net.library->Receive(event, buffer, sizeof(buffer), error), EventNothing);
    EXPECT_EQ(error, ErrOk);
}

TEST_F(TransportHosts, SixteenHostsAtMostAndARemovedHostsIdIsReused)
{
    const ConnectionConfig config = ChannelsConfig({0});
    for (int i = 0; i < kMaxHosts; ++i)
        ASSERT_EQ(m_Net.library->AddHost(HostTopology(config, 2), "127.0.0.1", 0, 0, 0), i);
    {
        ReportCapture log;
        EXPECT_EQ(m_Net.library->AddHost(HostTopology(config, 2), "127.0.0.1", 0, 0, 0), -1);
        EXPECT_TRUE(log.Contains("maximum hosts cannot exceed {16}")) << log.Finish();
    }
    // Every host becomes active, one notification a call.
    uint8_t error = 0;
    ReceivedEvent event;
    for (int i = 0; i < kMaxHosts + 2; ++i) {
        m_Net.Step();
        m_Net.library->Receive(event, nullptr, 0, error);
    }
    for (int i = 0; i < kMaxHosts; ++i)
        ASSERT_EQ(m_Net.Host(i).HostState().load(), kHostActive) << i;

    EXPECT_TRUE(m_Net.library->RemoveHost(3));
    {
        ReportCapture log;
        EXPECT_FALSE(m_Net.library->RemoveHost(3));
        EXPECT_TRUE(log.Contains("host id {3} has been already in removed queue, wait for notification please"))
            << log.Finish();
    }
    {
        // A removed host refuses per-host operations at once.
        ReportCapture log;
        EXPECT_EQ(m_Net.library->Connect(3, "127.0.0.1", 9, 0, error), 0);
        EXPECT_EQ(error, ErrBadHost);
        EXPECT_TRUE(log.Contains("host id {3} has been already deleted")) << log.Finish();
    }
    // Until the thread's notification arrives the entry stays taken.
    EXPECT_EQ(m_Net.library->AddHost(HostTopology(config, 2), "127.0.0.1", 0, 0, 0), -1);
    m_Net.Step();
    error = 0;
    m_Net.library->Receive(event, nullptr, 0, error);
    EXPECT_EQ(m_Net.library->GetHost(3), nullptr);
    EXPECT_EQ(m_Net.library->AddHost(HostTopology(config, 2), "127.0.0.1", 0, 0, 0), 3);
}

TEST_F(TransportHosts, AddHostRefusals)
{
    const ConnectionConfig config = ChannelsConfig({0});
    struct Case
    {
        const char* name;
        uint16_t connections;
        const char* address;
        int simulator;
        const char* logged;
    };
    RawPeer occupied;
    const std::string taken = "127.0.0.1";
    const Case cases[] = {
        {"no connections", 0, "127.0.0.1", 0, "Number of connections should be > 0 and < 65535"},
        {"65535 connections", 65535, "127.0.0.1", 0, "Number of connections should be > 0 and < 65535"},
        {"simulator", 2, "127.0.0.1", 5,
         "network simulation allowed only for editor or developer build or in debug mode only"},
        {"no such address", 2, "not an address", 0, "Cannot open socket on ip {not an address} and port {0}"},
    };
    for (const Case& c : cases) {
        ReportCapture log;
        EXPECT_EQ(m_Net.library->AddHost(HostTopology(config, c.connections), c.address, 0, c.simulator, 0), -1)
            << c.name;
        EXPECT_TRUE(log.Contains(c.logged)) << c.name << ": " << log.Finish();
    }
    ReportCapture log;
    EXPECT_EQ(m_Net.library->AddHost(HostTopology(config, 2), taken.c_str(), occupied.Port(), 0, 0), -1);
    EXPECT_TRUE(log.Contains("most probably port has been already occupied")) << log.Finish();
    EXPECT_EQ(m_Net.library->AddHost(HostTopology(config, 2), "127.0.0.1", 0, 0, 0), 0);
}

TEST_F(TransportHosts, HostChecksOfPerHostOperations)
{
    uint8_t error = 0;
    ReceivedEvent event;
    {
        ReportCapture log;
        EXPECT_FALSE(m_Net.library->RemoveHost(0));
        EXPECT_TRUE(log.Contains("host id out of bound id {0} no host exists")) << log.Finish();
    }
    const int host = m_Net.AddHost(ChannelsConfig({0}));
    struct Case
    {
        int id;
        const char* logged;
    };
    const Case cases[] = {
        {5, "host id out of bound id {5} max id should be greater 0 and less than {1}"},
        {-1, "host id out of bound id {-1} max id should be greater 0 and less than {1}"},
        {kWebSocketHostId, "web socket host doesn't exist"},
    };
    for (const Case& c : cases) {
        ReportCapture log;
        error = 0;
        EXPECT_EQ(m_Net.library->ReceiveFromHost(c.id, event, nullptr, 0, error), EventNothing);
        EXPECT_EQ(error, ErrBadHost) << c.id;
        EXPECT_TRUE(log.Contains(c.logged)) << log.Finish();
    }
    ReportCapture log;
    EXPECT_FALSE(m_Net.library->RemoveHost(7));
    EXPECT_TRUE(log.Contains("host id out of bound id {7} max id {1}")) << log.Finish();
    EXPECT_EQ(m_Net.library->AddWsHost(nullptr, nullptr, 0), -1);
    EXPECT_TRUE(m_Net.library->RemoveHost(host));
}

TEST_F(TransportHosts, SendChecksTheLengthFirst)
{
    const int host = m_Net.AddHost(ChannelsConfig({0}));
    std::vector<uint8_t> data(65528, 7);
    struct Case
    {
        int length;
        uint8_t error;
        const char* logged;
    };
    // 65527 bytes pass the length checks and stop at the connection, which does not exist.
    const Case cases[] = {
        {0, ErrMalformed, "Cannot send message of 0 bytes length"},
        {65528, ErrTooLong, "Max message size cannot be greater than 65527"},
        {65527, ErrBadConnection, nullptr},
    };
    for (const Case& c : cases) {
        ReportCapture log;
        uint8_t error = 0;
        EXPECT_FALSE(m_Net.library->Send(host, 1, 0, data.data(), c.length, error));
        EXPECT_EQ(error, c.error) << c.length;
        if (c.logged)
            EXPECT_TRUE(log.Contains(c.logged)) << log.Finish();
        else
            EXPECT_FALSE(log.Contains("Max message size")) << log.Finish();
    }
    EXPECT_EQ(m_Net.library->GetOutgoingCounter(), 0u);
}

} // namespace transport_host_tests
