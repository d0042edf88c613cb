// Deterministic mutations of a written script object, read back in every reading mode: no crash, no report but
// the corruption report, and every field either read or left as it was.
#include "Runtime/Mono/Tests/Fields/ScriptFieldsFixture.h"
#include "fuzz/ScriptFieldsFuzzClasses.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace {
const CheckedFields kFields = {{{"flag", 1},
                                {"number", 4},
                                {"longValue", 8},
                                {"single", 4},
                                {"v3", 12},
                                {"matrix", 64},
                                {"bounds", 24},
                                {"color32", 4},
                                {"mask", 4},
                                {"precise", 8},
                                {"letter", 2},
                                {"intEnum", 4}},
                               {"text", "label"}};

class ScriptFieldMutationTest : public ScriptFieldsTest
{
protected:
    void Prepare()
    {
        m_Source = std::make_unique<ScriptHolder>(Class("Mutated"));
        m_Before = std::make_unique<ScriptHolder>(Class("Mutated"));
        m_Target = std::make_unique<ScriptHolder>(Class("Mutated"));
        FillFields(*m_Source, kFields, 0x21, "written text");
        m_Source->SetString("label", "");
        FillFields(*m_Before, kFields, 0x5A, "before");
        m_Plain = WriteHolder(*m_Source);
        m_Swapped = WriteHolder(*m_Source, kSwapByteOrder);
        BuildHolderTree(*m_Source, m_Tree);
    }

    void Reset() { FillFields(*m_Target, kFields, 0x5A, "before"); }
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
    for (ReadMode mode : kReadModes) {
        const Bytes& data = Data(mode);
        ForEachTruncation(data, [&](const Bytes& cut, size_t length) {
            Reset();
            ReadInMode(*m_Target, mode, cut, m_Tree);
            const std::string what = std::string(ReadModeName(mode)) + " cut at " + std::to_string(length);
            ExpectReadOrUnchanged(*m_Target, *m_Source, *m_Before, kFields, what);
            if (length == data.size())
                ExpectReadOrUnchanged(*m_Target, *m_Source, *m_Source, kFields, what);
        });
    }
    ExpectOnlyCorruptionReports(log, "truncation");
    EXPECT_GT(log.Count("is corrupted!"), 0);
}

TEST_F(ScriptFieldMutationTest, CountAndLengthWordsSetToEdgeValuesNeverEscapeTheData)
{
    START_RUNTIME();
    Prepare();
    ReportLog log;
    for (ReadMode mode : kReadModes) {
        for (size_t position = 0; position + 4 <= Data(mode).size(); position += 4) {
            for (uint32_t word : kEdgeWords) {
                Reset();
                ReadInMode(*m_Target, mode, WithWord(Data(mode), position, word, IsSwapped(mode)), m_Tree);
                ExpectStringsSet(*m_Target, kFields,
                                 std::string(ReadModeName(mode)) + " word at " + std::to_string(position));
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
    const auto& mutations = TreeNodeFlips();
    for (ReadMode mode : {ReadMode::kTypeTree, ReadMode::kSwappedTypeTree}) {
        for (size_t index = 1; index < m_Tree.Nodes().size(); ++index) {
            for (size_t kind = 0; kind < mutations.size(); ++kind) {
                TypeTree mutated = m_Tree;
                mutations[kind](mutated, mutated.Nodes()[index]);
                Reset();
                ReadInMode(*m_Target, mode, Data(mode), mutated);
                ExpectStringsSet(*m_Target, kFields,
                                 "node " + std::to_string(index) + " mutation " + std::to_string(kind));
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
// mode byte and the class byte the fuzz program reads first, then the written fields in that mode's byte order.
TEST_F(ScriptFieldMutationTest, WriteFuzzSeedsWhenAsked)
{
    const char* folder = std::getenv("ORBEL_WRITE_FUZZ_SEEDS");
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    START_RUNTIME();
    Prepare();
    for (ReadMode mode : kReadModes) {
        const Bytes& data = Data(mode);
        std::ofstream out(std::string(folder) + "/written-" + std::to_string(static_cast<int>(mode)), std::ios::binary);
        const char header[] = {static_cast<char>(mode), static_cast<char>(ScriptFieldsFuzzSelector("Mutated"))};
        out.write(header, sizeof(header));
        // The fuzz program transfers the script's fields alone, without the holder's own field.
        const size_t skipped = sizeof(m_Target->m_Tag);
        out.write(reinterpret_cast<const char*>(data.data() + skipped),
                  static_cast<std::streamsize>(data.size() - skipped));
    }
}
