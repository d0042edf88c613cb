// The stored form of an avatar: its blob in place, then the paths of its skeleton's node IDs.
#include "Runtime/Animation/Assets/Avatar.h"

#include "Runtime/Animation/Assets/OwnedBlobTransfer.h"
#include "Runtime/Animation/Evaluation/Avatar/AvatarConstant.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Objects/TransferSlots.h"

#include <string>
#include <type_traits>

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Avatar)

template <typename TransferFunction> void Avatar::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    // Neither the blob nor the paths hold references.
    if constexpr (!std::is_same_v<TransferFunction, ReferenceRemapTransfer>) {
        TransferOwnedBlob(transfer, m_BlobAllocator, m_Avatar, m_AvatarSize, "m_AvatarSize", "m_Avatar",
                          [this] { ReleaseBlob(); });
        transfer.Transfer(m_TOS, "m_TOS");
    }
    if constexpr (TransferFunction::kIsReading)
        FinishReading(transfer);
}

template <typename TransferFunction> void Avatar::FinishReading(TransferFunction& transfer)
{
    if (transfer.GetCache().IsOutOfBounds()) {
        // The readers report the truncation; nothing may walk a half-read blob.
        ReleaseBlob();
        return;
    }
    if (ReportBlobOutOfMemory(m_BlobAllocator, "Avatar", GetName(), GetInstanceID(), "it is used as empty.")) {
        ReleaseBlob();
        return;
    }
    if (m_Avatar == nullptr)
        return;
    // A blob stored without its human index map gets it back before the check, which would refuse it.
    RepairHumanSkeletonIndex();
    const char* reason = nullptr;
    if (animation::ValidateAvatarConstant(*m_Avatar, &reason))
        return;
    const std::string message = std::string("Avatar '") + GetName() + "' is damaged (" +
                                (reason ? reason : "m_Avatar") + "); it is used as empty.";
    ReportMessage(message.c_str(), 0, __FILE__, __LINE__, kReportError, GetInstanceID());
    ReleaseBlob();
}
