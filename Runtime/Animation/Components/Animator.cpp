#include "Runtime/Animation/Components/Animator.h"

#include "Runtime/Animation/Director/PlaybackState.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TransferSlots.h"

namespace {
// Update phases of the director that an Animator's playback state is scheduled in.
constexpr int32_t kAnimatorPhysicsPhase = 0;
constexpr int32_t kAnimatorPreparePhase = 3;
} // namespace

void Animator::Reset()
{
    DirectorPlayer::Reset();
    m_CullingMode = kCullNothing;
    m_ApplyRootMotion = false;
    m_UpdateMode = kUpdateNormal;
    m_HasTransformHierarchy = true;
}

int32_t Animator::GetTimeUpdateMode() const
{
    return m_UpdateMode == kUpdateUnscaledTime ? kDirectorTimeUnscaled : kDirectorTimeScaledAlt;
}

void Animator::SelectUpdatePhase()
{
    if (m_PlaybackState)
        m_PlaybackState->SetUpdatePhase(m_UpdateMode == kUpdateAnimatePhysics ? kAnimatorPhysicsPhase
                                                                              : kAnimatorPreparePhase);
}

void Animator::RegisterClass()
{
    RegisterDerivedClass<Animator, DirectorPlayer>("Animator", false);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(Animator)
