#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/Tests/Support/LocalFileSystemScope.h"
#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Objects/ObjectScripting.h"
#include "Runtime/SerializedFile/Tests/Support/AssetFileFixture.h"

#include <functional>
#include <string>

namespace {
// The script reference of files that stored 32-bit path IDs.
struct OldScriptReference
{
    static const char* GetTypeString() { return "PPtr<MonoScript>"; }
    template <typename TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(fileID, "m_FileID");
        transfer.Transfer(pathID, "m_PathID");
    }
    int32_t fileID = 0;
    int32_t pathID = 0;
};

// Answers the script of every behaviour with one script object.
class OneScriptScripting : public ObjectScripting
{
public:
    ScriptingClassPtr GetScriptClass(const Object&) override { return nullptr; }
    ScriptingClassPtr GetInstanceClass(const Component&) override { return nullptr; }
    ScriptingClassPtr GetBehaviourScriptClass(const Component&) override { return nullptr; }
    ScriptingClassPtr GetClassForClassID(int) override { return nullptr; }
    bool IsSubclassOf(ScriptingClassPtr, ScriptingClassPtr) override { return false; }
    ScriptUpdateMethods GetUpdateMethods(const Component&) override { return {}; }
    const char* GetScriptClassName(const Object&) override { return "Mover"; }
    int GetBehaviourScriptInstanceID(const Object&) override { return scriptInstanceID; }

    int scriptInstanceID = 0;
};

using AssetFileReading = AssetFileTest;

TEST_F(AssetFileReading, MatchingLayoutsReadInBinaryAndChangedOnesThroughTheirTrees)
{
    FlagAsset* flagModel = Produce<FlagAsset>();
    const TypeTree flagTree = CurrentTree(*flagModel);
    // PairAsset as an older layout stored it: m_Second as "SInt16" before m_First.
    const TypeTree pairTree = StoredTree("PairAsset", [](TypeTreeBuilder& b) {
        int16_t second = 0;
        int32_t first = 0;
        b.Transfer(second, "m_Second");
        b.Transfer(first, "m_First");
    });
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        SerializedFileBuilder file;
        file.bigEndian = bigEndian;
        file.withTrees = true;
        file.types = {{FlagAsset::kClassID, &flagTree}, {PairAsset::kClassID, &pairTree}};
        file.objects.push_back({1, FlagAsset::kClassID, FlagAsset::kClassID, FlagAssetBytes("a", true, 5, bigEndian)});
        file.objects.push_back({2, FlagAsset::kClassID, FlagAsset::kClassID, FlagAssetBytes("b", false, 6, bigEndian)});
        ByteBuilder pair{bigEndian, {}};
        pair.Put<int16_t>(-2).Put<int32_t>(77);
        file.objects.push_back({3, PairAsset::kClassID, PairAsset::kClassID, pair.bytes});
        ASSERT_EQ(Open(file.Build()), kAssetFileOpened);
        const AssetFile::TypeMap& types = m_File->GetTypes();
        EXPECT_EQ(types.at(FlagAsset::kClassID).layoutState, kLayoutNotCompared);

        bool usedTypeTreeReader = true;
        FlagAsset* first = Read<FlagAsset>(1, &usedTypeTreeReader);
        EXPECT_FALSE(usedTypeTreeReader);
        EXPECT_EQ(types.at(FlagAsset::kClassID).layoutState, kLayoutEqual);
        EXPECT_EQ(first->m_Count, 5);
        FlagAsset* second = Read<FlagAsset>(2, &usedTypeTreeReader);
        EXPECT_FALSE(usedTypeTreeReader);
        EXPECT_STREQ(second->GetName(), "b");

        PairAsset* changed = Produce<PairAsset>();
        changed->m_First = 1;
        const TypeTree* storedTree = nullptr;
        m_File->ReadObject(3, 0, true, &storedTree, &usedTypeTreeReader, *changed);
        EXPECT_TRUE(usedTypeTreeReader);
        EXPECT_EQ(types.at(PairAsset::kClassID).layoutState, kLayoutDifferent);
        EXPECT_EQ(storedTree, types.at(PairAsset::kClassID).tree);
        EXPECT_EQ(changed->m_First, 77);
        EXPECT_EQ(changed->m_Second, -2); // "SInt16" widened to "int"
        for (Object* object :
             {static_cast<Object*>(first), static_cast<Object*>(second), static_cast<Object*>(changed)})
            DeleteObject(object);
    }
}

TEST_F(AssetFileReading, AMissingObjectLeavesEverythingAsItWas)
{
    SerializedFileBuilder file;
    file.objects.push_back({1, PairAsset::kClassID, PairAsset::kClassID, std::vector<uint8_t>(8, 3)});
    ASSERT_EQ(Open(file.Build()), kAssetFileOpened);
    PairAsset* pair = Produce<PairAsset>();
    pair->m_First = 42;
    bool usedTypeTreeReader = true;
    const TypeTree untouched;
    const TypeTree* storedTree = &untouched;
    m_File->ReadObject(2, 0, true, &storedTree, &usedTypeTreeReader, *pair);
    EXPECT_FALSE(usedTypeTreeReader);
    EXPECT_EQ(storedTree, &untouched);
    EXPECT_EQ(pair->m_First, 42);
    EXPECT_FALSE(pair->IsPersistent());
}

TEST_F(AssetFileReading, SizeMismatchesAreReportedAndWhatWasReadIsKept)
{
    SerializedFileBuilder file;
    ByteBuilder pair{false, {}};
    pair.Put<int32_t>(5).Put<int32_t>(6).Put<int32_t>(7);
    file.objects.push_back({1, PairAsset::kClassID, PairAsset::kClassID, pair.bytes});
    ByteBuilder behaviour{false, {}};
    behaviour.Put<int32_t>(0).Put<int64_t>(0).Put<int32_t>(9).Put<int32_t>(0);
    file.objects.push_back({2, -1, kMonoBehaviourClassID, behaviour.bytes});
    ASSERT_EQ(Open(file.Build()), kAssetFileOpened);
    {
        ReportCapture capture;
        PairAsset* read = Read<PairAsset>(1);
        EXPECT_TRUE(capture.Contains(
            "Mismatched serialization in the builtin class 'PairAsset'. (Read 8 bytes but expected 12 bytes)"));
        EXPECT_EQ(read->m_Second, 6);
    }
    const std::string layoutText = " has a different serialization layout when loading. (Read 16 bytes but expected "
                                   "20 bytes)\nDid you #ifdef ORBEL_EDITOR a section of your serialized properties "
                                   "in any of your scripts?";
    {
        ReportCapture capture;
        TestScriptBehaviour* read = Read<TestScriptBehaviour>(2);
        EXPECT_TRUE(capture.Contains("A script behaviour (script unknown or not yet loaded)" + layoutText));
        EXPECT_EQ(read->m_Speed, 9);
    }
    OneScriptScripting scripting;
    SetObjectScripting(&scripting);
    scripting.scriptInstanceID = Produce<PairAsset>()->GetInstanceID();
    {
        ReportCapture capture;
        Read<TestScriptBehaviour>(2);
        EXPECT_TRUE(capture.Contains("A script behaviour (probably Mover?)" + layoutText));
    }
    SetObjectScripting(nullptr);
}

TEST_F(AssetFileReading, BuiltinResourcesObjectsGetEveryHideFlag)
{
    SerializedFileBuilder file;
    file.objects.push_back({1, PairAsset::kClassID, PairAsset::kClassID, std::vector<uint8_t>(8, 0)});
    for (uint32_t flags : {0u, uint32_t(kBuiltinResourcesFile)}) {
        ASSERT_EQ(Open(file.Build(), flags), kAssetFileOpened);
        PairAsset* read = Read<PairAsset>(1);
        EXPECT_EQ(static_cast<uint32_t>(read->GetHideFlags()) << Object::kHideFlagsShift, flags ? 0xFC000u : 0u);
    }
}

// Version 10 files keep each behaviour's script reference in its data, at the offset its tree gives.
class OldBehaviourFiles : public AssetFileTest
{
protected:
    SerializedFileBuilder Behaviours(const TypeTree& tree, bool bigEndian)
    {
        SerializedFileBuilder file;
        file.version = 10;
        file.bigEndian = bigEndian;
        file.withTrees = true;
        file.types = {{kMonoBehaviourClassID, &tree}};
        const int32_t scripts[][2] = {{1, -9}, {0, 4}, {1, -9}};
        for (int index = 0; index < 3; ++index) {
            ByteBuilder data{bigEndian, {}};
            data.Put<uint8_t>(1)
                .Pad()
                .Put<int32_t>(index)
                .Put<int32_t>(scripts[index][0])
                .Put<int32_t>(scripts[index][1]);
            file.objects.push_back({index + 1, kMonoBehaviourClassID, kMonoBehaviourClassID, data.bytes});
        }
        return file;
    }
};

TEST_F(OldBehaviourFiles, ScriptTypesComeFromTheBehavioursData)
{
    const TypeTree tree = StoredTree("MonoBehaviour", [](TypeTreeBuilder& b) {
        bool enabled = false;
        int32_t speed = 0;
        OldScriptReference script;
        b.Transfer(enabled, "m_Enabled");
        b.Align();
        b.Transfer(speed, "m_Speed");
        b.Transfer(script, "m_Script");
    });
    for (bool bigEndian : {false, true}) {
        ASSERT_EQ(Open(Behaviours(tree, bigEndian).Build()), kAssetFileOpened);
        const auto& scripts = m_File->GetScriptTypes();
        ASSERT_EQ(scripts.size(), 2u);
        EXPECT_EQ(scripts[0], (ScriptTypeReference{1, -9}));
        EXPECT_EQ(scripts[1], (ScriptTypeReference{0, 4}));
        const int16_t expected[] = {0, 1, 0};
        for (size_t index = 0; index < 3; ++index)
            EXPECT_EQ(m_File->GetObjects()[index].scriptTypeIndex, expected[index]);
    }
}

TEST_F(OldBehaviourFiles, AScriptReferenceAfterAVariableSizeFieldFailsTheOpen)
{
    const TypeTree variable = StoredTree("MonoBehaviour", [](TypeTreeBuilder& b) {
        EngineString name;
        OldScriptReference script;
        b.Transfer(name, "m_Name");
        b.Transfer(script, "m_Script");
    });
    const TypeTree withoutScript = StoredTree("MonoBehaviour", [](TypeTreeBuilder& b) {
        int32_t speed = 0;
        b.Transfer(speed, "m_Speed");
    });
    const TypeTree scriptPastTheData = StoredTree("MonoBehaviour", [](TypeTreeBuilder& b) {
        int32_t padding[4] = {};
        for (int32_t& value : padding)
            b.Transfer(value, "m_Padding");
        OldScriptReference script;
        b.Transfer(script, "m_Script");
    });
    for (const TypeTree* tree : {&variable, &withoutScript, &scriptPastTheData}) {
        ReportCapture capture;
        EXPECT_EQ(Open(Behaviours(*tree, false).Build()), kAssetFileOpenFailed);
        EXPECT_TRUE(capture.Contains("Script extraction failure"));
    }
    // A behaviour whose type has no tree.
    SerializedFileBuilder file = Behaviours(variable, false);
    file.types[0].classID = 1;
    ReportCapture capture;
    EXPECT_EQ(Open(file.Build()), kAssetFileOpenFailed);
    EXPECT_TRUE(capture.Contains("Script extraction failure"));
}

TEST_F(AssetFileReading, OpensFilesOnDiskThroughTheFileCache)
{
    LocalFileSystemScope<> scope;
    TemporaryFolder folder;
    SerializedFileBuilder file;
    file.objects.push_back({1, PairAsset::kClassID, PairAsset::kClassID, std::vector<uint8_t>(8, 0)});
    // Enough objects to span several cache blocks.
    for (int index = 0; index < 2000; ++index) {
        ByteBuilder pair{false, {}};
        pair.Put<int32_t>(index).Put<int32_t>(-index);
        file.objects.push_back({index + 2, PairAsset::kClassID, PairAsset::kClassID, pair.bytes});
    }
    const std::vector<uint8_t> bytes = file.Build();
    WriteTextFile(folder / "level0", std::string(bytes.begin(), bytes.end()));

    m_File = AssetFile::Create();
    ASSERT_EQ(m_File->Open((folder / "level0").c_str(), nullptr, 7168, 0), kAssetFileOpened);
    for (int index : {0, 1999, 1000}) {
        PairAsset* read = Read<PairAsset>(index + 2);
        EXPECT_EQ(read->m_First, index);
        EXPECT_EQ(read->m_Second, -index);
    }
    CloseFile();
    m_File = AssetFile::Create();
    EXPECT_EQ(m_File->Open((folder / "missing").c_str(), nullptr, 7168, 0), kAssetFileOpenFailed);
    CloseFile();
    DestroyAsyncReadManager();
}

using ObjectsInMemory = AssetFileTest;

TEST_F(ObjectsInMemory, WriteAndReadBack)
{
    MixedAsset* original = Produce<MixedAsset>();
    original->SetName("mixed");
    original->m_Big = -3;
    original->m_Label = "label";
    original->m_Values.push_back(8);
    dynamic_array<uint8_t> buffer;
    buffer.resize_initialized(1000, 0xCC);
    ASSERT_TRUE(WriteObjectToMemory(buffer, *original, 0));
    MixedAsset* read = Produce<MixedAsset>();
    ASSERT_TRUE(ReadObjectFromMemory(*read, buffer, 0));
    EXPECT_STREQ(read->GetName(), "mixed");
    EXPECT_EQ(read->m_Big, -3);
    EXPECT_EQ(read->m_Label, "label");
    EXPECT_EQ(AsVector(read->m_Values), std::vector<int32_t>{8});

    buffer.resize_uninitialized(buffer.size() - 1);
    ReportCapture capture;
    EXPECT_FALSE(ReadObjectFromMemory(*read, buffer, 0));
    EXPECT_TRUE(capture.Contains("Error while reading serialized data."));
}

TEST_F(ObjectsInMemory, CopySerializedNeedsTheSameClassAndForManagersTheSameLayout)
{
    PairAsset* source = Produce<PairAsset>();
    source->m_First = 3;
    source->m_Second = 4;
    PairAsset* copy = Produce<PairAsset>();
    ASSERT_TRUE(CopySerialized(*source, *copy));
    EXPECT_EQ(copy->m_First, 3);
    EXPECT_EQ(copy->m_Second, 4);
    EXPECT_EQ(copy->m_AwakeMode, 4);

    FlagAsset* other = Produce<FlagAsset>();
    LayoutManager* manager = Produce<LayoutManager>();
    manager->m_Value = 5;
    LayoutManager* extended = Produce<LayoutManager>();
    extended->m_Extended = true;
    LayoutManager* plain = Produce<LayoutManager>();
    for (auto [from, to] : {std::pair<Object*, Object*>{source, other}, {manager, extended}}) {
        ReportCapture capture;
        EXPECT_FALSE(CopySerialized(*from, *to));
        EXPECT_TRUE(capture.Contains("Source and Destination Types do not match"));
    }
    EXPECT_EQ(other->m_Count, 0);
    EXPECT_EQ(extended->m_Value, 0);
    ASSERT_TRUE(CopySerialized(*manager, *plain));
    EXPECT_EQ(plain->m_Value, 5);
}
} // namespace
