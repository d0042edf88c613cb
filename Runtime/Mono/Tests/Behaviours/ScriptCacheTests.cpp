#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/Tests/Support/ByteBuilder.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

#include <cstring>

namespace {
class ScriptCacheTest : public ScriptBehaviourTest
{
protected:
    void StartLifecycle() { Start(ORBEL_LIFECYCLE_SCRIPTS_ASSEMBLY, "LifecycleScripts.dll"); }

    // The cache of a class built afresh, with the reports its build made.
    MonoScriptCache* Build(const char* nameSpace, const char* name, std::string* log = nullptr)
    {
        ReportCapture capture;
        MonoScriptCache* cache = GetOrCreateMonoScriptCache(GameClass(nameSpace, name), nullptr);
        cache->Retain();
        m_Held.push_back(cache);
        const std::string output = capture.Finish();
        if (log)
            *log = output;
        return cache;
    }

    void TearDown() override
    {
        for (MonoScriptCache* cache : m_Held)
            cache->Release();
        ScriptBehaviourTest::TearDown();
    }

    std::vector<MonoScriptCache*> m_Held;
};

// The stored layout of a script before its assembly was named by file: version 1 with m_AssemblyIdentifier.
TypeTree VersionOneScriptLayout()
{
    TypeTree tree;
    TypeTreeBuilder builder(tree);
    builder.BeginTransfer("Base", "MonoScript", nullptr, 0);
    builder.SetVersion(1);
    EngineString text;
    builder.Transfer(text, "m_Name");
    builder.Align();
    builder.Transfer(text, "m_ClassName");
    builder.Align();
    builder.Transfer(text, "m_AssemblyIdentifier");
    builder.Align();
    builder.EndTransfer();
    return tree;
}
} // namespace

TEST_F(ScriptCacheTest, MethodSignaturesAreCheckedWithTheirReports)
{
    REQUIRE_FRESH_RUNTIME();
    StartLifecycle();
    struct Case
    {
        const char* nameSpace;
        const char* name;
        const char* report; // null: no report
        std::vector<int> filled;
        std::vector<int> empty;
    };
    const Case cases[] = {
        {"BadA", "Foo", "Script error (Foo): Update() can not be a coroutine.", {}, {kSlotUpdate}},
        {"BadB", "Foo", "Script error (Foo): Update() can not take parameters.", {}, {kSlotUpdate}},
        {"Lifecycle", "CoroutineStart", nullptr, {kSlotCoroutineStart}, {kSlotStart}},
        {"Lifecycle", "Recorder", nullptr, {kSlotStart, kSlotCoroutineStart, kSlotMain, kSlotUpdate}, {}},
        {"Lifecycle",
         "RenderImageOne",
         "Script error (RenderImageOne): OnRenderImage.\nThe function must have exactly 2 parameters.\nThe function "
         "will be ignored.",
         {},
         {kSlotRenderImage}},
        // Static methods never fill a slot; protected ones do.
        {"Lifecycle", "StaticUpdate", nullptr, {kSlotLateUpdate}, {kSlotUpdate}},
    };
    for (const Case& c : cases) {
        std::string log;
        MonoScriptCache* cache = Build(c.nameSpace, c.name, &log);
        EXPECT_EQ(cache->scriptType, kScriptTypeMonoBehaviour) << c.name;
        if (c.report) {
            EXPECT_TRUE(Contains(log, c.report)) << c.nameSpace << "." << c.name << ": " << log;
            EXPECT_TRUE(Contains(log, "Runtime/Mono/MonoScriptCache")) << log;
        } else {
            EXPECT_EQ(log, "") << c.name;
        }
        for (int slot : c.filled)
            EXPECT_TRUE(cache->HasMethod(slot)) << c.name << " slot " << slot;
        for (int slot : c.empty)
            EXPECT_FALSE(cache->HasMethod(slot)) << c.name << " slot " << slot;
    }
}

TEST_F(ScriptCacheTest, ScriptTypesAndSharedCachesByClassKey)
{
    REQUIRE_FRESH_RUNTIME();
    StartLifecycle();
    EXPECT_EQ(Build("Lifecycle", "AbstractScript")->scriptType, kScriptTypeAbstract);
    EXPECT_EQ(Build("Lifecycle", "Asset")->scriptType, kScriptTypeScriptableObject);
    EXPECT_EQ(Build("Lifecycle", "Plain")->scriptType, kScriptTypeNotDerived);
    MonoScriptCache* missing = GetOrCreateMonoScriptCache(nullptr, nullptr);
    missing->Retain();
    m_Held.push_back(missing);
    EXPECT_EQ(missing->scriptType, kScriptTypeMissing);

    // Same name, other namespace: another cache. The same class again: the registry's cache.
    MonoScriptCache* first = Build("BadA", "Foo");
    MonoScriptCache* second = Build("BadB", "Foo");
    EXPECT_NE(first, second);
    EXPECT_EQ(GetOrCreateMonoScriptCache(GameClass("BadA", "Foo"), nullptr), first);
    EXPECT_EQ(BuildScriptClassKey(GameClass("BadA", "Foo")), "LifecycleScripts:BadA:Foo");

    MonoClass* inner = ClassIn(m_Manager->GetScriptImages()[2], "Lifecycle", "Outer/Inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(BuildScriptClassKey(inner), "LifecycleScripts:Lifecycle:Outer+Inner");
    EXPECT_EQ(BuildScriptClassKey(nullptr), "ClassNotFound");

    // The registry drops a cache once only its own reference is left.
    const size_t registered = m_Manager->GetScriptCacheCount();
    m_Held.pop_back();
    second->Release();
    EXPECT_EQ(m_Manager->GetScriptCacheCount(), registered - 1);
}

TEST_F(ScriptCacheTest, BehavioursOfOneScriptShareItsCacheAndScriptsAreFoundByClass)
{
    REQUIRE_FRESH_RUNTIME();
    StartLifecycle();
    MonoScript* script = Script("Lifecycle", "Recorder");
    GameObject* gameObject = MakeGameObject("A");
    MonoBehaviour* one = LoadBehaviour(*gameObject, script);
    MonoBehaviour* two = LoadBehaviour(*gameObject, script);
    EXPECT_EQ(one->GetScriptCache(), script->GetScriptCache());
    EXPECT_EQ(two->GetScriptCache(), script->GetScriptCache());
    EXPECT_EQ(script->GetScriptCache()->referenceCount.load(), 4);
    EXPECT_NE(one->GetInstance(), two->GetInstance());

    EXPECT_EQ(m_Manager->FindScriptByClass(GameClass("Lifecycle", "Recorder")), script);
    EXPECT_EQ(m_Manager->FindScriptByClassName("Recorder"), script);
    EXPECT_EQ(one->GetScriptFullClassName(), "Lifecycle.Recorder");
    // A stale entry is dropped by the search that meets it.
    const size_t scripts = m_Manager->GetScripts().size();
    DeleteObjectKeepFileRecord(Script("Lifecycle", "Plain"));
    EXPECT_EQ(m_Manager->GetScripts().size(), scripts + 1);
    EXPECT_EQ(m_Manager->FindScriptByClassName("Nothing"), nullptr);
    EXPECT_EQ(m_Manager->GetScripts().size(), scripts);
}

// A script read from disk skips its class lookup at awake (assemblies may not be loaded yet): one found by name
// afterwards still comes with its class.
TEST_F(ScriptCacheTest, AScriptReadWithoutItsClassGetsItWhenFound)
{
    REQUIRE_FRESH_RUNTIME();
    StartLifecycle();
    MonoScript* script = Produce<MonoScript>();
    script->Init(EngineString(), "Recorder", "Lifecycle", m_AssemblyName.c_str(), false);
    script->AwakeAfterLoad(3);
    ASSERT_EQ(script->GetClass(), nullptr);
    EXPECT_EQ(m_Manager->FindScriptByClassName("Recorder"), script);
    EXPECT_EQ(script->GetClass(), GameClass("Lifecycle", "Recorder"));
}

TEST_F(ScriptCacheTest, TextKeepsStoredBytesAndOnlySetScriptTextStripsInvalidText)
{
    REQUIRE_FRESH_RUNTIME();
    const EngineString invalid("a\xff\xfe"
                               "b\x7f"
                               "c",
                               6);
    const EngineString withZero("x\0y\xc3", 4);

    // Without a manager nothing is checked.
    TextAsset* early = Produce<TextAsset>();
    early->SetScriptText(invalid);
    EXPECT_EQ(early->GetScriptText(), invalid);

    StartLifecycle();
    TextAsset* text = Produce<TextAsset>();
    text->SetScriptText(invalid);
    EXPECT_EQ(text->GetScriptText(), "abc");
    text->SetScriptText(EngineString("h\xc3\xa9llo"));
    EXPECT_EQ(text->GetScriptText(), "h\xc3\xa9llo");
    text->SetScriptTextChecked(invalid, true);
    EXPECT_EQ(text->GetScriptText(), invalid);

    // A stored text comes back byte for byte, zero bytes and invalid sequences included.
    TextAsset* stored = Produce<TextAsset>();
    stored->SetScriptTextChecked(withZero, true);
    stored->SetPathName("Assets/raw.bytes");
    dynamic_array<uint8_t> buffer;
    ASSERT_TRUE(WriteObjectToBuffer(*stored, buffer));
    TextAsset* read = Produce<TextAsset>();
    ASSERT_TRUE(ReadObjectFromBuffer(*read, buffer));
    EXPECT_EQ(read->GetScriptText(), withZero);
    EXPECT_EQ(read->GetPathName(), "Assets/raw.bytes");
    TypeTree tree;
    GenerateTypeTree(*stored, tree);
    const TypeTreeIterator node = TypeTreeIterator(&tree, 0).FindChildByPath("m_Script");
    ASSERT_FALSE(node.IsNull());
    EXPECT_EQ(node.Node().m_MetaFlag & 0x4000001u, 0x4000001u);
}

TEST_F(ScriptCacheTest, ScriptStoredFormAndOldAssemblyIdentifiers)
{
    REQUIRE_FRESH_RUNTIME();
    StartLifecycle();
    MonoScript* script = Script("Lifecycle", "Recorder");
    script->SetExecutionOrder(-5);
    dynamic_array<uint8_t> buffer;
    ASSERT_TRUE(WriteObjectToBuffer(*script, buffer));
    MonoScript* copy = Produce<MonoScript>();
    ASSERT_TRUE(ReadObjectFromBuffer(*copy, buffer));
    copy->AwakeAfterLoad(0);
    EXPECT_EQ(copy->GetScriptFullClassName(), "Lifecycle.Recorder");
    EXPECT_EQ(copy->GetAssemblyName(), "LifecycleScripts.dll");
    EXPECT_EQ(copy->GetExecutionOrder(), -5);
    EXPECT_EQ(copy->GetClass(), script->GetClass());
    EXPECT_EQ(copy->GetScriptText(), "");

    struct Case
    {
        const char* identifier;
        const char* assembly;
        const char* nameSpace;
    };
    const Case cases[] = {{"Orbel Engine Special", "OrbelEngine.dll", "OrbelEngine"},
                          {"Orbel Editor Special", "OrbelEditor.dll", "OrbelEditor"},
                          {"Game", "Assembly - Game.dll", ""}};
    for (const Case& c : cases) {
        ByteBuilder stored;
        for (const char* text : {"old", "Behaviour", c.identifier})
            stored.Put(static_cast<int32_t>(std::strlen(text))).Text(text, false).Pad();
        MonoScript* old = Produce<MonoScript>();
        ASSERT_TRUE(ReadObjectWithTypeTree(*old, VersionOneScriptLayout(), stored.Array()));
        EXPECT_EQ(old->GetAssemblyName(), c.assembly);
        EXPECT_EQ(old->GetNameSpace(), c.nameSpace);
        EXPECT_EQ(old->GetScriptClassName(), "Behaviour");
    }
}

TEST_F(ScriptCacheTest, ManagerStoresItsScriptSetAndAssemblyNames)
{
    REQUIRE_FRESH_RUNTIME();
    StartLifecycle();
    MonoScript* first = Script("Lifecycle", "Recorder");
    MonoScript* second = Script("Lifecycle", "Asset");
    const MonoManager::ScriptSet scripts = m_Manager->GetScripts();
    EXPECT_EQ(scripts, MonoManager::ScriptSet({first->GetInstanceID(), second->GetInstanceID()}));

    TypeTree tree;
    GenerateTypeTree(*m_Manager, tree);
    const TypeTreeIterator set = TypeTreeIterator(&tree, 0).FindChildByPath("m_Scripts");
    ASSERT_FALSE(set.IsNull());
    EXPECT_STREQ(set.Type(), "set");
    const TypeTreeIterator names = TypeTreeIterator(&tree, 0).FindChildByPath("m_AssemblyNames");
    ASSERT_FALSE(names.IsNull());
    EXPECT_STREQ(names.Type(), "vector");

    dynamic_array<uint8_t> buffer;
    ASSERT_TRUE(WriteObjectToBuffer(*m_Manager, buffer));
    m_Manager->GetAssemblyNames().emplace_back("Extra.dll");
    m_Manager->AddScript(Script("Lifecycle", "Plain"));
    ASSERT_TRUE(ReadObjectFromBuffer(*m_Manager, buffer));
    EXPECT_EQ(m_Manager->GetScripts(), scripts);
    ASSERT_EQ(m_Manager->GetAssemblyNames().size(), 3u);
    EXPECT_EQ(m_Manager->GetAssemblyNames()[2], "LifecycleScripts.dll");
}

// Version 1 named the engine assemblies differently and listed extra assemblies apart; they join the names once.
TEST_F(ScriptCacheTest, ManagerVersionOneMergesItsCustomAssemblies)
{
    REQUIRE_FRESH_RUNTIME();
    StartLifecycle();
    TypeTree tree;
    TypeTreeBuilder builder(tree);
    builder.BeginTransfer("Base", "MonoManager", nullptr, 0);
    builder.SetVersion(1);
    StoredScriptSet scripts;
    AssemblyNameList names;
    builder.Transfer(scripts, "m_Scripts");
    builder.Transfer(names, "m_AssemblyNames");
    builder.Transfer(names, "m_CustomDlls");
    builder.EndTransfer();

    ByteBuilder stored;
    stored.Put(int32_t{0});
    for (const std::vector<const char*>& list : {std::vector<const char*>{"Engi", "Edit", "Game.dll"},
                                                 std::vector<const char*>{"Game.dll", "More.dll", "More.dll", ""}}) {
        stored.Put(static_cast<int32_t>(list.size()));
        for (const char* text : list)
            stored.Put(static_cast<int32_t>(std::strlen(text))).Text(text, false).Pad();
    }
    m_Manager->GetAssemblyNames().clear();
    ASSERT_TRUE(ReadObjectWithTypeTree(*m_Manager, tree, stored.Array()));
    const AssemblyNameList expected = {"OrbelEngine.dll", "", "Game.dll", "More.dll"};
    EXPECT_EQ(m_Manager->GetAssemblyNames(), expected);
}

TEST_F(ScriptCacheTest, ComponentAttributesComeFromTheScriptClass)
{
    REQUIRE_FRESH_RUNTIME();
    StartLifecycle();
    dynamic_array<ScriptingClassPtr> required;
    GetRequiredComponentTypes(GameClass("Lifecycle", "NeedsCamera"), required);
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    ASSERT_EQ(required.size(), 2u);
    EXPECT_EQ(required[0], common.camera);
    EXPECT_EQ(required[1], m_Manager->GetClassForClassID(Transform::kClassID));
    required.clear();
    GetRequiredComponentTypes(GameClass("Lifecycle", "Recorder"), required);
    EXPECT_TRUE(required.empty());

    EXPECT_EQ(GetParentTypeDisallowingMultipleInclusion(GameClass("Lifecycle", "SingleDerived")),
              GameClass("Lifecycle", "Single"));
    EXPECT_EQ(GetParentTypeDisallowingMultipleInclusion(GameClass("Lifecycle", "Recorder")), nullptr);
}

// Found by fuzzing the stored forms: a cache made while no registry exists was never freed (the leak checker of the
// address build sees it).
TEST_F(ScriptCacheTest, CachesMadeWithoutARegistryAreFreedByTheirLastHolder)
{
    MonoBehaviour* behaviour = Produce<MonoBehaviour>();
    ReportCapture capture;
    behaviour->SetScript(PPtr<MonoScript>(12345));
    EXPECT_TRUE(capture.Contains("The referenced script on this Behaviour is missing!"));
    ASSERT_NE(behaviour->GetScriptCache(), nullptr);
    EXPECT_FALSE(behaviour->GetScriptCache()->isRegistered);
    EXPECT_EQ(behaviour->GetInstance(), nullptr);
    DeleteObjectKeepFileRecord(behaviour);
}
