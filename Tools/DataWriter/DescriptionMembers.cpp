#include "Tools/DataWriter/DescriptionMembers.h"

#include <cstring>

bool DescriptionError(std::string& error, const std::string& path, const std::string& what)
{
    error = path + what;
    return false;
}

bool CheckDescriptionMembers(const rapidjson::Value& object, std::initializer_list<const char*> known,
                             const std::string& path, std::string& error)
{
    if (!object.IsObject())
        return DescriptionError(error, path, "expected an object");
    for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member) {
        bool found = false;
        for (const char* name : known)
            found = found || std::strcmp(name, member->name.GetString()) == 0;
        if (!found)
            return DescriptionError(error, path, std::string("unknown member \"") + member->name.GetString() + "\"");
    }
    return true;
}
