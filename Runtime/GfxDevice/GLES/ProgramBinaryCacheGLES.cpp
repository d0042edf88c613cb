#include "Runtime/GfxDevice/GLES/ProgramBinaryCacheGLES.h"

#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Files/FileUtility.h"
#include "Runtime/Foundation/Hash/MD5.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"
#include "Runtime/GfxDevice/GLES/GLApi.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace {
uint32_t ReadLittleEndian32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void WriteLittleEndian32(uint32_t value, uint8_t* bytes)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// A descriptor closed when it goes out of scope.
class ScopedFd
{
public:
    explicit ScopedFd(int fd) : m_Fd(fd) {}
    ~ScopedFd()
    {
        if (m_Fd >= 0)
            close(m_Fd);
    }
    ScopedFd(const ScopedFd&) = delete;
    ScopedFd& operator=(const ScopedFd&) = delete;
    int Get() const { return m_Fd; }
    bool IsOpen() const { return m_Fd >= 0; }

private:
    int m_Fd;
};

bool ReadAll(int fd, uint8_t* out, size_t size, size_t& done)
{
    done = 0;
    while (done < size) {
        const ssize_t got = read(fd, out + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        done += static_cast<size_t>(got);
    }
    return true;
}

bool WriteAll(int fd, const uint8_t* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t put = write(fd, bytes, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// Removes what lies inside the open folder: links are removed as links, sub-folders are opened without
// following a link and emptied the same way.
bool EmptyFolderAt(int folderFd)
{
    const int listFd = dup(folderFd);
    if (listFd < 0)
        return false;
    DIR* dir = fdopendir(listFd);
    if (dir == nullptr) {
        close(listFd);
        return false;
    }
    bool ok = true;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat info;
        if (fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            ScopedFd child(openat(folderFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            ok = child.IsOpen() && EmptyFolderAt(child.Get()) && ok;
            ok = unlinkat(folderFd, entry->d_name, AT_REMOVEDIR) == 0 && ok;
        } else {
            ok = unlinkat(folderFd, entry->d_name, 0) == 0 && ok;
        }
    }
    closedir(dir);
    return ok;
}

// The folder opened without following a link, only when it is a folder of the owner.
int OpenOwnedFolder(const EngineString& path, uid_t owner)
{
    ScopedFd fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info;
    if (!fd.IsOpen() || fstat(fd.Get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != owner)
        return -1;
    return dup(fd.Get());
}

EngineString WithoutTrailingSlash(std::string_view folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    return EngineString(folder);
}

ProgramBinaryCacheKey ReadKeyFile(int folderFd)
{
    ProgramBinaryCacheKey bytes{};
    ScopedFd fd(openat(folderFd, kProgramBinaryCacheKeyFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    size_t got = 0;
    if (fd.IsOpen())
        ReadAll(fd.Get(), bytes.data(), bytes.size(), got);
    return bytes;
}

bool WriteKeyFile(int folderFd, const ProgramBinaryCacheKey& key)
{
    ScopedFd fd(
        openat(folderFd, kProgramBinaryCacheKeyFileName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    return fd.IsOpen() && WriteAll(fd.Get(), key.data(), key.size());
}

bool IsPlainFileName(std::string_view name)
{
    return !name.empty() && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

// Opened once per process: the folder text stays empty when the cache is not usable.
struct ProgramBinaryCacheState
{
    bool tried = false;
    EngineString folder;
};

ProgramBinaryCacheState& CacheState()
{
    static ProgramBinaryCacheState state;
    return state;
}
} // namespace

ProgramBinaryCacheKey ComputeProgramBinaryCacheKey(std::string_view operatingSystemName)
{
    ProgramBinaryCacheKey key{};
    WriteLittleEndian32(kProgramBinaryCacheFormat, key.data());
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, kProgramBinaryCacheEngineVersion, sizeof(kProgramBinaryCacheEngineVersion));
    MD5Update(&context, operatingSystemName.data(), operatingSystemName.size());
    MD5Final(&context, key.data() + 4);
    return key;
}

bool IsProgramBinaryCacheKeyCurrent(std::span<const uint8_t> versionBytes, const ProgramBinaryCacheKey& expected)
{
    ProgramBinaryCacheKey found{};
    std::copy_n(versionBytes.begin(), std::min(versionBytes.size(), found.size()), found.begin());
    return found == expected;
}

ProgramBinaryRecord ParseProgramBinaryFile(std::span<const uint8_t> bytes, std::span<const GLint> contextFormats)
{
    ProgramBinaryRecord record;
    if (bytes.size() <= kProgramBinaryHeaderSize) {
        record.result = ProgramBinaryResult::kTooShort;
        return record;
    }
    if (bytes.size() > kMaxProgramBinaryFileSize) {
        record.result = ProgramBinaryResult::kTooLarge;
        return record;
    }
    const uint32_t format = ReadLittleEndian32(bytes.data());
    const bool listed = std::any_of(contextFormats.begin(), contextFormats.end(), [format](GLint listedFormat) {
        return static_cast<uint32_t>(listedFormat) == format;
    });
    if (!listed) {
        record.result = ProgramBinaryResult::kForeignFormat;
        return record;
    }
    record.result = ProgramBinaryResult::kAccepted;
    record.format = format;
    record.binary = bytes.subspan(kProgramBinaryHeaderSize);
    return record;
}

bool OpenProgramBinaryCacheFolder(std::string_view folder, std::string_view operatingSystemName, uid_t owner)
{
    const EngineString path = WithoutTrailingSlash(folder);
    const ProgramBinaryCacheKey expected = ComputeProgramBinaryCacheKey(operatingSystemName);
    struct stat info;
    if (lstat(path.c_str(), &info) == 0) {
        // A link or a file there, or a folder someone else made, is theirs: leave it and do without.
        if (!S_ISDIR(info.st_mode) || info.st_uid != owner)
            return false;
    } else if (errno != ENOENT || mkdir(path.c_str(), 0700) != 0) {
        return false;
    }
    // Checked again on the opened folder: the path may have been swapped since.
    ScopedFd folderFd(OpenOwnedFolder(path, owner));
    if (!folderFd.IsOpen())
        return false;
    if (IsProgramBinaryCacheKeyCurrent(ReadKeyFile(folderFd.Get()), expected))
        return true;
    return EmptyFolderAt(folderFd.Get()) && WriteKeyFile(folderFd.Get(), expected);
}

bool ClearProgramBinaryCacheFolder(std::string_view folder)
{
    ScopedFd folderFd(open(WithoutTrailingSlash(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return folderFd.IsOpen() && EmptyFolderAt(folderFd.Get());
}

bool InitProgramBinaryCache()
{
    ProgramBinaryCacheState& state = CacheState();
    if (state.tried)
        return !state.folder.empty();
    state.tried = true;
    const EngineString base = GetTemporaryCachePath();
    if (base.empty() || !CreateDirectoryRecursive(base))
        return false;
    const EngineString folder = base + kProgramBinaryCacheFolderName;
    if (OpenProgramBinaryCacheFolder(folder, kDefaultOperatingSystemName, geteuid()))
        state.folder = folder;
    return !state.folder.empty();
}

bool IsProgramBinaryCacheOpen()
{
    return !CacheState().folder.empty();
}

const EngineString& GetProgramBinaryCacheFolder()
{
    return CacheState().folder;
}

void CloseProgramBinaryCache()
{
    CacheState() = ProgramBinaryCacheState();
}

EngineString GetProgramCacheFileName(std::string_view vertex, std::string_view fragment, std::string_view geometry,
                                     std::string_view hull, std::string_view domain)
{
    MD5Context context;
    MD5Init(&context);
    for (std::string_view text : {vertex, fragment, geometry, hull, domain})
        MD5Update(&context, text.data(), text.size());
    uint8_t digest[16];
    MD5Final(&context, digest);
    return BytesToHexString(digest, sizeof(digest));
}

ProgramBinaryResult ReadProgramBinaryFile(std::string_view fileName, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (!IsProgramBinaryCacheOpen())
        return ProgramBinaryResult::kCacheClosed;
    if (!IsPlainFileName(fileName))
        return ProgramBinaryResult::kMissing;
    const EngineString path = GetProgramBinaryCacheFolder() + EngineString(fileName);
    ScopedFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (!fd.IsOpen() || fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return ProgramBinaryResult::kMissing;
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    if (size <= kProgramBinaryHeaderSize)
        return ProgramBinaryResult::kTooShort;
    if (size > kMaxProgramBinaryFileSize)
        return ProgramBinaryResult::kTooLarge;
    bytes.resize(static_cast<size_t>(size));
    size_t got = 0;
    // A file that shrank while being read is only as long as what was read; the parser judges that.
    if (!ReadAll(fd.Get(), bytes.data(), bytes.size(), got))
        got = 0;
    bytes.resize(got);
    return ProgramBinaryResult::kAccepted;
}

bool WriteProgramBinaryFile(std::string_view fileName, uint32_t format, std::span<const uint8_t> binary)
{
    if (!IsProgramBinaryCacheOpen() || !IsPlainFileName(fileName) || binary.empty() ||
        binary.size() > kMaxProgramBinaryFileSize - kProgramBinaryHeaderSize)
        return false;
    const EngineString path = GetProgramBinaryCacheFolder() + EngineString(fileName);
    // Written aside and renamed over the old file, so that a reader never meets half a file and a link planted
    // under the name is replaced rather than followed.
    const EngineString temporary = path + ".tmp" + std::to_string(getpid()).c_str();
    unlink(temporary.c_str());
    bool ok = false;
    {
        ScopedFd fd(open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        uint8_t header[kProgramBinaryHeaderSize];
        WriteLittleEndian32(format, header);
        ok = fd.IsOpen() && WriteAll(fd.Get(), header, sizeof(header)) &&
             WriteAll(fd.Get(), binary.data(), binary.size());
    }
    ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok)
        unlink(temporary.c_str());
    return ok;
}

std::vector<GLint> GetProgramBinaryFormats(GLApi& api)
{
    const GLint count = std::max(api.GetInteger(GL_NUM_PROGRAM_BINARY_FORMATS), 0);
    std::vector<GLint> formats(static_cast<size_t>(count));
    if (count > 0)
        api.gl.glGetIntegerv(GL_PROGRAM_BINARY_FORMATS, formats.data());
    return formats;
}

ProgramBinaryResult LoadCachedProgramBinary(GLApi& api, GLuint program, std::string_view fileName)
{
    if (api.gl.glProgramBinary == nullptr)
        return ProgramBinaryResult::kCacheClosed;
    std::vector<uint8_t> bytes;
    const ProgramBinaryResult read = ReadProgramBinaryFile(fileName, bytes);
    if (read != ProgramBinaryResult::kAccepted)
        return read;
    const std::vector<GLint> formats = GetProgramBinaryFormats(api);
    const ProgramBinaryRecord record = ParseProgramBinaryFile(bytes, formats);
    if (record.result != ProgramBinaryResult::kAccepted)
        return record.result;
    api.gl.glProgramBinary(program, record.format, record.binary.data(), static_cast<GLsizei>(record.binary.size()));
    GLint linked = GL_FALSE;
    api.gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked == GL_TRUE ? ProgramBinaryResult::kAccepted : ProgramBinaryResult::kDriverRefused;
}

bool StoreProgramBinary(GLApi& api, GLuint program, std::string_view fileName)
{
    if (!IsProgramBinaryCacheOpen() || api.gl.glGetProgramBinary == nullptr)
        return false;
    GLint length = 0;
    api.gl.glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0 || static_cast<uint64_t>(length) > kMaxProgramBinaryFileSize - kProgramBinaryHeaderSize)
        return false;
    std::vector<uint8_t> binary(static_cast<size_t>(length));
    GLsizei written = 0;
    GLenum format = 0;
    api.gl.glGetProgramBinary(program, length, &written, &format, binary.data());
    if (written <= 0 || written > length)
        return false;
    binary.resize(static_cast<size_t>(written));
    return WriteProgramBinaryFile(fileName, format, binary);
}
