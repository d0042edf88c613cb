// Feeds arbitrary answers to the cloud REST client's response reader and to the file-writing listener: the first
// byte says where the header text ends and whether an error text follows it, the rest is the downloaded data.
// Whatever arrives, the code is never negative, success is exactly 200 to 204, header names are upper case
// without line breaks, and the data written is the data received, byte for byte.
#include "fuzz/FuzzSupport.h"

#include "Runtime/Cloud/CloudFileRequest.h"
#include "Runtime/Cloud/CloudRestClient.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Files/LocalFileSystemHandler.h"
#include "Runtime/Files/MemoryFileSystemHandler.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

const EngineString& Folder()
{
    static const EngineString folder = [] {
        CreateFileSystem(NewWithLabel<LocalFileSystemHandler>(kMemFile),
                         NewWithLabel<MemoryFileSystemHandler>(kMemFile, "mem:/"));
        char pattern[] = "/tmp/orbel-cloud-response-fuzz-XXXXXX";
        Check(mkdtemp(pattern) != nullptr);
        return EngineString(pattern);
    }();
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t rest = size - 2;
    const size_t headerEnd = rest * data[0] / 255;
    const size_t errorEnd = headerEnd + (rest - headerEnd) * data[1] / 255;
    const char* text = reinterpret_cast<const char*>(data + 2);
    const std::string_view headers(text, headerEnd);
    const std::string_view error(text + headerEnd, errorEnd - headerEnd);
    const bool hasError = data[1] % 2 == 1;

    CloudResponse response;
    ParseCloudResponse(headers, hasError ? &error : nullptr, response);
    Check(response.code >= 0);
    Check(response.success == (response.code >= 200 && response.code <= 204));
    for (const auto& [name, value] : response.headers) {
        Check(name.find('\n') == EngineString::npos && value.find('\n') == EngineString::npos);
        for (const char character : name)
            Check(character < 'a' || character > 'z');
    }

    // The rest is a finished download's data, handed over in two pieces.
    const EngineString path = Folder() + "/download";
    CloudFileDownloadHandler file;
    Check(file.SetFilePath(path));
    const uint8_t* body = data + 2 + errorEnd;
    const size_t bodySize = size - 2 - errorEnd;
    const size_t half = bodySize / 2;
    size_t taken = file.OnData(body, half);
    taken += file.OnData(body + half, bodySize - half);
    file.OnSuccess();
    Check(file.IsDone() && !file.IsFailed());
    const uint64_t stored = GetFileLength(path);
    Check(stored == taken && taken == bodySize);
    if (bodySize > 0) {
        std::string back(bodySize, '\0');
        Check(ReadFromFile(path, back.data(), 0, bodySize) == bodySize);
        Check(std::memcmp(back.data(), body, bodySize) == 0);
    }
    return 0;
}
