#pragma once

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Objects/ClassRegistry.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What the test nodes and players saw, in order, from any thread.
struct DirectorTestLog
{
    std::mutex mutex;
    std::vector<std::string> entries;

    void Add(std::string entry)
    {
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back(std::move(entry));
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(entries, {});
    }
};

inline DirectorTestLog g_DirectorTestLog;

// A node built by engine code. It may stand for one that must be prepared on the main thread (a script node).
class RecordingPlayable : public Playable
{
public:
    explicit RecordingPlayable(std::string name, bool offMainThread = true)
        : m_Name(std::move(name)), m_OffMainThread(offMainThread)
    {
    }

    bool CanPrepareOffMainThread() const override { return m_OffMainThread; }
    void PrepareFrame(const FrameData& data, Playable*) override
    {
        prepared.fetch_add(1);
        preparedOnMainThread.store(std::this_thread::get_id() == s_MainThread);
        lastUpdateId.store(data.updateId);
        if (logPasses)
            g_DirectorTestLog.Add("prepare " + m_Name);
        if (onPrepare)
            onPrepare();
    }
    void ProcessFrame(int32_t, const FrameData&, DirectorPlayer*, void*) override
    {
        processed.fetch_add(1);
        if (logPasses)
            g_DirectorTestLog.Add("process " + m_Name);
    }

    static RecordingPlayable* Make(std::string name, bool offMainThread = true)
    {
        return NewWithLabel<RecordingPlayable>(kMemDirector, std::move(name), offMainThread);
    }

    static inline std::thread::id s_MainThread;
    std::atomic<int> prepared{0};
    std::atomic<int> processed{0};
    std::atomic<bool> preparedOnMainThread{false};
    std::atomic<int32_t> lastUpdateId{-1};
    bool logPasses = false;
    std::function<void()> onPrepare;

private:
    std::string m_Name;
    bool m_OffMainThread;
};

// A concrete player whose phase and time mode the test picks.
class TestDirectorPlayer : public DirectorPlayer
{
public:
    static constexpr int kClassID = 318;
    TestDirectorPlayer(int label, ObjectCreationMode mode) : DirectorPlayer(label, mode) {}
    int GetClassIDVirtual() const override { return kClassID; }

    void OnGraphTopologyChanged(FrameData&, Playable*, int32_t) override { topologyChanges.fetch_add(1); }
    int32_t GetTimeUpdateMode() const override { return timeMode; }
    void SelectUpdatePhase() override
    {
        if (m_PlaybackState)
            m_PlaybackState->SetUpdatePhase(phase);
    }

    static void RegisterClass()
    {
        RegisterDerivedClass<TestDirectorPlayer, DirectorPlayer>("TestDirectorPlayer", false);
    }

    int32_t timeMode = 1;
    int32_t phase = 2;
    std::atomic<int> topologyChanges{0};
};

inline void RegisterDirectorTestClasses()
{
    RegisterClassCallbacks(DirectorPlayer::kClassID, &DirectorPlayer::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(TestDirectorPlayer::kClassID, &TestDirectorPlayer::RegisterClass, nullptr, nullptr, nullptr);
}
