#include "Runtime/Shaders/ShaderKeywordMap.h"

#include "Runtime/Foundation/Logging/ReportMessage.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace {
struct KeywordTable
{
    std::mutex lock;
    std::map<std::string, int> indices;
};

KeywordTable& Table()
{
    static KeywordTable s_Table;
    return s_Table;
}
} // namespace

namespace ShaderKeywordMap {
int GetOrCreate(const char* name)
{
    KeywordTable& table = Table();
    std::string text;
    {
        std::lock_guard<std::mutex> guard(table.lock);
        auto found = table.indices.find(name);
        if (found != table.indices.end())
            return found->second;
        if (table.indices.size() < static_cast<size_t>(kMaxShaderKeywords)) {
            const int index = static_cast<int>(table.indices.size());
            table.indices.emplace(name, index);
            return index;
        }
        char head[512];
        std::snprintf(head, sizeof(head),
                      "Maximum number (%i) of shader keywords exceeded, keyword %s will be ignored.\nYou will have to "
                      "delete some shaders or make them use less keywords.\nKeywords used in project now:",
                      kMaxShaderKeywords, name);
        text = head;
        for (const auto& entry : table.indices)
            text += " " + entry.first;
    }
    ReportMessageOnce(EngineString(text.c_str()), kReportErrorOnce);
    return kMaxShaderKeywords - 1;
}

void Cleanup()
{
    KeywordTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    table.indices.clear();
}
} // namespace ShaderKeywordMap
