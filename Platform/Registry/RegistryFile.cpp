#include "Platform/Registry/RegistryFile.h"

#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Foundation/Hash/CRC32.h"
#include "Runtime/Foundation/Logging/ReportMessage.h"
#include "Runtime/Foundation/Utilities/PathNameUtility.h"
#include "Runtime/Foundation/Utilities/RegularFile.h"
#include "Runtime/Foundation/Utilities/StringUtility.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr char kMagic[8] = {'O', 'r', 'b', 'e', 'l', 'R', 'e', 'g'};
constexpr uint32_t kKeyOnlyMark = 0xFFFFFFFFu;

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutBytes(std::vector<uint8_t>& out, const void* bytes, size_t size)
{
    PutU32(out, static_cast<uint32_t>(size));
    const uint8_t* begin = static_cast<const uint8_t*>(bytes);
    out.insert(out.end(), begin, begin + size);
}

class ByteReader
{
public:
    ByteReader(const uint8_t* bytes, size_t size) : m_Bytes(bytes), m_Size(size) {}
    size_t Remaining() const { return m_Size - m_Position; }
    bool U32(uint32_t& value)
    {
        if (Remaining() < 4)
            return false;
        const uint8_t* p = m_Bytes + m_Position;
        value = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
                static_cast<uint32_t>(p[3]) << 24;
        m_Position += 4;
        return true;
    }
    const uint8_t* Take(size_t size)
    {
        if (Remaining() < size)
            return nullptr;
        const uint8_t* p = m_Bytes + m_Position;
        m_Position += size;
        return p;
    }

private:
    const uint8_t* m_Bytes;
    size_t m_Size;
    size_t m_Position = 0;
};

bool ReadText(ByteReader& reader, uint32_t length, EngineString& out)
{
    const uint8_t* bytes = reader.Take(length);
    if (!bytes)
        return false;
    out.assign(reinterpret_cast<const char*>(bytes), length);
    return true;
}

bool ReadRecord(ByteReader& reader, RegistryRecord& record)
{
    uint32_t length = 0;
    if (!reader.U32(length) || !ReadText(reader, length, record.subkey) || !reader.U32(length))
        return false;
    if (length == kKeyOnlyMark) {
        record.keyOnly = true;
        return true;
    }
    if (!ReadText(reader, length, record.name) || !reader.U32(record.type) || !reader.U32(length))
        return false;
    const uint8_t* data = reader.Take(length);
    if (!data)
        return false;
    record.data.assign(data, data + length);
    return true;
}

bool ReadWholeFile(int fd, std::vector<uint8_t>& bytes, EngineString& reason)
{
    struct stat info;
    if (fstat(fd, &info) != 0)
        return false;
    if (static_cast<uint64_t>(info.st_size) > kMaxRegistryFileSize) {
        reason = "larger than 16 MiB";
        return true;
    }
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            reason = "unreadable";
            return true;
        }
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    return true;
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// Reads and checks the file; kDamaged carries the reason.
RegistryFileState LoadFile(const EngineString& path, RegistryRecords& records, EngineString& reason)
{
    records.clear();
    // Only a regular file: a pipe or device planted at the path must not hold the reader up.
    int fd = OpenRegularFile(path.c_str(), O_RDONLY);
    if (fd < 0)
        return RegistryFileState::kAbsent;
    std::vector<uint8_t> bytes;
    bool read = ReadWholeFile(fd, bytes, reason);
    ::close(fd);
    if (!read)
        return RegistryFileState::kAbsent;
    if (!reason.empty() || !ParseRegistryRecords(bytes.data(), bytes.size(), records, reason)) {
        records.clear();
        return RegistryFileState::kDamaged;
    }
    return RegistryFileState::kRead;
}

void ReportDamaged(const EngineString& path, const EngineString& reason)
{
    ReportMessageOnce(FormatString("Registry file '%s' is damaged: %s", path.c_str(), reason.c_str()), kReportError);
}

void SyncFolder(const EngineString& path)
{
    EngineString folder = GetParentPathName(path);
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool MakeFolders(const EngineString& folder)
{
    if (folder.empty())
        return true;
    struct stat info;
    if (::stat(folder.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    if (!MakeFolders(GetParentPathName(folder)))
        return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool ReplaceFile(const EngineString& path, const RegistryRecords& records)
{
    const EngineString temporary = path + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool written = WriteAll(fd, SerializeRegistryRecords(records)) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolder(path);
    return true;
}

// Holds "<path>.lock" while it lives; the lock file is never removed, so every writer locks the same file.
class FileLock
{
public:
    explicit FileLock(const EngineString& path)
    {
        if (!MakeFolders(GetParentPathName(path)))
            return;
        m_Fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        while (m_Fd >= 0 && ::flock(m_Fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(m_Fd);
                m_Fd = -1;
            }
        }
    }
    ~FileLock()
    {
        if (m_Fd >= 0)
            ::close(m_Fd);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return m_Fd >= 0; }

private:
    int m_Fd = -1;
};

// Under the lock: the records as they are now; a damaged file is set aside so that it is never overwritten.
bool LoadForWrite(const EngineString& path, RegistryRecords& records)
{
    EngineString reason;
    if (LoadFile(path, records, reason) != RegistryFileState::kDamaged)
        return true;
    ReportDamaged(path, reason);
    return ::rename(path.c_str(), (path + ".damaged").c_str()) == 0;
}
} // namespace

std::vector<uint8_t> SerializeRegistryRecords(const RegistryRecords& records)
{
    std::vector<uint8_t> out(kMagic, kMagic + sizeof(kMagic));
    PutU32(out, kRegistryFileVersion);
    PutU32(out, static_cast<uint32_t>(records.size()));
    for (const RegistryRecord& record : records) {
        PutBytes(out, record.subkey.data(), record.subkey.size());
        if (record.keyOnly) {
            PutU32(out, kKeyOnlyMark);
            continue;
        }
        PutBytes(out, record.name.data(), record.name.size());
        PutU32(out, record.type);
        PutBytes(out, record.data.data(), record.data.size());
    }
    PutU32(out, CRC32End(CRC32Update(CRC32Begin(), out.data(), out.size())));
    return out;
}

bool ParseRegistryRecords(const uint8_t* bytes, size_t size, RegistryRecords& records, EngineString& reason)
{
    records.clear();
    constexpr size_t kHeaderSize = sizeof(kMagic) + 4 + 4;
    if (size > kMaxRegistryFileSize) {
        reason = "larger than 16 MiB";
        return false;
    }
    if (size < kHeaderSize + 4) {
        reason = "too short";
        return false;
    }
    if (std::memcmp(bytes, kMagic, sizeof(kMagic)) != 0) {
        reason = "bad magic";
        return false;
    }
    ByteReader trailer(bytes + size - 4, 4);
    uint32_t storedCrc = 0;
    trailer.U32(storedCrc);
    if (storedCrc != CRC32End(CRC32Update(CRC32Begin(), bytes, size - 4))) {
        reason = "checksum mismatch";
        return false;
    }
    ByteReader reader(bytes + sizeof(kMagic), size - sizeof(kMagic) - 4);
    uint32_t version = 0, count = 0;
    reader.U32(version);
    reader.U32(count);
    if (version != kRegistryFileVersion) {
        reason = FormatString("unknown version %u", version);
        return false;
    }
    // The smallest record is a subkey length and the key-only mark.
    if (count > reader.Remaining() / 8) {
        reason = "record count beyond the file";
        return false;
    }
    records.resize(count);
    for (RegistryRecord& record : records) {
        if (!ReadRecord(reader, record)) {
            records.clear();
            reason = "record beyond the file";
            return false;
        }
    }
    if (reader.Remaining() != 0) {
        records.clear();
        reason = "bytes after the last record";
        return false;
    }
    return true;
}

EngineString GetRegistryFilePath(const EngineString& folder, const EngineString& company, const EngineString& product)
{
    if (folder.empty() || company.empty() || product.empty())
        return EngineString();
    EngineString companyName = ToLowerAsciiCopy(MakeStrictFileName(company));
    EngineString productName = ToLowerAsciiCopy(MakeStrictFileName(product));
    return AppendPathName(AppendPathName(AppendPathName(folder, "Registry"), companyName), productName + ".reg");
}

EngineString GetRegistryCompanyFilePath(const EngineString& folder, const EngineString& company)
{
    if (folder.empty() || company.empty())
        return EngineString();
    return AppendPathName(AppendPathName(folder, "Registry"), ToLowerAsciiCopy(MakeStrictFileName(company)) + ".reg");
}

RegistryFileState ReadRegistryFile(const EngineString& path, RegistryRecords& records)
{
    EngineString reason;
    RegistryFileState state = LoadFile(path, records, reason);
    if (state == RegistryFileState::kDamaged)
        ReportDamaged(path, reason);
    return state;
}

bool ModifyRegistryFile(const EngineString& path, const std::function<bool(RegistryRecords&)>& change)
{
    if (path.empty())
        return false;
    FileLock lock(path);
    RegistryRecords records;
    if (!lock.Held() || !LoadForWrite(path, records))
        return false;
    if (!change(records))
        return true;
    return ReplaceFile(path, records);
}

bool RemoveRegistryFile(const EngineString& path)
{
    if (path.empty())
        return false;
    FileLock lock(path);
    return lock.Held() && ::unlink(path.c_str()) == 0;
}

