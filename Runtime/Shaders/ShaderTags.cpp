#include "Runtime/Shaders/ShaderTags.h"

#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {
struct CaseInsensitiveLess
{
    bool operator()(const std::string& a, const std::string& b) const
    {
        return CompareIgnoreCase(a.c_str(), b.c_str()) < 0;
    }
};

struct TagTable
{
    std::mutex lock;
    std::map<std::string, int, CaseInsensitiveLess> ids;
    std::vector<const std::string*> names;
};

TagTable& Table()
{
    static TagTable s_Table;
    return s_Table;
}

int EnterLocked(TagTable& table, const char* text)
{
    auto found = table.ids.find(text);
    if (found != table.ids.end())
        return found->second;
    const int id = static_cast<int>(table.names.size());
    auto inserted = table.ids.emplace(text, id).first;
    table.names.push_back(&inserted->first);
    return id;
}

void InitializeLocked(TagTable& table)
{
    if (!table.names.empty())
        return;
    static const char* const kFixed[] = {
        "LIGHTMODE",       "SHADOWCASTER", "SHADOWCOLLECTOR", "Vertex",         "VertexLM",
        "VertexLMRGBM",    "true",         "QUEUE",           "REQUIREOPTIONS", "FORCENOSHADOWCASTING",
        "IGNOREPROJECTOR", "SHADOWSUPPORT"};
    for (const char* text : kFixed)
        EnterLocked(table, text);
}
} // namespace

namespace ShaderTag {
int GetOrCreateID(const char* text)
{
    TagTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    InitializeLocked(table);
    return EnterLocked(table, text ? text : "");
}

const char* GetName(int id)
{
    TagTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    if (id < 0 || static_cast<size_t>(id) >= table.names.size())
        return "<unknown tag>";
    return table.names[static_cast<size_t>(id)]->c_str();
}

void Initialize()
{
    TagTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    InitializeLocked(table);
}

void Cleanup()
{
    TagTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    table.names.clear();
    table.ids.clear();
}
} // namespace ShaderTag
