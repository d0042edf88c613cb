#pragma once

#include "Runtime/Foundation/Jobs/JobTypes.h"

#include <atomic>
#include <cstdint>

struct JobNode;

// Queued bundles of one submitting thread, first in first out. Only that thread adds; any thread takes, each
// entry claimed by one compare-exchange of the read index. Against the shared bundle queue it saves the node
// exchange, the 16-byte compare-exchange and the copying of payloads between nodes for every bundle.
class BundleRing
{
public:
    // A bundle with its job list word as it was scheduled.
    struct Entry
    {
        JobBundle* bundle;
        JobNode* chain;
        JobTicketValue tag;
    };

    // Owner only; false when the ring is full.
    bool Push(const Entry& entry)
    {
        const uint64_t write = m_Write.load(std::memory_order_relaxed);
        if (write - m_ReadSeen >= kSize) {
            // Acquire: the takers' reads of the slot about to be refilled are over.
            m_ReadSeen = m_Read.load(std::memory_order_acquire);
            if (write - m_ReadSeen >= kSize)
                return false;
        }
        Slot& slot = m_Slots[write % kSize];
        slot.bundle.store(entry.bundle, std::memory_order_relaxed);
        slot.chain.store(entry.chain, std::memory_order_relaxed);
        slot.tag.store(entry.tag, std::memory_order_relaxed);
        m_Write.store(write + 1, std::memory_order_release);
        return true;
    }

    // Any thread; false when the ring is (momentarily) empty.
    bool Take(Entry& entry)
    {
        uint64_t read = m_Read.load(std::memory_order_relaxed);
        for (;;) {
            if (read == m_Write.load(std::memory_order_acquire))
                return false;
            // Copied before the claim: once the index moves on, the owner may refill the slot. A copy from a
            // slot refilled meanwhile is never used, because the claim of its stale index then fails.
            const Slot& slot = m_Slots[read % kSize];
            entry.bundle = slot.bundle.load(std::memory_order_relaxed);
            entry.chain = slot.chain.load(std::memory_order_relaxed);
            entry.tag = slot.tag.load(std::memory_order_relaxed);
            if (m_Read.compare_exchange_weak(read, read + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
                return true;
        }
    }

    bool IsEmpty() const { return m_Read.load(std::memory_order_relaxed) == m_Write.load(std::memory_order_relaxed); }

private:
    static constexpr uint64_t kSize = 1024;

    struct Slot
    {
        std::atomic<JobBundle*> bundle{nullptr};
        std::atomic<JobNode*> chain{nullptr};
        std::atomic<JobTicketValue> tag{0};
    };

    // Takers move the read index and the owner the write index: each on a line of its own. The owner's last
    // look at the read index sits with the write index, which only the owner writes.
    alignas(64) std::atomic<uint64_t> m_Read{0};
    alignas(64) std::atomic<uint64_t> m_Write{0};
    uint64_t m_ReadSeen = 0;
    alignas(64) Slot m_Slots[kSize];
};
