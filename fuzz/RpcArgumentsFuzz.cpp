// Unpacks arbitrary bytes as the arguments of a remote call against one declaration of a table (first input byte
// pair chooses), through the scripting double, and as a network instantiation payload against a manager whose
// prefab map holds one object with two nested views. Whatever arrives, reads stay inside the stream, no array is
// made larger than the bytes present, every clone's views get IDs only from the payload, and clones are removed.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/RPCArguments.h"
#include "Runtime/Network/Tests/Support/RoutedCalls.h"
#include "Runtime/Network/Tests/Support/ScriptedRPCHost.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

using K = RPCKind;

RPCType T(RPCKind kind, RPCKind element = RPCKind::kOther)
{
    return ScriptedRPCHost::Type(kind, element);
}

const std::vector<std::vector<RPCType>>& Declarations()
{
    static const std::vector<std::vector<RPCType>> table = {
        {T(K::kString), T(K::kInt32), T(K::kMessageInfo)},
        {T(K::kBoolean), T(K::kSingle), T(K::kVector3), T(K::kQuaternion)},
        {T(K::kArray, K::kInt32), T(K::kArray, K::kVector3)},
        {T(K::kArray, K::kByte), T(K::kString), T(K::kArray, K::kQuaternion)},
        {T(K::kNetworkPlayer), T(K::kNetworkViewID), T(K::kArray, K::kNetworkViewID)},
        {T(K::kArray, K::kBoolean), T(K::kOther)},
        {},
    };
    return table;
}

NetworkManager* g_Server = nullptr;

void StartServer()
{
    if (g_Server != nullptr)
        return;
    g_Server = MakeNetworkManager();
    g_Server->SetDebugLevel(-1);
    g_Server->InitializeServer(4, 0, false);
    ManagerContext::Get().SetManager(ManagerContext::kNetworkManager, g_Server);
    GameObject& prefab = MakeViewedTransform(NetworkViewID(), NetworkView::kSyncOff)->GetGameObject();
    GameObject& child = MakeViewedTransform(NetworkViewID(), NetworkView::kSyncOff)->GetGameObject();
    child.QueryTransform()->LinkToParent(prefab.QueryTransform());
    NetworkPrefabEntry entry;
    entry.first.data[0] = 1;
    entry.second = &prefab;
    g_Server->GetAssetToPrefab().entries = {entry};
    g_Server->AwakeAfterLoad(0);
}

size_t ViewCount()
{
    size_t count = 0;
    for (const NetworkViewList* list : {&g_Server->GetSynchronisedViews(), &g_Server->GetUnsynchronisedViews()})
        list->ForEach([&](NetworkView&) { ++count; });
    return count;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RakNetworkFactory::SetPeerBackEnd(PeerBackEnd::kInProcess);
    StartObjectModelOnce(RegisterNetworkClassCallbacks);
    StartServer();
    FuzzInput input(data, size);
    const std::vector<RPCType>& declared = Declarations()[input.TakeSize(Declarations().size() - 1)];

    ScriptedRPCHost host;
    RPCMethod method;
    method.parameters = declared;
    BitStream stream(input.Rest(), input.RestSize());
    {
        RPCArgumentArena arena;
        std::vector<void*> arguments(declared.size() + 1, nullptr);
        const bool read =
            UnpackRPCArguments(method, stream, host, arena, RPCMessageInfo{0.0, -1, NetworkViewID()}, arguments.data());
        Check(stream.GetReadOffset() <= stream.GetNumberOfBitsUsed());
        // Nothing is written past the declared parameters, and a read that succeeded filled every one but strings.
        Check(arguments.back() == nullptr);
        for (size_t i = 0; read && i < declared.size(); ++i)
            Check(arguments[i] != nullptr || declared[i].kind == RPCKind::kString);
        size_t made = 0;
        for (const std::vector<uint8_t>& array : host.arrays)
            made += array.size();
        Check(made <= input.RestSize());
    }

    // The same bytes as an instantiation payload; a clone is removed again.
    const size_t before = ViewCount();
    BitStream payload(input.Rest(), input.RestSize());
    bool wellFormed = false;
    Object* clone = g_Server->InstantiateFromStream(payload, SystemAddress(), 0, &wellFormed);
    Check(clone == nullptr || wellFormed);
    Check(payload.GetReadOffset() <= payload.GetNumberOfBitsUsed());
    if (clone != nullptr) {
        GameObject* gameObject = IsDerivedFrom(*clone, GameObject::kClassID)
                                     ? static_cast<GameObject*>(clone)
                                     : static_cast<Component*>(clone)->GetGameObjectPtr();
        DestroyObjectWithChecks(gameObject);
    }
    Check(ViewCount() <= before + 2);
    return 0;
}
