#include "Tools/DataWriter/ParticleSystemDescription.h"

#include "Tools/DataWriter/DescriptionKeys.h"
#include "Tools/DataWriter/DescriptionMembers.h"

#include <cstring>
#include <iterator>
#include <vector>

namespace {
using JsonValue = rapidjson::Value;

enum class MemberKind
{
    kFloat,
    kBoolean,
    kUnsigned,
    kByte,
    kInteger,
};

struct SystemMember
{
    const char* name;
    // Stored path below the object: names separated by '.'.
    const char* storedPath;
    MemberKind kind;
};

const SystemMember kSettings[] = {
    {"lengthInSec", "lengthInSec", MemberKind::kFloat},
    {"looping", "looping", MemberKind::kBoolean},
    {"prewarm", "prewarm", MemberKind::kBoolean},
    {"playOnAwake", "playOnAwake", MemberKind::kBoolean},
    {"randomSeed", "randomSeed", MemberKind::kUnsigned},
};

const SystemMember kInitial[] = {
    {"startLifetime", "InitialModule.startLifetime.scalar", MemberKind::kFloat},
    {"startSpeed", "InitialModule.startSpeed.scalar", MemberKind::kFloat},
    {"startSize", "InitialModule.startSize.scalar", MemberKind::kFloat},
    {"gravityModifier", "InitialModule.gravityModifier", MemberKind::kFloat},
    {"maxParticles", "InitialModule.maxNumParticles", MemberKind::kInteger},
};

const SystemMember kEmission[] = {
    {"enabled", "EmissionModule.enabled", MemberKind::kBoolean},
    {"rate", "EmissionModule.rate.scalar", MemberKind::kFloat},
    // One byte in the stored form.
    {"burstCount", "EmissionModule.m_BurstCount", MemberKind::kByte},
};

const SystemMember kShape[] = {
    {"enabled", "ShapeModule.enabled", MemberKind::kBoolean},
    {"type", "ShapeModule.type", MemberKind::kInteger},
    {"radius", "ShapeModule.radius", MemberKind::kFloat},
    {"angle", "ShapeModule.angle", MemberKind::kFloat},
    {"length", "ShapeModule.length", MemberKind::kFloat},
    {"boxX", "ShapeModule.boxX", MemberKind::kFloat},
    {"boxY", "ShapeModule.boxY", MemberKind::kFloat},
    {"boxZ", "ShapeModule.boxZ", MemberKind::kFloat},
    {"arc", "ShapeModule.arc", MemberKind::kFloat},
    {"randomDirection", "ShapeModule.randomDirection", MemberKind::kBoolean},
};

// The motion modules' curves set their constants.
const SystemMember kVelocity[] = {
    {"enabled", "VelocityModule.enabled", MemberKind::kBoolean},
    {"x", "VelocityModule.x.scalar", MemberKind::kFloat},
    {"y", "VelocityModule.y.scalar", MemberKind::kFloat},
    {"z", "VelocityModule.z.scalar", MemberKind::kFloat},
    {"inWorldSpace", "VelocityModule.inWorldSpace", MemberKind::kBoolean},
};

const SystemMember kForce[] = {
    {"enabled", "ForceModule.enabled", MemberKind::kBoolean},
    {"x", "ForceModule.x.scalar", MemberKind::kFloat},
    {"y", "ForceModule.y.scalar", MemberKind::kFloat},
    {"z", "ForceModule.z.scalar", MemberKind::kFloat},
    {"inWorldSpace", "ForceModule.inWorldSpace", MemberKind::kBoolean},
    {"randomizePerFrame", "ForceModule.randomizePerFrame", MemberKind::kBoolean},
};

const SystemMember kClampVelocity[] = {
    {"enabled", "ClampVelocityModule.enabled", MemberKind::kBoolean},
    {"magnitude", "ClampVelocityModule.magnitude.scalar", MemberKind::kFloat},
    {"x", "ClampVelocityModule.x.scalar", MemberKind::kFloat},
    {"y", "ClampVelocityModule.y.scalar", MemberKind::kFloat},
    {"z", "ClampVelocityModule.z.scalar", MemberKind::kFloat},
    {"separateAxis", "ClampVelocityModule.separateAxis", MemberKind::kBoolean},
    {"inWorldSpace", "ClampVelocityModule.inWorldSpace", MemberKind::kBoolean},
    {"dampen", "ClampVelocityModule.dampen", MemberKind::kFloat},
};

struct MemberGroup
{
    const char* name; // null for the members of the top level
    const SystemMember* members;
    size_t count;
};

const MemberGroup kGroups[] = {
    {nullptr, kSettings, std::size(kSettings)},
    {"initial", kInitial, std::size(kInitial)},
    {"emission", kEmission, std::size(kEmission)},
    {"shape", kShape, std::size(kShape)},
    {"velocity", kVelocity, std::size(kVelocity)},
    {"force", kForce, std::size(kForce)},
    {"clampVelocity", kClampVelocity, std::size(kClampVelocity)},
};

bool CheckKind(const SystemMember& member, const JsonValue& value, const std::string& path, std::string& error)
{
    float number = 0.0f;
    switch (member.kind) {
    case MemberKind::kFloat:
        return ReadFiniteFloat(value, number) ||
               DescriptionError(error, path, std::string(member.name) + ": expected a finite number");
    case MemberKind::kBoolean:
        return value.IsBool() || DescriptionError(error, path, std::string(member.name) + ": expected true or false");
    case MemberKind::kUnsigned:
        return value.IsUint() ||
               DescriptionError(error, path, std::string(member.name) + ": expected an integer from 0 to 4294967295");
    case MemberKind::kByte:
        return (value.IsUint() && value.GetUint() <= 255) ||
               DescriptionError(error, path, std::string(member.name) + ": expected an integer from 0 to 255");
    case MemberKind::kInteger:
        return value.IsInt() || DescriptionError(error, path, std::string(member.name) + ": expected a 32-bit integer");
    }
    return false;
}

std::vector<std::string> SplitPath(const char* storedPath)
{
    std::vector<std::string> names;
    for (const char* start = storedPath;;) {
        const char* dot = std::strchr(start, '.');
        names.emplace_back(start, dot ? static_cast<size_t>(dot - start) : std::strlen(start));
        if (!dot)
            return names;
        start = dot + 1;
    }
}

// The field is given in fields too, or a structure on its way is given as something other than an object.
bool GivenAlready(const JsonValue* given, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        if (!given)
            return false;
        if (!given->IsObject())
            return true;
        auto member = given->FindMember(name.c_str());
        if (member == given->MemberEnd())
            return false;
        given = &member->value;
    }
    return true;
}

// Sets fields[names...] to value, making the objects on the way.
void SetAtPath(JsonValue& fields, const std::vector<std::string>& names, const JsonValue& value,
               rapidjson::Document::AllocatorType& allocator)
{
    JsonValue* at = &fields;
    for (size_t index = 0; index + 1 < names.size(); ++index) {
        if (!at->HasMember(names[index].c_str()))
            at->AddMember(JsonValue(names[index].c_str(), allocator), JsonValue(rapidjson::kObjectType), allocator);
        at = &(*at)[names[index].c_str()];
    }
    at->AddMember(JsonValue(names.back().c_str(), allocator), JsonValue(value, allocator), allocator);
}

bool AddGroup(const MemberGroup& group, const JsonValue& values, const JsonValue* given, JsonValue& fields,
              rapidjson::Document::AllocatorType& allocator, const std::string& path, std::string& error)
{
    for (size_t index = 0; index < group.count; ++index) {
        const SystemMember& member = group.members[index];
        auto value = values.FindMember(member.name);
        if (value == values.MemberEnd())
            continue;
        if (!CheckKind(member, value->value, path, error))
            return false;
        const std::vector<std::string> names = SplitPath(member.storedPath);
        // Merged fields are a copy of the given ones: a given field would be met again here.
        if (GivenAlready(given, names))
            return DescriptionError(error, path,
                                    std::string(member.name) + ": " + member.storedPath + " is also given in fields");
        SetAtPath(fields, names, value->value, allocator);
    }
    return true;
}

template <typename Names> bool CheckGroupMembers(const JsonValue& values, const MemberGroup& group, Names extra,
                                                 const std::string& path, std::string& error)
{
    // path ends in the "." that would lead into the group.
    if (!values.IsObject())
        return DescriptionError(error, path.substr(0, path.size() - 1), ": expected an object");
    for (auto member = values.MemberBegin(); member != values.MemberEnd(); ++member) {
        bool known = false;
        for (size_t index = 0; index < group.count; ++index)
            known = known || std::strcmp(group.members[index].name, member->name.GetString()) == 0;
        for (const char* name : extra)
            known = known || std::strcmp(name, member->name.GetString()) == 0;
        if (!known)
            return DescriptionError(error, path, std::string("unknown member \"") + member->name.GetString() + "\"");
    }
    return true;
}
} // namespace

bool DescribeParticleSystemFields(const JsonValue& system, const JsonValue* given, JsonValue& fields,
                                  rapidjson::Document::AllocatorType& allocator, const std::string& path,
                                  std::string& error)
{
    std::vector<const char*> groupNames;
    for (const MemberGroup& group : kGroups)
        if (group.name)
            groupNames.push_back(group.name);
    if (!CheckGroupMembers(system, kGroups[0], groupNames, path, error))
        return false;
    for (const MemberGroup& group : kGroups) {
        if (!group.name) {
            if (!AddGroup(group, system, given, fields, allocator, path, error))
                return false;
            continue;
        }
        auto values = system.FindMember(group.name);
        if (values == system.MemberEnd())
            continue;
        const std::string groupPath = path + group.name + ".";
        if (!CheckGroupMembers(values->value, group, std::vector<const char*>(), groupPath, error) ||
            !AddGroup(group, values->value, given, fields, allocator, groupPath, error))
            return false;
    }
    return true;
}

std::string MakeParticleSystemKeySections()
{
    std::string text;
    for (const MemberGroup& group : kGroups) {
        std::vector<const char*> keys;
        for (size_t index = 0; index < group.count; ++index)
            keys.push_back(group.members[index].name);
        if (!group.name) {
            for (const MemberGroup& nested : kGroups)
                if (nested.name)
                    keys.push_back(nested.name);
        }
        const std::string part = group.name ? std::string("particleSystem.") + group.name : "particleSystem";
        const DescriptionKeyList list{
            part.c_str(), group.name ? "one module's values" : "a \"ParticleSystem\" component's settings and modules",
            "ParticleSystemDescription.h", keys.data(), keys.size()};
        text += MakeDescriptionKeySection(list);
    }
    return text;
}
