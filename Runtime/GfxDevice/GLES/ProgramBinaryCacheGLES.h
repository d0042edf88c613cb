#pragma once

#include "Runtime/Foundation/Memory/StlAllocator.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The folder of linked program binaries that lets the next run skip compiling. It lies below the temporary
// cache folder, which sits in a temporary folder other users share, and every file in it is outside input: the
// folder is made for the user alone, a folder of another owner is not used, deleting never follows links, and a
// program file is handed to the driver only after its size and format are checked.

// "version": the format number (32-bit little-endian) and the MD5 of the engine version text with its zero
// byte followed by the operating-system name.
constexpr uint32_t kProgramBinaryCacheFormat = 1;
constexpr size_t kProgramBinaryCacheKeySize = 20;
inline constexpr char kProgramBinaryCacheEngineVersion[] = "5.3.5p8";
inline constexpr char kProgramBinaryCacheFolderName[] = "/OrbelShaderCache/";
inline constexpr char kProgramBinaryCacheKeyFileName[] = "version";
using ProgramBinaryCacheKey = std::array<uint8_t, kProgramBinaryCacheKeySize>;

// A program file: the binary format (32-bit little-endian), then the binary. Larger files are neither read
// nor written: drivers' binaries of our programs are far below it, and reading a planted file must not
// allocate without bound.
constexpr size_t kProgramBinaryHeaderSize = 4;
constexpr uint64_t kMaxProgramBinaryFileSize = 16u * 1024u * 1024u;

// What became of a cached program; anything but accepted means the caller compiles.
enum class ProgramBinaryResult
{
    kAccepted,
    kCacheClosed,   // no usable folder
    kMissing,       // no file, or not a plain file
    kTooShort,      // no binary after the header
    kTooLarge,      // above kMaxProgramBinaryFileSize
    kForeignFormat, // a format the context does not list
    kDriverRefused, // the driver did not link it
};

// A program file's parts, pointing into the bytes read; format and binary are set when accepted.
struct ProgramBinaryRecord
{
    ProgramBinaryResult result = ProgramBinaryResult::kMissing;
    uint32_t format = 0;
    std::span<const uint8_t> binary;
};

// Pure readers of the folder's files (no GL, no file system), shared with the fuzz program.
ProgramBinaryCacheKey ComputeProgramBinaryCacheKey(std::string_view operatingSystemName);
// The first 20 bytes of a "version" file against the expected key; bytes a short file lacks count as zero.
bool IsProgramBinaryCacheKeyCurrent(std::span<const uint8_t> versionBytes, const ProgramBinaryCacheKey& expected);
ProgramBinaryRecord ParseProgramBinaryFile(std::span<const uint8_t> bytes, std::span<const GLint> contextFormats);

// The operating-system name of the key: a fixed Linux text until system information exists.
inline constexpr char kDefaultOperatingSystemName[] = "Linux 64bit";

// Opens the cache once per process below GetTemporaryCachePath; later calls answer what the first did. False
// when no folder can be used (made or kept): the caller then keeps compiling every program.
bool InitProgramBinaryCache();
bool IsProgramBinaryCacheOpen();
// The folder, ending with "/"; empty until a successful InitProgramBinaryCache.
const EngineString& GetProgramBinaryCacheFolder();
// Forgets the opened folder so that the next InitProgramBinaryCache opens again (tests, device restart).
void CloseProgramBinaryCache();

// The folder step of InitProgramBinaryCache for a given folder (ending with "/") and owner: keeps a folder of
// that owner whose key matches, empties one whose key does not, makes a missing one readable by the owner alone.
// A folder of another owner, or anything but a folder at that path, is refused and left alone.
bool OpenProgramBinaryCacheFolder(std::string_view folder, std::string_view operatingSystemName, uid_t owner);
// Removes everything inside the folder without following links; the folder itself stays.
bool ClearProgramBinaryCacheFolder(std::string_view folder);

// 32 lowercase hexadecimal digits: the MD5 of the five texts one after the other.
EngineString GetProgramCacheFileName(std::string_view vertex, std::string_view fragment, std::string_view geometry,
                                     std::string_view hull, std::string_view domain);

// Program files of the open cache by name. Reading follows no link, refuses anything but a plain file and
// checks the size before reading; writing replaces the file as a whole.
ProgramBinaryResult ReadProgramBinaryFile(std::string_view fileName, std::vector<uint8_t>& bytes);
bool WriteProgramBinaryFile(std::string_view fileName, uint32_t format, std::span<const uint8_t> binary);

class GLApi;
// The context's binary formats (GL_PROGRAM_BINARY_FORMATS).
std::vector<GLint> GetProgramBinaryFormats(GLApi& api);
// Loads the cached binary into the program: accepted only when its format is listed and the driver links it.
ProgramBinaryResult LoadCachedProgramBinary(GLApi& api, GLuint program, std::string_view fileName);
// Stores a linked program's binary under the name; false when the cache is closed or the binary is not stored.
bool StoreProgramBinary(GLApi& api, GLuint program, std::string_view fileName);
