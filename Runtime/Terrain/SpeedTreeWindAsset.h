#pragma once

#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Terrain/Wind/SpeedTreeWind.h"

// One tree model's wind parameter set (class ID 228): its name and one wind state, shared by the trees that use
// the asset.
class SpeedTreeWindAsset : public NamedObject
{
public:
    static constexpr int kClassID = 228;

    SpeedTreeWindAsset(int label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    // Registers the wind state as a shared wind, and unregisters it before deletion (the hooks below).
    void AwakeAfterLoad(int mode) override;
    void PrepareForDeletion() override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.Transfer(m_Wind, "m_Wind");
    }

    SpeedTreeWind m_Wind;
};

// Where loaded assets hand their wind states to the local-wind manager, which sets these hooks when it starts and
// clears them when it stops; while they are null the assets register nothing.
struct SpeedTreeSharedWindHooks
{
    void (*registerSharedWind)(SpeedTreeWind& wind) = nullptr;
    void (*unregisterSharedWind)(SpeedTreeWind& wind) = nullptr;
};
void SetSpeedTreeSharedWindHooks(const SpeedTreeSharedWindHooks& hooks);
