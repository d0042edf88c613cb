#include "Runtime/Network/ViewIDBatchAllocator.h"

#include <algorithm>

void ViewIDBatchAllocator::Initialize(int batchSize, int minimum, int serverPlayerID, int ownPlayerID)
{
    m_BatchOwners.clear();
    m_ReceivedBatches.clear();
    m_FreeRanges.clear();
    // A batch size from the network below 1 would make every ID range empty and divide by zero.
    m_BatchSize = batchSize > 0 ? batchSize : 1;
    m_Minimum = minimum;
    m_ServerPlayerID = serverPlayerID;
    m_OwnPlayerID = ownPlayerID;
    m_OutstandingRequests = 0;
}

int ViewIDBatchAllocator::AllocateBatch(int playerID)
{
    m_BatchOwners.push_back(playerID);
    return static_cast<int>(m_BatchOwners.size()) - 1;
}

void ViewIDBatchAllocator::FeedAvailableBatch(int batch)
{
    m_ReceivedBatches.push_back(batch);
    m_FreeRanges.push_back(
        {static_cast<uint32_t>(batch) * static_cast<uint32_t>(m_BatchSize), static_cast<uint32_t>(m_BatchSize)});
}

void ViewIDBatchAllocator::FeedAvailableBatchOnServer(int batch)
{
    if (batch == 0)
        m_FreeRanges.push_back({1, static_cast<uint32_t>(m_BatchSize - 1)});
    else
        m_FreeRanges.push_back(
            {static_cast<uint32_t>(batch) * static_cast<uint32_t>(m_BatchSize), static_cast<uint32_t>(m_BatchSize)});
}

NetworkViewID ViewIDBatchAllocator::NextFreeViewID()
{
    while (!m_FreeRanges.empty() && m_FreeRanges.front().count == 0)
        m_FreeRanges.erase(m_FreeRanges.begin());
    if (m_FreeRanges.empty())
        return NetworkViewID::GetUnassignedViewID();
    FreeRange& range = m_FreeRanges.front();
    const NetworkViewID id = NetworkViewID::AllocatedID(range.first);
    range.first++;
    if (--range.count == 0)
        m_FreeRanges.erase(m_FreeRanges.begin());
    return id;
}

int ViewIDBatchAllocator::BatchesNeeded() const
{
    long long free = static_cast<long long>(m_BatchSize) * m_OutstandingRequests;
    for (const FreeRange& range : m_FreeRanges)
        free += range.count;
    if (free >= m_Minimum)
        return 0;
    return static_cast<int>((m_Minimum - free - 1) / m_BatchSize + 1);
}

int ViewIDBatchAllocator::FindOwner(const NetworkViewID& id) const
{
    if (id.m_Type == NetworkViewID::kSceneID)
        return m_ServerPlayerID;
    const uint32_t batch = id.m_ID / static_cast<uint32_t>(m_BatchSize);
    if (m_ReceivedBatches.empty())
        return batch < m_BatchOwners.size() ? m_BatchOwners[batch] : -1;
    const bool mine = std::find(m_ReceivedBatches.begin(), m_ReceivedBatches.end(), static_cast<int32_t>(batch)) !=
                      m_ReceivedBatches.end();
    return mine ? m_OwnPlayerID : m_ServerPlayerID;
}
