#include "Runtime/Files/ScreenshotRequest.h"

#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <filesystem>
#include <unistd.h>

namespace {
constexpr int kMaxSuperSize = 16;

ScreenshotRequest g_Request;

// Lexically below the folder (".." already folded away), compared byte for byte.
bool IsInsideFolder(const std::filesystem::path& file, const EngineString& folder)
{
    if (folder.empty())
        return false;
    const std::filesystem::path base = std::filesystem::path(folder.c_str()).lexically_normal();
    const std::filesystem::path relative = file.lexically_relative(base);
    return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

EngineString CurrentFolder()
{
    char buffer[4096];
    return getcwd(buffer, sizeof(buffer)) ? EngineString(buffer) : EngineString();
}
} // namespace

bool RequestScreenshot(const char* fileName, int superSize)
{
    const EngineString resolved = ToAbsolutePath(fileName ? fileName : "");
    std::filesystem::path file(resolved.c_str());
    // Without a mounted file system the name stays relative: it is taken against the current folder.
    std::error_code error;
    if (file.is_relative())
        file = std::filesystem::absolute(file, error);
    file = file.lexically_normal();
    if (!IsInsideFolder(file, CurrentFolder()) && !IsInsideFolder(file, GetPersistentDataPath()) &&
        !IsInsideFolder(file, GetTemporaryCachePath())) {
        const EngineString message = FormatString(
            "Screenshot file '%s' is refused: it must lie inside the current, persistent-data or temporary-cache folder",
            fileName ? fileName : "");
        ORBEL_ERROR(message.c_str());
        return false;
    }
    g_Request.path = file.c_str();
    g_Request.superSize = superSize < 0 ? 0 : (superSize > kMaxSuperSize ? kMaxSuperSize : superSize);
    return true;
}

const ScreenshotRequest& GetScreenshotRequest()
{
    return g_Request;
}

void ClearScreenshotRequest()
{
    g_Request = ScreenshotRequest();
}
