#include "Runtime/Foundation/Containers/VersionedHandlePool.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

namespace {
const uint32_t kReservedSlotValue = 0x00FFFFFF;
// The end of the free list is marked by the slot count, which must itself fit the 24 index bits.
const uint32_t kMaxSlotCount = VersionedHandlePool::kIndexMask;

uint32_t VersionOf(uint32_t value)
{
    return value >> VersionedHandlePool::kVersionShift;
}

uint32_t MakeSlotValue(uint32_t version, uint32_t index)
{
    return (version & 0xFF) << VersionedHandlePool::kVersionShift | (index & VersionedHandlePool::kIndexMask);
}
} // namespace

VersionedHandlePool::VersionedHandlePool(int label) : m_Slots(label), m_FreeListHead(1)
{
    m_Slots.push_back(kReservedSlotValue);
}

VersionedHandlePool::~VersionedHandlePool()
{
    m_Slots.clear_dealloc();
    m_FreeListHead = UINT32_MAX;
}

uint32_t VersionedHandlePool::Allocate()
{
    uint32_t count = GetSlotCount();
    if (m_FreeListHead == count) {
        if (count >= kMaxSlotCount) {
            ReportMessage("Versioned handle pool is full", 0, "", __LINE__, kReportError);
            return 0;
        }
        m_Slots.push_back(MakeSlotValue(0, count + 1));
        if (GetSlotCount() == count)
            return 0; // the memory system could not grow the slots and has reported it
    }
    uint32_t index = m_FreeListHead;
    uint32_t value = m_Slots[index];
    m_FreeListHead = value & kIndexMask;
    uint32_t handle = MakeSlotValue(VersionOf(value) + 1, index);
    m_Slots[index] = handle;
    return handle;
}

bool VersionedHandlePool::IsValid(uint32_t handle) const
{
    uint32_t index = handle & kIndexMask;
    return index < GetSlotCount() && m_Slots[index] == handle;
}

bool VersionedHandlePool::IsAllocatedIndex(uint32_t index) const
{
    // A free slot links to another slot or to the end, never to itself.
    return index != 0 && index < GetSlotCount() && (m_Slots[index] & kIndexMask) == index;
}

bool VersionedHandlePool::TryFree(uint32_t index)
{
    if (!IsAllocatedIndex(index)) {
        EngineString message = FormatString("Freeing handle pool index %u that is not allocated", index);
        ReportMessage(message.c_str(), 0, "", __LINE__, kReportError);
        return false;
    }
    m_Slots[index] = MakeSlotValue(VersionOf(m_Slots[index]), m_FreeListHead);
    m_FreeListHead = index;
    return true;
}

void VersionedHandlePool::Free(uint32_t index)
{
    TryFree(index);
}

uint32_t VersionedHandlePool::FreeHandle(uint32_t handle)
{
    uint32_t index = handle & kIndexMask;
    return TryFree(index) ? index : 0;
}

void VersionedHandlePool::FreeAll()
{
    for (uint32_t index = 1; index < GetSlotCount(); ++index) {
        if (IsAllocatedIndex(index))
            TryFree(index);
    }
}
