#include "Tools/DataWriter/MixerDescription.h"

#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Tools/DataWriter/DescriptionKeys.h"
#include "Tools/DataWriter/DescriptionMembers.h"

#include <cstring>
#include <map>
#include <vector>

// A named namespace: the library is built as one unit, where other readers have helpers of these names.
namespace mixerdescription {
constexpr size_t kMaxGroups = 256;
constexpr size_t kMaxEffects = 1024;
constexpr size_t kMaxEffectParameters = 64;
constexpr size_t kMaxSnapshots = 64;
constexpr size_t kMaxMixerParameters = 65536;
constexpr size_t kMaxExposed = 1024;
constexpr size_t kMaxMixerNameBytes = 255;
constexpr uint32_t kMaxCurve = 255;
// The last word of every ID this writer makes ("mixr"), so they never read as zero.
constexpr uint32_t kIdentifierTag = 0x6d697872u;

struct DescribedGroup
{
    std::string name;
    int32_t parent = -1;
    Object* object = nullptr;
    bool mute = false, solo = false, bypassEffects = false;
};

struct DescribedEffect
{
    std::string name;
    uint32_t group = 0;
    int32_t type = kAudioMixerSend;
    std::string target;
    bool bypass = false;
    bool takesSideChain = false;
    uint32_t wetMixIndex = kAudioMixerNoIndex;
    std::vector<uint32_t> parameters;
};

struct DescribedSnapshot
{
    std::string name;
    Object* object = nullptr;
    std::vector<float> values;
    std::vector<uint32_t> curves, curveIndices;
};

// The parameters by name and their defaults, in index order.
struct ParameterTable
{
    std::map<std::string, uint32_t> indices;
    std::vector<float> defaults;

    bool Add(const std::string& name, float value)
    {
        if (!indices.emplace(name, uint32_t(defaults.size())).second)
            return false;
        defaults.push_back(value);
        return true;
    }
};

std::string At(const char* list, size_t index)
{
    return std::string(list) + "[" + std::to_string(index) + "].";
}

bool ReadName(const rapidjson::Value& entry, std::string& name, const std::string& path, std::string& error)
{
    if (!ReadDescriptionText(entry, "name", name, path, error))
        return false;
    if (name.empty() || name.size() > kMaxMixerNameBytes)
        return DescriptionError(error, path, "name: expected 1 to " + std::to_string(kMaxMixerNameBytes) + " bytes");
    return true;
}

bool ReadBool(const rapidjson::Value& entry, const char* member, bool& out, const std::string& path, std::string& error)
{
    auto found = entry.FindMember(member);
    if (found == entry.MemberEnd())
        return true;
    if (!found->value.IsBool())
        return DescriptionError(error, path, std::string(member) + ": expected true or false");
    out = found->value.GetBool();
    return true;
}

bool ReadNumber(const rapidjson::Value& entry, const char* member, float& out, const std::string& path,
                std::string& error)
{
    auto found = entry.FindMember(member);
    if (found != entry.MemberEnd() && !ReadFiniteFloat(found->value, out))
        return DescriptionError(error, path, std::string(member) + ": expected a finite number");
    return true;
}

const rapidjson::Value* List(const rapidjson::Value& description, const char* member, size_t least, size_t most,
                             const std::string& path, std::string& error)
{
    static const rapidjson::Value kEmpty(rapidjson::kArrayType);
    auto found = description.FindMember(member);
    const rapidjson::Value* list = found == description.MemberEnd() ? &kEmpty : &found->value;
    if (!list->IsArray() || list->Size() < least || list->Size() > most) {
        DescriptionError(error, path,
                         std::string(member) + ": expected a list of " + std::to_string(least) + " to " +
                             std::to_string(most) + " entries");
        return nullptr;
    }
    return list;
}

bool ReadObject(const rapidjson::Value& entry, int classID, const char* className,
                const std::function<Object*(int64_t)>& objectAt, Object*& object, const std::string& path,
                std::string& error)
{
    auto found = entry.FindMember("object");
    if (found == entry.MemberEnd())
        return true;
    int64_t pathID = 0;
    object = ReadLocalReference(found->value, pathID) ? objectAt(pathID) : nullptr;
    if (!object || object->GetClassID() != classID)
        return DescriptionError(error, path,
                                std::string("object: expected a reference to an \"") + className + "\" of this file");
    return true;
}

bool ReadGroups(const rapidjson::Value& list, const std::function<Object*(int64_t)>& objectAt,
                std::vector<DescribedGroup>& groups, ParameterTable& parameters, const std::string& path,
                std::string& error)
{
    std::map<std::string, int32_t> byName;
    for (rapidjson::SizeType index = 0; index < list.Size(); ++index) {
        const std::string at = path + At("groups", index);
        const rapidjson::Value& entry = list[index];
        if (!CheckDescriptionMembers(entry, kMixerGroupDescriptionKeys, at, error))
            return false;
        DescribedGroup group;
        std::string parent;
        float volume = 0.0f, pitch = 1.0f;
        if (!ReadName(entry, group.name, at, error) || !ReadDescriptionText(entry, "parent", parent, at, error) ||
            !ReadNumber(entry, "volume", volume, at, error) || !ReadNumber(entry, "pitch", pitch, at, error) ||
            !ReadBool(entry, "mute", group.mute, at, error) || !ReadBool(entry, "solo", group.solo, at, error) ||
            !ReadBool(entry, "bypassEffects", group.bypassEffects, at, error) ||
            !ReadObject(entry, AudioMixerGroup::kClassID, "AudioMixerGroup", objectAt, group.object, at, error))
            return false;
        if (index == 0 && entry.HasMember("parent"))
            return DescriptionError(error, at, "parent: the first group is the master and has none");
        if (index > 0) {
            auto found = byName.find(parent);
            if (found == byName.end())
                return DescriptionError(error, at, "parent: expected the name of an earlier group");
            group.parent = found->second;
        }
        if (!byName.emplace(group.name, int32_t(index)).second)
            return DescriptionError(error, at, "name: \"" + group.name + "\" names another group too");
        parameters.Add(group.name + ".volume", volume);
        parameters.Add(group.name + ".pitch", pitch);
        groups.push_back(std::move(group));
    }
    return true;
}

bool ReadEffectType(const rapidjson::Value& entry, DescribedEffect& effect, std::vector<std::string>& plugins,
                    const std::string& path, std::string& error)
{
    std::string plugin;
    if (!ReadDescriptionText(entry, "plugin", plugin, path, error) ||
        !ReadBool(entry, "sideChain", effect.takesSideChain, path, error))
        return false;
    const bool hasType = entry.HasMember("type");
    if (hasType == entry.HasMember("plugin"))
        return DescriptionError(error, path, "type: give either a type or a plug-in's name");
    if (entry.HasMember("sideChain") && !entry.HasMember("plugin"))
        return DescriptionError(error, path, "sideChain: only a plug-in says whether it takes a side chain");
    if (!hasType) {
        if (plugin.empty() || plugin.size() > kMaxMixerNameBytes)
            return DescriptionError(error, path,
                                    "plugin: expected 1 to " + std::to_string(kMaxMixerNameBytes) + " bytes");
        size_t at = 0;
        while (at < plugins.size() && plugins[at] != plugin)
            ++at;
        if (at == plugins.size())
            plugins.push_back(plugin);
        effect.type = kAudioMixerFirstPluginName + int32_t(at);
        return true;
    }
    const rapidjson::Value& type = entry["type"];
    static const std::pair<const char*, int32_t> kNamed[] = {{"Fader", kAudioMixerEmbeddedFader},
                                                             {"Send", kAudioMixerSend},
                                                             {"Receive", kAudioMixerReceive},
                                                             {"Duck Volume", kAudioMixerDuckVolume}};
    if (type.IsString()) {
        for (const auto& [name, value] : kNamed)
            if (std::strcmp(type.GetString(), name) == 0) {
                effect.type = value;
                effect.takesSideChain = value == kAudioMixerReceive || value == kAudioMixerDuckVolume;
                return true;
            }
    } else if (type.IsInt() && type.GetInt() >= 1 && type.GetInt() < kAudioMixerFirstPluginName) {
        effect.type = type.GetInt();
        return true;
    }
    return DescriptionError(error, path,
                            "type: expected \"Fader\", \"Send\", \"Receive\", \"Duck Volume\" or a kit unit type 1 to "
                            "999");
}

bool ReadEffects(const rapidjson::Value& list, const std::vector<DescribedGroup>& groups,
                 std::vector<DescribedEffect>& effects, std::vector<std::string>& plugins, ParameterTable& parameters,
                 const std::string& path, std::string& error)
{
    std::map<std::string, uint32_t> groupByName;
    for (size_t index = 0; index < groups.size(); ++index)
        groupByName.emplace(groups[index].name, uint32_t(index));
    std::map<std::string, size_t> byName;
    for (rapidjson::SizeType index = 0; index < list.Size(); ++index) {
        const std::string at = path + At("effects", index);
        const rapidjson::Value& entry = list[index];
        if (!CheckDescriptionMembers(entry, kMixerEffectDescriptionKeys, at, error))
            return false;
        DescribedEffect effect;
        std::string group;
        if (!ReadName(entry, effect.name, at, error) || !ReadDescriptionText(entry, "group", group, at, error) ||
            !ReadDescriptionText(entry, "target", effect.target, at, error) ||
            !ReadBool(entry, "bypass", effect.bypass, at, error) || !ReadEffectType(entry, effect, plugins, at, error))
            return false;
        auto found = groupByName.find(group);
        if (found == groupByName.end())
            return DescriptionError(error, at, "group: expected the name of a group");
        effect.group = found->second;
        if (!byName.emplace(effect.name, size_t(index)).second)
            return DescriptionError(error, at, "name: \"" + effect.name + "\" names another effect too");
        if ((effect.type == kAudioMixerSend) != entry.HasMember("target"))
            return DescriptionError(error, at, "target: a Send, and only a Send, names the effect it feeds");
        if (entry.HasMember("wetMix")) {
            float wet = 0.0f;
            if (!ReadNumber(entry, "wetMix", wet, at, error))
                return false;
            effect.wetMixIndex = uint32_t(parameters.defaults.size());
            parameters.Add(effect.name + ".wetMix", wet);
        }
        const rapidjson::Value* own = List(entry, "parameters", 0, kMaxEffectParameters, at, error);
        if (!own)
            return false;
        for (rapidjson::SizeType at2 = 0; at2 < own->Size(); ++at2) {
            const std::string here = at + At("parameters", at2);
            const rapidjson::Value& parameter = (*own)[at2];
            if (!CheckDescriptionMembers(parameter, kMixerParameterDescriptionKeys, here, error))
                return false;
            std::string name;
            float value = 0.0f;
            if (!ReadName(parameter, name, here, error) || !ReadNumber(parameter, "value", value, here, error))
                return false;
            effect.parameters.push_back(uint32_t(parameters.defaults.size()));
            if (name == "wetMix" || !parameters.Add(effect.name + "." + name, value))
                return DescriptionError(error, here, "name: \"" + name + "\" names another parameter too");
        }
        effects.push_back(std::move(effect));
    }
    for (size_t index = 0; index < effects.size(); ++index)
        if (effects[index].type == kAudioMixerSend && !byName.count(effects[index].target))
            return DescriptionError(error, path + At("effects", index), "target: expected the name of an effect");
    return true;
}

bool ReadSnapshots(const rapidjson::Value& list, const std::function<Object*(int64_t)>& objectAt,
                   const ParameterTable& parameters, std::vector<DescribedSnapshot>& snapshots, const std::string& path,
                   std::string& error)
{
    for (rapidjson::SizeType index = 0; index < list.Size(); ++index) {
        const std::string at = path + At("snapshots", index);
        const rapidjson::Value& entry = list[index];
        if (!CheckDescriptionMembers(entry, kMixerSnapshotDescriptionKeys, at, error))
            return false;
        DescribedSnapshot snapshot;
        snapshot.values = parameters.defaults;
        if (!ReadName(entry, snapshot.name, at, error) ||
            !ReadObject(entry, AudioMixerSnapshot::kClassID, "AudioMixerSnapshot", objectAt, snapshot.object, at,
                        error))
            return false;
        for (const DescribedSnapshot& other : snapshots)
            if (other.name == snapshot.name)
                return DescriptionError(error, at, "name: \"" + snapshot.name + "\" names another snapshot too");
        if (auto values = entry.FindMember("values"); values != entry.MemberEnd()) {
            if (!values->value.IsObject())
                return DescriptionError(error, at, "values: expected an object of parameter names and numbers");
            for (auto value = values->value.MemberBegin(); value != values->value.MemberEnd(); ++value) {
                auto found = parameters.indices.find(value->name.GetString());
                if (found == parameters.indices.end())
                    return DescriptionError(error, at,
                                            std::string("values.") + value->name.GetString() + ": names no parameter");
                if (!ReadFiniteFloat(value->value, snapshot.values[found->second]))
                    return DescriptionError(
                        error, at, std::string("values.") + value->name.GetString() + ": expected a finite number");
            }
        }
        const rapidjson::Value* transitions = List(entry, "transitions", 0, parameters.defaults.size(), at, error);
        if (!transitions)
            return false;
        for (rapidjson::SizeType at2 = 0; at2 < transitions->Size(); ++at2) {
            const std::string here = at + At("transitions", at2);
            const rapidjson::Value& transition = (*transitions)[at2];
            if (!CheckDescriptionMembers(transition, kMixerTransitionDescriptionKeys, here, error))
                return false;
            std::string name;
            if (!ReadDescriptionText(transition, "parameter", name, here, error))
                return false;
            auto found = parameters.indices.find(name);
            if (found == parameters.indices.end())
                return DescriptionError(error, here, "parameter: expected the name of a parameter");
            auto curve = transition.FindMember("curve");
            if (curve == transition.MemberEnd() || !curve->value.IsUint() || curve->value.GetUint() > kMaxCurve)
                return DescriptionError(error, here, "curve: expected 0 to " + std::to_string(kMaxCurve));
            snapshot.curves.push_back(curve->value.GetUint());
            snapshot.curveIndices.push_back(found->second);
        }
        snapshots.push_back(std::move(snapshot));
    }
    return true;
}

template <typename T> void SetArray(BlobAllocator& allocator, OffsetPtr<T>& pointer, const std::vector<T>& entries)
{
    if (entries.empty())
        return;
    T* elements = NewBlobElements<T>(allocator, entries.size());
    if (!elements)
        return;
    for (size_t at = 0; at < entries.size(); ++at)
        elements[at] = entries[at];
    pointer.Set(elements);
}

template <typename T>
void SetCountedArray(BlobAllocator& allocator, OffsetPtr<T>& pointer, uint32_t& count, const std::vector<T>& entries)
{
    count = uint32_t(entries.size());
    SetArray(allocator, pointer, entries);
}

void SetNames(BlobAllocator& allocator, OffsetPtr<char>& buffer, uint32_t& size, const std::vector<std::string>& names)
{
    std::vector<char> bytes;
    for (const std::string& name : names)
        bytes.insert(bytes.end(), name.c_str(), name.c_str() + name.size() + 1);
    SetCountedArray(allocator, buffer, size, bytes);
}

AudioMixerGUID Identifier(uint32_t kind, size_t index, const std::string& name)
{
    return AudioMixerGUID{{kind, uint32_t(index), ComputeStringCRC32(name.c_str()), kIdentifierTag}};
}

// The constant of what was read, in the mixer's allocator.
AudioMixerConstant* BuildConstant(BlobAllocator& allocator, const std::vector<DescribedGroup>& groups,
                                  const std::vector<DescribedEffect>& effects, const std::vector<std::string>& plugins,
                                  const std::vector<DescribedSnapshot>& snapshots,
                                  const std::vector<std::pair<uint32_t, uint32_t>>& exposed)
{
    AudioMixerConstant* constant = CreateEmptyAudioMixerConstant(allocator);
    if (!constant)
        return nullptr;
    std::vector<GroupConstant> groupRecords;
    std::vector<AudioMixerGUID> groupIDs;
    std::vector<std::string> groupNames;
    for (size_t index = 0; index < groups.size(); ++index) {
        GroupConstant record;
        record.parentConstantIndex = groups[index].parent;
        record.volumeIndex = uint32_t(2 * index);
        record.pitchIndex = uint32_t(2 * index + 1);
        record.mute = groups[index].mute;
        record.solo = groups[index].solo;
        record.bypassEffects = groups[index].bypassEffects;
        groupRecords.push_back(record);
        groupIDs.push_back(Identifier(1, index, groups[index].name));
        groupNames.push_back(groups[index].name);
    }
    SetCountedArray(allocator, constant->groups, constant->numGroups, groupRecords);
    SetArray(allocator, constant->groupGUIDs, groupIDs);
    SetNames(allocator, constant->groupNameBuffer, constant->groupNameBufferSize, groupNames);

    constant->numEffects = uint32_t(effects.size());
    if (!effects.empty())
        constant->effects.Set(NewBlobElements<EffectConstant>(allocator, effects.size()));
    std::vector<AudioMixerGUID> effectIDs;
    for (size_t index = 0; index < effects.size() && !constant->effects.IsNull(); ++index) {
        const DescribedEffect& effect = effects[index];
        EffectConstant& record = constant->effects[index];
        record.type = effect.type;
        record.groupConstantIndex = effect.group;
        record.wetMixLevelIndex = effect.wetMixIndex;
        record.bypass = effect.bypass;
        for (size_t other = 0; other < effects.size(); ++other)
            if (effect.type == kAudioMixerSend && effects[other].name == effect.target)
                record.sendTargetEffectIndex = uint32_t(other);
        for (size_t before = index; before-- > 0;)
            if (effects[before].group == effect.group) {
                record.prevEffectIndex = uint32_t(before);
                break;
            }
        SetCountedArray(allocator, record.parameterIndices, record.numParameters, effect.parameters);
        effectIDs.push_back(Identifier(2, index, effect.name));
        constant->numSideChainBuffers += effect.takesSideChain ? 1 : 0;
    }
    SetArray(allocator, constant->effectGUIDs, effectIDs);
    SetNames(allocator, constant->pluginEffectNameBuffer, constant->pluginEffectNameBufferSize, plugins);

    constant->numSnapshots = uint32_t(snapshots.size());
    constant->snapshots.Set(NewBlobElements<SnapshotConstant>(allocator, snapshots.size()));
    std::vector<AudioMixerGUID> snapshotIDs;
    std::vector<std::string> snapshotNames;
    for (size_t index = 0; index < snapshots.size() && !constant->snapshots.IsNull(); ++index) {
        SnapshotConstant& record = constant->snapshots[index];
        record.nameHash = ComputeStringCRC32(snapshots[index].name.c_str());
        SetCountedArray(allocator, record.values, record.numValues, snapshots[index].values);
        SetCountedArray(allocator, record.transitionTypes, record.numTransitions, snapshots[index].curves);
        SetArray(allocator, record.transitionIndices, snapshots[index].curveIndices);
        snapshotIDs.push_back(Identifier(3, index, snapshots[index].name));
        snapshotNames.push_back(snapshots[index].name);
    }
    SetArray(allocator, constant->snapshotGUIDs, snapshotIDs);
    SetNames(allocator, constant->snapshotNameBuffer, constant->snapshotNameBufferSize, snapshotNames);

    std::vector<uint32_t> names, indices;
    for (const auto& [name, index] : exposed) {
        names.push_back(name);
        indices.push_back(index);
    }
    SetCountedArray(allocator, constant->exposedParameterNames, constant->numExposedParameters, names);
    SetArray(allocator, constant->exposedParameterIndices, indices);
    return constant;
}

void LinkObjects(AudioMixer& mixer, const AudioMixerConstant& constant, const std::vector<DescribedGroup>& groups,
                 const std::vector<DescribedSnapshot>& snapshots, size_t start)
{
    for (size_t index = 0; index < groups.size(); ++index) {
        auto* group = static_cast<AudioMixerGroup*>(groups[index].object);
        if (!group)
            continue;
        group->SetName(groups[index].name.c_str());
        group->m_AudioMixer = &mixer;
        group->m_GroupID = constant.groupGUIDs[index];
        group->m_Children.clear();
        for (const DescribedGroup& child : groups)
            if (child.parent == int32_t(index) && child.object)
                group->m_Children.push_back(PPtr<AudioMixerGroup>(static_cast<AudioMixerGroup*>(child.object)));
    }
    mixer.m_MasterGroup = static_cast<AudioMixerGroup*>(groups[0].object);
    mixer.m_Snapshots.clear();
    for (size_t index = 0; index < snapshots.size(); ++index) {
        auto* snapshot = static_cast<AudioMixerSnapshot*>(snapshots[index].object);
        if (!snapshot)
            continue;
        snapshot->SetName(snapshots[index].name.c_str());
        snapshot->m_AudioMixer = &mixer;
        snapshot->m_SnapshotID = constant.snapshotGUIDs[index];
        mixer.m_Snapshots.push_back(PPtr<AudioMixerSnapshot>(snapshot));
    }
    mixer.m_StartSnapshot = static_cast<AudioMixerSnapshot*>(snapshots[start].object);
}
} // namespace mixerdescription

bool DescribeMixer(const rapidjson::Value& description, AudioMixer& mixer,
                   const std::function<Object*(int64_t pathID)>& objectAt, const std::string& path, std::string& error)
{
    using namespace mixerdescription;
    if (!CheckDescriptionMembers(description, kMixerDescriptionKeys, path, error))
        return false;
    ParameterTable parameters;
    std::vector<DescribedGroup> groups;
    std::vector<DescribedEffect> effects;
    std::vector<std::string> plugins;
    std::vector<DescribedSnapshot> snapshots;
    const rapidjson::Value* groupList = List(description, "groups", 1, kMaxGroups, path, error);
    if (!groupList || !ReadGroups(*groupList, objectAt, groups, parameters, path, error))
        return false;
    const rapidjson::Value* effectList = List(description, "effects", 0, kMaxEffects, path, error);
    if (!effectList || !ReadEffects(*effectList, groups, effects, plugins, parameters, path, error))
        return false;
    if (parameters.defaults.size() > kMaxMixerParameters)
        return DescriptionError(error, path,
                                "effects: more than " + std::to_string(kMaxMixerParameters) + " parameters");
    const rapidjson::Value* snapshotList = List(description, "snapshots", 1, kMaxSnapshots, path, error);
    if (!snapshotList || !ReadSnapshots(*snapshotList, objectAt, parameters, snapshots, path, error))
        return false;
    std::string startName = snapshots[0].name;
    if (!ReadDescriptionText(description, "start", startName, path, error))
        return false;
    size_t start = 0;
    while (start < snapshots.size() && snapshots[start].name != startName)
        ++start;
    if (start == snapshots.size())
        return DescriptionError(error, path, "start: expected the name of a snapshot");

    std::vector<std::pair<uint32_t, uint32_t>> exposed;
    const rapidjson::Value* exposedList = List(description, "exposed", 0, kMaxExposed, path, error);
    if (!exposedList)
        return false;
    std::map<std::string, bool> exposedNames;
    for (rapidjson::SizeType index = 0; index < exposedList->Size(); ++index) {
        const std::string at = path + At("exposed", index);
        const rapidjson::Value& entry = (*exposedList)[index];
        std::string name, parameter;
        if (!CheckDescriptionMembers(entry, kMixerExposedDescriptionKeys, at, error) ||
            !ReadName(entry, name, at, error) || !ReadDescriptionText(entry, "parameter", parameter, at, error))
            return false;
        auto found = parameters.indices.find(parameter);
        if (found == parameters.indices.end())
            return DescriptionError(error, at, "parameter: expected the name of a parameter");
        if (!exposedNames.emplace(name, true).second)
            return DescriptionError(error, at, "name: \"" + name + "\" is exposed twice");
        exposed.emplace_back(ComputeStringCRC32(name.c_str()), found->second);
    }

    BlobAllocator& allocator = mixer.GetBlobAllocator();
    AudioMixerConstant* constant = BuildConstant(allocator, groups, effects, plugins, snapshots, exposed);
    const char* failed = nullptr;
    if (!constant || !CheckAudioMixerConstant(*constant, &failed)) {
        DestroyAudioMixerConstant(constant, allocator);
        return DescriptionError(error, path,
                                std::string("the mixer fails the player's check (") +
                                    (failed ? failed : "out of memory") + ")");
    }
    mixer.AdoptConstant(constant);
    LinkObjects(mixer, *constant, groups, snapshots, start);
    return true;
}
