// datawriter [--data <game data folder>] <description.json> <output file>: writes the serialized file a JSON
// description gives (the schema is in DataDescription.h). With a data folder, script components bind to the
// compiled scripts in its "Managed" folder and their own fields can be given. Audio clips' sounds go into
// "<output file without extension>.resource" beside it. Errors go to the standard error with
// exit code 1. datawriter --archive <description.json> <output file> packs an archive container instead
// (ArchivePacker.h), and datawriter --bundle <description.json> <output file> an asset bundle (BundleWriter.h).
// datawriter --keys prints the members each part of a description may hold (DescriptionKeys.h).
#include "Runtime/Foundation/Threads/CurrentThread.h"
#include "Tools/DataWriter/ArchivePacker.h"
#include "Tools/DataWriter/BundleWriter.h"
#include "Tools/DataWriter/ClipDescription.h"
#include "Tools/DataWriter/DataDescription.h"
#include "Tools/DataWriter/DescriptionKeys.h"
#include "Tools/DataWriter/ObjectModelScope.h"
#include "Tools/DataWriter/ParticleSystemDescription.h"
#include "Tools/DataWriter/ScriptHost.h"
#include "Tools/DataWriter/SerializedFileWriter.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {
// Descriptions are small; a larger file is a mistake.
constexpr std::streamoff kMaxDescriptionBytes = 64 << 20;

bool ReadDescription(const char* path, std::string& text, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = std::string("cannot read \"") + path + "\"";
        return false;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < 0 || size > kMaxDescriptionBytes) {
        error = std::string("\"") + path + "\" is not a description of at most 64 MB";
        return false;
    }
    file.seekg(0);
    text.resize(static_cast<size_t>(size));
    if (!file.read(text.data(), size)) {
        error = std::string("cannot read \"") + path + "\"";
        return false;
    }
    return true;
}

// The members every part of a description may hold, as docs/making-a-game.md's reference gives them.
std::string MakeDescriptionKeyReference()
{
    size_t count = 0;
    const DescriptionKeyList* const* lists = GetDescriptionKeyLists(count);
    std::string text;
    for (size_t index = 0; index < count; ++index) {
        text += MakeDescriptionKeySection(*lists[index]);
        // The particle system's lists are its reader's own table.
        if (lists[index] == &kAnimatorDescriptionKeys)
            text += MakeParticleSystemKeySections();
    }
    return text;
}
} // namespace

int main(int argc, char** argv)
{
    RecordMainThread();
    if (argc == 2 && std::strcmp(argv[1], "--keys") == 0) {
        std::fputs(MakeDescriptionKeyReference().c_str(), stdout);
        return 0;
    }
    const bool archive = argc == 4 && std::strcmp(argv[1], "--archive") == 0;
    if (archive || (argc == 4 && std::strcmp(argv[1], "--bundle") == 0)) {
        std::string description;
        std::string error;
        const std::string folder = std::filesystem::path(argv[2]).parent_path().string();
        bool written = ReadDescription(argv[2], description, error);
        if (written && archive) {
            written = PackArchiveFromJson(description, folder, argv[3], error);
        } else if (written) {
            ObjectModelScope objectModel;
            written = WriteBundleFromJson(description, folder, argv[3], error);
        }
        if (!written) {
            std::fprintf(stderr, "datawriter: %s: %s\n", argv[2], error.c_str());
            std::error_code ignored;
            std::filesystem::remove(argv[3], ignored); // no half-written container is left behind
            return 1;
        }
        return 0;
    }
    const char* dataFolder = nullptr;
    int first = 1;
    if (argc == 5 && std::strcmp(argv[1], "--data") == 0) {
        dataFolder = argv[2];
        first = 3;
    }
    if (argc != first + 2) {
        std::fprintf(stderr,
                     "usage: %s [--data <game data folder>] <description.json> <output file>\n"
                     "       %s --archive <description.json> <output file>\n"
                     "       %s --bundle <description.json> <output file>\n"
                     "       %s --keys\n",
                     argc > 0 ? argv[0] : "datawriter", argc > 0 ? argv[0] : "datawriter",
                     argc > 0 ? argv[0] : "datawriter", argc > 0 ? argv[0] : "datawriter");
        return 2;
    }
    const char* descriptionPath = argv[first];
    const char* outputPath = argv[first + 1];
    std::string description;
    std::string error;
    std::vector<uint8_t> bytes;
    DescribedResources resources;
    resources.sourceName = ResourceFileNameFor(outputPath);
    resources.folder = std::filesystem::path(descriptionPath).parent_path().string();
    bool written = ReadDescription(descriptionPath, description, error);
    if (written) {
        ObjectModelScope objectModel;
        std::unique_ptr<ScriptHost> scripts = dataFolder ? std::make_unique<ScriptHost>(dataFolder) : nullptr;
        written = WriteSerializedFileFromJson(description, bytes, error, scripts.get(), &resources);
    }
    written = written && WriteBytesToFile(bytes, outputPath, error);
    // Clips' sounds go into one resource file beside the written file.
    if (written && !resources.bytes.empty())
        written = WriteBytesToFile(resources.bytes,
                                   (std::filesystem::path(outputPath).parent_path() / resources.sourceName).string(),
                                   error);
    const std::filesystem::path outputFolder = std::filesystem::path(outputPath).parent_path();
    for (const auto& [name, fileBytes] : resources.folderFiles) {
        if (!written)
            break;
        const std::filesystem::path path = outputFolder / name;
        std::error_code made;
        std::filesystem::create_directories(path.parent_path(), made);
        written = WriteBytesToFile(std::vector<uint8_t>(fileBytes.begin(), fileBytes.end()), path.string(), error);
    }
    if (!written) {
        std::fprintf(stderr, "datawriter: %s: %s\n", descriptionPath, error.c_str());
        return 1;
    }
    return 0;
}
