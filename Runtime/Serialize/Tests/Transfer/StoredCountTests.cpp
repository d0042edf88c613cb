#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Serialize/MathSerializeTraits.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/Tests/Support/SerializeFixture.h"

#include <functional>
#include <string>

namespace {
enum class Reader
{
    kBinary,
    kSwapped,
    kTypeTree,
};

const char* ReaderName(Reader reader)
{
    return reader == Reader::kBinary ? "binary" : reader == Reader::kSwapped ? "swapped" : "type tree";
}

constexpr size_t kKeptCount = 3;
constexpr size_t kPayloadBytes = 16;

struct Outcome
{
    size_t count;
    bool reported;
};

// Reads one field stored as a count followed by kPayloadBytes zero bytes, into a field that held kKeptCount
// elements; the stored layout for the type-tree reader is the field's own.
template <typename Field> Outcome ReadCountedField(Reader reader, int32_t count)
{
    ByteBuilder bytes{reader == Reader::kSwapped};
    bytes.Put(count);
    bytes.bytes.resize(bytes.bytes.size() + kPayloadBytes, 0);
    const dynamic_array<uint8_t> buffer = bytes.Array();
    MemoryCacheReader cache(buffer);

    Field field;
    if constexpr (std::is_same_v<Field, EngineString>)
        field.assign(kKeptCount, 'k');
    else
        field.resize_initialized(kKeptCount);

    ReportCapture capture;
    switch (reader) {
    case Reader::kBinary: {
        BinaryStreamReader transfer(0);
        transfer.GetCache().InitRead(cache, 0, buffer.size());
        transfer.Transfer(field, "m_Field");
        break;
    }
    case Reader::kSwapped: {
        SwappedBinaryStreamReader transfer(kSwapByteOrder);
        transfer.GetCache().InitRead(cache, 0, buffer.size());
        transfer.Transfer(field, "m_Field");
        break;
    }
    case Reader::kTypeTree: {
        TypeTree tree;
        TypeTreeBuilder builder(tree);
        builder.BeginTransfer("Base", "Holder", nullptr, 0);
        Field layout;
        builder.Transfer(layout, "m_Field");
        builder.EndTransfer();
        TypeTreeReader transfer(0);
        transfer.Setup(TypeTreeIterator(&tree, 0), 0, buffer.size());
        transfer.GetCache().InitRead(cache, 0, buffer.size());
        if (transfer.BeginTransfer("Base", "Holder", nullptr, false) != TypeTreeReader::kNotStored) {
            transfer.Transfer(field, "m_Field");
            transfer.EndTransfer();
        }
        break;
    }
    }
    return Outcome{field.size(), capture.Contains("[Position out of bounds!]")};
}

struct FieldKind
{
    const char* name;
    size_t fewestElementBytes;
    std::function<Outcome(Reader, int32_t)> read;
};
} // namespace

using StoredCounts = SerializeTest;

// Every reader holds a stored count to one rule: the elements, at their fewest stored bytes each, must fit in
// what follows. A count that breaks it is reported and the field keeps what it held.
TEST_F(StoredCounts, EveryReaderRefusesTheSameCorruptCounts)
{
    const FieldKind kinds[] = {
        {"bytes", 1, &ReadCountedField<dynamic_array<uint8_t>>},
        {"text", 1, &ReadCountedField<EngineString>},
        {"ints", 4, &ReadCountedField<dynamic_array<int32_t>>},
        {"references", 12, &ReadCountedField<dynamic_array<PPtr<Object>>>},
        {"vectors", 12, &ReadCountedField<dynamic_array<Vector3f>>},
        {"hashes", 16, &ReadCountedField<dynamic_array<Hash128>>},
        {"slots", 16, &ReadCountedField<dynamic_array<TargetSlot>>},
    };
    for (const FieldKind& kind : kinds) {
        const int32_t fitting = static_cast<int32_t>(kPayloadBytes / kind.fewestElementBytes);
        // One more than fits: with elements wider than a byte, it would still fit at one byte each.
        const int32_t corrupt[] = {-1, fitting + 1, 0x7FFFFFFF};
        for (Reader reader : {Reader::kBinary, Reader::kSwapped, Reader::kTypeTree}) {
            const std::string where = std::string(kind.name) + " / " + ReaderName(reader);
            const Outcome read = kind.read(reader, fitting);
            EXPECT_EQ(read.count, static_cast<size_t>(fitting)) << where;
            EXPECT_FALSE(read.reported) << where;
            for (int32_t count : corrupt) {
                const Outcome refused = kind.read(reader, count);
                EXPECT_EQ(refused.count, kKeptCount) << where << " count " << count;
                EXPECT_TRUE(refused.reported) << where << " count " << count;
            }
        }
    }
}
