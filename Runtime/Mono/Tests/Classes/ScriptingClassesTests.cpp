#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Tests/Support/MonoTestSupport.h"
#include "Runtime/Objects/ObjectScripting.h"
#include "Runtime/Objects/Tests/Support/ObjectModelFixture.h"

#include <memory>

namespace {
// The object model's classes registered, the runtime started on a data folder with the given engine assembly, and a
// scripting manager in slot 5 with its corlib cache filled.
class ScriptingClassesTest : public ObjectModelTest
{
protected:
    void StartWith(const char* engineAssembly)
    {
        m_Data = std::make_unique<TestDataFolder>(engineAssembly);
        ASSERT_TRUE(m_Data->Load());
        m_EngineImage = OpenAssemblyImage((m_Data->Managed() / "OrbelEngine.dll").c_str());
        ASSERT_NE(m_EngineImage, nullptr);
        m_Manager = NewWithLabel<ScriptingManager>(kMemBaseObject, kMemBaseObject, ObjectCreationMode::Default);
        ReportCapture capture;
        FillCorlibClassCache(m_Manager->GetCorlibClassCache());
        m_FillOutput = capture.Finish();
    }

    void TearDown() override
    {
        if (m_Manager) {
            ClearCorlibClassCache(m_Manager->GetCorlibClassCache());
            DeleteWithLabel(m_Manager, kMemBaseObject);
        }
        ObjectModelTest::TearDown();
    }

    MonoClass* EngineClass(const char* name, const char* nameSpace = "OrbelEngine")
    {
        return ClassIn(m_EngineImage, nameSpace, name);
    }
    MonoClass* CorlibClass(const char* name) { return ClassIn(Mono().mono_get_corlib(), "System", name); }

    std::unique_ptr<TestDataFolder> m_Data;
    MonoImage* m_EngineImage = nullptr;
    ScriptingManager* m_Manager = nullptr;
    std::string m_FillOutput;
};

int g_ModuleFills = 0;
int g_ModuleClears = 0;
void FillModuleCache()
{
    ++g_ModuleFills;
}
void ClearModuleCache()
{
    ++g_ModuleClears;
}
} // namespace

TEST_F(ScriptingClassesTest, ClassMapFollowsTheEngineAssemblyAndTagsItsClasses)
{
    REQUIRE_FRESH_RUNTIME();
    StartWith(ORBEL_MINIMAL_ENGINE_ASSEMBLY);
    m_Manager->RebuildClassIDToScriptingClass();

    MonoClass* object = EngineClass("Object");
    MonoClass* component = EngineClass("Component");
    MonoClass* transform = EngineClass("Transform");
    MonoClass* rectTransform = EngineClass("RectTransform");
    MonoClass* audioTagManager = EngineClass("TagManager", "OrbelEngine.Audio");
    ASSERT_TRUE(object && component && transform && rectTransform && audioTagManager);

    const struct
    {
        int classID;
        MonoClass* mapped;
    } mapping[] = {
        {Object::kClassID, object},
        {Component::kClassID, component},
        // No managed Behaviour: the nearest mapped base stands in.
        {Behaviour::kClassID, component},
        {Transform::kClassID, transform},
        {RectTransform::kClassID, rectTransform},
        {TagManager::kClassID, audioTagManager},
        // A managed GameManager that is no engine object is ignored; the chain ends at Object.
        {GameManager::kClassID, object},
        {EditorExtension::kClassID, object},
    };
    for (const auto& entry : mapping)
        EXPECT_EQ(m_Manager->GetClassForClassID(entry.classID), entry.mapped) << entry.classID;
    EXPECT_EQ(m_Manager->GetClassForClassID(static_cast<int>(m_Manager->GetClassIDCount())), nullptr);
    EXPECT_EQ(m_Manager->GetClassForClassID(-1), nullptr);

    const struct
    {
        MonoClass* klass;
        int classID;
    } reverse[] = {
        {object, Object::kClassID},
        {component, Component::kClassID},
        {transform, Transform::kClassID},
        {audioTagManager, TagManager::kClassID},
        {CorlibClass("Single"), kPseudoClassSingle},
        {CorlibClass("Boolean"), kPseudoClassBoolean},
        {CorlibClass("Int32"), kPseudoClassInt32},
        {EngineClass("Collision"), kPseudoClassCollision},
        {EngineClass("PlayerScript"), -1},
        {EngineClass("GameManager"), -1},
        {CorlibClass("Double"), -1},
    };
    for (const auto& entry : reverse)
        EXPECT_EQ(m_Manager->GetClassIDForClass(entry.klass), entry.classID) << Mono().mono_class_get_name(entry.klass);

    const struct
    {
        MonoClass* klass;
        int tag;
    } tags[] = {
        {transform, Transform::kClassID * 4 + 1},
        {audioTagManager, TagManager::kClassID * 4 + 1},
        // The class registry flags RectTransform sealed.
        {rectTransform, RectTransform::kClassID * 4 + 3},
        {object, 1},
        {EngineClass("PlayerScript"), 0},
    };
    for (const auto& entry : tags)
        EXPECT_EQ(GetScriptingClassTag(entry.klass), entry.tag) << Mono().mono_class_get_name(entry.klass);
    const int rectTag = GetScriptingClassTag(rectTransform);
    EXPECT_TRUE(IsValidScriptingClassTag(rectTag));
    EXPECT_EQ(ClassIDFromScriptingClassTag(rectTag), RectTransform::kClassID);
    EXPECT_TRUE(IsSealedScriptingClassTag(rectTag));
    EXPECT_FALSE(IsSealedScriptingClassTag(GetScriptingClassTag(transform)));
    EXPECT_FALSE(IsValidScriptingClassTag(0));
    EXPECT_FALSE(IsValidScriptingClassTag(-1));

    // Wrappers are allocated through the vtable of the mapped class.
    EXPECT_EQ(NewScriptingObjectForClassID(Transform::kClassID), nullptr);
    m_Manager->RefreshVTables();
    const struct
    {
        int classID;
        MonoClass* klass;
    } allocations[] = {
        {Transform::kClassID, transform},
        {Behaviour::kClassID, component},
        {static_cast<int>(m_Manager->GetClassIDCount()), nullptr},
    };
    for (const auto& entry : allocations) {
        MonoObject* made = NewScriptingObjectForClassID(entry.classID);
        EXPECT_EQ(made ? Mono().mono_object_get_class(made) : nullptr, entry.klass) << entry.classID;
    }

    // The object model's class questions go to the map.
    EXPECT_EQ(GetScriptingClassForClassID(Behaviour::kClassID), component);
    EXPECT_TRUE(ScriptingClassIsSubclassOf(rectTransform, component));
    EXPECT_FALSE(ScriptingClassIsSubclassOf(component, transform));

    m_Manager->ClearClassMap();
    EXPECT_EQ(NewScriptingObjectForClassID(Transform::kClassID), nullptr);
    EXPECT_EQ(m_Manager->GetClassIDForClass(transform), -1);
}

TEST_F(ScriptingClassesTest, MissingEngineEntriesAreReportedUnlessOptional)
{
    REQUIRE_FRESH_RUNTIME();
    StartWith(ORBEL_MINIMAL_ENGINE_ASSEMBLY);
    EXPECT_NE(m_FillOutput.find("Unable to find type [OrbelEngine.dll]OrbelEngine.WaitForSeconds"), std::string::npos)
        << m_FillOutput;
    EXPECT_NE(
        m_FillOutput.find("Unable to find method SetProjectFolder in [OrbelEngine.dll]OrbelEngine.StackTraceUtility"),
        std::string::npos);
    EXPECT_NE(m_FillOutput.find(
                  "Unable to find type [OrbelEngine.dll]OrbelEngine.Serialization.FormerlySerializedAsAttribute"),
              std::string::npos);
    // Optional entries are silent.
    EXPECT_EQ(m_FillOutput.find("AndroidJNIHelper"), std::string::npos);
    EXPECT_EQ(m_FillOutput.find("Vector3"), std::string::npos);
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    EXPECT_EQ(common.waitForSeconds, nullptr);
    EXPECT_EQ(common.object, EngineClass("Object"));
    // The corlib needs nothing from the engine assembly.
    EXPECT_EQ(m_FillOutput.find("[mscorlib.dll]"), std::string::npos);
    EXPECT_EQ(m_Manager->GetCorlibClassCache().engineImage, m_EngineImage);
}

TEST_F(ScriptingClassesTest, EngineAssemblyHoldsEveryRequiredEntryAndCachesFollowTheDomain)
{
    REQUIRE_FRESH_RUNTIME();
    RegisterScriptingCache(&FillModuleCache, &ClearModuleCache);
    StartWith(ORBEL_ENGINE_ASSEMBLY);
    EXPECT_EQ(m_FillOutput.find("Unable to find"), std::string::npos) << m_FillOutput;
    // Registered before the load: filled by it.
    EXPECT_EQ(g_ModuleFills, 1);

    const CorlibClassCache& corlib = m_Manager->GetCorlibClassCache();
    EXPECT_EQ(corlib.engineImage, m_EngineImage);
    EXPECT_EQ(corlib.single, CorlibClass("Single"));
    EXPECT_EQ(corlib.enumClass, CorlibClass("Enum"));
    EXPECT_EQ(corlib.singleArray, Mono().mono_array_class_get(CorlibClass("Single"), 1));
    EXPECT_TRUE(corlib.moveNext.isInstance);
    EXPECT_NE(corlib.dispose.method, nullptr);

    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    EXPECT_EQ(common.waitForSeconds, EngineClass("WaitForSeconds"));
    EXPECT_EQ(common.playable, EngineClass("Playable", "OrbelEngine.Experimental.Director"));
    EXPECT_EQ(common.androidJNIHelper, EngineClass("AndroidJNIHelper"));
    EXPECT_FALSE(common.invokeMoveNext.isInstance);
    EXPECT_EQ(Mono().mono_method_get_class(common.sendReapplyDrivenProperties.method), EngineClass("RectTransform"));

    // Before the domain goes: every clear routine runs and the records are gone.
    ClearCorlibClassCache(m_Manager->GetCorlibClassCache());
    EXPECT_EQ(g_ModuleClears, 1);
    EXPECT_FALSE(HasCommonScriptingClasses());
    EXPECT_EQ(m_Manager->GetCorlibClassCache().single, nullptr);
    // The next use builds a new record.
    EXPECT_EQ(GetCommonScriptingClasses().monoBehaviour, EngineClass("MonoBehaviour"));
    EXPECT_TRUE(HasCommonScriptingClasses());
    FillCorlibClassCache(m_Manager->GetCorlibClassCache());
    EXPECT_EQ(g_ModuleFills, 2);
    UnregisterScriptingCache(&FillModuleCache, &ClearModuleCache);
}
