// Deterministic mutations of script components as the data writer stores them, read back into a bound script
// component in the binary, swapped and type-tree modes: no crash, no report but the corruption report, and every
// script field either read or left as it was.
#include "Tools/DataWriter/Tests/Scripts/WrittenScriptsFixture.h"

#include "Runtime/Serialize/BinaryStreamWriter.h"
#include "Runtime/Serialize/FileReferenceMapping.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "fuzz/ScriptFieldsFuzzClasses.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>

namespace {
// Stored references of the mutated data: the script's resolves to the loaded script, every other to nothing.
int g_ScriptInstanceID = 0;
int64_t g_ScriptPathID = 0;
int ScriptOnly(int fileID, int64_t pathID)
{
    return fileID == 0 && pathID == g_ScriptPathID ? g_ScriptInstanceID : 0;
}
void NoReference(int, int& fileID, int64_t& pathID)
{
    fileID = 0;
    pathID = 0;
}
const FileReferenceMapping kScriptOnlyMapping = {&ScriptOnly, &NoReference, nullptr};

const char* const kUnboundReport = "The referenced script on this Behaviour";

// One script component of the written scene, as stored in the little- and big-endian files.
struct Written
{
    const char* className;
    int64_t pathID;
    int64_t scriptPathID;
    const CheckedFields* fields;
};
constexpr Written kWritten[] = {{"Walker", kWalkerPath, kWalkerScriptPath, &kWalkerFields},
                                {"Lantern", kLanternPath, kLanternScriptPath, &kLanternFields}};

// An object's stored bytes and its stored type tree, taken from a written file.
struct StoredScript
{
    Bytes data{kMemTempAlloc};
    TypeTree tree;
};

StoredScript TakeStored(const std::vector<uint8_t>& file, int64_t pathID)
{
    StoredScript stored;
    dynamic_array<uint8_t> bytes(kMemFile);
    bytes.assign(file.data(), file.data() + file.size());
    AssetFile* opened = AssetFile::Create();
    EXPECT_EQ(opened->Open(NewWithLabel<MemoryCacheReader>(kMemFile, bytes), nullptr, 0), kAssetFileOpened);
    for (const SerializedObjectEntry& row : opened->GetObjects())
        if (row.pathID == pathID) {
            stored.data.assign(file.data() + row.byteStart, file.data() + row.byteStart + row.byteSize);
            const auto type = opened->GetTypes().find(row.typeID);
            if (type != opened->GetTypes().end() && type->second.tree)
                stored.tree = *type->second.tree;
        }
    opened->Release();
    EXPECT_FALSE(stored.data.empty()) << "path ID " << pathID;
    EXPECT_FALSE(stored.tree.Nodes().empty()) << "path ID " << pathID;
    return stored;
}

// What a read of mutated data must leave in each script field.
enum class Expect
{
    kAllRead,    // the data is whole
    kReadOrKept, // the data is cut short
    kStringsSet, // values may change with the data; strings are never left null
};

using Check = std::function<void(const Bytes& data, const TypeTree& tree, const std::string& what)>;
using Mutations = std::function<void(ReadMode mode, const StoredScript& stored, const Check& check)>;

class WrittenScriptMutationTest : public WrittenScriptsTest
{
protected:
    // Writes the scene little- and big-endian with trees and loads the little-endian file: its components hold
    // the values written.
    void Prepare()
    {
        for (bool bigEndian : {false, true}) {
            const std::string name = bigEndian ? "big.assets" : "little.assets";
            WriteDescribed(DescribeScene({bigEndian, true}), name, m_Files[bigEndian]);
            if (HasFatalFailure())
                return;
        }
        m_Manager->LoadFileCompletely(EngineString("little.assets"));
    }

    // Reads every mutation of the written component into a bound component of its script and checks each.
    void Run(const Written& written, Expect expect, const Mutations& mutate)
    {
        SCOPED_TRACE(written.className);
        MonoBehaviour* loaded = Loaded<MonoBehaviour>("little.assets", written.pathID);
        ASSERT_TRUE(loaded && loaded->GetInstance());
        MonoClass* klass = loaded->GetClass();
        ASSERT_EQ(klass, ScriptClass(written.className));
        g_ScriptInstanceID = IDOf("little.assets", written.scriptPathID);
        g_ScriptPathID = written.scriptPathID;
        const StoredScript stored[2] = {TakeStored(m_Files[0], written.pathID), TakeStored(m_Files[1], written.pathID)};
        ManagedInstance source(klass, loaded->GetInstance());
        ManagedInstance before(klass);
        FillFields(before, *written.fields, 0x5A, "before");

        MonoBehaviour* target = static_cast<MonoBehaviour*>(
            ProduceObject(MonoBehaviour::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
        target->Reset();
        FileReferenceMappingScope mapping(&kScriptOnlyMapping);
        for (ReadMode mode : kReadModes) {
            mutate(mode, stored[IsSwapped(mode)],
                   [&](const Bytes& data, const TypeTree& tree, const std::string& what) {
                       if (!target->GetInstance()) {
                           ASSERT_TRUE(target->SetScript(PPtr<MonoScript>(g_ScriptInstanceID)));
                       }
                       ManagedInstance read(klass, target->GetInstance());
                       FillFields(read, *written.fields, 0x5A, "before");
                       ReadInMode(*target, mode, data, tree, kSerializedFileRefs);
                       const std::string where = std::string(ReadModeName(mode)) + " " + what;
                       if (expect == Expect::kStringsSet)
                           ExpectStringsSet(read, *written.fields, where);
                       else
                           ExpectReadOrUnchanged(read, source, expect == Expect::kAllRead ? source : before,
                                                 *written.fields, where);
                       if (target->GetInstance() != read.Instance()) {
                           // Only a changed script reference unbinds the component; the instance it had is left alone.
                           EXPECT_NE(target->GetScript().GetInstanceID(), g_ScriptInstanceID) << where;
                           ++m_Unbound;
                       }
                   });
        }
        DeleteObject(target);
    }

    std::vector<uint8_t> m_Files[2];
    int m_Unbound = 0;
};
} // namespace

TEST_F(WrittenScriptMutationTest, TruncationAtEveryByteReadsOrKeepsEachField)
{
    START_HOST();
    Prepare();
    ReportLog log;
    for (const Written& written : kWritten) {
        Run(written, Expect::kReadOrKept, [](ReadMode, const StoredScript& stored, const Check& check) {
            for (size_t length = 0; length <= stored.data.size(); ++length) {
                Bytes cut(kMemTempAlloc);
                cut.assign(stored.data.begin(), stored.data.begin() + length);
                check(cut, stored.tree, "cut at " + std::to_string(length));
            }
        });
    }
    ExpectOnlyReports(log, {"is corrupted!", kUnboundReport}, "truncation");
    EXPECT_GT(log.Count("is corrupted!"), 0);
    EXPECT_EQ(log.Count(kUnboundReport), m_Unbound);
}

TEST_F(WrittenScriptMutationTest, FullDataReadsEveryField)
{
    START_HOST();
    Prepare();
    ReportLog log;
    for (const Written& written : kWritten) {
        Run(written, Expect::kAllRead,
            [](ReadMode, const StoredScript& stored, const Check& check) { check(stored.data, stored.tree, "whole"); });
    }
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
    EXPECT_EQ(m_Unbound, 0);
}

TEST_F(WrittenScriptMutationTest, CountAndLengthWordsSetToEdgeValuesNeverEscapeTheData)
{
    START_HOST();
    Prepare();
    ReportLog log;
    for (const Written& written : kWritten) {
        Run(written, Expect::kStringsSet, [](ReadMode mode, const StoredScript& stored, const Check& check) {
            for (size_t position = 0; position + 4 <= stored.data.size(); position += 4)
                for (uint32_t word : kEdgeWords)
                    check(WithWord(stored.data, position, word, IsSwapped(mode)), stored.tree,
                          "word " + std::to_string(word) + " at " + std::to_string(position));
        });
    }
    ExpectOnlyReports(log, {"is corrupted!", kUnboundReport}, "words");
    EXPECT_GT(log.Count("is corrupted!"), 0);
}

TEST_F(WrittenScriptMutationTest, FlippedTreeNodesNeverEscapeTheData)
{
    START_HOST();
    Prepare();
    ReportLog log;
    for (const Written& written : kWritten) {
        Run(written, Expect::kStringsSet, [](ReadMode mode, const StoredScript& stored, const Check& check) {
            if (mode != ReadMode::kTypeTree && mode != ReadMode::kSwappedTypeTree)
                return;
            const auto& flips = TreeNodeFlips();
            for (size_t index = 1; index < stored.tree.Nodes().size(); ++index)
                for (size_t kind = 0; kind < flips.size(); ++kind) {
                    TypeTree flipped = stored.tree;
                    flips[kind](flipped, flipped.Nodes()[index]);
                    check(stored.data, flipped, "node " + std::to_string(index) + " flip " + std::to_string(kind));
                }
        });
    }
    ExpectOnlyReports(log, {"is corrupted!", kUnboundReport}, "tree");
}

// Adds seeds to fuzz/ScriptFieldsFuzz when ORBEL_WRITE_FUZZ_SEEDS names the folder to write to: the mode byte and
// the byte of the component's class the fuzz program reads first, then the component's own fields as the writer
// stored them, in each byte order.
TEST_F(WrittenScriptMutationTest, WriteFuzzSeedsWhenAsked)
{
    const char* folder = std::getenv("ORBEL_WRITE_FUZZ_SEEDS");
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    START_HOST();
    Prepare();
    for (const Written& written : kWritten) {
        const unsigned char selector = ScriptFieldsFuzzSelector(written.className);
        ASSERT_LT(selector, kScriptFieldsFuzzClassCount) << written.className << " is no class of the fuzz program";
        MonoBehaviour* loaded = Loaded<MonoBehaviour>("little.assets", written.pathID);
        ASSERT_TRUE(loaded && loaded->GetInstance());
        for (bool swapped : {false, true}) {
            // The component's own fields end its stored data.
            Bytes fields(kMemTempAlloc);
            MemoryCacheWriter cache(fields);
            BinaryStreamWriter writer(swapped ? uint32_t(kSwapByteOrder) : 0u, kMemTempAlloc);
            writer.SetCacheWriter(cache);
            TransferScriptFields(writer, loaded->GetInstance(), loaded->GetClass(), nullptr);
            ASSERT_TRUE(writer.CompleteWriting());
            const Bytes stored = TakeStored(m_Files[swapped], written.pathID).data;
            ASSERT_GE(stored.size(), fields.size());
            ASSERT_TRUE(std::equal(fields.begin(), fields.end(), stored.end() - fields.size()));
            for (ReadMode mode : kReadModes) {
                if (IsSwapped(mode) != swapped)
                    continue;
                std::ofstream out(std::string(folder) + "/datawriter-" + written.className + "-" +
                                      std::to_string(static_cast<int>(mode)),
                                  std::ios::binary);
                const char header[] = {static_cast<char>(mode), static_cast<char>(selector)};
                out.write(header, sizeof(header));
                out.write(reinterpret_cast<const char*>(fields.data()), static_cast<std::streamsize>(fields.size()));
            }
        }
    }
}
