#include "Runtime/Animation/Assets/AnimationClip.h"

#include <cstdint>

namespace {
// Passes requests on and adds up what they take at their alignments, as one block holding them in turn would.
class MeasuringBlobAllocator : public BlobAllocator
{
public:
    explicit MeasuringBlobAllocator(BlobAllocator& target) : m_Target(target) {}

    void* Allocate(size_t size, size_t alignment) override
    {
        void* block = m_Target.Allocate(size, alignment);
        if (block)
            m_Bytes = (m_Bytes + alignment - 1) / alignment * alignment + size;
        return block;
    }
    void Deallocate(void* block) override { m_Target.Deallocate(block); }

    size_t Bytes() const { return m_Bytes; }

private:
    BlobAllocator& m_Target;
    size_t m_Bytes = 0;
};
} // namespace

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
