#include "Runtime/Animation/Director/DirectorManager.h"

#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Director/PlayableTraversal.h"
#include "Runtime/Animation/Director/ScriptPlayableCallbacks.h"
#include "Runtime/Foundation/Jobs/JobScheduler.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Startup/StartupRegistration.h"
#include "Runtime/Foundation/Utilities/EngineEventCallbacks.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"

#include <algorithm>

namespace {
DirectorManager* g_DirectorManager = nullptr;

// How many states or records ahead the frame loops touch their data first.
constexpr size_t kAdvancePrefetchDistance = 32;
constexpr size_t kPreparePrefetchDistance = 2;

// The record's frame data and root, touched before its turn comes; nothing past the end.
void PrefetchRecord(const dynamic_array<PlayableBindingRecord>& records, size_t index)
{
    if (index >= records.size())
        return;
    const PlayableBindingRecord& ahead = records[index];
    __builtin_prefetch(&ahead.state->GetFrameData().currentTime);
    __builtin_prefetch(ahead.root);
}

// A queue entry: one pointer on its way to the main thread.
struct DirectorQueueNode
{
    AtomicNode link{nullptr};
    void* pointer = nullptr;
};

template <typename T> bool RemoveSwappingLast(dynamic_array<T>& array, const T& value)
{
    auto found = std::find(array.begin(), array.end(), value);
    if (found == array.end())
        return false;
    *found = array.back();
    array.pop_back();
    return true;
}

// Swaps the last record into each removed place.
template <typename Match> void RemoveRecordsWhere(dynamic_array<PlayableBindingRecord>& records, Match match)
{
    for (size_t i = 0; i < records.size();) {
        if (match(records[i])) {
            records[i] = records.back();
            records.pop_back();
        } else {
            ++i;
        }
    }
}

void RemoveStateRecords(dynamic_array<PlayableBindingRecord>& records, const PlaybackState* state)
{
    RemoveRecordsWhere(records, [state](const PlayableBindingRecord& record) { return record.state == state; });
}

float DirectorDeltaForMode(int32_t mode, const TimeManager* time)
{
    if (!time)
        return 0.0f;
    switch (mode) {
    case kDirectorTimeScaled:
    case kDirectorTimeScaledAlt:
        return time->GetDeltaTime();
    case kDirectorTimeUnscaled:
        return static_cast<float>(time->GetUnscaledDeltaTime());
    default:
        return 0.0f;
    }
}

// Engine-side nodes are made with the "Director" label; the destructor gives the ports back and unlinks the node
// from its parent and inputs.
void DestroyReleasedPlayable(Playable* node)
{
    node->ReleaseResources();
    DeleteWithLabel(node, kMemDirector);
}

// The prepare walk of one record. On a worker it stops preparing at the first node that must not run there and
// the main thread prepares the rest (skipping what was prepared already), so every node is prepared once.
struct DirectorPrepareWalk
{
    const FrameData* frameData;
    PlayableTraversal* traversal;
    bool onWorker;
    uint32_t skip;
    uint32_t prepared;
    bool stopped;
};

inline void PrepareVisitedNode(DirectorPrepareWalk& walk, Playable* node, Playable* parent)
{
    if (walk.stopped)
        return;
    if (walk.onWorker && !walk.traversal->allNative) {
        walk.stopped = true;
        return;
    }
    if (walk.skip > 0) {
        --walk.skip;
        return;
    }
    node->PrepareFrame(*walk.frameData, parent);
    ++walk.prepared;
}

// The nine player-loop slots and the engine events.
void DirectorFrameTimeSlot()
{
    if (g_DirectorManager)
        g_DirectorManager->UpdateFrameTime();
}

void DirectorFixedTimeSlot()
{
    if (g_DirectorManager)
        g_DirectorManager->UpdateFixedTime();
}

template <int Phase> void DirectorPhaseSlot()
{
    if (g_DirectorManager)
        g_DirectorManager->UpdatePhase(Phase);
}

void DirectorEngineCleanup()
{
    if (g_DirectorManager)
        g_DirectorManager->OnEngineCleanup();
}

void DirectorReleaseAllPlayables()
{
    if (g_DirectorManager)
        g_DirectorManager->ReleaseAllPlayables();
}

void AnnounceToDirector(Playable* node)
{
    if (g_DirectorManager)
        g_DirectorManager->AnnouncePlayable(node);
}

ScriptPlayableCallbackCache* g_CallbackCache = nullptr;
PlayableManagerHooks g_PlayableHooks{};

void InstallDirectorSlots(bool installed)
{
    PlayerLoopCallbacks& slots = GetPlayerLoopCallbacks();
    slots.DirectorPreFixedUpdate = installed ? &DirectorFrameTimeSlot : nullptr;
    slots.DirectorFixedUpdate = installed ? &DirectorFixedTimeSlot : nullptr;
    slots.DirectorAfterFixedBehaviours = installed ? &DirectorPhaseSlot<0> : nullptr;
    slots.DirectorPostFixedUpdate = installed ? &DirectorPhaseSlot<1> : nullptr;
    slots.DirectorUpdate = installed ? &DirectorPhaseSlot<2> : nullptr;
    slots.DirectorAnimationPreUpdate = installed ? &DirectorPhaseSlot<3> : nullptr;
    slots.DirectorAnimationPostUpdate = installed ? &DirectorPhaseSlot<4> : nullptr;
    slots.DirectorLateUpdate = installed ? &DirectorPhaseSlot<5> : nullptr;
    slots.DirectorPreRender = installed ? &DirectorPhaseSlot<6> : nullptr;
}

} // namespace

void CreateDirectorManager(void*)
{
    if (g_DirectorManager)
        return;
    g_DirectorManager = NewWithLabel<DirectorManager>(kMemDirector);
    g_CallbackCache = NewWithLabel<ScriptPlayableCallbackCache>(kMemDirector);
    g_PlayableHooks = PlayableManagerHooks{g_CallbackCache, &AnnounceToDirector};
    SetPlayableManagerHooks(&g_PlayableHooks);
    InstallDirectorSlots(true);
    EngineEventCallbacks& events = EngineEventCallbacks::Get();
    events.didUnloadPreviousLevelResources.Register(&DirectorReleaseAllPlayables);
    events.afterCleanupObjects.Register(&DirectorReleaseAllPlayables);
    events.beforeCleanupObjects.Register(&DirectorEngineCleanup);
}

void DestroyDirectorManager(void*)
{
    if (!g_DirectorManager)
        return;
    EngineEventCallbacks& events = EngineEventCallbacks::Get();
    events.didUnloadPreviousLevelResources.Unregister(&DirectorReleaseAllPlayables);
    events.afterCleanupObjects.Unregister(&DirectorReleaseAllPlayables);
    events.beforeCleanupObjects.Unregister(&DirectorEngineCleanup);
    InstallDirectorSlots(false);
    DeleteWithLabel(g_DirectorManager, kMemDirector);
    g_DirectorManager = nullptr;
    SetPlayableManagerHooks(nullptr);
    DeleteWithLabel(g_CallbackCache, kMemDirector);
    g_CallbackCache = nullptr;
    FreePooledConnections();
}

namespace {
StartupRegistrar g_DirectorManagerRegistrar(&CreateDirectorManager, &DestroyDirectorManager);
} // namespace

DirectorManager* DirectorManager::Get()
{
    return g_DirectorManager;
}

DirectorManager::DirectorManager()
    : m_FrameTimeStates(kMemDynamicArray), m_FixedTimeStates(kMemDynamicArray), m_StoppedRecords(kMemDynamicArray),
      m_LivePlayables(kMemDirector)
{
}

DirectorManager::~DirectorManager()
{
    DrainRemovals();
    ReleaseAllPlayables();
    // States still scheduled belong to their players; only the queue nodes are ours.
    while (PopPointer(m_DeferredAdditions)) {
    }
}

void DirectorManager::PushPointer(AtomicStack& stack, void* pointer)
{
    DirectorQueueNode* node = NewWithLabel<DirectorQueueNode>(kMemDirector);
    node->pointer = pointer;
    stack.Push(&node->link);
}

void* DirectorManager::PopPointer(AtomicStack& stack)
{
    auto* node = reinterpret_cast<DirectorQueueNode*>(stack.Pop());
    if (!node)
        return nullptr;
    void* pointer = node->pointer;
    DeleteWithLabel(node, kMemDirector);
    return pointer;
}

void DirectorManager::AddPlaybackState(PlaybackState* state)
{
    if (m_InUpdate) {
        PushPointer(m_DeferredAdditions, state);
        return;
    }
    const int phase = state->GetUpdatePhase();
    (phase == 0 ? m_FixedTimeStates : m_FrameTimeStates).push_back(state);

    PhaseLists& lists = m_Phases[phase];
    dynamic_array<DirectorJobRequest> requests(kMemTempAlloc);
    for (size_t i = 0; i < state->GetBindingCount(); ++i) {
        const PlayableBindingRecord record{state, state->m_Players[i], state->m_OutputPorts[i], state->m_Roots[i],
                                           state->m_TopologyHashes[i]};
        if (state->GetFrameData().allNative) {
            lists.parallelPrepare.push_back(record);
        } else {
            lists.mainThreadPrepare.push_back(record);
            lists.walkListsStale = true;
        }

        requests.clear();
        state->m_Players[i]->GetProcessFrameJobs(requests);
        for (const DirectorJobRequest& request : requests) {
            if (request.phase < 0 || request.phase >= kDirectorPhaseCount || !request.function)
                continue;
            DirectorJobList& jobs = m_Phases[request.phase].jobs;
            auto entry = std::find_if(jobs.begin(), jobs.end(), [&](const DirectorJobEntry& candidate) {
                return candidate.function == request.function;
            });
            if (entry == jobs.end()) {
                jobs.push_back(DirectorJobEntry{request.function, dynamic_array<PlayableBindingRecord>()});
                entry = jobs.end() - 1;
            }
            entry->records.push_back(
                PlayableBindingRecord{record.state, record.player, record.outputPort, record.root});
        }
    }
}

void DirectorManager::RemovePlaybackState(PlaybackState* state)
{
    const bool inFrameList = RemoveSwappingLast(m_FrameTimeStates, state);
    const bool inFixedList = RemoveSwappingLast(m_FixedTimeStates, state);
    if (!inFrameList && !inFixedList)
        return;
    PhaseLists& lists = m_Phases[state->GetUpdatePhase()];
    RemoveStateRecords(lists.mainThreadPrepare, state);
    RemoveStateRecords(lists.parallelPrepare, state);
    for (PhaseLists& phase : m_Phases) {
        for (DirectorJobEntry& entry : phase.jobs)
            RemoveStateRecords(entry.records, state);
    }
}

void DirectorManager::QueueStateRemoval(PlaybackState* state)
{
    PushPointer(m_StateRemovals, state);
}

void DirectorManager::RemovePlayerStates(const DirectorPlayer* player)
{
    for (size_t i = 0; i < m_FrameTimeStates.size();) {
        PlaybackState* state = m_FrameTimeStates[i];
        if (state->HasPlayer(player) && state->m_Players.size() < 2)
            RemovePlaybackState(state); // the last state takes this place
        else
            ++i;
    }
}

void DirectorManager::DrainAdditions()
{
    while (void* state = PopPointer(m_DeferredAdditions))
        AddPlaybackState(static_cast<PlaybackState*>(state));
}

void DirectorManager::DrainRemovals()
{
    while (void* pointer = PopPointer(m_StateRemovals)) {
        auto* state = static_cast<PlaybackState*>(pointer);
        RemovePlaybackState(state);
        if (state->IsDestroyRequested())
            DeleteWithLabel(state, kMemDirector);
    }
}

void DirectorManager::AdvanceStateJob(void* userData, unsigned int index)
{
    auto& manager = *static_cast<DirectorManager*>(userData);
    AdvanceOne(*(*manager.m_AdvancingStates)[index], manager.m_AdvanceDeltas, manager.m_AdvanceTimeScale);
}

void DirectorManager::AdvanceOne(PlaybackState& state, const float (&deltas)[4], float timeScale)
{
    const int32_t mode = state.GetTimeUpdateMode();
    state.Advance(mode >= 0 && mode < 4 ? deltas[mode] : 0.0f, timeScale);
}

void DirectorManager::AdvanceStates(dynamic_array<PlaybackState*>& states, const float (&deltas)[4])
{
    if (states.empty())
        return;
    const TimeManager* time = GetTimeManagerObject();
    const float timeScale = time ? time->GetTimeScale() : 1.0f;
    if (states.size() <= kInlineAdvanceLimit) {
        // The workers read these states in the last prepare pass: claiming them ahead overlaps the transfers.
        const size_t count = states.size();
        for (size_t i = 0; i < count; ++i) {
            if (i + kAdvancePrefetchDistance < count) {
                const FrameData& ahead = states[i + kAdvancePrefetchDistance]->GetFrameData();
                __builtin_prefetch(&ahead.updateId, 1);
                __builtin_prefetch(&ahead.flags, 1);
            }
            AdvanceOne(*states[i], deltas, timeScale);
        }
        return;
    }
    m_AdvancingStates = &states;
    std::copy(std::begin(deltas), std::end(deltas), m_AdvanceDeltas);
    m_AdvanceTimeScale = timeScale;
    JobTicket ticket;
    SubmitJobRange(ticket, &AdvanceStateJob, this, static_cast<unsigned int>(states.size()), nullptr);
    WaitForJobTicket(ticket);
    m_AdvancingStates = nullptr;
}

void DirectorManager::UpdateFrameTime()
{
    PrewarmConnections();
    const TimeManager* time = GetTimeManagerObject();
    const float deltas[4] = {DirectorDeltaForMode(0, time), DirectorDeltaForMode(1, time),
                             DirectorDeltaForMode(2, time), 0.0f};
    AdvanceStates(m_FrameTimeStates, deltas);
}

void DirectorManager::UpdateFixedTime()
{
    const TimeManager* time = GetTimeManagerObject();
    const float fixed = time ? time->GetFixedDeltaTime() : 0.0f;
    const float deltas[4] = {fixed, fixed, fixed, fixed};
    AdvanceStates(m_FixedTimeStates, deltas);
}

void DirectorManager::PrepareRecord(PlayableBindingRecord& record, bool onWorker, uint32_t skipCount,
                                    ParallelPrepareResult* result)
{
    FrameData& frameData = record.state->GetFrameData();
    PlayableTraversal traversal;
    traversal.visitPlaying = 1;
    DirectorPrepareWalk walk{&frameData, &traversal, onWorker, skipCount, 0, false};
    auto visit = [&walk](Playable* node, Playable* parent) { PrepareVisitedNode(walk, node, parent); };
    TraversePlayablesWith(traversal, visit, record.root);
    if (walk.stopped) {
        // The rest, and the topology news, wait for the main thread.
        result->preparedCount = walk.prepared;
        result->needsMainThread = true;
        return;
    }
    NoteTopology(record, frameData, traversal.topologyHash);
}

void DirectorManager::NoteTopology(PlayableBindingRecord& record, FrameData& frameData, uint64_t topologyHash)
{
    if (topologyHash == record.topologyHash)
        return;
    // Several bindings of one state may be prepared at once.
    __atomic_fetch_or(&frameData.flags, int32_t{kFrameDataTopologyChanged}, __ATOMIC_RELAXED);
    record.player->OnGraphTopologyChanged(frameData, record.root, record.outputPort);
    record.topologyHash = topologyHash;
}

void DirectorManager::BuildWalkLists(PhaseLists& lists)
{
    // Read first: a change while the lists are built leaves them stale for the next pass.
    lists.walkShapeStamp = GetPlayableShapeStamp();
    lists.walkListsStale = false;
    dynamic_array<WalkNode>& nodes = lists.walkNodes;
    nodes.clear();
    size_t longest = 0;
    for (PlayableBindingRecord& record : lists.mainThreadPrepare) {
        const size_t first = nodes.size();
        // Pre-order, inputs in port order, as the pointer walk goes; a node's end is known once its inputs are in.
        // Places count from the record's first node.
        auto append = [&nodes, first](auto& self, Playable* node, const PlayableInput* input, uint32_t parent,
                                      uint32_t port) -> void {
            const uint32_t index = static_cast<uint32_t>(nodes.size() - first);
            nodes.push_back(WalkNode{node, input, parent, port, 0, node->GetVersion()});
            const PlayableInput* inputs = node->GetConnections().inputs.begin();
            for (uint32_t child = 0; child < node->GetInputCount(); ++child)
                if (inputs[child].input)
                    self(self, inputs[child].input, &inputs[child], index, child);
            nodes[first + index].end = static_cast<uint32_t>(nodes.size() - first);
        };
        if (record.root)
            append(append, record.root, nullptr, kNoParent, 0);
        record.walkFirst = static_cast<uint32_t>(first);
        record.walkCount = static_cast<uint32_t>(nodes.size() - first);
        longest = std::max<size_t>(longest, record.walkCount);
    }
    m_WalkWeights.resize_uninitialized(longest);
}

void DirectorManager::PrepareAlongList(const PhaseLists& lists, PlayableBindingRecord& record)
{
    using namespace playabletraversal;
    FrameData& frameData = record.state->GetFrameData();
    const WalkNode* nodes = lists.walkNodes.begin() + record.walkFirst;
    const uint32_t count = record.walkCount;
    float* weights = m_WalkWeights.begin();
    const uint64_t shape = lists.walkShapeStamp;
    PlayableTraversal traversal;
    traversal.visitPlaying = 1;
    uint64_t hash = 0;
    for (uint32_t index = 0; index < count;) {
        const WalkNode& entry = nodes[index];
        Playable* parent = nullptr;
        float weight = 1.0f;
        if (entry.input) {
            parent = nodes[entry.parent].node;
            const PlayableInput input = *entry.input;
            if (!WalksInput(traversal, input)) {
                index = entry.end;
                continue;
            }
            weight = InputWeight(input, weights[entry.parent]);
        }
        weights[index] = weight;
        // The version when the list was made rather than after the node's inputs were walked: the same while no
        // shape changes, and a change sends the walk back to the pointers below.
        hash ^= HashVersion(entry.version);
        if (weight > 0.0f) {
            entry.node->PrepareFrame(frameData, parent);
            if (GetPlayableShapeStamp() != shape) {
                // The walk from here goes by the pointers, as if it had done so from the start: the nodes whose
                // inputs are not all walked yet hash their versions once they are, and each goes on after the
                // input it was in.
                for (uint32_t open = index; open != kNoParent; open = nodes[open].parent)
                    hash ^= HashVersion(nodes[open].version);
                traversal.topologyHash = hash;
                auto visit = [&frameData](Playable* node, Playable* from) { node->PrepareFrame(frameData, from); };
                WalkInputsFrom(traversal, visit, entry.node, weight, 0);
                for (uint32_t open = index; nodes[open].parent != kNoParent; open = nodes[open].parent) {
                    const uint32_t above = nodes[open].parent;
                    WalkInputsFrom(traversal, visit, nodes[above].node, weights[above], nodes[open].port + 1);
                }
                NoteTopology(record, frameData, traversal.topologyHash);
                return;
            }
        }
        ++index;
    }
    NoteTopology(record, frameData, hash);
}

void DirectorManager::PrepareParallelJob(void* userData, unsigned int index)
{
    auto& manager = *static_cast<DirectorManager*>(userData);
    dynamic_array<PlayableBindingRecord>& records = manager.m_PreparingLists->parallelPrepare;
    // A range job walks its indices in order; the frame data of the records ahead was just written by the advance
    // on the main thread.
    PrefetchRecord(records, index + kPreparePrefetchDistance);
    ParallelPrepareResult result;
    PrepareRecord(records[index], true, 0, &result);
    if (result.needsMainThread) {
        const uint32_t slot = manager.m_StoppedCount.fetch_add(1, std::memory_order_relaxed);
        manager.m_StoppedRecords[slot] = StoppedRecord{index, result.preparedCount};
    }
}

void DirectorManager::MoveToMainThreadList(PhaseLists& lists, size_t parallelIndex)
{
    PlayableBindingRecord record = lists.parallelPrepare[parallelIndex];
    lists.parallelPrepare[parallelIndex] = lists.parallelPrepare.back();
    lists.parallelPrepare.pop_back();
    record.state->GetFrameData().allNative = 0;
    lists.mainThreadPrepare.push_back(record);
    lists.walkListsStale = true;
}

void DirectorManager::RunPreparePasses(PhaseLists& lists)
{
    const size_t parallelCount = lists.parallelPrepare.size();
    JobTicket ticket;
    if (parallelCount > 0) {
        m_StoppedRecords.resize_uninitialized(parallelCount);
        m_StoppedCount.store(0, std::memory_order_relaxed);
        m_PreparingLists = &lists;
        SubmitJobRange(ticket, &PrepareParallelJob, this, static_cast<unsigned int>(parallelCount), nullptr);
    }
    // Script callbacks may add to the lists (through a deferred Play) only after the drain; the count is fixed.
    const size_t mainCount = lists.mainThreadPrepare.size();
    if (lists.walkListsStale || lists.walkShapeStamp != GetPlayableShapeStamp())
        BuildWalkLists(lists);
    for (size_t i = 0; i < mainCount; ++i) {
        PrefetchRecord(lists.mainThreadPrepare, i + kPreparePrefetchDistance);
        // A node prepared before may have changed a graph's shape: the lists wait for the next pass.
        if (lists.walkShapeStamp == GetPlayableShapeStamp())
            PrepareAlongList(lists, lists.mainThreadPrepare[i]);
        else
            PrepareRecord(lists.mainThreadPrepare[i], false, 0, nullptr);
    }
    WaitForJobTicket(ticket);
    m_PreparingLists = nullptr;
    if (parallelCount == 0)
        return;

    // Records whose graph gained a node with script callbacks finish here and stay on the main thread from now on.
    // Highest index first, so that the record each move swaps in has been dealt with already.
    StoppedRecord* stopped = m_StoppedRecords.begin();
    StoppedRecord* stoppedEnd = stopped + m_StoppedCount.load(std::memory_order_relaxed);
    std::sort(stopped, stoppedEnd,
              [](const StoppedRecord& a, const StoppedRecord& b) { return a.index > b.index; });
    for (const StoppedRecord* record = stopped; record != stoppedEnd; ++record) {
        PrepareRecord(lists.parallelPrepare[record->index], false, record->preparedCount, nullptr);
        MoveToMainThreadList(lists, record->index);
    }
}

void DirectorManager::UpdatePhase(int phase)
{
    if (phase < 0 || phase >= kDirectorPhaseCount)
        return;
    DrainAdditions();
    DrainRemovals();
    FlushPlayables();

    m_InUpdate = true;
    PhaseLists& lists = m_Phases[phase];
    RunPreparePasses(lists);
    for (size_t i = 0; i < lists.jobs.size(); ++i)
        lists.jobs[i].function(lists.jobs[i].records);
    m_InUpdate = false;
}

void DirectorManager::AnnouncePlayable(Playable* node)
{
    PushPointer(m_CreatedPlayables, node);
}

void DirectorManager::QueuePlayableDestroy(Playable* node)
{
    PushPointer(m_DestroyedPlayables, node);
}

void DirectorManager::FlushPlayables()
{
    while (void* node = PopPointer(m_CreatedPlayables))
        m_LivePlayables.push_back(static_cast<Playable*>(node));
    while (void* pointer = PopPointer(m_DestroyedPlayables)) {
        auto* node = static_cast<Playable*>(pointer);
        RemoveSwappingLast(m_LivePlayables, node);
        if (node->GetOutput(0) == PlayerOutputSentinel)
            ForgetRoot(node);
        DestroyReleasedPlayable(node);
    }
}

void DirectorManager::ForgetRoot(const Playable* root)
{
    auto removeRoot = [root](dynamic_array<PlayableBindingRecord>& records) {
        RemoveRecordsWhere(records, [root](const PlayableBindingRecord& record) { return record.root == root; });
    };
    for (PhaseLists& phase : m_Phases) {
        removeRoot(phase.parallelPrepare);
        removeRoot(phase.mainThreadPrepare);
        for (DirectorJobEntry& entry : phase.jobs)
            removeRoot(entry.records);
    }
}

void DirectorManager::ReleaseAllPlayables()
{
    if (g_CallbackCache)
        g_CallbackCache->Clear();
    // Nodes announced but not listed yet are released too.
    while (void* node = PopPointer(m_CreatedPlayables))
        m_LivePlayables.push_back(static_cast<Playable*>(node));
    const dynamic_array<Playable*> live(m_LivePlayables);
    for (Playable* node : live)
        QueuePlayableDestroy(node);
    FlushPlayables();
}

void DirectorManager::OnEngineCleanup()
{
    DrainRemovals();
    for (PlaybackState* state : m_FrameTimeStates) {
        for (DirectorPlayer* player : state->m_Players)
            player->OnDirectorCleanup();
    }
    for (PlaybackState* state : m_FixedTimeStates) {
        for (DirectorPlayer* player : state->m_Players)
            player->OnDirectorCleanup();
    }
    ReleaseAllPlayables();
}

void DirectorPlayerProcessJob(dynamic_array<PlayableBindingRecord>& records)
{
    for (const PlayableBindingRecord& record : records)
        ComputeProcessPass(record.state->GetFrameData(), record.root, record.outputPort, record.player);
}
