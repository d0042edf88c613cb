#include "Tools/DataWriter/DescriptionMembers.h"

#include "Tools/DataWriter/DescriptionKeys.h"

#include <cfloat>
#include <cmath>
#include <cstring>

bool DescriptionError(std::string& error, const std::string& path, const std::string& what)
{
    error = path + what;
    return false;
}

bool CheckDescriptionMembers(const rapidjson::Value& object, const DescriptionKeyList& known, const std::string& path,
                             std::string& error)
{
    if (!object.IsObject())
        return DescriptionError(error, path, "expected an object");
    if (const char* unknown = FindUnknownDescriptionKey(object, known))
        return DescriptionError(error, path, std::string("unknown member \"") + unknown + "\"");
    return true;
}

bool ReadFiniteFloat(const rapidjson::Value& value, float& out)
{
    if (!value.IsNumber() || !std::isfinite(value.GetDouble()) || std::fabs(value.GetDouble()) > double(FLT_MAX))
        return false;
    out = static_cast<float>(value.GetDouble());
    return true;
}

bool ReadDescriptionText(const rapidjson::Value& parent, const char* name, std::string& out, const std::string& path,
                         std::string& error)
{
    auto member = parent.FindMember(name);
    if (member == parent.MemberEnd())
        return true;
    if (!member->value.IsString() || std::strlen(member->value.GetString()) != member->value.GetStringLength())
        return DescriptionError(error, path, std::string(name) + ": expected text without zero characters");
    out.assign(member->value.GetString(), member->value.GetStringLength());
    return true;
}

bool ReadLocalReference(const rapidjson::Value& reference, int64_t& pathID)
{
    if (!reference.IsObject())
        return false;
    for (auto member = reference.MemberBegin(); member != reference.MemberEnd(); ++member)
        if (std::strcmp(member->name.GetString(), "m_FileID") != 0 &&
            std::strcmp(member->name.GetString(), "m_PathID") != 0)
            return false;
    auto fileID = reference.FindMember("m_FileID");
    auto path = reference.FindMember("m_PathID");
    if ((fileID != reference.MemberEnd() && !(fileID->value.IsInt() && fileID->value.GetInt() == 0)) ||
        path == reference.MemberEnd() || !path->value.IsInt64())
        return false;
    pathID = path->value.GetInt64();
    return true;
}

bool ReadFiniteFloats(const rapidjson::Value& parent, const char* name, float* out, rapidjson::SizeType count)
{
    const auto member = parent.FindMember(name);
    if (member == parent.MemberEnd() || !member->value.IsArray() || member->value.Size() != count)
        return false;
    for (rapidjson::SizeType i = 0; i < count; ++i)
        if (!ReadFiniteFloat(member->value[i], out[i]))
            return false;
    return true;
}
