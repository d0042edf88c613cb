#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

// A stand-in for the desktop's opener ("xdg-open") that records its argument count and arguments as
// "count|arg|arg|" in the file "opened" beside it. Put its folder first on PATH; nothing real is opened.
inline std::filesystem::path InstallRecordingOpener(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    fs::path bin = folder / "bin";
    fs::create_directories(bin);
    fs::path opener = bin / "xdg-open";
    std::ofstream(opener, std::ios::binary) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"${0%/*}/opened.tmp\"\n"
                                               "mv \"${0%/*}/opened.tmp\" \"${0%/*}/opened\"\n";
    fs::permissions(opener, fs::perms::owner_all);
    return bin;
}

// The recorded line once the opener wrote it (up to ten seconds), else "".
inline std::string WaitForOpenedRecord(const std::filesystem::path& bin)
{
    const std::filesystem::path record = bin / "opened";
    for (int attempt = 0; attempt < 1000 && !std::filesystem::exists(record); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream file(record, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}
