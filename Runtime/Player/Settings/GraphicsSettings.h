#pragma once

#include "Runtime/Objects/GameManager.h"

// The graphics settings (class ID 30, manager slot 6). Only registered so far: the stored form is the manager's
// root alone until graphics adds its fields.
class GraphicsSettings : public GlobalGameManager
{
public:
    static constexpr int kClassID = 30;

    GraphicsSettings(int label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        GlobalGameManager::Transfer(transfer);
    }

    static void RegisterClass();
};
