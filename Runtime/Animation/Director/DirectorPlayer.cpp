#include "Runtime/Animation/Director/DirectorPlayer.h"

#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TransferSlots.h"

DirectorPlayer::~DirectorPlayer()
{
    // An object deleted without the deletion step still must not leave its state in the schedule.
    if (m_PlaybackState)
        DirectorPlayer::PrepareForDeletion();
}

void DirectorPlayer::PrepareForDeletion()
{
    if (DirectorManager* manager = DirectorManager::Get())
        manager->RemovePlayerStates(this);
    DirectorPlayer::Stop();
}

void DirectorPlayer::GetProcessFrameJobs(dynamic_array<DirectorJobRequest>& jobs)
{
    jobs.push_back(DirectorJobRequest{&DirectorPlayerProcessJob, kDirectorDefaultPhase});
}

void DirectorPlayer::SetTime(double time)
{
    if (m_PlaybackState)
        m_PlaybackState->SetTime(time);
}

double DirectorPlayer::GetTime() const
{
    return m_PlaybackState ? m_PlaybackState->GetFrameData().currentTime.time : 0.0;
}

void DirectorPlayer::Play(Playable* root, MonoObject* userData)
{
    Stop();
    m_PlaybackState = NewWithLabel<PlaybackState>(kMemDirector);
    m_PlaybackState->SetTimeUpdateMode(GetTimeUpdateMode());
    SelectUpdatePhase();
    m_PlaybackState->Bind(root, this, -1, userData);
    m_PlaybackState->Start();
}

void DirectorPlayer::Stop()
{
    if (!m_PlaybackState)
        return;
    m_PlaybackState->Destroy();
    m_PlaybackState = nullptr;
}

void DirectorPlayer::SelectUpdatePhase()
{
    if (m_PlaybackState)
        m_PlaybackState->SetUpdatePhase(kDirectorDefaultPhase);
}

void DirectorPlayer::RegisterClass()
{
    RegisterDerivedClass<DirectorPlayer, Behaviour>("DirectorPlayer", true);
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(DirectorPlayer)
