// Reads the rotation, colour, size, texture-sheet, collision and sub-emitter modules from arbitrary bytes in both
// byte orders, and through their own layout and the collision module's older one (plain floats for the curves).
// Whatever the values, the consistency checks leave everything that later divides, indexes or selects a path in range,
// and the modules write back without fault.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Particles/Tests/Support/LookMotionCollisionSubModules.h"

#include <cmath>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void RegisterModulesAssets()
{
    RegisterClassCallbacks(LookCollisionModulesAsset::kClassID, &LookCollisionModulesAsset::RegisterClass, nullptr,
                           nullptr, nullptr);
    RegisterClassCallbacks(OlderLayoutCollisionAsset::kClassID, &OlderLayoutCollisionAsset::RegisterClass, nullptr,
                           nullptr, nullptr);
}

bool InRange(float value, float low, float high)
{
    return value >= low && value <= high;
}

void Exercise(LookCollisionModulesAsset& asset)
{
    const UVModule& uv = asset.modules.uv;
    Check(uv.animationType == UVModule::kWholeSheet || uv.animationType == UVModule::kSingleRow);
    Check(uv.tilesX >= 1 && uv.tilesX <= UVModule::kMaxTilesX);
    Check(uv.tilesY >= 1 && uv.tilesY <= UVModule::kMaxTilesY);
    Check(uv.rowIndex >= 0 && uv.rowIndex < uv.tilesY);
    Check(InRange(uv.cycles, 1.0f, UVModule::kMaxCycles) && std::trunc(uv.cycles) == uv.cycles);
    Check(InRange(uv.frameOverTime.scalar, 0.0f, 1.0f));

    const CollisionModule& collision = asset.modules.collision;
    Check(collision.type == CollisionModule::kPlanes || collision.type == CollisionModule::kWorld);
    Check(collision.collisionMode == CollisionModule::kCollide3D ||
          collision.collisionMode == CollisionModule::kCollide2D);
    Check(collision.quality >= 0 && collision.quality <= CollisionModule::kMaxQuality);
    Check(InRange(collision.voxelSize, CollisionModule::kMinVoxelSize, CollisionModule::kMaxVoxelSize));
    Check(collision.radiusScale >= 0.01f);
    Check(InRange(collision.m_Dampen.scalar, 0.0f, 1.0f));
    Check(InRange(collision.m_Bounce.scalar, 0.0f, 2.0f));
    Check(InRange(collision.m_EnergyLossOnCollision.scalar, 0.0f, 1.0f));

    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToBuffer(asset, written);
}

// Through the current layout, then through the older one, whose floats feed the curves.
void ReadThroughBothCollisionLayouts(LookCollisionModulesAsset& asset, const dynamic_array<uint8_t>& buffer)
{
    TypeTree tree;
    GenerateTypeTree(asset, tree);
    ReadObjectWithTypeTree(asset, tree, buffer);
    Exercise(asset);

    static TypeTree olderTree;
    if (olderTree.Nodes().empty()) {
        OlderLayoutCollisionAsset* older = static_cast<OlderLayoutCollisionAsset*>(
            ProduceObject(OlderLayoutCollisionAsset::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        GenerateTypeTree(*older, olderTree);
        DeleteObject(older);
    }
    ReadObjectWithTypeTree(asset, olderTree, buffer);
    Exercise(asset);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectModelOnce(RegisterModulesAssets);
    ReadObjectInBothByteOrders<LookCollisionModulesAsset>(LookCollisionModulesAsset::kClassID, data, size, Exercise,
                                                          ReadThroughBothCollisionLayouts);
    return 0;
}
