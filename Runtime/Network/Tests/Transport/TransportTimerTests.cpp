// The timer wheel on a clock the test moves: slot placement, the span limit and entries listed twice.
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Network/Transport/TimerWheel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace transport_timer_tests {

using namespace onet;

// Records what fired; a ping may ask to be listed again.
struct Recorder : TimerHandler
{
    void OnConnectAttempt(TimerLink& link) override { fired.push_back("connect " + std::to_string(link.id)); }
    void OnPing(TimerLink& link) override
    {
        fired.push_back("ping " + std::to_string(link.id));
        if (wheel && relist)
            wheel->AddPing(link, 0, now);
    }
    void OnResend(TimerLink&) override { fired.push_back("resend"); }

    std::vector<std::string> fired;
    TimerWheel* wheel = nullptr;
    bool relist = false;
    uint32_t now = 0;
};

TEST(TransportTimers, ZeroMillisecondsLandInTheNextSlot)
{
    // Width 10, span 100: 11 slots.
    TimerWheel wheel(10, 100, 1000);
    EXPECT_EQ(wheel.GetSlotCount(), 11u);
    TimerLink ping;
    ping.id = 4;
    TimerLink resend;
    wheel.AddPing(ping, 0, 1000);
    wheel.AddResend(resend, 25, 1000);
    EXPECT_EQ(ping.slot, 1);
    EXPECT_EQ(ping.due, 1000u);
    EXPECT_EQ(resend.slot, 2);

    Recorder recorder;
    wheel.Tick(1000, recorder);
    EXPECT_TRUE(recorder.fired.empty());
    // The first tick takes the current slot: the zero timer waits for the next.
    wheel.Tick(1001, recorder);
    EXPECT_TRUE(recorder.fired.empty());
    wheel.Tick(1011, recorder);
    EXPECT_EQ(recorder.fired, (std::vector<std::string>{"ping 4"}));
    EXPECT_FALSE(ping.IsListed());
    // Several slots passed at once are all taken.
    wheel.Tick(1100, recorder);
    EXPECT_EQ(recorder.fired, (std::vector<std::string>{"ping 4", "resend"}));
    EXPECT_EQ(wheel.GetCursor(), 10u);
}

TEST(TransportTimers, SpanLimitAndEntriesAlreadyListed)
{
    TimerWheel wheel(10, 100, 0);
    TimerLink ping;
    ping.id = 7;
    {
        ReportCapture log;
        wheel.AddPing(ping, 500, 0);
        EXPECT_TRUE(log.Contains("Requested timeout for ping is to big: {500}"));
    }
    EXPECT_EQ(ping.slot, 10);
    {
        ReportCapture log;
        wheel.AddPing(ping, 20, 0);
        EXPECT_TRUE(log.Contains("AddPing: Connection {7} has already in the list"));
    }
    EXPECT_EQ(ping.slot, 10);
    EXPECT_EQ(ping.due, 500u);

    TimerLink connect;
    connect.id = 8;
    TimerLink resend;
    ReportCapture log;
    wheel.AddConnection(connect, 1000, 0);
    wheel.AddConnection(connect, 10, 0);
    wheel.AddResend(resend, 1000, 0);
    wheel.AddResend(resend, 10, 0);
    const std::string text = log.Finish();
    EXPECT_NE(text.find("Requested timeout for connecting request is to big: {1000}"), std::string::npos);
    EXPECT_NE(text.find("AddConnection: Connection {8} has already in the list"), std::string::npos);
    EXPECT_NE(text.find("Requested timeout for RTO timer is too big: {1000}"), std::string::npos);
    EXPECT_NE(text.find("Event has already in the list"), std::string::npos);

    wheel.Remove(connect);
    EXPECT_FALSE(connect.IsListed());
    Recorder recorder;
    wheel.Tick(200, recorder);
    EXPECT_EQ(recorder.fired, (std::vector<std::string>{"ping 7", "resend"}));
}

TEST(TransportTimers, EntriesListedAgainWhileTheirSlotRunsWaitForALaterSlot)
{
    // A zero width and a span shorter than it still give a wheel of two slots.
    TimerWheel wheel(0, 0, 0);
    EXPECT_EQ(wheel.GetWidth(), 1u);
    EXPECT_EQ(wheel.GetSlotCount(), 2u);
    TimerLink ping;
    ping.id = 1;
    wheel.AddPing(ping, 0, 0);
    Recorder recorder;
    recorder.wheel = &wheel;
    recorder.relist = true;
    wheel.Tick(2, recorder);
    EXPECT_EQ(recorder.fired, (std::vector<std::string>{"ping 1"}));
    EXPECT_TRUE(ping.IsListed());
    wheel.Tick(3, recorder);
    EXPECT_EQ(recorder.fired.size(), 2u);
}

} // namespace transport_timer_tests
