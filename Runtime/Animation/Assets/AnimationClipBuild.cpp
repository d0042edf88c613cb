#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/OwnedBlobTransfer.h"
#include "Runtime/Animation/Evaluation/Clip/ClipMuscle.h"

#include <cstdint>

bool AnimationClip::BuildMuscleClip(animation::ClipMuscleConstant* (*build)(BlobAllocator& allocator, void* context),
                                    void* context)
{
    ReleaseMuscleClip();
    animation::ClipMuscleConstant* built = build(m_BlobAllocator, context);
    // The stored size is what a reader sets aside, not what building took.
    const size_t size = built ? BlobReadSize(*built) : 0;
    if (size == 0 || size > UINT32_MAX) {
        ReleaseMuscleClip();
        return false;
    }
    m_MuscleClip = built;
    m_MuscleClipSize = static_cast<uint32_t>(size);
    return true;
}
