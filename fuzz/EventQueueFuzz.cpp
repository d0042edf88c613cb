// Events whose sizes and contents come from outside (plug-ins and scripts send them): every accepted payload must
// reach its handler intact and in order, whatever sizes, types and dispatch points the input chooses.
#include "Runtime/Foundation/Threads/EventQueue.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace {
constexpr EventTypeId kFuzzEvent = {0xF0, 0x22, 0x33, 0x44};
constexpr EventTypeId kUnhandledEvent = {0xF0, 0x22, 0x33, 0x45};

class CheckingHandler : public EventHandler
{
public:
    void HandleEvent(const EventTypeId*, const void* payload) override
    {
        if (m_Expected.empty())
            std::abort();
        const std::vector<uint8_t>& expected = m_Expected.front();
        if (!expected.empty() && std::memcmp(payload, expected.data(), expected.size()) != 0)
            std::abort();
        m_Expected.pop_front();
    }
    void GetEventType(EventTypeId* type) const override { *type = kFuzzEvent; }

    std::deque<std::vector<uint8_t>> m_Expected;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EventQueue queue(4096);
    CheckingHandler handler;
    queue.AddHandler(&handler);
    size_t cursor = 0;
    while (cursor + 3 <= size) {
        const uint8_t op = data[cursor];
        const size_t requested = static_cast<size_t>(data[cursor + 1]) << 8 | data[cursor + 2];
        cursor += 3;
        if (op % 4 == 0) {
            queue.DispatchEvents();
            continue;
        }
        // Sizes above what the input holds are sent from a zeroed buffer; above the limit they are refused.
        std::vector<uint8_t> payload(requested, 0);
        const size_t available = size - cursor < requested ? size - cursor : requested;
        if (available > 0) // an empty payload has no buffer to copy into
            std::memcpy(payload.data(), data + cursor, available);
        cursor += available;
        const bool handled = op % 4 != 3;
        const uint64_t before = queue.GetRingBuffer().GetReservePosition();
        queue.SendEvent(handled ? kFuzzEvent : kUnhandledEvent, payload.data(), payload.size());
        const bool stored = queue.GetRingBuffer().GetReservePosition() != before;
        if (stored != (requested <= queue.GetRingBuffer().GetLargestRecord() - sizeof(EventTypeId) &&
                       requested <= kMaxEventPayloadSize))
            std::abort();
        if (stored && handled)
            handler.m_Expected.push_back(payload);
    }
    queue.DispatchEvents();
    if (!handler.m_Expected.empty())
        std::abort();
    queue.RemoveHandler(&handler);
    return 0;
}
