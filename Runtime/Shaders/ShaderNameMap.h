#pragma once

#include <map>
#include <string>
#include <string_view>

class Object;

// The current name of a legacy built-in shader name, or null. The table keeps old names resolving; names
// that begin with a space are distinct entries.
const char* LegacyShaderName(std::string_view name);

// Shaders that can be found by name at run time: references (instance IDs) to names, and the index by name
// rebuilt after every read.
class NameToObjectMap
{
public:
    using ObjectToName = std::map<int, std::string>;

    void Add(int instanceID, const std::string& name) { m_ObjectToName[instanceID] = name; }
    ObjectToName& GetObjectToName() { return m_ObjectToName; }
    const ObjectToName& GetObjectToName() const { return m_ObjectToName; }
    void RebuildNameIndex();

    // Every entry of the name resolved in index order (those that do not resolve are skipped): the first
    // becomes the result, and each later one replaces it unless it is fully hidden (hide flags holding all of
    // the bits of 61). Then, when nothing was found, the same under the legacy table's current name.
    Object* FindShader(std::string_view name) const;

private:
    Object* FindInIndex(std::string_view name) const;

    ObjectToName m_ObjectToName;
    std::multimap<std::string, int, std::less<>> m_NameIndex;
};
