#include "Runtime/Files/StreamedResource.h"
#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Serialize/BinaryStreamReader.h"
#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/SwappedBinaryStreamReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Serialize/TypeTreeReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
StreamedResource Sample()
{
    StreamedResource resource;
    resource.m_Source = "sharedassets0.resource";
    resource.m_Offset = 0x100000002ULL;
    resource.m_Size = 0x30;
    return resource;
}

// Little- or big-endian bytes of one value.
template <typename T> void Put(std::vector<uint8_t>& bytes, T value, bool bigEndian)
{
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes.push_back(raw[bigEndian ? sizeof(T) - 1 - i : i]);
}

std::vector<uint8_t> StoredForm(const StreamedResource& resource, bool bigEndian)
{
    std::vector<uint8_t> bytes;
    Put(bytes, static_cast<int32_t>(resource.m_Source.size()), bigEndian);
    bytes.insert(bytes.end(), resource.m_Source.begin(), resource.m_Source.end());
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    Put(bytes, resource.m_Offset, bigEndian);
    Put(bytes, resource.m_Size, bigEndian);
    return bytes;
}

dynamic_array<uint8_t> ToArray(const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> array;
    array.assign(bytes.data(), bytes.data() + bytes.size());
    return array;
}

TEST(StreamedResource, ValuesAreEqualOnlyWhenSourceOffsetAndSizeAre)
{
    StreamedResource other = Sample();
    EXPECT_TRUE(Sample() == other);
    other.m_Size += 1;
    EXPECT_FALSE(Sample() == other);
    other = Sample();
    other.m_Offset += 1;
    EXPECT_FALSE(Sample() == other);
    other = Sample();
    other.m_Source += "x";
    EXPECT_FALSE(Sample() == other);
}

TEST(StreamedResource, StoredFormRoundTripsInBothByteOrders)
{
    const StreamedResource resource = Sample();
    dynamic_array<uint8_t> written;
    {
        MemoryCacheWriter cache(written);
        BinaryStreamWriter writer(0);
        writer.SetCacheWriter(cache);
        StreamedResource copy = resource;
        writer.Transfer(copy, "m_Resource");
        writer.CompleteWriting();
    }
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), StoredForm(resource, false));

    MemoryCacheReader cache(written);
    BinaryStreamReader reader(0);
    reader.GetCache().InitRead(cache, 0, written.size());
    StreamedResource read;
    reader.Transfer(read, "m_Resource");
    EXPECT_TRUE(read == resource);

    const dynamic_array<uint8_t> swapped = ToArray(StoredForm(resource, true));
    MemoryCacheReader swappedCache(swapped);
    SwappedBinaryStreamReader swappedReader(kSwapByteOrder);
    swappedReader.GetCache().InitRead(swappedCache, 0, swapped.size());
    StreamedResource readSwapped;
    swappedReader.Transfer(readSwapped, "m_Resource");
    EXPECT_TRUE(readSwapped == resource);
    EXPECT_EQ(swappedReader.GetCache().GetPosition(), swapped.size());
}

TEST(StreamedResource, TheTypeTreeHasThreeFlaggedFieldsThatTheTreeReaderMatches)
{
    StreamedResource resource = Sample();
    TypeTree tree;
    TypeTreeBuilder builder(tree);
    builder.Transfer(resource, "m_Resource");
    TypeTreeIterator root(&tree, 0);
    EXPECT_STREQ(root.Type(), "StreamedResource");
    struct Field
    {
        const char* name;
        const char* type;
        int32_t byteSize;
    };
    int count = 0;
    for (TypeTreeIterator child = root.FirstChild(); !child.IsNull(); child = child.NextSibling())
        ++count;
    EXPECT_EQ(count, 3);
    for (Field field :
         {Field{"m_Source", "string", -1}, Field{"m_Offset", "UInt64", 8}, Field{"m_Size", "UInt64", 8}}) {
        TypeTreeIterator node = root.FindChildByPath(field.name);
        ASSERT_FALSE(node.IsNull()) << field.name;
        EXPECT_STREQ(node.Type(), field.type);
        EXPECT_EQ(node.Node().m_ByteSize, field.byteSize) << field.name;
        EXPECT_EQ(node.Node().m_MetaFlag & 1u, 1u) << field.name;
    }

    const dynamic_array<uint8_t> stored = ToArray(StoredForm(resource, false));
    MemoryCacheReader cache(stored);
    TypeTreeReader reader(0);
    reader.Setup(root, 0, stored.size());
    reader.GetCache().InitRead(cache, 0, stored.size());
    StreamedResource read;
    reader.Transfer(read, "m_Resource");
    EXPECT_TRUE(read == resource);
}

TEST(StreamedResource, SourcesStayInTheirSerializedFilesFolder)
{
    StreamedResource resource = Sample();
    EngineString path;
    EXPECT_TRUE(ResolveStreamedResourceSource(resource, "/game/Data/sharedassets0.assets", path));
    EXPECT_EQ(path, "/game/Data/sharedassets0.resource");
    resource.m_Source = "archive:/CAB-1/CAB-1.resource";
    EXPECT_TRUE(ResolveStreamedResourceSource(resource, "archive:/CAB-1/CAB-1", path));
    EXPECT_EQ(path, "archive:/CAB-1/CAB-1.resource");

    for (const char* refused : {"../../etc/passwd", "/etc/passwd", "a/../../x"}) {
        resource.m_Source = refused;
        ReportCapture capture;
        EXPECT_FALSE(ResolveStreamedResourceSource(resource, "/game/Data/level0", path)) << refused;
        EXPECT_EQ(path, "");
        EXPECT_TRUE(capture.Contains(refused)) << capture.Finish();
    }
}

// The source beside its file may not lead elsewhere through a link, nor be a pipe that would block the read.
TEST(StreamedResource, ASourceLinkedOutOfItsFolderOrAPipeIsRefused)
{
    TemporaryFolder data;
    TemporaryFolder outside;
    WriteTextFile(outside / "secret", "outside");
    ASSERT_EQ(symlink((outside / "secret").c_str(), (data / "linked.resS").c_str()), 0);
    ASSERT_EQ(mkfifo((data / "pipe.resS").c_str(), 0600), 0);
    StreamedResource resource = Sample();
    EngineString path;
    for (const char* refused : {"linked.resS", "pipe.resS"}) {
        resource.m_Source = refused;
        ReportCapture capture;
        EXPECT_FALSE(ResolveStreamedResourceSource(resource, (data / "level0").c_str(), path)) << refused;
        EXPECT_EQ(path, "");
        EXPECT_TRUE(capture.Contains(std::string("Streamed resource '") + refused)) << capture.Finish();
    }
}
} // namespace
