#include "Runtime/Audio/mixer/AudioMixer.h"

#include "Runtime/Animation/Evaluation/Blob/BlobRegion.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/mixer/MixerFastMath.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Hash/GUIDString.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/TransferSlots.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/ReferenceRemapTransfer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

void* AudioMixerAllocator::Allocate(size_t size, size_t alignment)
{
    return BlobRegionAllocate(size == 0 ? 1 : size, alignment);
}

void AudioMixerAllocator::Deallocate(void* block)
{
    if (block)
        BlobRegionFree(block);
}

namespace {
// Awake with this mode bit (a fresh object, not one read from a file) draws a new identifier.
constexpr int kAwakeDrawsIdentifier = 4;

void DrawIdentifier(AudioMixerGUID& guid)
{
    uint8_t bytes[16];
    if (NewGUID(bytes) == 0)
        std::memcpy(guid.data, bytes, sizeof(bytes));
}
} // namespace

AudioMixerGroup::AudioMixerGroup(int label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Children(kMemDynamicArray)
{
}

void AudioMixerGroup::AwakeAfterLoad(int mode)
{
    NamedObject::AwakeAfterLoad(mode);
    if (mode & kAwakeDrawsIdentifier)
        DrawIdentifier(m_GroupID);
}

template <typename TransferFunction> void AudioMixerGroup::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    if constexpr (!std::is_same_v<TransferFunction, ReferenceRemapTransfer>)
        transfer.Transfer(m_GroupID, "m_GroupID");
    transfer.Transfer(m_Children, "m_Children");
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(AudioMixerGroup)

void AudioMixerGroup::RegisterClass()
{
    RegisterDerivedClass<AudioMixerGroup, NamedObject>("AudioMixerGroup", false);
}

AudioMixerSnapshot::AudioMixerSnapshot(int label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

void AudioMixerSnapshot::AwakeAfterLoad(int mode)
{
    NamedObject::AwakeAfterLoad(mode);
    if (mode & kAwakeDrawsIdentifier)
        DrawIdentifier(m_SnapshotID);
}

template <typename TransferFunction> void AudioMixerSnapshot::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    if constexpr (!std::is_same_v<TransferFunction, ReferenceRemapTransfer>)
        transfer.Transfer(m_SnapshotID, "m_SnapshotID");
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(AudioMixerSnapshot)

void AudioMixerSnapshot::RegisterClass()
{
    RegisterDerivedClass<AudioMixerSnapshot, NamedObject>("AudioMixerSnapshot", false);
}

AudioMixer::AudioMixer(int label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Snapshots(kMemDynamicArray)
{
}

AudioMixer::~AudioMixer()
{
    ReleaseConstant();
    // A mixer destroyed without being prepared for deletion must not stay in the manager's list.
    if (AudioManager* manager = GetAudioManagerPointer())
        manager->RemoveMixer(*this);
}

void AudioMixer::Reset()
{
    NamedObject::Reset();
    m_SuspendThreshold = -80.0f;
    m_EnableSuspend = true;
}

void AudioMixer::CheckConsistency()
{
    NamedObject::CheckConsistency();
    if (!m_StartSnapshot.Resolve() && !m_Snapshots.empty())
        m_StartSnapshot = m_Snapshots[0];
}

void AudioMixer::AwakeAfterLoad(int mode)
{
    NamedObject::AwakeAfterLoad(mode);
    if (AudioManager* manager = GetAudioManagerPointer())
        manager->AddMixer(*this);
}

void AudioMixer::PrepareForDeletion()
{
    NamedObject::PrepareForDeletion();
    ReleaseRuntimeData();
    if (AudioManager* manager = GetAudioManagerPointer())
        manager->RemoveMixer(*this);
}

void AudioMixer::ReleaseConstant()
{
    DestroyRuntime();
    DestroyAudioMixerConstant(m_MixerConstant, m_Allocator);
    m_MixerConstant = nullptr;
}

namespace {
bool IsAudioDisabled()
{
    const AudioManager* manager = GetAudioManagerPointer();
    return !manager || !manager->GetFMODSystem() || manager->IsAudioDisabled();
}

void ReportNotInitialized(int instanceID)
{
    ReportMessage("Mixer is not initialized", 0, "", __LINE__, kReportError, instanceID);
}
} // namespace

bool AudioMixer::EnsureRuntime()
{
    if (IsAudioDisabled())
        return false;
    if (m_Runtime)
        return true;
    if (!m_MixerConstant)
        AdoptConstant(GenerateRuntimeData());
    if (!m_MixerConstant)
        return false;
    m_Runtime = CreateRuntime(*m_MixerConstant, GetAudioManagerPointer()->GetFMODSystem(), m_Allocator,
                              GetStartSnapshotIndex(), m_EnableSuspend);
    if (!m_Runtime)
        return false;
    UpdateMuteSoloState();
    UpdateBypassState();
    // A mixer outside the manager's list is not routed by the mute and solo pass.
    ApplyOutputRouting();
    return true;
}

void AudioMixer::DestroyRuntime()
{
    const AudioManager* manager = GetAudioManagerPointer();
    DestroyMixerRuntime(m_Runtime, manager ? manager->GetFMODSystem() : nullptr, m_Allocator);
    m_Runtime = nullptr;
}

void AudioMixer::UpdateMuteSoloState()
{
    if (IsAudioDisabled() || !m_Runtime)
        return;
    std::vector<uint8_t> muted(m_MixerConstant->numGroups, 0);
    ComputeAudioMixerGroupMutes(*m_MixerConstant, muted.data());
    for (uint32_t group = 0; group < m_MixerConstant->numGroups; ++group)
        SetGroupMuted(*m_Runtime, group, muted[group] != 0);
    GetAudioManagerPointer()->ReapplyMixerRouting();
}

void AudioMixer::UpdateBypassState()
{
    if (!IsAudioDisabled() && m_Runtime)
        UpdateEffectBypass(*m_Runtime);
}

AudioKit::ChannelGroup* AudioMixer::GetGroupChannelGroup(const AudioMixerGUID& guid)
{
    if (!IsReadyForUse())
        return nullptr;
    return FindGroupChannelGroup(*m_Runtime, guid);
}

void AudioMixer::ApplyOutputRouting()
{
    if (!IsReadyForUse())
        return;
    AudioKit::ChannelGroup* target = GetAudioManagerPointer()->GetChannelGroupFXUseVolume();
    if (const AudioMixerGroup* output = m_OutputGroup.Resolve()) {
        AudioMixer* mixer = output->m_AudioMixer.Resolve();
        AudioKit::ChannelGroup* group =
            mixer && mixer != this ? mixer->GetGroupChannelGroup(output->m_GroupID) : nullptr;
        if (group)
            target = group;
        else
            ReportMessage(FormatString("Invalid AudioMixerGroup output for mixer: %s, routing directly to device "
                                       "output.",
                                       GetName())
                              .c_str(),
                          0, "", __LINE__, kReportError, GetInstanceID());
    }
    ConnectOutput(*m_Runtime, target);
}

void AudioMixer::WakeOutputChain()
{
    AudioMixer* mixer = this;
    for (int visits = 0; mixer && visits < kMaxRoutingVisits; ++visits) {
        if (!mixer->IsReadyForUse())
            return;
        SetSuspended(*mixer->m_Runtime, false);
        const AudioMixerGroup* output = mixer->m_OutputGroup.Resolve();
        mixer = output ? output->m_AudioMixer.Resolve() : nullptr;
    }
}

void AudioMixer::ReleaseRuntimeData(int depth)
{
    ReleaseConstant();
    AudioManager* manager = GetAudioManagerPointer();
    if (!manager || depth + 1 >= kMaxRoutingVisits)
        return;
    // A copy: releasing never changes the list, but the walk must not depend on that.
    const std::vector<AudioMixer*> mixers = manager->GetMixers();
    for (AudioMixer* mixer : mixers) {
        const AudioMixerGroup* output = mixer->m_OutputGroup.Resolve();
        if (mixer != this && output && output->m_AudioMixer.GetInstanceID() == GetInstanceID())
            mixer->ReleaseRuntimeData(depth + 1);
    }
}

void AudioMixer::SetOutputAudioMixerGroup(const PPtr<AudioMixerGroup>& group)
{
    if (IsAudioDisabled() || group == m_OutputGroup)
        return;
    if (RoutesIntoItself(group.Resolve())) {
        ReportMessage(
            FormatString("Cannot set Output Mixer for AudioMixer: %s, creates curcular routing.", GetName()).c_str(), 0,
            "", __LINE__, kReportError, GetInstanceID());
        return;
    }
    m_OutputGroup = group;
    ApplyOutputRouting();
}

int AudioMixer::FindExposed(const char* name)
{
    const int index = name ? FindExposedParameterByName(*m_MixerConstant, name) : -1;
    if (index < 0)
        ReportMessage(FormatString("Exposed name does not exist: %s", name ? name : "").c_str(), 0, "", __LINE__,
                      kReportWarning, GetInstanceID());
    return index;
}

bool AudioMixer::IsReadyForUse()
{
    if (IsAudioDisabled())
        return false;
    if (EnsureRuntime())
        return true;
    ReportNotInitialized(GetInstanceID());
    return false;
}

bool AudioMixer::SetFloat(const char* name, float value)
{
    if (!IsReadyForUse())
        return false;
    const int exposed = FindExposed(name);
    if (exposed < 0)
        return false;
    SetExposedValue(*m_Runtime, uint32_t(exposed), value);
    return true;
}

bool AudioMixer::ClearFloat(const char* name)
{
    if (!IsReadyForUse())
        return false;
    const int exposed = FindExposed(name);
    if (exposed < 0)
        return false;
    ClearExposedValue(*m_Runtime, uint32_t(exposed));
    return true;
}

bool AudioMixer::GetFloat(const char* name, float* value)
{
    if (!value || !IsReadyForUse())
        return false;
    const int exposed = FindExposed(name);
    if (exposed < 0)
        return false;
    const float current = GetExposedValue(*m_Runtime, uint32_t(exposed));
    if (current == -std::numeric_limits<float>::infinity())
        return false;
    *value = current;
    return true;
}

void AudioMixer::ClearAllFloats()
{
    if (m_Runtime)
        ClearAllExposedValues(*m_Runtime);
}

void AudioMixer::TransitionToSnapshot(const AudioMixerSnapshot* snapshot, float seconds)
{
    if (!IsReadyForUse())
        return;
    // A dead snapshot has no name to look up.
    if (!snapshot)
        return;
    StartSnapshotTransition(*m_Runtime, GetSnapshotIndex(snapshot), seconds);
}

void AudioMixer::TransitionToSnapshots(const AudioMixerSnapshot* const* snapshots, const float* weights, int count,
                                       float seconds)
{
    if (!IsReadyForUse())
        return;
    if (count <= 0 || !snapshots || !weights)
        return;
    std::vector<int32_t> indices(size_t(count), 0);
    for (int at = 0; at < count; ++at) {
        const AudioMixerSnapshot* snapshot = snapshots[at];
        const int index = snapshot ? FindSnapshotByName(*m_MixerConstant, snapshot->GetName()) : -1;
        if (index < 0) {
            ReportMessage(FormatString("Snapshot name does not exist: %s", snapshot ? snapshot->GetName() : "").c_str(),
                          0, "", __LINE__, kReportError, GetInstanceID());
            return;
        }
        indices[size_t(at)] = index;
    }
    StartWeightedTransition(*m_Runtime, indices.data(), weights, count, seconds);
}

void AudioMixer::ResetToStartSnapshot()
{
    if (m_Runtime)
        ClearAllExposedValues(*m_Runtime);
    if (!IsReadyForUse())
        return;
    StartSnapshotTransition(*m_Runtime, GetStartSnapshotIndex(), 0.0f);
}

void AudioMixer::Update(float deltaTime)
{
    if (IsAudioDisabled())
        return;
    if (!EnsureRuntime()) {
        // Told once: a mixer that cannot play would otherwise fill the log every frame.
        if (!m_ToldNotInitialized)
            ReportNotInitialized(GetInstanceID());
        m_ToldNotInitialized = true;
        return;
    }
    static const float log2Of10 = mixermath::FastLog2(10.0f);
    const float threshold = m_EnableSuspend ? mixermath::FastExp2(m_SuspendThreshold * 0.1f * log2Of10) : 0.0f;
    UpdateRuntime(*m_Runtime, deltaTime, GetAudioManagerPointer()->GetFMODSystem(), threshold);
}

void AudioMixer::AdoptConstant(AudioMixerConstant* constant)
{
    if (constant == m_MixerConstant)
        return;
    ReleaseConstant();
    m_MixerConstant = constant;
}

AudioMixerSnapshot* AudioMixer::FindSnapshot(const char* name) const
{
    if (!name)
        return nullptr;
    for (const PPtr<AudioMixerSnapshot>& reference : m_Snapshots)
        if (AudioMixerSnapshot* snapshot = reference.Resolve(); snapshot && std::strcmp(snapshot->GetName(), name) == 0)
            return snapshot;
    return nullptr;
}

int AudioMixer::GetSnapshotIndex(const AudioMixerSnapshot* snapshot)
{
    if (!m_MixerConstant)
        AdoptConstant(GenerateRuntimeData());
    if (!m_MixerConstant)
        return 0;
    // A missing snapshot has no name to look up: it takes the first, as an unknown name does, without a report.
    if (!snapshot)
        return 0;
    const int index = FindSnapshotByName(*m_MixerConstant, snapshot->GetName());
    if (index >= 0)
        return index;
    ReportMessage(FormatString("Snapshot name does not exist: %s", snapshot->GetName()).c_str(), 0, "", __LINE__,
                  kReportError);
    return 0;
}

void ComputeAudioMixerGroupMutes(const AudioMixerConstant& constant, uint8_t* muted)
{
    const uint32_t count = constant.numGroups;
    bool anySolo = false;
    for (uint32_t group = 0; group < count; ++group)
        anySolo = anySolo || constant.groups[group].solo;
    for (uint32_t group = 0; group < count; ++group) {
        bool flagged = false;
        // The check made the groups a tree under the master; the walk is bounded by the group count all the same.
        int32_t at = int32_t(group);
        for (uint32_t steps = 0; at >= 0 && uint32_t(at) < count && steps <= count && !flagged; ++steps) {
            const GroupConstant& record = constant.groups[uint32_t(at)];
            flagged = anySolo ? record.solo : record.mute;
            at = record.parentConstantIndex;
        }
        muted[group] = (anySolo ? !flagged : flagged) ? 1 : 0;
    }
}

void FindAudioMixerGroupsByPath(const AudioMixerConstant& constant, const char* subPath,
                                dynamic_array<uint32_t>& groups)
{
    groups.clear();
    // Parents may come after their children in the arrays: paths are built on demand, each once.
    std::vector<std::string> paths(constant.numGroups);
    std::vector<uint8_t> built(constant.numGroups, 0);
    std::vector<uint32_t> trail;
    for (uint32_t group = 0; group < constant.numGroups; ++group) {
        trail.clear();
        for (int32_t at = int32_t(group);
             at >= 0 && uint32_t(at) < constant.numGroups && !built[uint32_t(at)] && trail.size() <= constant.numGroups;
             at = constant.groups[uint32_t(at)].parentConstantIndex)
            trail.push_back(uint32_t(at));
        while (!trail.empty()) {
            const uint32_t at = trail.back();
            trail.pop_back();
            const int32_t parent = constant.groups[at].parentConstantIndex;
            const char* name = GetGroupName(constant, at);
            paths[at] = (parent >= 0 && uint32_t(parent) < constant.numGroups ? paths[uint32_t(parent)] : "") + "/" +
                        (name ? name : "");
            built[at] = 1;
        }
        if (paths[group].find(subPath ? subPath : "") != std::string::npos)
            groups.push_back(group);
    }
}

void AudioMixer::FindMatchingGroups(const char* subPath, dynamic_array<int>& instanceIDs) const
{
    instanceIDs.clear();
    if (!m_MixerConstant)
        return;
    dynamic_array<uint32_t> matching(kMemTempAlloc);
    FindAudioMixerGroupsByPath(*m_MixerConstant, subPath, matching);
    // Depth first from the master, children in order; a group object met twice (a looping child list) is not
    // walked again.
    std::vector<AudioMixerGroup*> pending;
    std::vector<int> seen;
    if (AudioMixerGroup* master = m_MasterGroup.Resolve())
        pending.push_back(master);
    while (!pending.empty()) {
        AudioMixerGroup* group = pending.back();
        pending.pop_back();
        if (std::find(seen.begin(), seen.end(), group->GetInstanceID()) != seen.end())
            continue;
        seen.push_back(group->GetInstanceID());
        const int index = FindGroupByGUID(*m_MixerConstant, group->m_GroupID);
        if (index >= 0 && std::find(matching.begin(), matching.end(), uint32_t(index)) != matching.end())
            instanceIDs.push_back(group->GetInstanceID());
        for (size_t child = group->m_Children.size(); child-- > 0;)
            if (AudioMixerGroup* next = group->m_Children[child].Resolve())
                pending.push_back(next);
    }
}

bool AudioMixer::RoutesIntoItself(const AudioMixerGroup* group) const
{
    for (int visits = 0; group; ++visits) {
        if (visits >= kMaxRoutingVisits)
            return true;
        const AudioMixer* mixer = group->m_AudioMixer.Resolve();
        if (!mixer)
            return false;
        if (mixer == this)
            return true;
        group = mixer->m_OutputGroup.Resolve();
    }
    return false;
}

template <typename TransferFunction> void AudioMixer::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_OutputGroup, "m_OutputGroup");
    transfer.Transfer(m_MasterGroup, "m_MasterGroup");
    transfer.Transfer(m_Snapshots, "m_Snapshots");
    transfer.Transfer(m_StartSnapshot, "m_StartSnapshot");
    // The constant holds no references.
    if constexpr (!std::is_same_v<TransferFunction, ReferenceRemapTransfer>) {
        transfer.Transfer(m_SuspendThreshold, "m_SuspendThreshold");
        transfer.Transfer(m_EnableSuspend, "m_EnableSuspend");
        transfer.Align();
        transfer.Transfer(m_UpdateMode, "m_UpdateMode");
        transfer.Align();
        if constexpr (std::is_same_v<TransferFunction, BinaryStreamWriter>) {
            if (!m_MixerConstant)
                AdoptConstant(GenerateRuntimeData());
            if (!m_MixerConstant)
                ReportMessage(FormatString("Unable to generate valid runtime data for serialization of AudioMixer: %s.",
                                           GetName())
                                  .c_str(),
                              0, "", __LINE__, kReportError, GetInstanceID());
        }
        TransferAudioMixerConstant(transfer, m_MixerConstant, m_Allocator, GetName());
    }
}

IMPLEMENT_OBJECT_TRANSFER_SLOTS(AudioMixer)

void AudioMixer::RegisterClass()
{
    RegisterDerivedClass<AudioMixer, NamedObject>("AudioMixer", false);
}

void RegisterAudioMixerClassCallbacks()
{
    RegisterClassCallbacks(AudioMixer::kClassID, &AudioMixer::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(AudioMixerSnapshot::kClassID, &AudioMixerSnapshot::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(AudioMixerGroup::kClassID, &AudioMixerGroup::RegisterClass, nullptr, nullptr, nullptr);
}
