#include "Runtime/Network/Transport/TimerWheel.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Network/Transport/TransportTime.h"

#include <algorithm>
#include <cstdio>

namespace onet {

TimerWheel::TimerWheel(uint32_t width, uint32_t largestInterval, uint32_t now)
    : m_Width(width == 0 ? 1 : width), m_NextTick(now)
{
    // Two slots at least, so that an entry is never listed into the slot being taken.
    m_Slots.resize(std::max<uint32_t>(largestInterval / m_Width + 1, 2));
}

void TimerWheel::ReportTooLong(TimerKind kind, uint32_t ms)
{
    static const char* const kTexts[kTimerKindCount] = {"Requested timeout for RTO timer is too big: {%d}",
                                                        "Requested timeout for ping is to big: {%d}",
                                                        "Requested timeout for connecting request is to big: {%d}"};
    char message[96];
    std::snprintf(message, sizeof(message), kTexts[kind], static_cast<int>(ms));
    ReportMessage(message, 0, "", 0, kReportError);
}

void TimerWheel::ReportListed(TimerKind kind, const TimerLink& link)
{
    char message[96];
    if (kind == kTimerResend)
        std::snprintf(message, sizeof(message), "Event has already in the list");
    else
        std::snprintf(message, sizeof(message), "%s: Connection {%d} has already in the list",
                      kind == kTimerPing ? "AddPing" : "AddConnection", static_cast<int>(link.id));
    ReportMessage(message, 0, "", 0, kReportError);
}

void TimerWheel::Add(TimerKind kind, TimerLink& link, uint32_t ms, uint32_t now)
{
    if (link.IsListed()) {
        ReportListed(kind, link);
        return;
    }
    uint32_t offset = ms / m_Width;
    if (offset < 1)
        offset = 1;
    if (offset >= m_Slots.size()) {
        ReportTooLong(kind, ms);
        offset = static_cast<uint32_t>(m_Slots.size()) - 1;
    }
    const uint32_t index = static_cast<uint32_t>((m_Cursor + offset) % m_Slots.size());
    TimerLink*& head = m_Slots[index].heads[kind];
    link.prev = nullptr;
    link.next = head;
    if (head)
        head->prev = &link;
    head = &link;
    link.slot = static_cast<int32_t>(index);
    link.kind = kind;
    link.due = now + ms;
}

void TimerWheel::Unlink(TimerLink& link)
{
    TimerLink*& head = m_Slots[static_cast<size_t>(link.slot)].heads[link.kind];
    if (link.prev)
        link.prev->next = link.next;
    else
        head = link.next;
    if (link.next)
        link.next->prev = link.prev;
    link.prev = link.next = nullptr;
    link.slot = -1;
    link.kind = -1;
}

void TimerWheel::Remove(TimerLink& link)
{
    if (link.IsListed())
        Unlink(link);
}

void TimerWheel::Tick(uint32_t now, TimerHandler& handler)
{
    while (IsTimeAfter(now, m_NextTick)) {
        // The cursor stays on the slot while its entries run: one listed again lands at least one slot later.
        Slot& slot = m_Slots[m_Cursor];
        while (TimerLink* link = slot.heads[kTimerConnect]) {
            Unlink(*link);
            handler.OnConnectAttempt(*link);
        }
        while (TimerLink* link = slot.heads[kTimerPing]) {
            Unlink(*link);
            handler.OnPing(*link);
        }
        while (TimerLink* link = slot.heads[kTimerResend]) {
            Unlink(*link);
            handler.OnResend(*link);
        }
        m_Cursor = static_cast<uint32_t>((m_Cursor + 1) % m_Slots.size());
        m_NextTick += m_Width;
    }
}

} // namespace onet
