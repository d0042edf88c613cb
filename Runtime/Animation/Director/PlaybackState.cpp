#include "Runtime/Animation/Director/PlaybackState.h"

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Director/PlayableTraversal.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Player/TimeManager.h"

#include <algorithm>

PlaybackState::PlaybackState()
    : m_Players(kMemDynamicArray), m_Roots(kMemDynamicArray), m_TopologyHashes(kMemDynamicArray),
      m_OutputPorts(kMemDynamicArray)
{
}

PlaybackState::~PlaybackState()
{
    ReleaseUserDataHandle();
}

bool PlaybackState::HasPlayer(const DirectorPlayer* player) const
{
    return std::find(m_Players.begin(), m_Players.end(), player) != m_Players.end();
}

void PlaybackState::Bind(Playable* root, DirectorPlayer* player, int32_t outputPort, MonoObject* userData)
{
    if (!root) {
        ReportMessage("The playable you are trying to bind is null.", 0, "", __LINE__, kReportError, 0);
        return;
    }
    if (!player) {
        ReportMessage("The player you are trying to bind is null.", 0, "", __LINE__, kReportError, 0);
        return;
    }
    // Output port 0 now says the root is driven by a player; a root that has a parent is reported and bound anyway.
    ConnectPlayables(root, PlayerOutputSentinel, -1, -1);

    m_Players.push_back(player);
    m_OutputPorts.push_back(outputPort < 0 ? static_cast<int32_t>(root->GetOutputCount()) - 1 : outputPort);
    m_Roots.push_back(root);
    m_FrameData.updateId = 0;

    ReleaseUserDataHandle();
    if (userData)
        m_UserDataHandle = Mono().mono_gchandle_new(userData, 1);

    uint8_t allNative = 1;
    m_TopologyHashes.push_back(ComputePreparePass(m_FrameData, root, &allNative));
    m_FrameData.allNative = allNative;
}

void PlaybackState::Start()
{
    if (m_Started)
        return;
    m_FrameData.userData = m_UserDataHandle ? Mono().mono_gchandle_get_target(m_UserDataHandle) : nullptr;
    if (m_TimeUpdateMode != kDirectorTimeManual) {
        if (DirectorManager* manager = DirectorManager::Get())
            manager->AddPlaybackState(this);
    }
    m_Started = true;
}

void PlaybackState::Destroy()
{
    m_DestroyRequested = true;
    ReleaseUserDataHandle();
    DirectorManager* manager = DirectorManager::Get();
    if (m_Started && manager) {
        m_Started = false;
        manager->QueueStateRemoval(this);
        return;
    }
    // Never scheduled: nothing else holds the state, and no drain would free it.
    DeleteWithLabel(this, kMemDirector);
}

void PlaybackState::SetTimeUpdateMode(int32_t mode)
{
    if (mode == kDirectorTimeManual) {
        if (DirectorManager* manager = DirectorManager::Get())
            manager->RemovePlaybackState(this);
    }
    m_TimeUpdateMode = mode;
}

void PlaybackState::SetUpdatePhase(int32_t phase)
{
    if (!m_Started && phase >= 0 && phase < kDirectorPhaseCount)
        m_UpdatePhase = phase;
}

void PlaybackState::Advance(float delta)
{
    const TimeManager* time = GetTimeManagerObject();
    Advance(delta, time ? time->GetTimeScale() : 1.0f);
}

void PlaybackState::Advance(float delta, float timeScale)
{
    m_FrameData.flags = 0;
    m_FrameData.timeScale = timeScale;
    m_FrameData.updateId += 1;
    m_FrameData.previousTime = m_FrameData.currentTime;
    m_FrameData.currentTime.time += delta;
}

void PlaybackState::SetTime(double time)
{
    m_FrameData.currentTime.time = time;
    m_FrameData.currentTime.count = static_cast<int64_t>(time * m_FrameData.currentTime.rate);
}

void PlaybackState::ReleaseUserDataHandle()
{
    if (m_UserDataHandle) {
        Mono().mono_gchandle_free(m_UserDataHandle);
        m_UserDataHandle = 0;
    }
}
