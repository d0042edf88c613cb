#include "Runtime/Files/StreamedResource.h"

#include "Runtime/Files/DataPath.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

bool ResolveStreamedResourceSource(const StreamedResource& resource, std::string_view serializedFilePath,
                                   EngineString& out)
{
    EngineString folder = GetParentPathName(serializedFilePath);
    std::string_view source = resource.m_Source;
    if (!folder.empty() && source.size() > folder.size() && source.substr(0, folder.size()) == folder &&
        source[folder.size()] == '/')
        source.remove_prefix(folder.size() + 1);
    DataPathError error = ResolveDataPath(folder, source, out);
    if (error == DataPathError::kNone)
        return true;
    ORBEL_ERROR(FormatString("Streamed resource '%s' of '%s' refused: %s", resource.m_Source.c_str(),
                             EngineString(serializedFilePath).c_str(), GetDataPathErrorText(error))
                    .c_str());
    return false;
}
