#pragma once

#include "Runtime/Objects/Behaviour.h"

class Transform;

// One alpha multiplier and two interaction switches for a sub-hierarchy of user-interface elements (class ID
// 225). Changes are broadcast as "OnCanvasGroupChanged" below the group's game object.
class CanvasGroup : public Behaviour
{
public:
    static constexpr int kClassID = 225;

    CanvasGroup(int label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassID; }
    void AwakeAfterLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    static void RegisterClass();
    static void InitializeClass();
    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    float GetAlpha() const { return m_Alpha; }
    // An exactly equal value does nothing; otherwise clamped to 0..1, stored and broadcast.
    void SetAlpha(float alpha);
    bool GetInteractable() const { return m_Interactable; }
    void SetInteractable(bool value);
    bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
    void SetBlocksRaycasts(bool value);
    bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }
    void SetIgnoreParentGroups(bool value);

    // "OnCanvasGroupChanged" to the group's game object and everything below, when it is active.
    void Broadcast();

private:
    void SetSwitch(bool& field, bool value);

    float m_Alpha = 1;
    bool m_Interactable = true;
    bool m_BlocksRaycasts = true;
    bool m_IgnoreParentGroups = false;
};

template <typename TransferFunction> void CanvasGroup::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_Alpha, "m_Alpha", 0x800);
    transfer.Transfer(m_Interactable, "m_Interactable", 0x800);
    transfer.Transfer(m_BlocksRaycasts, "m_BlocksRaycasts", 0x800);
    transfer.Transfer(m_IgnoreParentGroups, "m_IgnoreParentGroups", 0x800);
    transfer.Align();
}

// The product of the alphas of the enabled groups from `from` up to, not including, `to` (null: the top), times
// start; an enabled group that ignores parent groups ends the walk and drops start.
float CanvasGroupAlphaBetween(Transform& from, const Transform* to, float start);
