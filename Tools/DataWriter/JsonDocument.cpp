#include "Tools/DataWriter/JsonDocument.h"

#include <rapidjson/error/en.h>

// RapidJSON's parse stacks add to their null start pointer before their first allocation; this file, which
// only parses, is built without the sanitizers' pointer-overflow check (see CMakeLists.txt).
bool ParseDescriptionJson(const std::string& text, rapidjson::Document& document, std::string& error)
{
    document.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNanAndInfFlag>(text.c_str(), text.size());
    if (!document.HasParseError())
        return true;
    error = std::string(rapidjson::GetParseError_En(document.GetParseError())) + " (at byte " +
            std::to_string(document.GetErrorOffset()) + ")";
    return false;
}
