// Reads the physics settings from arbitrary bytes in both byte orders, and through their own layout stamped with
// each stored version (version 1 names the queries switch differently), with the kit running so that the
// checked settings apply. Whatever was read, the contact offset stays above zero, the solver iterations stay in
// 1-100, the layer matrix answers every pair without reading past its stored words, and the pair filter and
// the matrix operations run without fault.
#include "fuzz/FuzzSupport.h"

#include "Platform/PhysicsKit/PhysicsKitStandIn.h"

#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Physics/PhysicsManager.h"

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void Exercise(PhysicsManager& manager)
{
    Check(manager.GetDefaultContactOffset() > 0.0f);
    Check(manager.GetSolverIterationCount() >= 1 && manager.GetSolverIterationCount() <= 100);
    ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, &manager);
    const dynamic_array<uint32_t>& matrix = manager.GetLayerCollisionMatrix();
    uint32_t stored = matrix.empty() ? 0u : matrix[0];
    for (int a = 0; a < PhysicsManager::kLayerCount; ++a) {
        for (int b = 0; b < PhysicsManager::kLayerCount; ++b) {
            PxPairFlags flags = 0;
            const PxFilterData d0(static_cast<PxU32>(a) | (stored & 0xFFFF00u), 0, stored & 0x1F, 0);
            const PxFilterData d1(static_cast<PxU32>(b), 0, (stored >> 8) & 0x1F, 0);
            const PxFilterFlags filter = PhysicsFilterShader(a & 1 ? PxFilterObjectFlag::eTRIGGER : 0u, d0, 1, d1,
                                                             flags, nullptr, 0);
            Check(filter == 0 || filter == PxFilterFlag::eSUPPRESS);
            manager.GetIgnoreLayerCollision(a, b);
        }
    }
    const int layer1 = static_cast<int>(stored % 34) - 1;
    const int layer2 = static_cast<int>((stored >> 8) % 34) - 1;
    // Stored matrices need not be symmetric, and a pair already ignored in the asked order is left as it is.
    const bool wasIgnored = manager.GetIgnoreLayerCollision(layer1, layer2);
    manager.IgnoreLayerCollision(layer1, layer2, true);
    if (layer1 >= 0 && layer1 < 32 && layer2 >= 0 && layer2 < 32) {
        Check(manager.GetIgnoreLayerCollision(layer1, layer2));
        if (!wasIgnored)
            Check(manager.GetIgnoreLayerCollision(layer2, layer1));
    }
    manager.IgnoreLayerCollision(layer1, layer2, false);
    manager.Reset();
    Check(manager.GetLayerCollisionMatrix().size() == PhysicsManager::kLayerCount);
    ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, nullptr);
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBuffer(manager, written);
}

void ReadEveryStoredVersion(PhysicsManager& manager, const dynamic_array<uint8_t>& buffer)
{
    ReadThroughEveryStoredVersion(manager, buffer, PhysicsManager::kLayoutVersion, Exercise);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterPhysicsClassCallbacks);
    if (!GetDynamicsSDK())
        PhysicsManager::InitializeClass();
    ReadObjectInBothByteOrders<PhysicsManager>(PhysicsManager::kClassID, data, size, Exercise, ReadEveryStoredVersion);
    ClearPhysicsKitCallLog();
    return 0;
}
