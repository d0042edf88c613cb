// The stored form of a controller: the blob in place, its table of strings, clips and behaviours.
#include "Runtime/Animation/Assets/AnimatorController.h"

#include "Runtime/Animation/Evaluation/Blob/BlobTransfer.h"
#include "Runtime/Animation/Evaluation/Controller/ControllerConstant.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/TransferSlots.h"

#include <algorithm>
#include <string>
#include <type_traits>

namespace {
template <typename TransferFunction>
constexpr bool kControllerRemapping = std::is_same_v<TransferFunction, ReferenceRemapTransfer>;
template <typename TransferFunction>
constexpr bool kControllerLayoutBuilding = std::is_same_v<TransferFunction, TypeTreeBuilder>;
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
template <typename TransferFunction> void AnimatorController::TransferController(TransferFunction& transfer)
{
    if constexpr (kControllerLayoutBuilding<TransferFunction>) {
        transfer.Transfer(m_ControllerSize, "m_ControllerSize");
        animation::ControllerConstant layout; // describes the fields only, never linked
        transfer.Transfer(layout, "m_Controller");
    } else {
        if constexpr (TransferFunction::kIsReading) {
            uint32_t storedSize = m_ControllerSize;
            transfer.Transfer(storedSize, "m_ControllerSize");
            // A blob read again starts from nothing: the old blob and the set built from it go.
            ReleaseBlob();
            m_ControllerSize = storedSize;
            // The size comes from the data: no more than the object still holds is set aside for it.
            m_BlobAllocator.Reserve(std::min<size_t>(storedSize, transfer.GetCache().GetBytesLeft()));
            m_Controller = NewEmptyController();
        } else {
            transfer.Transfer(m_ControllerSize, "m_ControllerSize");
            if (m_Controller == nullptr) {
                m_BlobAllocator.Reserve(m_ControllerSize);
                m_Controller = NewEmptyController();
            }
        }
        TransferBlobRoot(transfer, m_BlobAllocator, m_Controller, "m_Controller", [](animation::ControllerConstant&) {});
    }
}

template <typename TransferFunction> void AnimatorController::FinishReading(TransferFunction& transfer)
{
    if (transfer.GetCache().IsOutOfBounds()) {
        // The readers report the truncation; nothing may evaluate a half-read blob.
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
