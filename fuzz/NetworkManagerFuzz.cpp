// Reads the network manager (class 149) from arbitrary bytes in both byte orders, rebuilds the reverse prefab map
// as a load does, runs a frame of the disconnected manager and writes it back. The reverse map never holds more
// entries than the prefab map, and a frame of a manager without a running peer changes nothing.
#include "fuzz/FuzzSupport.h"

#include "Platform/PeerLayer/RakPeerInterface.h"
#include "Runtime/Network/NetworkManager.h"

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void ExerciseManager(NetworkManager& manager)
{
    manager.AwakeAfterLoad(0);
    Check(manager.GetPrefabInstanceIDs().size() <= manager.GetAssetToPrefab().entries.size());
    manager.Update();
    Check(manager.GetPeerType() == NetworkManager::kDisconnected && manager.GetPlayerList().empty());
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBuffer(manager, written);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RakNetworkFactory::SetPeerBackEnd(PeerBackEnd::kInProcess);
    StartObjectModelOnce(RegisterNetworkClassCallbacks);
    ReadObjectInBothByteOrders<NetworkManager>(NetworkManager::kClassID, data, size, ExerciseManager);
    return 0;
}
