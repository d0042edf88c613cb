#pragma once

#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Physics/Joint.h"

// Holds the body fixed to the connected body or to the world (class ID 138) on the kit's fixed joint. It stores
// only the connected body and the break settings, so the bodies keep the relative pose they have when its frames
// are set up.
class FixedJoint : public Joint
{
public:
    static constexpr int kClassID = 138;

    FixedJoint(int label, ObjectCreationMode mode) : Joint(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;
    static void RegisterClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Component::Transfer(transfer);
        TransferConnection(transfer, false, false);
        TransferBreaking(transfer);
    }

    void Create() override;
};
