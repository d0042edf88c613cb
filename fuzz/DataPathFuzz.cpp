// Paths from game data through the one resolver: whatever it accepts must stay inside its folder.
#include "Runtime/Files/DataPath.h"
#include "Runtime/Files/FileSystemTypes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {
void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// Every component of the resolved relative part is a plain name.
void CheckRelativePart(std::string_view rest)
{
    Require(!rest.empty());
    size_t position = 0;
    while (position <= rest.size()) {
        size_t end = rest.find('/', position);
        if (end == std::string_view::npos)
            end = rest.size();
        std::string_view component = rest.substr(position, end - position);
        Require(!component.empty() && component != "." && component != "..");
        position = end + 1;
    }
    Require(rest.find('\\') == std::string_view::npos && rest.find('\0') == std::string_view::npos);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string_view kFolders[] = {"Data", "", "/", "Game_Data/"};
    if (size == 0)
        return 0;
    std::string_view folder = kFolders[data[0] % 4];
    std::string_view path(reinterpret_cast<const char*>(data + 1), size - 1);

    EngineString out;
    DataPathError error = ResolveDataPath(folder, path, out);
    if (error != DataPathError::kNone) {
        Require(out.empty());
        return 0;
    }
    std::string_view resolved(out.data(), out.size());
    Require(resolved.size() <= kMaxFilePathLength);
    // Exactly one separator joins the folder and the relative part.
    size_t prefixLength = folder.size() + (!folder.empty() && folder.back() != '/' ? 1 : 0);
    Require(resolved.size() > prefixLength && resolved.substr(0, folder.size()) == folder);
    Require(prefixLength == folder.size() || resolved[folder.size()] == '/');
    CheckRelativePart(resolved.substr(prefixLength));
    return 0;
}
