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
    ~SpeedTreeWindAsset() override;

    int GetClassIDVirtual() const override { return kClassID; }
    // The wind joins the local-wind manager's shared winds after load and leaves them before deletion (or, for an
    // object freed without that step, when it is destroyed).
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
