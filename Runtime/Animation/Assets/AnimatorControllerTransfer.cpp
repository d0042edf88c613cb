// The stored form of a controller: the blob in place, its table of strings, clips and behaviours.
#include "Runtime/Animation/Assets/AnimatorController.h"

#include "Runtime/Animation/Assets/OwnedBlobTransfer.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerConstant.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/TransferSlots.h"

#include <string>
#include <type_traits>

namespace {
template <typename TransferFunction>
constexpr bool kControllerRemapping = std::is_same_v<TransferFunction, ReferenceRemapTransfer>;
} // namespace

IMPLEMENT_OBJECT_TRANSFER_SLOTS(AnimatorController)

template <typename TransferFunction> void AnimatorController::Transfer(TransferFunction& transfer)
{
    RuntimeAnimatorController::Transfer(transfer);
    transfer.SetVersion(kLayoutVersion);
    // The blob and the table of strings hold no references.
    if constexpr (!kControllerRemapping<TransferFunction>) {
        TransferController(transfer);
        transfer.Transfer(m_TOS, "m_TOS");
    }
    transfer.Transfer(m_AnimationClips, "m_AnimationClips");
    if constexpr (!kControllerRemapping<TransferFunction>)
        transfer.Transfer(m_StateMachineBehaviourVectorDescription, "m_StateMachineBehaviourVectorDescription");
    transfer.Transfer(m_StateMachineBehaviours, "m_StateMachineBehaviours");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
        FinishReading(transfer);
}

// The blob lives in the controller's own blocks: readers reserve its stored size first, so that it lands in one.
// A blob read again starts from nothing: the old blob and the set built from it go.
template <typename TransferFunction> void AnimatorController::TransferController(TransferFunction& transfer)
{
    TransferOwnedBlob(transfer, m_BlobAllocator, m_Controller, m_ControllerSize, "m_ControllerSize", "m_Controller",
                      [this] { ReleaseBlob(); });
}

template <typename TransferFunction> void AnimatorController::FinishReading(TransferFunction& transfer)
{
    if (transfer.GetCache().IsOutOfBounds()) {
        // The readers report the truncation; nothing may evaluate a half-read blob.
        ReleaseBlob();
        m_ControllerSize = 0;
        return;
    }
    if (ReportBlobOutOfMemory(m_BlobAllocator, "AnimatorController", GetName(), GetInstanceID(),
                              "Animators using it stay unbound.")) {
        ReleaseBlob();
        m_ControllerSize = 0;
        return;
    }
    if (const char* reason = FindDamage()) {
        const std::string message = std::string("AnimatorController '") + GetName() + "' is damaged (" + reason +
                                    "); Animators using it stay unbound.";
        ReportMessage(message.c_str(), 0, __FILE__, __LINE__, kReportError, GetInstanceID());
        ReleaseBlob();
        m_ControllerSize = 0;
    }
}
