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
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.Transfer(m_Wind, "m_Wind");
    }

    SpeedTreeWind m_Wind;
};
