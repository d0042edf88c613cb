#pragma once

#include "Runtime/Foundation/Compression/Compressor.h"
#include "Runtime/Foundation/Compression/Decompressor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

// The codecs' tests own what they create through these.
struct CodecDeleter
{
    void operator()(CompressionCodec* codec) const { delete codec; }
};
using DecompressorPtr = std::unique_ptr<Decompressor, CodecDeleter>;
using CompressorPtr = std::unique_ptr<Compressor, CodecDeleter>;

// Written past the end of an output buffer to catch a codec that writes beyond its limit.
inline constexpr uint8_t kGuard = 0xA5;

// Test data for the codecs: compressible text, and compressed bytes made by the system's command-line
// tools (installed with the build packages), so that our wrappers are checked against independent encoders.

inline std::vector<uint8_t> CompressibleText(size_t size)
{
    static const char* const kWords[] = {"asset ", "bundle ",  "archive ", "block ", "shader ",
                                         "mesh ",  "texture ", "scene ",   "\n",     "0123 "};
    std::vector<uint8_t> text;
    text.reserve(size + 16);
    uint32_t state = 2463534242u;
    while (text.size() < size) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        for (const char* c = kWords[state % 10]; *c != '\0'; ++c)
            text.push_back(static_cast<uint8_t>(*c));
    }
    text.resize(size);
    return text;
}

inline std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Runs "<tool> <arguments> <in> > <out>" on the input in a private temporary folder; empty on failure.
inline std::vector<uint8_t> RunCompressionTool(const std::string& toolAndArguments, const std::vector<uint8_t>& input)
{
    char folderTemplate[] = "/tmp/orbel-codec-XXXXXX";
    const char* folder = mkdtemp(folderTemplate);
    if (folder == nullptr)
        return {};
    const std::string inPath = std::string(folder) + "/in";
    const std::string outPath = std::string(folder) + "/out";
    {
        std::ofstream file(inPath, std::ios::binary);
        file.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    }
    const std::string command = toolAndArguments + " '" + inPath + "' > '" + outPath + "'";
    std::vector<uint8_t> output;
    if (std::system(command.c_str()) == 0)
        output = ReadWholeFile(outPath);
    std::remove(inPath.c_str());
    std::remove(outPath.c_str());
    rmdir(folder);
    return output;
}
