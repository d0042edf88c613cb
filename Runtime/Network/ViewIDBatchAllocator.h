#pragma once

#include "Runtime/Network/NetworkViewID.h"

#include <cstdint>
#include <vector>

// Hands out allocated view IDs in batches: batch b covers b * size to b * size + size - 1 (batch 0 starts at 1,
// ID 0 is never handed out). The server records who owns each batch; a client keeps the batches it was given.
class ViewIDBatchAllocator
{
public:
    ViewIDBatchAllocator() { Initialize(50, 100, 0, -1); }

    void Initialize(int batchSize, int minimum, int serverPlayerID, int ownPlayerID);
    // Records the owner and returns the new batch's index.
    int AllocateBatch(int playerID);
    void FeedAvailableBatch(int batch);
    void FeedAvailableBatchOnServer(int batch);
    // The zero ID when nothing is free.
    NetworkViewID NextFreeViewID();
    int BatchesNeeded() const;
    int FindOwner(const NetworkViewID& id) const;

    int GetBatchSize() const { return m_BatchSize; }
    void SetMinimum(int minimum) { m_Minimum = minimum; }
    int GetMinimum() const { return m_Minimum; }
    void AddOutstandingRequests(int count) { m_OutstandingRequests += count; }
    int GetBatchCount() const { return static_cast<int>(m_BatchOwners.size()); }

private:
    struct FreeRange
    {
        uint32_t first;
        uint32_t count;
    };

    std::vector<int32_t> m_BatchOwners;
    std::vector<int32_t> m_ReceivedBatches;
    std::vector<FreeRange> m_FreeRanges;
    int m_BatchSize = 50;
    int m_Minimum = 100;
    int m_OutstandingRequests = 0;
    int m_OwnPlayerID = -1;
    int m_ServerPlayerID = 0;
};
