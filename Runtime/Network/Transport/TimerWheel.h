#pragma once

#include <cstdint>
#include <vector>

// The timer wheel of one host: slots of one width, each with three intrusive lists (resends of reliable messages,
// connections waiting for a ping, connections waiting for a connect attempt). A tick takes the slot at the
// cursor and hands its entries to the handler.
namespace onet {

struct TimerLink
{
    TimerLink* prev = nullptr;
    TimerLink* next = nullptr;
    // The slot's index while listed, else -1.
    int32_t slot = -1;
    int32_t kind = -1;
    uint32_t due = 0;
    // Named in the reports: the connection id, or 0 for a resend.
    uint32_t id = 0;

    bool IsListed() const { return slot >= 0; }
};

enum TimerKind
{
    kTimerResend = 0,
    kTimerPing = 1,
    kTimerConnect = 2,
    kTimerKindCount = 3,
};

class TimerHandler
{
public:
    virtual ~TimerHandler() = default;
    virtual void OnConnectAttempt(TimerLink& connection) = 0;
    virtual void OnPing(TimerLink& connection) = 0;
    virtual void OnResend(TimerLink& event) = 0;
};

class TimerWheel
{
public:
    // Width: the smallest MinUpdateTimeout (0 is taken as 1); span: the largest timer interval.
    TimerWheel(uint32_t width, uint32_t largestInterval, uint32_t now);

    void AddPing(TimerLink& connection, uint32_t ms, uint32_t now) { Add(kTimerPing, connection, ms, now); }
    void AddConnection(TimerLink& connection, uint32_t ms, uint32_t now) { Add(kTimerConnect, connection, ms, now); }
    void AddResend(TimerLink& event, uint32_t ms, uint32_t now) { Add(kTimerResend, event, ms, now); }
    void Remove(TimerLink& link);

    // Takes every slot whose time has passed.
    void Tick(uint32_t now, TimerHandler& handler);

    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetSlotCount() const { return static_cast<uint32_t>(m_Slots.size()); }
    uint32_t GetCursor() const { return m_Cursor; }
    // Where a link sits, or -1.
    static int32_t SlotOf(const TimerLink& link) { return link.slot; }

private:
    struct Slot
    {
        TimerLink* heads[kTimerKindCount] = {};
    };

    void Add(TimerKind kind, TimerLink& link, uint32_t ms, uint32_t now);
    void Unlink(TimerLink& link);
    void ReportTooLong(TimerKind kind, uint32_t ms);
    void ReportListed(TimerKind kind, const TimerLink& link);

    uint32_t m_Width;
    std::vector<Slot> m_Slots;
    uint32_t m_Cursor = 0;
    uint32_t m_NextTick;
};

} // namespace onet
