#pragma once

#include "Runtime/Animation/Director/PlaybackState.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/Foundation/Threads/AtomicStack.h"

#include <atomic>
#include <cstdint>
#include <vector>

struct PlayableInput;

// One binding as the per-phase lists keep it. Records in job lists leave the hash alone.
struct PlayableBindingRecord
{
    PlaybackState* state = nullptr;
    DirectorPlayer* player = nullptr;
    int32_t outputPort = -1;
    Playable* root = nullptr;
    uint64_t topologyHash = 0;
    // The record's run of nodes in the phase's walk list (main-thread prepare records only).
    uint32_t walkFirst = 0;
    uint32_t walkCount = 0;
};

// A process job: called once per phase with every record registered for it, so a player type batches its
// bindings.
using DirectorJobFunction = void (*)(dynamic_array<PlayableBindingRecord>& records);

struct DirectorJobRequest
{
    DirectorJobFunction function = nullptr;
    int32_t phase = kDirectorDefaultPhase;
};

struct DirectorJobEntry
{
    DirectorJobFunction function = nullptr;
    dynamic_array<PlayableBindingRecord> records;
};
using DirectorJobList = std::vector<DirectorJobEntry, stl_allocator<DirectorJobEntry, kMemDirector>>;

// Schedules every started playback: advances their times, runs their prepare passes (in parallel when nothing
// of the graph needs the main thread) and their process jobs at the seven update phases of the frame, and keeps
// the bookkeeping of script-created nodes. Main thread, except the queues, which any thread may fill.
class DirectorManager
{
public:
    // An advance is a few stores into one state, while a range job costs tens of microseconds to start and
    // finish: up to this many states the main thread advances them itself.
    static constexpr size_t kInlineAdvanceLimit = 4096;

    DirectorManager();
    ~DirectorManager();
    DirectorManager(const DirectorManager&) = delete;
    DirectorManager& operator=(const DirectorManager&) = delete;

    // Null before the start-up entry ran and after shut-down.
    static DirectorManager* Get();

    // Deferred to the next drain while a phase update runs.
    void AddPlaybackState(PlaybackState* state);
    void RemovePlaybackState(PlaybackState* state);
    void QueueStateRemoval(PlaybackState* state);
    void RemovePlayerStates(const DirectorPlayer* player);

    void UpdateFrameTime();
    void UpdateFixedTime();
    void UpdatePhase(int phase);

    void AnnouncePlayable(Playable* node);
    void QueuePlayableDestroy(Playable* node);
    void FlushPlayables();
    void ReleaseAllPlayables();
    void OnEngineCleanup();

    int32_t GenerateUniqueId() { return m_UniqueId.fetch_add(1, std::memory_order_relaxed) + 1; }

    bool IsInUpdate() const { return m_InUpdate; }
    const dynamic_array<PlaybackState*>& GetFrameTimeStates() const { return m_FrameTimeStates; }
    const dynamic_array<PlaybackState*>& GetFixedTimeStates() const { return m_FixedTimeStates; }
    const dynamic_array<PlayableBindingRecord>& GetParallelPrepareList(int phase) const
    {
        return m_Phases[phase].parallelPrepare;
    }
    const dynamic_array<PlayableBindingRecord>& GetMainThreadPrepareList(int phase) const
    {
        return m_Phases[phase].mainThreadPrepare;
    }
    const DirectorJobList& GetJobs(int phase) const { return m_Phases[phase].jobs; }
    const dynamic_array<Playable*>& GetLivePlayables() const { return m_LivePlayables; }

private:
    // One node of a graph's walk list: the tree in the order of the walk, every input that is not empty, whatever
    // its weight; the weights and play states are read as the walk goes.
    // Until the shape changes, neither the ports' places nor the versions move.
    struct WalkNode
    {
        Playable* node = nullptr;
        // The parent's port that holds this node (null for the root).
        const PlayableInput* input = nullptr;
        // Places count from the record's first node. The parent's place (kNoParent for the root) and the number
        // of the port.
        uint32_t parent = 0;
        uint32_t port = 0;
        // One past the place of the last node of this node's subtree.
        uint32_t end = 0;
        uint32_t version = 0;
    };
    static constexpr uint32_t kNoParent = ~0u;

    struct PhaseLists
    {
        dynamic_array<PlayableBindingRecord> parallelPrepare;
        dynamic_array<PlayableBindingRecord> mainThreadPrepare;
        DirectorJobList jobs;
        // The walk lists of the main-thread records, one run each; built again when a record joins the list or the
        // shape of any graph changed since (a removal swaps whole records, runs included).
        dynamic_array<WalkNode> walkNodes;
        uint64_t walkShapeStamp = 0;
        bool walkListsStale = true;
    };

    // What the parallel prepare of one record left for the main thread.
    struct ParallelPrepareResult
    {
        // Nodes prepared before the walk met one that must be prepared on the main thread.
        uint32_t preparedCount = 0;
        bool needsMainThread = false;
    };
    // A parallel record whose walk stopped, listed by the worker that met the node; the rest are never looked at.
    struct StoppedRecord
    {
        uint32_t index = 0;
        uint32_t preparedCount = 0;
    };

    void PushPointer(AtomicStack& stack, void* pointer);
    void* PopPointer(AtomicStack& stack);
    void DrainAdditions();
    void DrainRemovals();
    void AdvanceStates(dynamic_array<PlaybackState*>& states, const float (&deltas)[4]);
    void RunPreparePasses(PhaseLists& lists);
    void MoveToMainThreadList(PhaseLists& lists, size_t parallelIndex);
    // A released node that is still bound as a root leaves every list before it is freed.
    void ForgetRoot(const Playable* root);

    static void AdvanceStateJob(void* userData, unsigned int index);
    static void AdvanceOne(PlaybackState& state, const float (&deltas)[4], float timeScale);
    static void PrepareParallelJob(void* userData, unsigned int index);
    static void PrepareRecord(PlayableBindingRecord& record, bool onWorker, uint32_t skipCount,
                              ParallelPrepareResult* result);
    static void NoteTopology(PlayableBindingRecord& record, FrameData& frameData, uint64_t topologyHash);
    void BuildWalkLists(PhaseLists& lists);
    // The main-thread prepare of one record along its walk list, the same visits and hash as the pointer walk;
    // when a visited node changes the shape of a graph the pointer walk takes over from there.
    void PrepareAlongList(const PhaseLists& lists, PlayableBindingRecord& record);

    PhaseLists m_Phases[kDirectorPhaseCount];
    dynamic_array<PlaybackState*> m_FrameTimeStates;
    dynamic_array<PlaybackState*> m_FixedTimeStates;
    dynamic_array<StoppedRecord> m_StoppedRecords;
    std::atomic<uint32_t> m_StoppedCount{0};
    bool m_InUpdate = false;
    dynamic_array<Playable*> m_LivePlayables;
    AtomicStack m_CreatedPlayables;
    AtomicStack m_DestroyedPlayables;
    AtomicStack m_DeferredAdditions;
    AtomicStack m_StateRemovals;
    std::atomic<int32_t> m_UniqueId{0};

    // The accumulated weight at each node of the record being walked.
    dynamic_array<float> m_WalkWeights;

    // Handed to the range jobs of one call.
    PhaseLists* m_PreparingLists = nullptr;
    dynamic_array<PlaybackState*>* m_AdvancingStates = nullptr;
    float m_AdvanceDeltas[4] = {};
    float m_AdvanceTimeScale = 1.0f;
};

// The start-up entry's two halves: the manager with its player-loop slots, engine events and node hooks, and their
// removal. Creating twice keeps the first.
void CreateDirectorManager(void* unused = nullptr);
void DestroyDirectorManager(void* unused = nullptr);

// The DirectorPlayer's own process job (phase 2): the process pass of every record.
void DirectorPlayerProcessJob(dynamic_array<PlayableBindingRecord>& records);
