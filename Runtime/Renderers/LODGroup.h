#pragma once

#include "Runtime/Culling/LODGroupRegistry.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Vector3f.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TransferSlots.h"

#include <cstdint>
#include <vector>

class Renderer;

// One renderer of a level, by reference.
struct LODRenderer
{
    PPtr<Renderer> renderer;

    static const char* GetTypeString() { return "LODRenderer"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderer, "renderer");
    }
};

// One level of detail: the screen-relative height below which the next level takes over, the share of the step to
// the previous height over which it cross-fades, and its renderers.
struct LOD
{
    float screenRelativeHeight = 0.0f;
    float fadeTransitionWidth = 0.0f;
    dynamic_array<LODRenderer> renderers;

    // Not an aggregate: readers make elements with T{}, which must not list-initialise the array.
    LOD() = default;
    static constexpr uint32_t kFloatMetaFlags = 4;
    static const char* GetTypeString() { return "LOD"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(screenRelativeHeight, "screenRelativeHeight", kFloatMetaFlags);
        transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth", kFloatMetaFlags);
        transfer.Transfer(renderers, "renderers");
    }
};

// A level as stored up to version 1, its fade mode its own.
struct LODStruct50
{
    float screenRelativeHeight = 0.0f;
    int32_t fadeMode = 0;
    float fadeTransitionWidth = 0.0f;
    dynamic_array<LODRenderer> renderers;

    LODStruct50() = default;
    static const char* GetTypeString() { return "LODStruct50"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
        transfer.Transfer(fadeMode, "fadeMode");
        transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
        transfer.Transfer(renderers, "renderers");
    }
};

using LODArray = std::vector<LOD>;

// Lists, for up to eight levels of detail, the renderers that draw its object at that level (class ID 205). While
// its game object is active it is registered with the LOD group registry (a record of its own, or record 0 while
// disabled) and claims its renderers, whose nodes then name the record and their levels.
class LODGroup : public Component, public LODGroupOwner
{
public:
    static constexpr int kClassID = 205;
    static constexpr int kStoredVersion = 2;
    static constexpr uint32_t kValueMetaFlags = 4;
    static constexpr uint32_t kBoolMetaFlags = 1;

    LODGroup(int label, ObjectCreationMode mode);
    ~LODGroup() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void Reset() override;
    void ResetWithScript() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int mode) override;
    void Deactivate(DeactivateOperation operation) override;

    // LOD group owner operations.
    void DescribeLODGroup(LODGroupDescription& description) const override;
    void OnLODGroupRecordMoved(int index) override;

    void Register();
    void Unregister();
    // -1 unregistered, 0 registered while disabled, above 0 the registry record.
    int GetLODGroupIndex() const { return m_LODGroupIndex; }
    bool IsRegistered() const { return m_LODGroupIndex >= 0; }

    const Vector3f& GetLocalReferencePoint() const { return m_LocalReferencePoint; }
    void SetLocalReferencePoint(const Vector3f& point);
    float GetSize() const { return m_Size; }
    void SetSize(float size);
    int GetFadeMode() const { return m_FadeMode; }
    void SetFadeMode(int mode);
    bool GetAnimateCrossFading() const { return m_AnimateCrossFading; }
    void SetAnimateCrossFading(bool animate);
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);
    const LODArray& GetLODs() const { return m_LODs; }
    // At most kMaximumLODLevels (the stored data is cut to that on load).
    int GetLODCount() const;
    // Replaces the levels as given (the caller has checked them).
    void SetLODs(const LODArray& lods);
    // A level's bit for every camera; a negative index ends the forcing. An index past the levels, or a group not
    // registered, is refused with a warning.
    void ForceLOD(int index);
    // Reference point and size from the bounds of the levels' renderers in the group's space.
    void RecalculateBounds();

    // The record index and the levels that list the renderer (bit i for level i).
    void GetLODInfo(const Renderer& renderer, int& index, uint32_t& mask) const;
    // A destroyed renderer leaves the claimed list.
    void RemoveRenderer(Renderer& renderer);
    size_t GetClaimedRendererCount() const { return m_ClaimedRenderers.size(); }

    // Follows the transform: the reference point, and the size as well when the scale changed.
    void OnTransformChanged(int changeMask);

    static void RegisterClass();
    static void InitializeClass();

    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

private:
    Vector3f GetWorldReferencePoint() const;
    float GetWorldSize() const;
    void ClaimRenderers();
    void ReleaseRenderers();
    // Unregistered and registered again, when registered.
    void Reregister();
    void UpdateRecord();
    template <typename TransferFunction> void TransferLevels(TransferFunction& transfer);

    Vector3f m_LocalReferencePoint = Vector3f(0.0f, 0.0f, 0.0f);
    float m_Size = 1.0f;
    int32_t m_FadeMode = kLODFadeNone;
    bool m_AnimateCrossFading = false;
    LODArray m_LODs;
    bool m_Enabled = true;

    int m_LODGroupIndex = -1;
    dynamic_array<Renderer*> m_ClaimedRenderers;
};

void RegisterLODGroupClassCallbacks();

// The levels as stored from version 1 on, and the group's fade mode from their first level's.
void ConvertLODStruct50Levels(std::vector<LODStruct50>& stored, LODArray& lods, int32_t& fadeMode);

template <typename TransferFunction> void LODGroup::TransferLevels(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kIsReading) {
        if (transfer.IsStoredVersionAtMost(1)) {
            std::vector<LODStruct50> stored;
            transfer.Transfer(stored, "m_LODs");
            ConvertLODStruct50Levels(stored, m_LODs, m_FadeMode);
            return;
        }
    }
    transfer.Transfer(m_LODs, "m_LODs");
}

template <typename TransferFunction> void LODGroup::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(kStoredVersion);
    transfer.Transfer(m_LocalReferencePoint, "m_LocalReferencePoint");
    transfer.Transfer(m_Size, "m_Size", kValueMetaFlags);
    transfer.Transfer(m_FadeMode, "m_FadeMode", kValueMetaFlags);
    transfer.Transfer(m_AnimateCrossFading, "m_AnimateCrossFading", kBoolMetaFlags);
    transfer.Align();
    TransferLevels(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", kBoolMetaFlags);
    transfer.Align();
}
