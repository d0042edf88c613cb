#pragma once

#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Terrain/SpeedTreeWindAsset.h"

struct SpeedTreeLocalWind;

// The component beside a tree object's renderer (class ID 193): just before the renderer draws it writes the wind
// into the renderer's property sheet, the zones' force as "_Wind" when the tree has no wind asset.
class Tree : public Component
{
public:
    static constexpr int kClassID = 193;

    Tree(int label, ObjectCreationMode mode) : Component(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    // "OnWillRenderObject".
    uint32_t GetSupportedMessages() override { return 0x10; }
    void Reset() override;
    // Clears a mesh renderer's wind and returns the tree's local wind block.
    void WillDestroyComponent() override;
    static void RegisterClass();
    static void InitializeClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Component::Transfer(transfer);
        transfer.Transfer(m_SpeedTreeWindAsset, "m_SpeedTreeWindAsset");
    }

    void OnWillRenderObject();
    // The SpeedTree wind upload into the renderer's sheet, once a frame per tree object (the first of its LOD levels
    // to render requests the wind, the others copy it): true when the uploaded wind is enabled.
    bool UpdateSpeedTreeWind(SpeedTreeWindAsset& asset);
    SpeedTreeLocalWind* GetLocalWind() const { return m_LocalWind; }
    const SpeedTreeWindInstanceTimers& GetTimers() const { return m_Timers; }

    PPtr<SpeedTreeWindAsset> m_SpeedTreeWindAsset;

private:
    float m_LastWindUpdateTime = -1.0f;
    SpeedTreeLocalWind* m_LocalWind = nullptr;
    SpeedTreeWindInstanceTimers m_Timers;
};

// Tree and the wind asset.
void RegisterTreeClassCallbacks();
