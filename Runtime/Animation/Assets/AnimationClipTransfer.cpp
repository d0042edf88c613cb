// The stored form of a clip: its curve sets, the muscle clip blob with its bindings, and its events.
#include "Runtime/Animation/Assets/AnimationClip.h"

#include "Runtime/Animation/Assets/OwnedBlobTransfer.h"

#include "Runtime/Animation/Evaluation/Clip/ClipMuscle.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Meshes/MeshSerializeTraits.h"
#include "Runtime/Objects/TransferSlots.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>

namespace {
// Meta flags of the stored clip fields: the curve and event vectors, and the two compression settings.
constexpr uint32_t kClipArrayMetaFlags = 0x1;
constexpr uint32_t kClipCompressionMetaFlags = 0x10;
// Compressed curves hold no keys before 0: earlier keys are reported once per write.
constexpr float kEarliestCompressedKeyTime = -1e-5f;

template <typename TransferFunction>
constexpr bool kIsRemapping = std::is_same_v<TransferFunction, ReferenceRemapTransfer>;
template <typename TransferFunction>
constexpr bool kIsBuildingLayout = std::is_same_v<TransferFunction, TypeTreeBuilder>;
template <typename TransferFunction> constexpr bool kIsReadingTree = std::is_same_v<TransferFunction, TypeTreeReader>;

// Whether the field just transferred was in the stored data; always true outside the type-tree reader.
template <typename TransferFunction> bool WasStored(TransferFunction& transfer)
{
    if constexpr (kIsReadingTree<TransferFunction>)
        return transfer.DidReadLastField();
    else
        return true;
}

// Orders by time; a NaN time (scripts may set one) sorts after every number, so the sort's ordering stays strict.
bool EventTimeBefore(const AnimationEvent& a, const AnimationEvent& b)
{
    if (std::isnan(a.time))
        return false;
    return std::isnan(b.time) || a.time < b.time;
}
} // namespace

IMPLEMENT_OBJECT_TRANSFER_SLOTS(AnimationClip)

template <typename TransferFunction> void AnimationClip::Transfer(TransferFunction& transfer)
{
    Motion::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    transfer.Transfer(m_Legacy, "m_Legacy");
    transfer.Transfer(m_Compressed, "m_Compressed", kClipCompressionMetaFlags);
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", kClipCompressionMetaFlags);
    transfer.Align();
    TransferRotationCurves(transfer);
    transfer.Transfer(m_EulerCurves, "m_EulerCurves", kClipArrayMetaFlags);
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", kClipArrayMetaFlags);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kClipArrayMetaFlags);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kClipArrayMetaFlags);
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kClipArrayMetaFlags);
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_Bounds, "m_Bounds");
    if (transfer.IsStoredVersionAtMost(4) && !IsHumanMotion())
        RenameRootMotionCurves(m_FloatCurves);
    if (transfer.IsStoredVersionAtMost(5)) {
        // Older clips named their player: 1 was the legacy animation.
        int32_t animationType = 1;
        transfer.Transfer(animationType, "m_AnimationType");
        m_Legacy = animationType == 1;
    }
    TransferMuscleClip(transfer);
    transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
    transfer.Transfer(m_Events, "m_Events", kClipArrayMetaFlags);
    if constexpr (TransferFunction::kIsReading)
        FinishReading(transfer);
}

// In memory rotation curves are always plain; a compressed clip stores them packed in their own field.
template <typename TransferFunction> void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    if constexpr (kIsRemapping<TransferFunction>) {
        return; // neither form holds references
    } else {
        CompressedRotationCurves compressed;
        if (!m_Compressed) {
            transfer.Transfer(m_RotationCurves, "m_RotationCurves", kClipArrayMetaFlags);
            transfer.Transfer(compressed, "m_CompressedRotationCurves", kClipArrayMetaFlags);
            return;
        }
        // Empty when written; whatever a reader finds there is not used.
        QuaternionCurves plain;
        transfer.Transfer(plain, "m_RotationCurves", kClipArrayMetaFlags);
        if (transfer.HasFlag(kLeaveOutCompressedCurves))
            return;
        if constexpr (!TransferFunction::kIsReading && !kIsBuildingLayout<TransferFunction>)
            CompressRotationCurves(compressed);
        transfer.Transfer(compressed, "m_CompressedRotationCurves", kClipArrayMetaFlags);
        if constexpr (TransferFunction::kIsReading) {
            if (WasStored(transfer))
                DecompressRotationCurves(compressed);
        }
    }
}

void AnimationClip::CompressRotationCurves(CompressedRotationCurves& compressed)
{
    compressed.resize(m_RotationCurves.size());
    bool reported = false;
    for (size_t index = 0; index < m_RotationCurves.size(); ++index) {
        const AnimationCurve<Quaternionf>& curve = m_RotationCurves[index].curve;
        if (!reported && curve.GetKeyCount() > 0 && curve.GetKey(0).time < kEarliestCompressedKeyTime) {
            reported = true;
            const std::string message = std::string("Animation Clip ") + GetName() +
                                        " contains negative time keys. This may cause your animation to look wrong, "
                                        "as negative time keys are not supported in compressed animation clips!";
            ReportMessage(message.c_str(), 0, __FILE__, __LINE__, kReportLog, GetInstanceID());
        }
        CompressRotationCurve(m_RotationCurves[index], compressed[index]);
    }
}

void AnimationClip::DecompressRotationCurves(const CompressedRotationCurves& compressed)
{
    m_RotationCurves.clear();
    m_RotationCurves.resize(compressed.size());
    for (size_t index = 0; index < compressed.size(); ++index)
        DecompressRotationCurve(compressed[index], m_RotationCurves[index]);
}

// The muscle clip lives in the clip's own blocks: readers reserve its stored size first, so that it lands in one.
template <typename TransferFunction> void AnimationClip::TransferMuscleClip(TransferFunction& transfer)
{
    if constexpr (kIsRemapping<TransferFunction>) {
        return; // the blob holds no references
    } else {
        TransferOwnedBlob(transfer, m_BlobAllocator, m_MuscleClip, m_MuscleClipSize, "m_MuscleClipSize",
                          "m_MuscleClip", [this] { ReleaseMuscleClip(); },
                          [&](animation::ClipMuscleConstant& muscle) {
                              // Data that stored no muscle clip gets the empty one a writer would have stored.
                              if (WasStored(transfer))
                                  return;
                              EnsureBlobTarget(transfer, muscle.m_Clip);
                              if (animation::Clip* clip = muscle.m_Clip.Get())
                                  EnsureBlobTarget(transfer, clip->m_Binding);
                          });
    }
}

template <typename TransferFunction> void AnimationClip::FinishReading(TransferFunction& transfer)
{
    if (transfer.GetCache().IsOutOfBounds()) {
        // The readers report the truncation; nothing may sample a half-read blob.
        ReleaseMuscleClip();
        return;
    }
    if (ReportBlobOutOfMemory(m_BlobAllocator, "AnimationClip", GetName(), GetInstanceID(),
                              "it will not play in an Animator.")) {
        ReleaseMuscleClip();
        return;
    }
    const char* reason = nullptr;
    if (m_MuscleClip && !animation::ValidateStoredClipMuscleConstant(*m_MuscleClip, &reason)) {
        const std::string message = std::string("AnimationClip '") + GetName() + "' has a damaged muscle clip (" +
                                    (reason ? reason : "") + ") and will not play in an Animator.";
        ReportMessage(message.c_str(), 0, __FILE__, __LINE__, kReportError, GetInstanceID());
        ReleaseMuscleClip();
        return;
    }
    // Older clips kept no bindings next to the muscle clip; a damaged table only logs and keeps the clip.
    if constexpr (kIsReadingTree<TransferFunction>)
        AppendBindingsFromMuscleClip(m_MuscleClip, m_ClipBindingConstant.genericBindings);
}

void AnimationClip::SetEvents(std::span<const AnimationEvent> events)
{
    AnimationEvents copy(events.begin(), events.end());
    std::sort(copy.begin(), copy.end(), &EventTimeBefore);
    m_Events.swap(copy);
    NotifyChanged();
}

void AnimationClip::AddEvent(const AnimationEvent& event)
{
    const auto before =
        std::lower_bound(m_Events.begin(), m_Events.end(), event.time,
                         [](const AnimationEvent& existing, float time) { return existing.time < time; });
    m_Events.insert(before, event);
    NotifyChanged();
}
