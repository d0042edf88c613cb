// Replays inputs through the fuzz targets without libFuzzer, so that any compiler's sanitizer build can run the
// kept seeds: `<program> <target> <file or folder>...` feeds each regular file (a folder's files in name order) to
// the named target's LLVMFuzzerTestOneInput once, naming each on standard error first. A sanitizer report or a crash
// ends the process with its own status; an unknown target, a missing path, an unreadable or oversized file, or a
// non-zero return fails the run.
//
// Every target is linked into this one program: its source was compiled with its entry points renamed after it
// (see fuzz/CMakeLists.txt), and the generated list FuzzReplayTargets.inc names each target once. Only the named
// target's code runs. Unlike a target's own libFuzzer program, this one links every engine unit that registers
// itself at start-up (as the player does), so a target that runs the start-up callbacks or starts the managed
// runtime starts all of them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

// A target's start-up hook is optional (libFuzzer calls it before the first input), hence weak: null when the target
// defines none.
#define ORBEL_FUZZ_TARGET(name)                                                                                        \
    extern "C" int OrbelFuzzTestOneInput_##name(const uint8_t* data, size_t size);                                     \
    extern "C" __attribute__((weak)) int OrbelFuzzInitialize_##name(int* argc, char*** argv);
#include "FuzzReplayTargets.inc"
#undef ORBEL_FUZZ_TARGET

namespace {
namespace fs = std::filesystem;

struct FuzzTarget
{
    const char* name;
    int (*testOneInput)(const uint8_t* data, size_t size);
    int (*initialize)(int* argc, char*** argv);
};

const FuzzTarget kFuzzTargets[] = {
#define ORBEL_FUZZ_TARGET(name) {#name, &OrbelFuzzTestOneInput_##name, &OrbelFuzzInitialize_##name},
#include "FuzzReplayTargets.inc"
#undef ORBEL_FUZZ_TARGET
};

const FuzzTarget* FindTarget(const char* name)
{
    for (const FuzzTarget& target : kFuzzTargets)
        if (std::strcmp(target.name, name) == 0)
            return &target;
    return nullptr;
}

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

void ReplayFile(const FuzzTarget& target, const fs::path& path, Counts& counts)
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
    if (target.testOneInput(data, bytes.size()) != 0)
        Fail(counts, path, "the target returned non-zero");
}

void ReplayPath(const FuzzTarget& target, const fs::path& path, Counts& counts)
{
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found)
        return Fail(counts, path, "no such file or folder");
    if (fs::is_regular_file(status))
        return ReplayFile(target, path, counts);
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
        ReplayFile(target, file, counts);
}
} // namespace

int main(int argc, char** argv)
{
    const FuzzTarget* target = argc > 1 ? FindTarget(argv[1]) : nullptr;
    if (!target) {
        std::fprintf(stderr, "usage: %s <target> <file or folder>...\n", argv[0]);
        if (argc > 1)
            std::fprintf(stderr, "unknown target %s; ", argv[1]);
        std::fprintf(stderr, "the targets:\n");
        for (const FuzzTarget& known : kFuzzTargets)
            std::fprintf(stderr, "  %s\n", known.name);
        return 2;
    }
    // The target's own program sees its arguments without the target name, as libFuzzer would pass them.
    std::vector<char*> arguments(argv, argv + argc + 1);
    arguments.erase(arguments.begin() + 1);
    int targetArgc = argc - 1;
    char** targetArgv = arguments.data();
    // Absolute before any input runs: a program may change the working folder (the script-field reader does).
    std::vector<fs::path> paths;
    for (int index = 1; index < targetArgc; ++index)
        paths.push_back(fs::absolute(targetArgv[index]));
    if (target->initialize)
        target->initialize(&targetArgc, &targetArgv);
    Counts counts;
    for (const fs::path& path : paths)
        ReplayPath(*target, path, counts);
    std::fprintf(stderr, "replayed %zu inputs, %zu failed\n", counts.run, counts.failed);
    return counts.failed == 0 ? 0 : 1;
}
