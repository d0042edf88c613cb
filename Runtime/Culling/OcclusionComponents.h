#pragma once

#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TransferSlots.h"

// A portal of the baked occlusion data that a game opens and closes (class ID 41): a door. Its index in the bound
// data is assigned when the node scene binds the data, -1 until then.
class OcclusionPortal : public Component
{
public:
    static constexpr int kClassID = 41;

    OcclusionPortal(int label, ObjectCreationMode mode) : Component(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void Deactivate(DeactivateOperation operation) override;

    // An inactive portal counts as open.
    bool GetEffectiveOpen() const;
    bool GetOpen() const { return m_Open; }
    void SetOpen(bool open);
    int GetPortalIndex() const { return m_PortalIndex; }
    void SetPortalIndex(int index) { m_PortalIndex = index; }

    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Component::Transfer(transfer);
        transfer.Transfer(m_Open, "m_Open", 1);
        transfer.Align();
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_Size, "m_Size");
    }

private:
    bool m_Open = true;
    Vector3f m_Center{0.0f, 0.0f, 0.0f};
    Vector3f m_Size{1.0f, 1.0f, 1.0f};
    int m_PortalIndex = -1;
};

// A volume outlined for baking (class ID 192); stored and loaded only.
class OcclusionArea : public Component
{
public:
    static constexpr int kClassID = 192;
    static constexpr int kLayoutVersion = 2;

    OcclusionArea(int label, ObjectCreationMode mode) : Component(label, mode) {}

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;

    Vector3f GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center) { m_Center = center; }
    Vector3f GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size) { m_Size = size; }

    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Component::Transfer(transfer);
        transfer.SetVersion(kLayoutVersion);
        transfer.Transfer(m_Size, "m_Size");
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_IsViewVolume, "m_IsViewVolume", 1);
        transfer.Align();
    }

private:
    Vector3f m_Size{1.0f, 1.0f, 1.0f};
    Vector3f m_Center{0.0f, 0.0f, 0.0f};
    bool m_IsViewVolume = true;
};

// The internal calls of the managed OcclusionPortal and OcclusionArea.
void RegisterOcclusionScriptBindings();
