#include "Runtime/Audio/mixer/AudioMixerConstant.h"

#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <cstring>
#include <vector>

AudioMixerConstant* CreateEmptyAudioMixerConstant(BlobAllocator& allocator)
{
    return NewBlobElements<AudioMixerConstant>(allocator, 1);
}

void DestroyAudioMixerConstant(AudioMixerConstant* constant, BlobAllocator& allocator)
{
    if (!constant)
        return;
    allocator.Deallocate(constant->groups.Get());
    for (uint32_t effect = 0; effect < constant->numEffects && !constant->effects.IsNull(); ++effect)
        allocator.Deallocate(constant->effects[effect].parameterIndices.Get());
    allocator.Deallocate(constant->effects.Get());
    allocator.Deallocate(constant->effectGUIDs.Get());
    allocator.Deallocate(constant->groupGUIDs.Get());
    for (uint32_t snapshot = 0; snapshot < constant->numSnapshots && !constant->snapshots.IsNull(); ++snapshot) {
        SnapshotConstant& record = constant->snapshots[snapshot];
        allocator.Deallocate(record.values.Get());
        allocator.Deallocate(record.transitionTypes.Get());
        allocator.Deallocate(record.transitionIndices.Get());
    }
    allocator.Deallocate(constant->snapshots.Get());
    allocator.Deallocate(constant->groupNameBuffer.Get());
    allocator.Deallocate(constant->snapshotNameBuffer.Get());
    allocator.Deallocate(constant->pluginEffectNameBuffer.Get());
    allocator.Deallocate(constant->exposedParameterNames.Get());
    allocator.Deallocate(constant->exposedParameterIndices.Get());
    allocator.Deallocate(constant->snapshotGUIDs.Get());
    allocator.Deallocate(constant);
}

namespace {
bool FailMixerCheck(const char** failedCheck, const char* check)
{
    if (failedCheck)
        *failedCheck = check;
    return false;
}

// A count above 0 needs its array (a reader drops one whose stored length differed from the count).
template <typename T> bool HasArray(uint32_t count, const OffsetPtr<T>& pointer)
{
    return count == 0 || !pointer.IsNull();
}

bool IsIndexOrNone(uint32_t index, uint32_t limit)
{
    return index == kAudioMixerNoIndex || index < limit;
}

bool AllBelow(const OffsetPtr<uint32_t>& entries, uint32_t count, uint32_t limit)
{
    for (uint32_t at = 0; at < count; ++at)
        if (entries[at] >= limit)
            return false;
    return true;
}

// Names terminated by a zero byte: at least names of them, and no bytes after the last terminator.
bool HoldsNames(const OffsetPtr<char>& buffer, uint32_t size, uint32_t names)
{
    if (size == 0)
        return names == 0;
    if (buffer.IsNull() || buffer[size - 1] != '\0')
        return false;
    uint32_t terminators = 0;
    for (uint32_t at = 0; at < size; ++at)
        terminators += buffer[at] == '\0' ? 1 : 0;
    return terminators >= names;
}

bool CheckGroups(const AudioMixerConstant& constant, uint32_t valueCount, const char** failedCheck)
{
    const uint32_t count = constant.numGroups;
    if (!HasArray(count, constant.groups))
        return FailMixerCheck(failedCheck, "groups");
    if (!HasArray(count, constant.groupGUIDs))
        return FailMixerCheck(failedCheck, "groupGUIDs");
    for (uint32_t group = 0; group < count; ++group) {
        const GroupConstant& record = constant.groups[group];
        // Only the master group (group 0) is a root.
        const int32_t parent = record.parentConstantIndex;
        if (group == 0 ? parent != -1 : (parent < 0 || uint32_t(parent) >= count))
            return FailMixerCheck(failedCheck, "parentConstantIndex");
        if (record.volumeIndex >= valueCount)
            return FailMixerCheck(failedCheck, "volumeIndex");
        if (record.pitchIndex >= valueCount)
            return FailMixerCheck(failedCheck, "pitchIndex");
    }
    // Every walk up must reach the master: each group is visited on one walk only (walks stop at a group an
    // earlier walk cleared), so a large tree costs linear time; meeting the walk's own trail is a cycle.
    std::vector<uint8_t> marks(count, 0); // 0 unseen, 1 on the current walk, 2 reaches the master
    if (count > 0)
        marks[0] = 2;
    for (uint32_t group = 1; group < count; ++group) {
        uint32_t at = group;
        while (marks[at] == 0) {
            marks[at] = 1;
            at = uint32_t(constant.groups[at].parentConstantIndex);
        }
        if (marks[at] == 1)
            return FailMixerCheck(failedCheck, "parentConstantIndex (cycle)");
        for (at = group; marks[at] == 1; at = uint32_t(constant.groups[at].parentConstantIndex))
            marks[at] = 2;
    }
    return true;
}

bool CheckEffects(const AudioMixerConstant& constant, uint32_t valueCount, const char** failedCheck)
{
    const uint32_t count = constant.numEffects;
    if (!HasArray(count, constant.effects))
        return FailMixerCheck(failedCheck, "effects");
    if (!HasArray(count, constant.effectGUIDs))
        return FailMixerCheck(failedCheck, "effectGUIDs");
    uint32_t sideChainUsers = 0;
    for (uint32_t effect = 0; effect < count; ++effect) {
        const EffectConstant& record = constant.effects[effect];
        if (record.groupConstantIndex >= constant.numGroups)
            return FailMixerCheck(failedCheck, "groupConstantIndex");
        if (!IsIndexOrNone(record.sendTargetEffectIndex, count))
            return FailMixerCheck(failedCheck, "sendTargetEffectIndex");
        if (!IsIndexOrNone(record.wetMixLevelIndex, valueCount))
            return FailMixerCheck(failedCheck, "wetMixLevelIndex");
        if (!IsIndexOrNone(record.prevEffectIndex, count))
            return FailMixerCheck(failedCheck, "prevEffectIndex");
        if (!HasArray(record.numParameters, record.parameterIndices) ||
            !AllBelow(record.parameterIndices, record.numParameters, valueCount))
            return FailMixerCheck(failedCheck, "parameterIndices");
        if (record.type == kAudioMixerReceive || record.type == kAudioMixerDuckVolume)
            ++sideChainUsers;
    }
    // Side-chain plug-ins are known only once their definitions are; the runtime bounds those.
    if (sideChainUsers > constant.numSideChainBuffers)
        return FailMixerCheck(failedCheck, "numSideChainBuffers");
    return true;
}

bool CheckSnapshots(const AudioMixerConstant& constant, uint32_t valueCount, const char** failedCheck)
{
    if (!HasArray(constant.numSnapshots, constant.snapshots))
        return FailMixerCheck(failedCheck, "snapshots");
    if (!HasArray(constant.numSnapshots, constant.snapshotGUIDs))
        return FailMixerCheck(failedCheck, "snapshotGUIDs");
    for (uint32_t snapshot = 0; snapshot < constant.numSnapshots; ++snapshot) {
        const SnapshotConstant& record = constant.snapshots[snapshot];
        if (record.numValues != valueCount || !HasArray(record.numValues, record.values))
            return FailMixerCheck(failedCheck, "values");
        if (!HasArray(record.numTransitions, record.transitionTypes) ||
            !AllBelow(record.transitionTypes, record.numTransitions, kAudioMixerTransitionTypeCount))
            return FailMixerCheck(failedCheck, "transitionTypes");
        if (!HasArray(record.numTransitions, record.transitionIndices) ||
            !AllBelow(record.transitionIndices, record.numTransitions, valueCount))
            return FailMixerCheck(failedCheck, "transitionIndices");
    }
    return true;
}
} // namespace

bool CheckAudioMixerConstant(const AudioMixerConstant& constant, const char** failedCheck)
{
    const uint32_t valueCount =
        constant.numSnapshots > 0 && !constant.snapshots.IsNull() ? constant.snapshots[0].numValues : 0;
    if (!CheckGroups(constant, valueCount, failedCheck) || !CheckEffects(constant, valueCount, failedCheck) ||
        !CheckSnapshots(constant, valueCount, failedCheck))
        return false;
    if (!HoldsNames(constant.groupNameBuffer, constant.groupNameBufferSize, constant.numGroups))
        return FailMixerCheck(failedCheck, "groupNameBuffer");
    if (!HoldsNames(constant.snapshotNameBuffer, constant.snapshotNameBufferSize, constant.numSnapshots))
        return FailMixerCheck(failedCheck, "snapshotNameBuffer");
    if (!HoldsNames(constant.pluginEffectNameBuffer, constant.pluginEffectNameBufferSize, 0))
        return FailMixerCheck(failedCheck, "pluginEffectNameBuffer");
    if (!HasArray(constant.numExposedParameters, constant.exposedParameterNames))
        return FailMixerCheck(failedCheck, "exposedParameterNames");
    if (!HasArray(constant.numExposedParameters, constant.exposedParameterIndices) ||
        !AllBelow(constant.exposedParameterIndices, constant.numExposedParameters, valueCount))
        return FailMixerCheck(failedCheck, "exposedParameterIndices");
    return true;
}

int FindSnapshotByName(const AudioMixerConstant& constant, const char* name)
{
    const uint32_t hash = ComputeStringCRC32(name);
    for (uint32_t snapshot = 0; snapshot < constant.numSnapshots && !constant.snapshots.IsNull(); ++snapshot)
        if (constant.snapshots[snapshot].nameHash == hash)
            return int(snapshot);
    return -1;
}

int FindExposedParameterByName(const AudioMixerConstant& constant, const char* name)
{
    const uint32_t hash = ComputeStringCRC32(name);
    for (uint32_t at = 0; at < constant.numExposedParameters && !constant.exposedParameterNames.IsNull(); ++at)
        if (constant.exposedParameterNames[at] == hash)
            return int(at);
    return -1;
}

int FindGroupByGUID(const AudioMixerConstant& constant, const AudioMixerGUID& guid)
{
    for (uint32_t group = 0; group < constant.numGroups && !constant.groupGUIDs.IsNull(); ++group) {
        const AudioMixerGUID& entry = constant.groupGUIDs[group];
        if (entry.data[0] == guid.data[0] && entry.data[1] == guid.data[1] && entry.data[2] == guid.data[2] &&
            entry.data[3] == guid.data[3])
            return int(group);
    }
    return -1;
}

const char* GetAudioMixerName(const OffsetPtr<char>& buffer, uint32_t size, uint32_t index)
{
    const char* text = buffer.Get();
    if (!text)
        return nullptr;
    uint32_t start = 0;
    for (uint32_t skipped = 0; skipped < index; ++skipped) {
        const void* end = std::memchr(text + start, '\0', size - start);
        if (!end)
            return nullptr;
        start = uint32_t(static_cast<const char*>(end) - text) + 1;
        if (start >= size)
            return nullptr;
    }
    // The name must end inside the buffer.
    return std::memchr(text + start, '\0', size - start) ? text + start : nullptr;
}

const char* GetGroupName(const AudioMixerConstant& constant, uint32_t group)
{
    return GetAudioMixerName(constant.groupNameBuffer, constant.groupNameBufferSize, group);
}

const char* GetSnapshotName(const AudioMixerConstant& constant, uint32_t snapshot)
{
    return GetAudioMixerName(constant.snapshotNameBuffer, constant.snapshotNameBufferSize, snapshot);
}

const char* GetPluginEffectName(const AudioMixerConstant& constant, int32_t type)
{
    if (type < kAudioMixerFirstPluginName)
        return nullptr;
    return GetAudioMixerName(constant.pluginEffectNameBuffer, constant.pluginEffectNameBufferSize,
                             uint32_t(type - kAudioMixerFirstPluginName));
}

void ReportDamagedAudioMixerConstant(const char* mixerName, const char* failedCheck)
{
    ReportMessage(FormatString("AudioMixer '%s' has damaged runtime data (%s) and will not play.", mixerName,
                               failedCheck ? failedCheck : "")
                      .c_str(),
                  0, "", __LINE__, kReportError);
}
