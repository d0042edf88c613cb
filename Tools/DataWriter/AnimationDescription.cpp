#include "Tools/DataWriter/AnimationDescription.h"

#include "Runtime/Animation/Assets/AnimationClip.h"
#include "Runtime/Animation/Binding/TransformPathHash.h"
#include "Runtime/Animation/Evaluation/Clip/ClipBuilder.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Tools/DataWriter/DescriptionKeys.h"
#include "Tools/DataWriter/DescriptionMembers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <set>
#include <tuple>
#include <type_traits>
#include <vector>

namespace {
using JsonValue = rapidjson::Value;

// What a description may ask for: far more than a hand-written clip needs, little enough to bake at once.
constexpr rapidjson::SizeType kMaxCurves = 1024;
constexpr size_t kMaxKeysInAll = 65536;
constexpr double kMinSampleRate = 1;
constexpr double kMaxSampleRate = 1000;
constexpr int kTransformClassID = 4;

// The transform channels as bindings number them; kFloatProperty for a component's float.
enum Channel : uint32_t
{
    kFloatProperty = 0,
    kPosition = 1,
    kRotation = 2,
    kScale = 3,
    kEuler = 4,
};

struct ChannelName
{
    const char* name;
    Channel channel;
};
constexpr ChannelName kChannelNames[] = {
    {"position", kPosition}, {"rotation", kRotation}, {"scale", kScale}, {"euler", kEuler}};

// Bindings of Euler curves carry the curve's rotation order above this.
constexpr uint8_t kEulerCustomTypeBase = 10;

int ComponentCount(Channel channel)
{
    return channel == kFloatProperty ? 1 : channel == kRotation ? 4 : 3;
}

// One described curve, its keys split into components: values[key * components + component].
struct DescribedCurve
{
    Channel channel = kFloatProperty;
    std::string path;
    int classID = kTransformClassID;
    std::string attribute;
    int components = 1;
    std::vector<float> times;
    std::vector<float> values;
    std::vector<float> inSlopes;
    std::vector<float> outSlopes;
};

struct DescribedAnimation
{
    bool loop = false;
    float sampleRate = 60.0f;
    std::vector<DescribedCurve> curves;
};

// components numbers: one number for a float property, else an array of them. Absent leaves out at zeros.
bool ReadComponents(const JsonValue& key, const char* name, int components, bool required, float* out,
                    const std::string& path, std::string& error)
{
    auto member = key.FindMember(name);
    if (member == key.MemberEnd())
        return !required || DescriptionError(error, path, std::string(name) + ": required");
    const std::string expected = components == 1 ? "a finite number" : std::to_string(components) + " finite numbers";
    if (components == 1)
        return ReadFiniteFloat(member->value, out[0]) ||
               DescriptionError(error, path, std::string(name) + ": expected " + expected);
    if (!member->value.IsArray() || member->value.Size() != rapidjson::SizeType(components))
        return DescriptionError(error, path, std::string(name) + ": expected " + expected);
    for (int component = 0; component < components; ++component)
        if (!ReadFiniteFloat(member->value[rapidjson::SizeType(component)], out[component]))
            return DescriptionError(error, path, std::string(name) + ": expected " + expected);
    return true;
}

bool ReadKeys(const JsonValue& keys, DescribedCurve& curve, size_t& keysInAll, const std::string& path,
              std::string& error)
{
    if (!keys.IsArray() || keys.Empty())
        return DescriptionError(error, path, "keys: expected an array of at least one key");
    if (keys.Size() > kMaxKeysInAll - keysInAll)
        return DescriptionError(error, path, "keys: more than " + std::to_string(kMaxKeysInAll) + " keys in all");
    keysInAll += keys.Size();
    const size_t count = keys.Size();
    const size_t width = size_t(curve.components);
    curve.times.resize(count);
    curve.values.assign(count * width, 0.0f);
    curve.inSlopes.assign(count * width, 0.0f);
    curve.outSlopes.assign(count * width, 0.0f);
    for (rapidjson::SizeType index = 0; index < keys.Size(); ++index) {
        const JsonValue& key = keys[index];
        const std::string keyPath = path + "keys[" + std::to_string(index) + "].";
        if (!CheckDescriptionMembers(key, kCurveKeyDescriptionKeys, keyPath, error))
            return false;
        auto time = key.FindMember("time");
        if (time == key.MemberEnd() || !ReadFiniteFloat(time->value, curve.times[index]))
            return DescriptionError(error, keyPath, "time: expected a finite number");
        if (index > 0 && !(curve.times[index] > curve.times[index - 1]))
            return DescriptionError(error, keyPath, "time: keys must be given in increasing time");
        const size_t at = index * width;
        if (!ReadComponents(key, "value", curve.components, true, &curve.values[at], keyPath, error) ||
            !ReadComponents(key, "inSlope", curve.components, false, &curve.inSlopes[at], keyPath, error) ||
            !ReadComponents(key, "outSlope", curve.components, false, &curve.outSlopes[at], keyPath, error))
            return false;
    }
    return true;
}

// The class of a float property: a registered class whose properties bind by name.
bool ReadPropertyClass(const JsonValue& entry, DescribedCurve& curve, const std::string& path, std::string& error)
{
    std::string className;
    if (!ReadDescriptionText(entry, "class", className, path, error))
        return false;
    if (!entry.HasMember("class") || !entry.HasMember("attribute"))
        return DescriptionError(error, path, "give either \"property\" or both \"class\" and \"attribute\"");
    curve.classID = ClassNameToClassID(className.c_str());
    if (curve.classID < 0 || curve.classID > UINT16_MAX)
        return DescriptionError(error, path, "class: \"" + className + "\" is not a registered class");
    if (curve.classID == kTransformClassID)
        return DescriptionError(error, path, "class: a Transform's channels are given by \"property\"");
    if (IsDerivedFromClassID(curve.classID, MonoBehaviour::kClassID))
        return DescriptionError(error, path,
                                "class: a script's fields need their script, which a description does not give");
    if (!ReadDescriptionText(entry, "attribute", curve.attribute, path, error))
        return false;
    if (curve.attribute.empty())
        return DescriptionError(error, path, "attribute: expected the name of a property");
    return true;
}

bool ReadCurve(const JsonValue& entry, DescribedCurve& curve, size_t& keysInAll, const std::string& path,
               std::string& error)
{
    if (!CheckDescriptionMembers(entry, kCurveDescriptionKeys, path, error) ||
        !ReadDescriptionText(entry, "path", curve.path, path, error))
        return false;
    auto property = entry.FindMember("property");
    if (property != entry.MemberEnd()) {
        if (entry.HasMember("class") || entry.HasMember("attribute"))
            return DescriptionError(error, path, "give either \"property\" or both \"class\" and \"attribute\"");
        bool known = false;
        for (const ChannelName& name : kChannelNames)
            if (property->value.IsString() && std::strcmp(property->value.GetString(), name.name) == 0) {
                curve.channel = name.channel;
                known = true;
            }
        if (!known)
            return DescriptionError(error, path,
                                    "property: expected \"position\", \"rotation\", \"scale\" or \"euler\"");
    } else if (!ReadPropertyClass(entry, curve, path, error)) {
        return false;
    }
    curve.components = ComponentCount(curve.channel);
    auto keys = entry.FindMember("keys");
    if (keys == entry.MemberEnd())
        return DescriptionError(error, path, "keys: required");
    return ReadKeys(keys->value, curve, keysInAll, path, error);
}

bool ReadAnimation(const JsonValue& animation, DescribedAnimation& described, const std::string& path,
                   std::string& error)
{
    if (!CheckDescriptionMembers(animation, kAnimationDescriptionKeys, path, error))
        return false;
    auto loop = animation.FindMember("loop");
    if (loop != animation.MemberEnd()) {
        if (!loop->value.IsBool())
            return DescriptionError(error, path, "loop: expected true or false");
        described.loop = loop->value.GetBool();
    }
    auto rate = animation.FindMember("sampleRate");
    if (rate != animation.MemberEnd()) {
        if (!rate->value.IsNumber() || !(rate->value.GetDouble() >= kMinSampleRate) ||
            !(rate->value.GetDouble() <= kMaxSampleRate))
            return DescriptionError(error, path, "sampleRate: expected a number from 1 to 1000");
        described.sampleRate = static_cast<float>(rate->value.GetDouble());
    }
    auto curves = animation.FindMember("curves");
    if (curves == animation.MemberEnd() || !curves->value.IsArray() || curves->value.Empty() ||
        curves->value.Size() > kMaxCurves)
        return DescriptionError(error, path,
                                "curves: expected an array of 1 to " + std::to_string(kMaxCurves) + " curves");
    size_t keysInAll = 0;
    std::set<std::tuple<std::string, int, uint32_t, std::string>> seen;
    described.curves.resize(curves->value.Size());
    for (rapidjson::SizeType index = 0; index < curves->value.Size(); ++index) {
        DescribedCurve& curve = described.curves[index];
        const std::string curvePath = path + "curves[" + std::to_string(index) + "].";
        if (!ReadCurve(curves->value[index], curve, keysInAll, curvePath, error))
            return false;
        if (!seen.emplace(curve.path, curve.classID, curve.channel, curve.attribute).second)
            return DescriptionError(error, curvePath, "the path's property is given by an earlier curve too");
    }
    return true;
}

template <typename Value> Value ValueAt(const std::vector<float>& values, size_t key)
{
    if constexpr (std::is_same_v<Value, float>) {
        return values[key];
    } else {
        Value value;
        for (int component = 0; component < int(sizeof(Value) / sizeof(float)); ++component)
            value[component] = values[key * sizeof(Value) / sizeof(float) + size_t(component)];
        return value;
    }
}

template <typename Value> void FillCurve(const DescribedCurve& described, AnimationCurve<Value>& curve)
{
    std::vector<Keyframe<Value>> keys(described.times.size());
    for (size_t key = 0; key < keys.size(); ++key) {
        keys[key].time = described.times[key];
        keys[key].value = ValueAt<Value>(described.values, key);
        keys[key].inSlope = ValueAt<Value>(described.inSlopes, key);
        keys[key].outSlope = ValueAt<Value>(described.outSlopes, key);
    }
    curve.AssignKeys(keys.data(), keys.data() + keys.size());
}

template <typename Value, typename Set> void AddTransformCurve(const DescribedCurve& described, Set& set)
{
    set.emplace_back();
    set.back().path = EngineString(described.path.c_str());
    FillCurve<Value>(described, set.back().curve);
}

void FillCurveSets(const DescribedAnimation& described, AnimationClip& clip)
{
    for (const DescribedCurve& curve : described.curves) {
        switch (curve.channel) {
        case kPosition:
            AddTransformCurve<Vector3f>(curve, clip.GetPositionCurves());
            break;
        case kRotation:
            AddTransformCurve<Quaternionf>(curve, clip.GetRotationCurves());
            break;
        case kScale:
            AddTransformCurve<Vector3f>(curve, clip.GetScaleCurves());
            break;
        case kEuler:
            AddTransformCurve<Vector3f>(curve, clip.GetEulerCurves());
            break;
        case kFloatProperty: {
            FloatCurve& record = clip.GetFloatCurves().emplace_back();
            record.path = EngineString(curve.path.c_str());
            record.attribute = EngineString(curve.attribute.c_str());
            record.classID = curve.classID;
            FillCurve<float>(curve, record.curve);
            break;
        }
        }
    }
}

// What the muscle clip is baked from: one float curve per component, in the order of the described curves.
struct MuscleClipBake
{
    std::vector<AnimationCurve<float>> componentCurves;
    std::vector<animation::ClipCurveSource> sources;
    std::vector<int32_t> noMuscleCurves;
    std::vector<bool> constantCurve; // per described curve
    animation::ClipBuildSettings settings;
    bool loop = false;
};

void PrepareBake(const DescribedAnimation& described, MuscleClipBake& bake)
{
    size_t componentCount = 0;
    for (const DescribedCurve& curve : described.curves)
        componentCount += size_t(curve.components);
    bake.componentCurves.resize(componentCount);
    bake.settings.beginTime = described.curves.front().times.front();
    bake.settings.endTime = described.curves.front().times.back();
    bake.settings.sampleRate = described.sampleRate;
    bake.loop = described.loop;
    size_t next = 0;
    for (const DescribedCurve& curve : described.curves) {
        bool constant = true;
        const size_t first = next;
        for (int component = 0; component < curve.components; ++component, ++next) {
            std::vector<Keyframe<float>> keys(curve.times.size());
            for (size_t key = 0; key < keys.size(); ++key) {
                const size_t at = key * size_t(curve.components) + size_t(component);
                keys[key].time = curve.times[key];
                keys[key].value = curve.values[at];
                keys[key].inSlope = curve.inSlopes[at];
                keys[key].outSlope = curve.outSlopes[at];
            }
            bake.componentCurves[next].AssignKeys(keys.data(), keys.data() + keys.size());
            constant = constant && animation::ChooseClipCurveForm(bake.componentCurves[next]) ==
                                       animation::ClipCurveForm::kConstant;
        }
        // All of a property's curves go to one store, so that its binding names one run of curves.
        const auto form = constant ? animation::ClipCurveForm::kConstant : animation::ClipCurveForm::kStreamed;
        for (size_t component = first; component < next; ++component)
            bake.sources.push_back(animation::ClipCurveSource{&bake.componentCurves[component], form});
        bake.constantCurve.push_back(constant);
        bake.settings.beginTime = std::min(bake.settings.beginTime, curve.times.front());
        bake.settings.endTime = std::max(bake.settings.endTime, curve.times.back());
    }
    bake.noMuscleCurves.assign(bake.sources.size(), -1);
}

animation::ClipMuscleConstant* BakeMuscleClip(BlobAllocator& allocator, void* context)
{
    MuscleClipBake& bake = *static_cast<MuscleClipBake*>(context);
    animation::ClipMuscleConstant* constant = animation::BuildClipMuscleConstant(
        bake.sources.data(), bake.sources.size(), bake.noMuscleCurves.data(), bake.settings, allocator);
    if (constant)
        constant->m_LoopTime = bake.loop;
    return constant;
}

GenericBinding BindingOf(const DescribedCurve& curve)
{
    GenericBinding binding;
    binding.classID = static_cast<uint16_t>(curve.classID);
    if (curve.channel == kFloatProperty) {
        binding.attribute = ComputeStringCRC32(curve.attribute.c_str());
        return binding;
    }
    binding.path = PathHashOfState(AppendPathHash(kEmptyPathHashState, curve.path.c_str()));
    binding.attribute = curve.channel;
    if (curve.channel == kEuler)
        binding.customType = static_cast<uint8_t>(kEulerCustomTypeBase + AnimationCurve<Vector3f>().GetRotationOrder());
    return binding;
}

// Streamed properties first, then constant ones: the order in which the muscle clip numbers their curves.
void AddBindings(const DescribedAnimation& described, const MuscleClipBake& bake,
                 dynamic_array<GenericBinding>& bindings)
{
    for (bool constant : {false, true})
        for (size_t index = 0; index < described.curves.size(); ++index)
            if (bake.constantCurve[index] == constant)
                bindings.push_back(BindingOf(described.curves[index]));
}
} // namespace

bool DescribeClipAnimation(const JsonValue& animation, AnimationClip& clip, const std::string& path, std::string& error)
{
    DescribedAnimation described;
    if (!ReadAnimation(animation, described, path, error))
        return false;
    clip.SetSampleRate(described.sampleRate);
    FillCurveSets(described, clip);
    MuscleClipBake bake;
    PrepareBake(described, bake);
    if (!clip.BuildMuscleClip(&BakeMuscleClip, &bake))
        return DescriptionError(error, path, "curves: the muscle clip could not be baked from them");
    AddBindings(described, bake, clip.GetBindingConstant().genericBindings);
    return true;
}
