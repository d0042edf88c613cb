#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Assets/MeasuringBlobAllocator.h"

#include <cstdint>

bool AnimationClip::BuildMuscleClip(animation::ClipMuscleConstant* (*build)(BlobAllocator& allocator, void* context),
                                    void* context)
{
    ReleaseMuscleClip();
    MeasuringBlobAllocator measuring(m_BlobAllocator);
    animation::ClipMuscleConstant* built = build(measuring, context);
    if (!built || measuring.Bytes() > UINT32_MAX) {
        ReleaseMuscleClip();
        return false;
    }
    m_MuscleClip = built;
    m_MuscleClipSize = static_cast<uint32_t>(measuring.Bytes());
    return true;
}
