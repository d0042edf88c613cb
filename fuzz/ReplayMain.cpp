// Replays inputs through a fuzz program without libFuzzer, so that any compiler's sanitizer build can run the
// kept seeds: `<program> <file or folder>...` feeds each regular file (a folder's files in name order) to
// LLVMFuzzerTestOneInput once, naming each on standard error first. A sanitizer report or a crash ends the
// process with its own status; a missing path, an unreadable or oversized file, or a non-zero return fails the run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Programs that need start-up work define it (libFuzzer calls it before the first input).
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {
namespace fs = std::filesystem;

// Seeds are small (fuzzing caps inputs at 64 KiB); a file this large is not a seed.
constexpr std::uintmax_t kMaxInputSize = 64u * 1024 * 1024;

struct Counts
{
    size_t run = 0;
    size_t failed = 0;
};

void Fail(Counts& counts, const fs::path& path, const char* why)
{
    std::fprintf(stderr, "FAILED %s: %s\n", path.c_str(), why);
    ++counts.failed;
}

void ReplayFile(const fs::path& path, Counts& counts)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error)
        return Fail(counts, path, "cannot read its size");
    if (size > kMaxInputSize)
        return Fail(counts, path, "larger than 64 MiB");
    std::ifstream stream(path, std::ios::binary);
    std::vector<char> bytes;
    bytes.reserve(size);
    bytes.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    if (!stream.good() && !stream.eof())
        return Fail(counts, path, "cannot be read");
    // Named before it runs: a crash ends the process, and this line tells which input it was.
    std::fprintf(stderr, "Running: %s\n", path.c_str());
    std::fflush(nullptr);
    // An empty vector's data() may be null; the fuzz entry expects a valid pointer.
    static const uint8_t kEmpty = 0;
    const uint8_t* data = bytes.empty() ? &kEmpty : reinterpret_cast<const uint8_t*>(bytes.data());
    ++counts.run;
    if (LLVMFuzzerTestOneInput(data, bytes.size()) != 0)
        Fail(counts, path, "the program returned non-zero");
}

void ReplayPath(const fs::path& path, Counts& counts)
{
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found)
        return Fail(counts, path, "no such file or folder");
    if (fs::is_regular_file(status))
        return ReplayFile(path, counts);
    if (!fs::is_directory(status))
        return Fail(counts, path, "neither a regular file nor a folder");
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(path, error))
        if (entry.is_regular_file(error))
            files.push_back(entry.path());
    if (error)
        return Fail(counts, path, "cannot list the folder");
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files)
        ReplayFile(file, counts);
}
} // namespace

int main(int argc, char** argv)
{
    // Absolute before any input runs: a program may change the working folder (the script-field reader does).
    std::vector<fs::path> paths;
    for (int index = 1; index < argc; ++index)
        paths.push_back(fs::absolute(argv[index]));
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    Counts counts;
    for (const fs::path& path : paths)
        ReplayPath(path, counts);
    std::fprintf(stderr, "replayed %zu inputs, %zu failed\n", counts.run, counts.failed);
    return counts.failed == 0 ? 0 : 1;
}
