#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/StreamFileEntry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {
// An open file over a string; tells the test when it is destroyed.
class StringOpenFile : public OpenFile
{
public:
    StringOpenFile(std::string bytes, bool* destroyed) : m_Bytes(std::move(bytes)), m_Destroyed(destroyed) {}
    ~StringOpenFile() override { *m_Destroyed = true; }

    bool IsOpen() const override { return m_Open; }
    bool Close() override
    {
        m_Open = false;
        return true;
    }
    bool Read(uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        bool ok = ReadAt(m_Position, size, buffer, bytesRead);
        m_Position += *bytesRead;
        return ok;
    }
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead) override
    {
        *bytesRead = position >= m_Bytes.size() ? 0 : std::min<uint64_t>(size, m_Bytes.size() - position);
        std::memcpy(buffer, m_Bytes.data() + std::min<uint64_t>(position, m_Bytes.size()), *bytesRead);
        return true;
    }
    bool Write(uint64_t size, const void* buffer, uint64_t* bytesWritten) override
    {
        bool ok = WriteAt(m_Position, size, buffer, bytesWritten);
        m_Position += size;
        return ok;
    }
    bool WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* bytesWritten) override
    {
        if (m_Bytes.size() < position + size)
            m_Bytes.resize(position + size);
        std::memcpy(m_Bytes.data() + position, buffer, size);
        *bytesWritten = size;
        return true;
    }
    bool Seek(int64_t offset, FileSeekOrigin) override
    {
        m_Position = static_cast<uint64_t>(offset);
        return true;
    }
    uint64_t Position() const override { return m_Position; }
    bool SetSize(uint64_t size) override
    {
        m_Bytes.resize(size);
        return true;
    }
    uint64_t Size() const override { return m_Bytes.size(); }

private:
    std::string m_Bytes;
    bool* m_Destroyed;
    uint64_t m_Position = 0;
    bool m_Open = true;
};

TEST(StreamFileEntry, AnAccessorReadsAndWritesTheOpenFileObject)
{
    bool destroyed = false;
    FileAccessor accessor;
    {
        FileEntry entry;
        CreateStreamFileEntry(entry, kMemFile,
                              NewWithLabel<StringOpenFile>(kMemFile, std::string("stream bytes"), &destroyed), true);
        EXPECT_FALSE(entry.Exists()); // no path to ask about
        ASSERT_TRUE(accessor.Open(entry, kFileOpenReadWrite));
    }
    EXPECT_FALSE(destroyed); // the accessor's copy keeps the adapter alive

    char bytes[6] = {};
    uint64_t count = 0;
    EXPECT_TRUE(accessor.Read(sizeof(bytes), bytes, &count));
    EXPECT_EQ(std::string(bytes, count), "stream");
    EXPECT_TRUE(accessor.WriteAt(0, 6, "STREAM", &count));
    EXPECT_TRUE(accessor.Seek(0, kFileSeekBegin));
    EXPECT_TRUE(accessor.Read(sizeof(bytes), bytes, &count));
    EXPECT_EQ(std::string(bytes, count), "STREAM");
    EXPECT_EQ(accessor.Position(), 6u);
    EXPECT_TRUE(accessor.SetLength(3));
    EXPECT_EQ(accessor.Size(), 3u);
    EXPECT_TRUE(accessor.Close());
    EXPECT_FALSE(accessor.Open(accessor.GetEntry(), kFileOpenRead)); // the object was closed
    accessor.Close();
    accessor.GetEntry() = FileEntry();
    EXPECT_TRUE(destroyed);
}

TEST(StreamFileEntry, ABorrowedObjectOutlivesTheEntry)
{
    bool destroyed = false;
    StringOpenFile file("abc", &destroyed);
    {
        FileEntry entry;
        CreateStreamFileEntry(entry, kMemFile, &file, false);
        FileEntry copy(entry);
        EXPECT_EQ(copy.Size(), 3u);
    }
    EXPECT_FALSE(destroyed);
    FileEntry none;
    CreateStreamFileEntry(none, kMemFile, nullptr, false);
    EXPECT_FALSE(none.IsBound());
}
} // namespace
