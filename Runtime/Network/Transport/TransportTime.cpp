#include "Runtime/Network/Transport/TransportTime.h"

#include "Runtime/Foundation/Math/XorShiftRandom.h"
#include "Runtime/Foundation/Utilities/TimeSinceStartup.h"

#include <atomic>
#include <ctime>

namespace onet {

namespace {
std::atomic<SecondsSource> g_SecondsSource{nullptr};
std::atomic<CalendarSource> g_CalendarSource{nullptr};

// Drawn from the main thread (host salts) and the network thread (tokens): a spin flag keeps one step whole.
struct RandomState
{
    std::atomic_flag busy = ATOMIC_FLAG_INIT;
    bool seeded = false;
    XorShiftRandom generator;
};

RandomState& GetRandomState()
{
    static RandomState state;
    return state;
}

class RandomLock
{
public:
    explicit RandomLock(RandomState& state) : m_State(state)
    {
        while (m_State.busy.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~RandomLock() { m_State.busy.clear(std::memory_order_release); }
    RandomLock(const RandomLock&) = delete;
    RandomLock& operator=(const RandomLock&) = delete;

private:
    RandomState& m_State;
};

uint32_t CalendarTime()
{
    const CalendarSource source = g_CalendarSource.load(std::memory_order_acquire);
    return source ? source() : static_cast<uint32_t>(std::time(nullptr));
}
} // namespace

double TransportTimeDouble()
{
    const SecondsSource source = g_SecondsSource.load(std::memory_order_acquire);
    return (source ? source() : GetTimeSinceStartup()) * 1000.0;
}

uint32_t TransportTime()
{
    return static_cast<uint32_t>(static_cast<uint64_t>(TransportTimeDouble()));
}

void SetTransportClockForTests(SecondsSource source)
{
    g_SecondsSource.store(source, std::memory_order_release);
}

uint32_t TransportRandom()
{
    RandomState& state = GetRandomState();
    RandomLock lock(state);
    if (!state.seeded) {
        state.generator.SetSeed(CalendarTime());
        state.seeded = true;
    }
    return state.generator.Next();
}

uint32_t TransportToken()
{
    return TransportRandom() | 1u;
}

void SetTransportCalendarForTests(CalendarSource source)
{
    RandomState& state = GetRandomState();
    RandomLock lock(state);
    g_CalendarSource.store(source, std::memory_order_release);
    state.seeded = false;
}

} // namespace onet
