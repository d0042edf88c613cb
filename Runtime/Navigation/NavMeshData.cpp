#include "Runtime/Navigation/NavMeshData.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshTileData.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/TransferSlots.h"

NavMeshData::NavMeshData(int label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

void NavMeshData::PrepareForDeletion()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnloadData(*this);
    NamedObject::PrepareForDeletion();
}

void NavMeshData::RegisterClass()
{
    RegisterDerivedClass<NavMeshData, NamedObject>("NavMeshData", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(NavMeshData)

void ConvertSwappedTileData(dynamic_array<uint8_t>& data)
{
    if (data.empty())
        return;
    // A blob too short for its header can not be converted at all.
    if (data.size() < sizeof(NavMeshTileHeader) || !dtNavMeshHeaderSwapEndian(&data[0])) {
        ReportMessage("!dtNavMeshHeaderSwapEndian (&data[0])", 0, "", __LINE__, kReportError, 0);
        return;
    }
    if (data.size() > size_t(INT32_MAX) || !dtNavMeshDataSwapEndian(&data[0], int32_t(data.size())))
        ReportMessage("!dtNavMeshDataSwapEndian (&data[0], data.size ())", 0, "", __LINE__, kReportError, 0);
}

dynamic_array<uint8_t> TileDataInOtherByteOrder(const dynamic_array<uint8_t>& data)
{
    dynamic_array<uint8_t> swapped = data;
    // The body converts while its header still reads in this player's order.
    if (swapped.size() >= sizeof(NavMeshTileHeader) && swapped.size() <= size_t(INT32_MAX) &&
        dtNavMeshDataSwapEndian(&swapped[0], int32_t(swapped.size())))
        dtNavMeshHeaderSwapEndian(&swapped[0]);
    return swapped;
}
