// Deterministic damage to written container fields (arrays, lists, nested classes), read back in every reading
// mode: no crash, no report but the corruption report, and after a truncation every container either read or
// left as it was.
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/Tests/Fields/ScriptFieldsFixture.h"
#include "fuzz/ScriptFieldsFuzzClasses.h"

#include <cstdlib>
#include <fstream>
#include <functional>

namespace {
ScriptArrayFieldAccessor FieldAccessor(ScriptHolder& holder, const char* name)
{
    MonoClassField* field = Mono().mono_class_get_field_from_name(holder.Class(), name);
    return ScriptArrayFieldAccessor(ScriptInstanceView{true, holder.Instance(), holder.Class()}, field,
                                    static_cast<int32_t>(Mono().mono_field_get_offset(field)));
}

// count elements of elementSize bytes, each byte the pattern plus its index.
void FillArray(ScriptHolder& holder, const char* name, size_t count, size_t elementSize, uint8_t pattern)
{
    ScriptArrayFieldAccessor accessor = FieldAccessor(holder, name);
    std::vector<uint8_t> bytes(count * elementSize);
    for (size_t index = 0; index < bytes.size(); ++index)
        bytes[index] = static_cast<uint8_t>(pattern + index);
    if (std::strcmp(name, "flags") == 0) // a managed bool holds 0 or 1
        for (uint8_t& byte : bytes)
            byte &= 1;
    ScriptingArraySlot slot;
    BytesToScriptingArray(bytes.data(), count, elementSize, slot, accessor.ElementClass());
    accessor.Set(slot);
}

void FillObjects(ScriptHolder& holder, const char* name, size_t count, bool strings, const char* text)
{
    ScriptArrayFieldAccessor accessor = FieldAccessor(holder, name);
    ScriptingArraySlot slot{NewScriptingArray(accessor.ElementClass(), count), static_cast<int32_t>(count)};
    for (size_t index = 0; strings && index < count; ++index)
        StoreScriptingReference(ScriptingArrayElements(slot.array) + index * sizeof(void*),
                                reinterpret_cast<MonoObject*>(ScriptingStringFromUTF8(text)));
    accessor.Set(slot);
}

// The two fillings differ in every count, so a read that stops early can never keep a half-read array.
void FillContainers(ScriptHolder& holder, bool source)
{
    const uint8_t pattern = source ? 0x21 : 0x5A;
    const size_t more = source ? 1 : 0;
    FillArray(holder, "flags", 3 + more, 1, 1);
    FillArray(holder, "shorts", 1 + more, 2, pattern);
    FillArray(holder, "bytes", 5 + more, 1, pattern);
    FillArray(holder, "numbers", 2 + more, 4, pattern);
    FillArray(holder, "floats", 2 + more, 4, 0x3F);
    FillArray(holder, "longs", 1 + more, 8, pattern);
    FillArray(holder, "matrices", 1 + more, 64, 0x3F);
    FillArray(holder, "colors", 2 + more, 4, pattern);
    FillObjects(holder, "texts", 2 + more, true, source ? "written" : "before");
    FillArray(holder, "enums", 1 + more, 4, pattern);
    FillArray(holder, "list", 3 + more, 4, pattern);
    FillArray(holder, "points", 2 + more, 12, 0x3F);
}

void FillNested(ScriptHolder& holder, bool source)
{
    FillObjects(holder, "pairs", source ? 3 : 1, false, nullptr);
    FillArray(holder, "points", source ? 2 : 1, 8, source ? 0x21 : 0x5A);
}

// No stored reference resolves here: the arrays differ in their lengths.
void FillReferences(ScriptHolder& holder, bool source)
{
    FillObjects(holder, "targets", source ? 3 : 1, false, nullptr);
    FillObjects(holder, "objects", source ? 2 : 4, false, nullptr);
}

struct ContainerClass
{
    const char* name;
    std::function<void(ScriptHolder&, bool)> fill;
    std::vector<const char*> fields;
};

const ContainerClass kContainerClasses[] = {
    {"Containers",
     &FillContainers,
     {"flags", "shorts", "bytes", "numbers", "floats", "longs", "matrices", "colors", "texts", "enums", "list",
      "points"}},
    {"Nested", &FillNested, {"pairs", "points"}},
    {"References", &FillReferences, {"targets", "objects"}},
};

// What one field's commands write: equal for two holders whose field holds the same.
std::string WrittenField(ScriptHolder& holder, const char* name)
{
    const Bytes written = WriteFieldCommands(holder, name);
    return std::string(written.begin(), written.end());
}

class ScriptContainerMutationTest : public ScriptFieldsTest
{
protected:
    void Prepare(const ContainerClass& klass)
    {
        m_Class = &klass;
        m_Source = std::make_unique<ScriptHolder>(Class(klass.name));
        m_Before = std::make_unique<ScriptHolder>(Class(klass.name));
        klass.fill(*m_Source, true);
        klass.fill(*m_Before, false);
        m_Plain = WriteHolder(*m_Source);
        m_Swapped = WriteHolder(*m_Source, kSwapByteOrder);
        m_Tree = TypeTree();
        BuildHolderTree(*m_Source, m_Tree);
    }

    std::unique_ptr<ScriptHolder> Target()
    {
        auto target = std::make_unique<ScriptHolder>(Class(m_Class->name));
        m_Class->fill(*target, false);
        return target;
    }
    const Bytes& Data(ReadMode mode) const { return IsSwapped(mode) ? m_Swapped : m_Plain; }

    void ExpectReadOrKept(ScriptHolder& target, const std::string& what)
    {
        for (const char* field : m_Class->fields) {
            const std::string value = WrittenField(target, field);
            EXPECT_TRUE(value == WrittenField(*m_Source, field) || value == WrittenField(*m_Before, field))
                << what << " " << field;
        }
    }

    const ContainerClass* m_Class = nullptr;
    std::unique_ptr<ScriptHolder> m_Source, m_Before;
    Bytes m_Plain{kMemTempAlloc}, m_Swapped{kMemTempAlloc};
    TypeTree m_Tree;
};
} // namespace

TEST_F(ScriptContainerMutationTest, TruncatedContainersAreReadOrKeptWhole)
{
    START_RUNTIME();
    for (const ContainerClass& klass : kContainerClasses) {
        Prepare(klass);
        ReportLog log;
        for (ReadMode mode : kReadModes) {
            const Bytes& data = Data(mode);
            ForEachTruncation(data, [&](const Bytes& cut, size_t length) {
                auto target = Target();
                ReadInMode(*target, mode, cut, m_Tree);
                const std::string what =
                    std::string(klass.name) + " " + ReadModeName(mode) + " cut at " + std::to_string(length);
                ExpectReadOrKept(*target, what);
                if (length == data.size()) {
                    for (const char* field : klass.fields)
                        EXPECT_EQ(WrittenField(*target, field), WrittenField(*m_Source, field)) << what << field;
                }
            });
        }
        ExpectOnlyCorruptionReports(log, klass.name);
        EXPECT_GT(log.Count("is corrupted!"), 0);
    }
}

TEST_F(ScriptContainerMutationTest, EdgeCountsAndFlippedTreeNodesNeverEscapeTheData)
{
    START_RUNTIME();
    const auto& flips = TreeNodeFlips();
    for (const ContainerClass& klass : kContainerClasses) {
        Prepare(klass);
        ReportLog log;
        for (ReadMode mode : kReadModes) {
            for (size_t position = 0; position + 4 <= Data(mode).size(); position += 4) {
                for (uint32_t word : kEdgeWords) {
                    auto target = Target();
                    ReadInMode(*target, mode, WithWord(Data(mode), position, word, IsSwapped(mode)), m_Tree);
                }
            }
        }
        for (ReadMode mode : {ReadMode::kTypeTree, ReadMode::kSwappedTypeTree}) {
            for (size_t index = 1; index < m_Tree.Nodes().size(); ++index) {
                for (const auto& flip : flips) {
                    TypeTree mutated = m_Tree;
                    flip(mutated, mutated.Nodes()[index]);
                    auto target = Target();
                    ReadInMode(*target, mode, Data(mode), mutated);
                }
            }
        }
        ExpectOnlyCorruptionReports(log, klass.name);
    }
}

// Adds the container classes' seeds for fuzz/ScriptFieldsFuzz when ORBEL_WRITE_FUZZ_SEEDS names the folder.
TEST_F(ScriptContainerMutationTest, WriteFuzzSeedsWhenAsked)
{
    const char* folder = std::getenv("ORBEL_WRITE_FUZZ_SEEDS");
    if (!folder)
        GTEST_SKIP() << "set ORBEL_WRITE_FUZZ_SEEDS to a folder to write the seeds";
    START_RUNTIME();
    for (const ContainerClass& klass : kContainerClasses) {
        Prepare(klass);
        for (ReadMode mode : kReadModes) {
            const Bytes& data = Data(mode);
            std::ofstream out(std::string(folder) + "/written-" + klass.name + "-" +
                                  std::to_string(static_cast<int>(mode)),
                              std::ios::binary);
            const char header[] = {static_cast<char>(mode), static_cast<char>(ScriptFieldsFuzzSelector(klass.name))};
            out.write(header, sizeof(header));
            const size_t skipped = sizeof(m_Source->m_Tag);
            out.write(reinterpret_cast<const char*>(data.data() + skipped),
                      static_cast<std::streamsize>(data.size() - skipped));
        }
    }
}
