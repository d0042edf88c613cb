// Deterministic mutations of a written script object, read back in every reading mode: no crash, no report but
// the corruption report, and every field either read or left as it was.
#include "Runtime/Mono/Tests/Fields/ScriptFieldsFixture.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>

namespace {
struct Field
{
    const char* name;
    size_t size;
};

constexpr Field kNumberFields[] = {{"flag", 1}, {"number", 4},  {"longValue", 8}, {"single", 4},
                                   {"v3", 12},  {"matrix", 64}, {"bounds", 24},   {"color32", 4},
                                   {"mask", 4}, {"precise", 8}, {"letter", 2},    {"intEnum", 4}};
constexpr const char* kStringFields[] = {"text", "label"};

void Fill(ScriptHolder& holder, uint8_t pattern, const char* text)
{
    for (const Field& field : kNumberFields)
        std::memset(holder.FieldAddress(field.name), pattern, field.size);
    holder.Set<uint8_t>("flag", pattern & 1);
    for (const char* name : kStringFields)
        holder.SetString(name, text);
}

// Every field holds what the source wrote or what the target held before.
void ExpectReadOrUnchanged(ScriptHolder& target, ScriptHolder& source, ScriptHolder& before, const std::string& what)
{
    for (const Field& field : kNumberFields) {
        const uint8_t* value = target.FieldAddress(field.name);
        const bool read = std::memcmp(value, source.FieldAddress(field.name), field.size) == 0;
        const bool kept = std::memcmp(value, before.FieldAddress(field.name), field.size) == 0;
        EXPECT_TRUE(read || kept) << what << " " << field.name;
    }
    for (const char* name : kStringFields) {
        const std::string text = target.GetString(name);
        EXPECT_TRUE(text == source.GetString(name) || text == before.GetString(name)) << what << " " << name;
    }
}

void ExpectStringsSet(ScriptHolder& target, const std::string& what)
{
    for (const char* name : kStringFields)
        EXPECT_NE(target.Get<MonoString*>(name), nullptr) << what << " " << name;
}

void ExpectOnlyCorruptionReports(const ReportLog& log, const std::string& what)
{
    for (const std::string& message : log.Messages())
        EXPECT_NE(message.find("is corrupted!"), std::string::npos) << what << ": " << message;
}

enum class ReadMode
{
    kBinary,
    kSwapped,
    kTypeTree,
    kSwappedTypeTree,
};
constexpr ReadMode kModes[] = {ReadMode::kBinary, ReadMode::kSwapped, ReadMode::kTypeTree, ReadMode::kSwappedTypeTree};
const char* const kModeNames[] = {"binary", "swapped", "type tree", "swapped type tree"};

void Read(ScriptHolder& target, ReadMode mode, const Bytes& data, const TypeTree& tree)
{
    switch (mode) {
    case ReadMode::kBinary:
        ReadHolder<BinaryStreamReader>(target, data);
        break;
    case ReadMode::kSwapped:
        ReadHolder<SwappedBinaryStreamReader>(target, data, kSwapByteOrder);
        break;
    case ReadMode::kTypeTree:
        ReadHolderWithTree(target, tree, data);
        break;
    case ReadMode::kSwappedTypeTree:
        ReadHolderWithTree(target, tree, data, kSwapByteOrder);
        break;
    }
}

bool IsSwapped(ReadMode mode)
{
    return mode == ReadMode::kSwapped || mode == ReadMode::kSwappedTypeTree;
}

class ScriptFieldMutationTest : public ScriptFieldsTest
{
protected:
    void Prepare()
    {
        m_Source = std::make_unique<ScriptHolder>(Class("Mutated"));
        m_Before = std::make_unique<ScriptHolder>(Class("Mutated"));
        m_Target = std::make_unique<ScriptHolder>(Class("Mutated"));
        Fill(*m_Source, 0x21, "written text");
        m_Source->SetString("label", "");
        Fill(*m_Before, 0x5A, "before");
        m_Plain = WriteHolder(*m_Source);
        m_Swapped = WriteHolder(*m_Source, kSwapByteOrder);
        BuildHolderTree(*m_Source, m_Tree);
    }

    void Reset() { Fill(*m_Target, 0x5A, "before"); }
    const Bytes& Data(ReadMode mode) const { return IsSwapped(mode) ? m_Swapped : m_Plain; }

    std::unique_ptr<ScriptHolder> m_Source, m_Before, m_Target;
    Bytes m_Plain{kMemTempAlloc}, m_Swapped{kMemTempAlloc};
    TypeTree m_Tree;
};
} // namespace

TEST_F(ScriptFieldMutationTest, TruncationAtEveryByteReadsOrKeepsEachField)
{
    START_RUNTIME();
    Prepare();
    ReportLog log;
    for (ReadMode mode : kModes) {
        const Bytes& data = Data(mode);
        for (size_t length = 0; length <= data.size(); ++length) {
            Bytes cut(kMemTempAlloc);
            cut.assign(data.begin(), data.begin() + length);
            Reset();
            Read(*m_Target, mode, cut, m_Tree);
            const std::string what =
                std::string(kModeNames[static_cast<int>(mode)]) + " cut at " + std::to_string(length);
            ExpectReadOrUnchanged(*m_Target, *m_Source, *m_Before, what);
            if (length == data.size())
                ExpectReadOrUnchanged(*m_Target, *m_Source, *m_Source, what);
        }
    }
    ExpectOnlyCorruptionReports(log, "truncation");
    EXPECT_GT(log.Count("is corrupted!"), 0);
}

TEST_F(ScriptFieldMutationTest, CountAndLengthWordsSetToEdgeValuesNeverEscapeTheData)
{
    START_RUNTIME();
    Prepare();
    ReportLog log;
    const uint32_t kWords[] = {0u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x40000000u, 0x00000100u};
    for (ReadMode mode : kModes) {
        for (size_t position = 0; position + 4 <= Data(mode).size(); position += 4) {
            for (uint32_t word : kWords) {
                Bytes mutated(Data(mode));
                uint32_t stored = word;
                if (IsSwapped(mode))
                    SwapEndianBytes(stored);
                std::memcpy(mutated.data() + position, &stored, 4);
                Reset();
                Read(*m_Target, mode, mutated, m_Tree);
                ExpectStringsSet(*m_Target, std::string(kModeNames[static_cast<int>(mode)]) + " word at " +
                                                std::to_string(position));
            }
        }
    }
    ExpectOnlyCorruptionReports(log, "words");
    EXPECT_GT(log.Count("is corrupted!"), 0);
}

TEST_F(ScriptFieldMutationTest, FlippedTreeNodesNeverEscapeTheData)
{
    START_RUNTIME();
    Prepare();
    ReportLog log;
    const std::function<void(TypeTree&, TypeTreeNode&)> mutations[] = {
        [](TypeTree& tree, TypeTreeNode& node) { node.m_TypeStrOffset = tree.GetStringOffset("int"); },
        [](TypeTree& tree, TypeTreeNode& node) { node.m_TypeStrOffset = tree.GetStringOffset("Array"); },
        [](TypeTree& tree, TypeTreeNode& node) { node.m_TypeStrOffset = tree.GetStringOffset("string"); },
        [](TypeTree& tree, TypeTreeNode& node) { node.m_TypeStrOffset = tree.GetStringOffset("Vector3f"); },
        [](TypeTree& tree, TypeTreeNode& node) { node.m_TypeStrOffset = tree.GetStringOffset("double"); },
        [](TypeTree& tree, TypeTreeNode& node) { node.m_NameStrOffset = tree.GetStringOffset("renamed"); },
        [](TypeTree&, TypeTreeNode& node) { node.m_IsArray = node.m_IsArray ? 0 : 1; },
        [](TypeTree&, TypeTreeNode& node) { node.m_ByteSize = -1; },
        [](TypeTree&, TypeTreeNode& node) { node.m_ByteSize = 0; },
        [](TypeTree&, TypeTreeNode& node) { node.m_ByteSize = 1; },
        [](TypeTree&, TypeTreeNode& node) { node.m_ByteSize = 0x7FFFFFFF; },
        [](TypeTree&, TypeTreeNode& node) { node.m_MetaFlag ^= kAlignBytesFlag; },
    };
    for (ReadMode mode : {ReadMode::kTypeTree, ReadMode::kSwappedTypeTree}) {
        for (size_t index = 1; index < m_Tree.Nodes().size(); ++index) {
            for (size_t kind = 0; kind < std::size(mutations); ++kind) {
                TypeTree mutated = m_Tree;
                mutations[kind](mutated, mutated.Nodes()[index]);
                Reset();
                Read(*m_Target, mode, Data(mode), mutated);
                ExpectStringsSet(*m_Target, "node " + std::to_string(index) + " mutation " + std::to_string(kind));
            }
        }
    }
    ExpectOnlyCorruptionReports(log, "tree");
}

TEST_F(ScriptFieldMutationTest, StoredBytesThatAreNoUtf8StillGiveAString)
{
    START_RUNTIME();
    Prepare();
    Bytes mutated(m_Plain);
    const std::string written = "written text";
    const auto found = std::search(mutated.begin(), mutated.end(), written.begin(), written.end());
    ASSERT_NE(found, mutated.end());
    std::fill(found, found + 4, uint8_t(0xFF));
    Reset();
    EXPECT_TRUE(ReadHolder<BinaryStreamReader>(*m_Target, mutated));
    EXPECT_NE(m_Target->Get<MonoString*>("text"), nullptr);
    EXPECT_EQ(m_Target->Get<int32_t>("intEnum"), m_Source->Get<int32_t>("intEnum")); // the rest still read
}

// Regenerates the seeds of fuzz/ScriptFieldsFuzz when ORBEL_WRITE_FUZZ_SEEDS names the folder to write to: the
// mode byte the fuzz program reads first, then the written fields in that mode's byte order.
TEST_F(ScriptFieldMutationTest, WriteFuzzSeedsWhenAsked)
{
    const char* folder = std::getenv("ORBEL_WRITE_FUZZ_SEEDS");
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    START_RUNTIME();
    Prepare();
    for (ReadMode mode : kModes) {
        const Bytes& data = Data(mode);
        std::ofstream out(std::string(folder) + "/written-" + std::to_string(static_cast<int>(mode)), std::ios::binary);
        const char modeByte = static_cast<char>(mode);
        out.write(&modeByte, 1);
        // The fuzz program transfers the script's fields alone, without the holder's own field.
        const size_t skipped = sizeof(m_Target->m_Tag);
        out.write(reinterpret_cast<const char*>(data.data() + skipped),
                  static_cast<std::streamsize>(data.size() - skipped));
    }
}
