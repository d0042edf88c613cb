#pragma once

#include "Runtime/Animation/Assets/AnimationClipBindings.h"
#include "Runtime/Animation/Assets/AnimationCurveRecords.h"
#include "Runtime/Animation/Assets/AnimationEvent.h"
#include "Runtime/Animation/Assets/CompressedRotationCurves.h"
#include "Runtime/Animation/Assets/LegacyClipUsers.h"
#include "Runtime/Animation/Assets/Motion.h"
#include "Runtime/Animation/Evaluation/Blob/BlobBlockAllocator.h"
#include "Runtime/Foundation/Math/AABB.h"

#include <span>
#include <utility>

namespace animation {
struct ClipMuscleConstant;
}

// A clip of animation curves (class 74). Here: its six plain curve sets, sample rate, time range and the
// notifications that tell its users about changes; the stored layout and the muscle clip build on these.
class AnimationClip : public Motion
{
public:
    static constexpr int kClassID = 74;
    static constexpr int kLayoutVersion = 6;
    // Transfer flag under which a compressed clip's packed rotation curves are left out of the stored data.
    static constexpr uint32_t kLeaveOutCompressedCurves = 0x2000000;

    // Told after a clip changed (clip, its legacy users) and before it is deleted (null, its legacy users).
    using LegacyClipChanged = void (*)(AnimationClip* clip, LegacyClipUserList& users);
    // One function for the process; null (nothing called) until the legacy animation installs it.
    static void SetLegacyClipChanged(LegacyClipChanged callback);
    static LegacyClipChanged GetLegacyClipChanged();

    AnimationClip(int label, ObjectCreationMode mode);
    ~AnimationClip() override;

    int GetClassIDVirtual() const override { return kClassID; }
    void PrepareForDeletion() override;
    void AwakeAfterLoad(int mode) override;
    // A different name tells the users.
    void SetName(const char* name) override;

    float GetAverageDuration() override;
    float GetAverageAngularSpeed() override;
    Vector3f GetAverageSpeed() override;
    float GetApparentSpeed() override;
    bool IsHumanMotion() override;
    bool IsLooping() override;
    bool IsLegacy() override { return m_Legacy; }

    DECLARE_OBJECT_TRANSFER_SLOTS
    template <typename TransferFunction> void Transfer(TransferFunction& transfer);

    // The clips this motion consists of: the clip itself.
    virtual dynamic_array<int> GetClipInstanceIDs() const;

    // Null without a muscle clip (or with a stored size of 0).
    const animation::ClipMuscleConstant* GetMuscleClip() const;
    // Drops the muscle clip and its bindings, then keeps the one build makes from the given allocator (the clip's
    // own blob allocator) for clips made outside loading, such as the data writer's; the stored size becomes the
    // bytes build took, which readers reserve. The caller fills GetBindingConstant() afterwards. False, with no
    // muscle clip, when build gives none.
    bool BuildMuscleClip(animation::ClipMuscleConstant* (*build)(BlobAllocator& allocator, void* context),
                         void* context);
    AnimationClipBindingConstant& GetBindingConstant() { return m_ClipBindingConstant; }
    const AnimationClipBindingConstant& GetBindingConstant() const { return m_ClipBindingConstant; }
    // Counts of the muscle clip's curves by kind; only the size without a muscle clip.
    AnimationClipStats GetCurveStatistics() const;

    // (start, stop) covered by the curves; (0, 1) for a clip without keys. Cached until the next change.
    std::pair<float, float> GetRange();
    float GetLength();

    float GetSampleRate() const { return m_SampleRate; }
    // Rates below 0.00001 are refused with a log line.
    void SetSampleRate(float rate);
    void SetLegacy(bool legacy) { m_Legacy = legacy; }
    // Read and written by scripts as they are: nothing is told.
    int GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int wrapMode) { m_WrapMode = wrapMode; }
    const AABB& GetBounds() const { return m_Bounds; }
    void SetBounds(const AABB& bounds) { m_Bounds = bounds; }
    bool IsCompressed() const { return m_Compressed; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }

    // Empties the six curve sets (keeping their storage) and tells the users.
    void ClearCurves();
    // Keeps each rotation curve's keys in one hemisphere; the range is unchanged, so only legacy users hear.
    void EnsureQuaternionContinuity();
    // After an edit of the curves: drops the muscle clip, tells the users and recomputes the range.
    void ClipWasModified();

    // Run-time curve edits of legacy clips. Adds, replaces or (curve null) removes the curve of one property; a
    // component of a transform property ("m_LocalPosition.x") is merged into that transform curve. Errors are
    // logged; markModified tells the users afterwards.
    void SetCurve(const EngineString& path, int classID, int scriptInstanceID, const EngineString& attribute,
                  const AnimationCurve<float>* curve, bool markModified);
    // Appends to destination this clip's rotation, Euler, position, scale and float curves cut to [start, stop]
    // and moved to start at 0; curves without keys there are left out. With addLoopFrame each copy ends one
    // frame after stop on its first key. The caller tells destination's users.
    void CopyCurveRange(AnimationClip& destination, float start, float stop, bool addLoopFrame) const;
    // Old files stored the root curves of generic clips under the motion names: renamed on load.
    static void RenameRootMotionCurves(FloatCurves& curves);

    // Events in ascending time order (loading keeps the stored order).
    const AnimationEvents& GetEvents() const { return m_Events; }
    // Replaces the events by a copy sorted by time (events of one time may change places), then tells the users.
    void SetEvents(std::span<const AnimationEvent> events);
    // Inserts the event before those of the same or a later time, then tells the users.
    void AddEvent(const AnimationEvent& event);

    QuaternionCurves& GetRotationCurves() { return m_RotationCurves; }
    Vector3Curves& GetEulerCurves() { return m_EulerCurves; }
    Vector3Curves& GetPositionCurves() { return m_PositionCurves; }
    Vector3Curves& GetScaleCurves() { return m_ScaleCurves; }
    FloatCurves& GetFloatCurves() { return m_FloatCurves; }
    PPtrCurves& GetPPtrCurves() { return m_PPtrCurves; }
    LegacyClipUserList& GetLegacyUsers() { return m_LegacyUsers; }
    // Holds the muscle clip's blob.
    BlobBlockAllocator& GetBlobAllocator() { return m_BlobAllocator; }
    // Whether GetRange would answer from its cache.
    bool HasCachedRange() const { return !(m_CachedRange.first > m_CachedRange.second); }

    static void RegisterClass();
    // Names of older stored fields, read as the current ones.
    static void InitializeClass();

private:
    void ReleaseMuscleClip();
    void InvalidateRange();
    void CallLegacyClipChanged(AnimationClip* clip);
    // Message, then range invalidation, then the legacy users: the order of every change.
    void NotifyChanged();
    template <typename TransferFunction> void TransferRotationCurves(TransferFunction& transfer);
    template <typename TransferFunction> void TransferMuscleClip(TransferFunction& transfer);
    // After a read: a muscle clip that is half read or refused by the load check is dropped.
    template <typename TransferFunction> void FinishReading(TransferFunction& transfer);
    void CompressRotationCurves(CompressedRotationCurves& compressed);
    void DecompressRotationCurves(const CompressedRotationCurves& compressed);

    QuaternionCurves m_RotationCurves;
    Vector3Curves m_EulerCurves;
    Vector3Curves m_PositionCurves;
    Vector3Curves m_ScaleCurves;
    FloatCurves m_FloatCurves;
    PPtrCurves m_PPtrCurves;
    AnimationEvents m_Events;
    float m_SampleRate = 60.0f;
    bool m_Compressed = false;
    bool m_UseHighQualityCurve = true; // only carried through loading and writing
    int32_t m_WrapMode = 0;
    bool m_Legacy = false;
    std::pair<float, float> m_CachedRange;
    animation::ClipMuscleConstant* m_MuscleClip = nullptr;
    uint32_t m_MuscleClipSize = 0;
    AnimationClipBindingConstant m_ClipBindingConstant;
    AABB m_Bounds; // centre and extent zero
    BlobBlockAllocator m_BlobAllocator{4096};
    LegacyClipUserList m_LegacyUsers;
};
