#include "Runtime/Foundation/Utilities/StackTraceWalker.h"
#include "Runtime/Mono/MonoShim.h"
#include "Runtime/Mono/Tests/Support/BehaviourTestSupport.h"

#include <algorithm>

namespace {
class ScriptObjectServicesTest : public ScriptBehaviourTest
{
protected:
    void StartLifecycle() { Start(ORBEL_LIFECYCLE_SCRIPTS_ASSEMBLY, "LifecycleScripts.dll"); }

    static MonoObject* TypeObject(MonoClass* klass) { return ScriptingTypeObjectForClass(klass); }

    std::string Calls() { return CallStaticString("ScriptTests", "Record", "Take"); }

    // The native objects behind a managed array of engine objects, in order.
    static std::vector<Object*> Natives(MonoArray* array)
    {
        std::vector<Object*> natives;
        for (size_t i = 0; array && i < ScriptingArrayLength(array); ++i) {
            MonoObject* element = *reinterpret_cast<MonoObject**>(
                g_MonoEntryPoints.mono_array_addr_with_size(array, sizeof(MonoObject*), i));
            natives.push_back(ScriptingObjectGetCachedPtr(element));
        }
        return natives;
    }
};

bool Has(const std::vector<Object*>& objects, const Object* object)
{
    return std::find(objects.begin(), objects.end(), object) != objects.end();
}
} // namespace

TEST_F(ScriptObjectServicesTest, FindObjectsOfTypeKeepsSceneScriptsAndScriptableObjectsButNoAssets)
{
    REQUIRE_FRESH_RUNTIME();
    StartLifecycle();
    MonoScript* recorder = Script("Lifecycle", "Recorder");
    MonoBehaviour* active = LoadBehaviour(*MakeGameObject("Active"), recorder);
    GameObject* inactiveObject = MakeGameObject("Inactive");
    MonoBehaviour* inactive = LoadBehaviour(*inactiveObject, recorder);
    inactiveObject->Deactivate(kDeactivateNormal);
    MonoBehaviour* hidden = LoadBehaviour(*MakeGameObject("Hidden"), recorder);
    hidden->SetHideFlags(4);
    MonoClass* assetClass = GameClass("Lifecycle", "Asset");
    Object* scriptable = ScriptingObjectGetCachedPtr(CreateScriptableObjectFromType(TypeObject(assetClass), true));
    Object* asset = ScriptingObjectGetCachedPtr(CreateScriptableObjectFromType(TypeObject(assetClass), true));
    ASSERT_NE(scriptable, nullptr);
    ASSERT_NE(asset, nullptr);
    asset->SetPersistent(true);
    Calls();

    MonoObject* monoBehaviourType = TypeObject(GetCommonScriptingClasses().monoBehaviour);
    const std::vector<Object*> scene = Natives(FindAllObjectsOfType(monoBehaviourType, 1));
    EXPECT_EQ(scene, std::vector<Object*>({active}));
    const std::vector<Object*> scriptables =
        Natives(FindAllObjectsOfType(TypeObject(GetCommonScriptingClasses().scriptableObject), 1));
    EXPECT_EQ(scriptables, std::vector<Object*>({scriptable}));
    const std::vector<Object*> all = Natives(FindAllObjectsOfType(monoBehaviourType, 2));
    EXPECT_TRUE(Has(all, hidden));
    EXPECT_TRUE(Has(all, inactive));
    EXPECT_FALSE(Has(Natives(FindAllObjectsOfType(monoBehaviourType, 0)), hidden));
}

TEST_F(ScriptObjectServicesTest, ScriptableObjectsAreCreatedOnlyForScriptableObjectScripts)
{
    REQUIRE_FRESH_RUNTIME();
    StartLifecycle();
    Script("Lifecycle", "Recorder");
    Script("Lifecycle", "Asset");
    Script("Lifecycle", "Broken");
    ReportCapture capture;
    EXPECT_EQ(CreateScriptableObjectByName("Recorder"), nullptr);
    EXPECT_EQ(CreateScriptableObjectByName("Nobody"), nullptr);
    EXPECT_EQ(CreateScriptableObjectByName("Broken"), nullptr);
    MonoObject* created = CreateScriptableObjectByName("Asset");
    const std::string log = capture.Finish();
    EXPECT_TRUE(Contains(log, "Instance of Recorder couldn't be created. The the script class needs to derive from "
                              "ScriptableObject."))
        << log;
    EXPECT_TRUE(Contains(log, "Instance of Nobody couldn't be created because there is no script with that name."));
    EXPECT_TRUE(Contains(log, "Instance of Broken couldn't be created. All script needs to successfully compile "
                              "first!"));
    ASSERT_NE(created, nullptr);
    MonoBehaviour* native = static_cast<MonoBehaviour*>(ScriptingObjectGetCachedPtr(created));
    EXPECT_TRUE(native->IsScriptableObject());
    EXPECT_EQ(native->GetGameObjectPtr(), nullptr);

    // "new" on a ScriptableObject class: warned, then given its native half.
    MonoObject* made =
        g_MonoEntryPoints.mono_object_new(g_MonoEntryPoints.mono_domain_get(), GameClass("Lifecycle", "Asset"));
    ReportCapture warning;
    CheckScriptableObjectConstruction(made);
    EXPECT_TRUE(
        warning.Contains("Lifecycle.Asset must be instantiated using the ScriptableObject.CreateInstance method "
                         "instead of new Asset."));
    EXPECT_NE(ScriptingObjectGetInstanceID(made), 0);
    EXPECT_TRUE(IsScriptingObjectAlive(made));
}

TEST_F(ScriptObjectServicesTest, ComponentsAreFoundByEngineClassScriptNameAndFullClassName)
{
    REQUIRE_FRESH_RUNTIME();
    StartLifecycle();
    GameObject* gameObject = MakeGameObject("Holder");
    MonoBehaviour* recorder = LoadBehaviour(*gameObject, Script("Lifecycle", "Recorder"));
    MonoBehaviour* unlisted = Produce<MonoBehaviour>();
    unlisted->Reset();
    gameObject->AddComponentInternal(unlisted);
    unlisted->SetScriptClass(GameClass("Lifecycle", "StaticUpdate"));
    Calls();

    EXPECT_EQ(ScriptingObjectGetCachedPtr(GetComponentByTypeName(*gameObject, "Transform")),
              gameObject->QueryTransform());
    EXPECT_EQ(GetComponentByTypeName(*gameObject, "Recorder"), recorder->GetInstance());
    EXPECT_EQ(GetComponentByTypeName(*gameObject, "Lifecycle.StaticUpdate"), unlisted->GetInstance());
    EXPECT_EQ(GetComponentByTypeName(*gameObject, "StaticUpdate"), nullptr);
    EXPECT_EQ(GetComponentByTypeName(*gameObject, "Camera"), nullptr);
    EXPECT_EQ(GetComponentByTypeName(*gameObject, ""), nullptr);
}

TEST_F(ScriptObjectServicesTest, DestroyFromScriptDisablesAtOnceAndDestroysLaterInTheFrame)
{
    REQUIRE_FRESH_RUNTIME();
    StartLifecycle();
    MonoScript* recorder = Script("Lifecycle", "Recorder");
    GameObject* parent = MakeGameObject("Parent");
    GameObject* child = MakeGameObject("Child");
    child->QueryTransform()->SetParent(parent->QueryTransform(), 0);
    GameObject* grandChild = MakeGameObject("GrandChild");
    grandChild->QueryTransform()->SetParent(child->QueryTransform(), 0);
    LoadBehaviour(*parent, recorder);
    LoadBehaviour(*child, recorder);
    MonoBehaviour* deepest = LoadBehaviour(*grandChild, recorder);
    RunFrame();
    Calls();

    const int parentID = parent->GetInstanceID();
    DestroyObjectFromScript(parent, 0.0f);
    EXPECT_EQ(Calls(), "OnDisable;OnDisable;");
    EXPECT_TRUE(deepest->GetEnabled());
    ASSERT_NE(FindObjectInInstanceIDMap(parentID), nullptr);
    RunFrame();
    EXPECT_EQ(FindObjectInInstanceIDMap(parentID), nullptr);
    // Only the grandchild, still enabled, runs until the destruction (due at the first fixed step) reaches it.
    EXPECT_EQ(Calls(), "FixedUpdate;OnDisable;OnDestroy;OnDestroy;OnDestroy;");
}

TEST_F(ScriptObjectServicesTest, LoadingThreadReferencesWrapOnlyObjectsInMemory)
{
    REQUIRE_FRESH_RUNTIME();
    StartLifecycle();
    GameObject* inMap = MakeGameObject("Loaded");
    EXPECT_EQ(
        ScriptingObjectGetCachedPtr(InstanceIDToScriptingObject(inMap->GetInstanceID(), kTransferOnLoadingThread)),
        inMap);
    // Being read by the loading thread: not in the map yet, found through the stored files.
    const int readingID = m_Persistence.InstanceIDFor("level0", 7);
    Object* reading = ProduceObject(GameObject::kClassID, readingID, kMemBaseObject, ObjectCreationMode::LoadingThread);
    ASSERT_NE(reading, nullptr);
    ASSERT_EQ(FindObjectInInstanceIDMap(readingID), nullptr);
    m_Persistence.m_ThreadLoaded[readingID] = reading;
    EXPECT_EQ(ScriptingObjectGetCachedPtr(InstanceIDToScriptingObject(readingID, kTransferOnLoadingThread)), reading);
    // Never loaded from here.
    const int storedID = m_Persistence.InstanceIDFor("level0", 9);
    m_Persistence.AddStoredObject("level0", 9, GameObject::kClassID);
    EXPECT_EQ(InstanceIDToScriptingObject(storedID, kTransferOnLoadingThread), nullptr);
    EXPECT_TRUE(m_Persistence.m_Loads.empty());
    m_Persistence.m_ThreadLoaded.clear();
    reading->SetManagedObject(nullptr);
    DeleteWithLabel(reading, kMemBaseObject);
}

TEST_F(ScriptObjectServicesTest, ManagedFrameInfoNamesTheMethodOfCompiledCode)
{
    REQUIRE_FRESH_RUNTIME();
    StartLifecycle();
    ManagedFrameInfo info;
    EXPECT_FALSE(GetManagedFrameInfo(reinterpret_cast<const void*>(&Has), info));
    MonoMethod* take = GetScriptingMethod("LifecycleScripts.dll", "ScriptTests", "Record", "Take").method;
    void* code = GetMonoMethodUnmanagedThunk(take);
    ASSERT_NE(code, nullptr);
    ASSERT_TRUE(GetManagedFrameInfo(code, info));
    EXPECT_TRUE(Contains(info.fullMethodName.c_str(), "Take")) << info.fullMethodName.c_str();
    EXPECT_FALSE(info.methodName.empty());
}

// Keeps the module and function name of each frame it describes.
class FrameNamingWalker : public StackTraceWalker
{
public:
    FrameNamingWalker() : StackTraceWalker(kOptionsAll, nullptr, getpid()) {}
    std::vector<std::string> modules;
    std::vector<std::string> functions;

protected:
    void OnStackEntry(StackEntryKind kind, const StackEntry& entry) override
    {
        if (kind == kLastStackEntry)
            return;
        modules.push_back(entry.moduleName);
        functions.push_back(StackEntryFunctionName(entry));
    }
};

TEST_F(ScriptObjectServicesTest, StackWalkerNamesCompiledScriptCodeByItsMethod)
{
    REQUIRE_FRESH_RUNTIME();
    StartLifecycle();
    MonoMethod* take = GetScriptingMethod("LifecycleScripts.dll", "ScriptTests", "Record", "Take").method;
    char* code = static_cast<char*>(GetMonoMethodUnmanagedThunk(take));
    ASSERT_NE(code, nullptr);
    ManagedFrameInfo info;
    ASSERT_TRUE(GetManagedFrameInfo(code, info));
    // A return address inside the compiled code, and one in native code for comparison.
    void* frames[] = {code + 1, reinterpret_cast<void*>(&Has)};
    FrameNamingWalker walker;
    ASSERT_TRUE(walker.ShowCapturedCallstack(frames, 2, nullptr, StackTraceWalker::kMaximumFrames));
    ASSERT_EQ(walker.modules.size(), 2u);
    EXPECT_EQ(walker.modules[0], "Mono JIT Code");
    EXPECT_EQ(walker.functions[0], info.fullMethodName.c_str());
    EXPECT_TRUE(Contains(walker.functions[0].c_str(), "ScriptTests.Record:Take")) << walker.functions[0];
    EXPECT_NE(walker.modules[1], "Mono JIT Code");
}

TEST_F(ScriptObjectServicesTest, HandleObjectsAreMadeOnceAndPointBackAtTheirHolder)
{
    REQUIRE_FRESH_RUNTIME();
    StartLifecycle();
    ScriptingHandleHolder holder;
    EXPECT_EQ(GetOrCreateHandleObject(nullptr, GetCommonScriptingClasses().animationCurve), nullptr);
    MonoObject* first = GetOrCreateHandleObject(&holder, GetCommonScriptingClasses().animationCurve);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(holder.handle, 0u);
    MonoClassField* field =
        g_MonoEntryPoints.mono_class_get_field_from_name(GetCommonScriptingClasses().animationCurve, "m_Ptr");
    void* stored = nullptr;
    g_MonoEntryPoints.mono_field_get_value(first, field, &stored);
    EXPECT_EQ(stored, &holder);
    EXPECT_EQ(GetOrCreateHandleObject(&holder, GetCommonScriptingClasses().animationCurve), first);
    g_MonoEntryPoints.mono_gchandle_free(holder.handle);
}

TEST_F(ScriptObjectServicesTest, ScriptableObjectsAwakeOnCreationAndDisableBeforeUnloadAndDestruction)
{
    REQUIRE_FRESH_RUNTIME();
    StartLifecycle();
    MonoObject* created = CreateScriptableObjectFromType(TypeObject(GameClass("Lifecycle", "RecordedAsset")), true);
    ASSERT_NE(created, nullptr);
    MonoBehaviour* native = static_cast<MonoBehaviour*>(ScriptingObjectGetCachedPtr(created));
    EXPECT_EQ(Calls(), "Awake;OnEnable;");
    RunFrame();
    EXPECT_EQ(Calls(), "");
    MonoScript* script = Script("Lifecycle", "RecordedAsset");
    native->SetScript(PPtr<MonoScript>(script), created);
    EXPECT_TRUE(native->WillUnloadScriptableObject());
    EXPECT_EQ(Calls(), "OnDisable;");
    DestroyObjectWithChecks(native);
    EXPECT_EQ(Calls(), "OnDisable;OnDestroy;");
    EXPECT_FALSE(IsScriptingObjectAlive(created));
}
