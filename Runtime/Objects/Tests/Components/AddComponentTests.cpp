#include "Runtime/Objects/Tests/Support/ComponentFixture.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {
struct AddCase
{
    const char* label;
    std::vector<int> present; // added to G (which has its Transform) before the tested add
    int added;
    const char* error;                // empty when the add succeeds
    std::vector<std::string> resulting; // component list afterwards
};

const AddCase kAddCases[] = {
    {"requirement first", {}, 102, "", {"Transform", "MeshRenderer", "TextMesh"}},
    {"requirement already met", {}, 23, "", {"Transform", "MeshRenderer"}},
    {"joint brings its rigidbody", {}, 59, "", {"Transform", "Rigidbody", "HingeJoint"}},
    {"conflicting renderer",
     {33},
     212,
     "Can't add component 'SpriteRenderer' to G because it conflicts with the existing 'MeshFilter' derived "
     "component!",
     {"Transform", "MeshFilter"}},
    {"3D joint beside 2D body",
     {50},
     59,
     "Can't add component 'HingeJoint' to G because it conflicts with the existing 'Rigidbody2D' derived component!",
     {"Transform", "Rigidbody2D"}},
    {"repeatable collider", {65}, 65, "", {"Transform", "BoxCollider", "BoxCollider"}},
    {"second rigidbody",
     {54},
     54,
     "Can't add component 'Rigidbody' to G because such a component is already added to the game object!",
     {"Transform", "Rigidbody"}},
    {"effectors conflict with each other",
     {249},
     250,
     "Can't add component 'PointEffector2D' to G because it conflicts with the existing 'AreaEffector2D' derived "
     "component!",
     {"Transform", "AreaEffector2D"}},
    {"abstract class",
     {},
     56,
     "Cannot add component of type 'Collider' because it is abstract. Add component of type that is derived from "
     "'Collider' instead.",
     {"Transform"}},
    {"abstract requirement names its concrete classes",
     {},
     169,
     "Adding component failed. Add required component of type 'AudioListener' or 'AudioSource' to the game object "
     "'G' first.",
     {"Transform"}},
    {"filter with a listener present", {81}, 169, "", {"Transform", "AudioListener", "AudioLowPassFilter"}},
    {"second transform",
     {},
     4,
     "Can't add component 'Transform' to G because such a component is already added to the game object!",
     {"Transform"}},
    {"not a component", {}, 1, "Can't add component because 'GameObject' is not derived from Component.", {"Transform"}},
};
} // namespace

TEST_F(ComponentTest, CheckedAddsFollowTheRequirementConflictAndRepeatRules)
{
    for (const AddCase& testCase : kAddCases) {
        SCOPED_TRACE(testCase.label);
        GameObject* gameObject = CreateGameObject("G");
        for (int classID : testCase.present)
            ASSERT_NE(AddComponent(*gameObject, classID, nullptr), nullptr);
        EngineString error;
        Component* added = AddComponent(*gameObject, testCase.added, nullptr, &error);
        EXPECT_STREQ(error.c_str(), testCase.error);
        EXPECT_EQ(added != nullptr, *testCase.error == '\0');
        if (added) {
            EXPECT_EQ(added->GetClassID(), testCase.added);
            EXPECT_EQ(added->GetGameObjectPtr(), gameObject);
        }
        EXPECT_THAT(ComponentNames(*gameObject), ElementsAreArray(testCase.resulting));
    }
}

TEST_F(ComponentTest, AddsAreRefusedForGameObjectsBeingDestroyedAndGeneratedPrefabs)
{
    GameObject* destroying = CreateGameObject("D");
    destroying->SetBeingDestroyed();
    EngineString error;
    EXPECT_EQ(AddComponent(*destroying, 54, nullptr, &error), nullptr);
    EXPECT_EQ(error, "Can't add component to object that is being destroyed.");

    GameObject* prefab = CreateGameObject("P");
    prefab->SetPersistent(true);
    prefab->SetHideFlags(8);
    EXPECT_EQ(AddComponent(*prefab, 54, nullptr, &error), nullptr);
    EXPECT_EQ(error, "Can't add component 'Rigidbody' to P because the game object is a generated prefab and can only "
                     "be modified through an AssetPostprocessor.");
    // Without an error text the add only fails.
    EXPECT_EQ(AddComponent(*prefab, 54, nullptr), nullptr);
    EXPECT_EQ(prefab->GetComponentCount(), 1u);
}

TEST_F(ComponentTest, TablesFollowTheClassTreeAndIgnoreUnregisteredClasses)
{
    // Rows for Collider and Joint reach the registered derived classes; the 2D joint row names classes that are
    // not registered here and is left out.
    EXPECT_THAT(AsVector(FindRequiredComponentClasses(65)), ElementsAre(4));
    EXPECT_THAT(AsVector(FindRequiredComponentClasses(59)), ElementsAre(54));
    EXPECT_THAT(AsVector(FindRequiredComponentClasses(102)), ElementsAre(4, 23));
    EXPECT_THAT(AsVector(FindRequiredComponentClasses(169)), ElementsAre(180));
    EXPECT_THAT(AsVector(FindConflictingComponentClasses(59)), ElementsAre(50));
    EXPECT_THAT(AsVector(FindConflictingComponentClasses(250)), ElementsAre(54, 56, 248));
    EXPECT_TRUE(FindRequiredComponentClasses(230).empty());
    EXPECT_TRUE(AllowsMultipleComponents(65));
    // Membership is exact: a class derived from a member is not one.
    EXPECT_FALSE(AllowsMultipleComponents(56));
    EXPECT_FALSE(AllowsMultipleComponents(54));
}

TEST_F(ComponentTest, AddedRectTransformTakesOverTheTransformsPlaceParentChildrenAndPose)
{
    GameObject* parent = CreateGameObject("Parent");
    GameObject* gameObject = CreateGameObject("G", parent);
    GameObject* child = CreateGameObject("Child", gameObject);
    Transform* old = gameObject->QueryTransform();
    old->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    old->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    const int oldID = old->GetInstanceID();
    ASSERT_NE(AddComponent(*gameObject, 54, nullptr), nullptr);

    Component* added = AddComponent(*gameObject, RectTransform::kClassID, nullptr);
    ASSERT_NE(added, nullptr);
    auto* rect = static_cast<RectTransform*>(added);
    EXPECT_THAT(ComponentNames(*gameObject), ElementsAre("RectTransform", "Rigidbody"));
    EXPECT_EQ(FindObjectInInstanceIDMap(oldID), nullptr);
    EXPECT_EQ(rect->GetParent(), parent->QueryTransform());
    EXPECT_EQ(parent->QueryTransform()->GetChildrenCount(), 1u);
    EXPECT_EQ(&parent->QueryTransform()->GetChild(0), rect);
    ASSERT_EQ(rect->GetChildrenCount(), 1u);
    EXPECT_EQ(child->QueryTransform()->GetParent(), rect);
    EXPECT_EQ(rect->GetLocalPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(rect->GetLocalScale(), Vector3f(2.0f, 2.0f, 2.0f));
    EXPECT_EQ(rect->GetAnchoredPosition(), Vector2f(1.0f, 2.0f));
}

TEST_F(ComponentTest, UncheckedTransformAddsRefuseAPlainSecondOneButReplaceARectTransform)
{
    GameObject* gameObject = CreateGameObject("G");
    EngineString error;
    EXPECT_EQ(AddComponentUnchecked(Transform::kClassID, *gameObject, nullptr, nullptr, &error), nullptr);
    EXPECT_EQ(error, "Can't add a Transform component because one is already added.");

    GameObject* parent = CreateGameObject("Parent");
    GameObject* rectObject = CreateGameObject("R", parent);
    ASSERT_NE(AddComponent(*rectObject, RectTransform::kClassID, nullptr), nullptr);
    // Through the checked add a Transform is refused: the RectTransform derives from it.
    EXPECT_EQ(AddComponent(*rectObject, Transform::kClassID, nullptr, &error), nullptr);
    Component* plain = AddComponentUnchecked(Transform::kClassID, *rectObject, nullptr, nullptr, &error);
    ASSERT_NE(plain, nullptr);
    EXPECT_THAT(ComponentNames(*rectObject), ElementsAre("Transform"));
    EXPECT_EQ(static_cast<Transform*>(plain)->GetParent(), parent->QueryTransform());
    EXPECT_EQ(&parent->QueryTransform()->GetChild(0), plain);
}

TEST_F(ComponentTest, AddsByNameFindNativeClassesThenScriptsAndReportWhatIsMissing)
{
    GameObject* gameObject = CreateGameObject("G");
    NamedObject* script = Produce<TestPreloadData>();
    script->SetName("Mover");
    const ScriptingClassPtr mover = TestScripting::Class(5);
    m_Scripting.names[mover] = "Mover";
    m_Scripting.AddScript(*script, mover);

    EngineString error;
    EXPECT_NE(AddComponentByName(*gameObject, "OrbelEngine.Rigidbody", &error), nullptr);
    Component* behaviour = AddComponentByName(*gameObject, "Mover", &error);
    ASSERT_NE(behaviour, nullptr);
    EXPECT_EQ(GetBehaviourScriptClass(*behaviour), mover);
    EXPECT_EQ(GetComponentDisplayName(*behaviour), "Mover (Script)");
    EXPECT_EQ(AddComponentByName(*gameObject, "Nope", &error), nullptr);
    EXPECT_EQ(error, "Can't add component because class 'Nope' doesn't exist!");
    EXPECT_EQ(AddComponentByName(*gameObject, "GameObject", &error), nullptr);
    EXPECT_EQ(error, "Can't add component because 'GameObject' is not derived from Component.");

    ReportCapture capture;
    AddComponentsByName(*gameObject, "BoxCollider", "Nope", "MeshFilter", nullptr);
    EXPECT_TRUE(capture.Contains("Can't add component because class 'Nope' doesn't exist!"));
    EXPECT_THAT(ComponentNames(*gameObject),
                ElementsAre("Transform", "Rigidbody", "MonoBehaviour", "BoxCollider", "MeshFilter"));
}

TEST_F(ComponentTest, ScriptStateCodesRefuseTheScriptWithTheirOwnText)
{
    struct StateCase
    {
        int code;
        bool editor;
        const char* error;
    };
    const StateCase cases[] = {
        {-3, true,
         "Can't add script behaviour Mover. The scripts file name does not match the name of the class defined in the "
         "script!"},
        {-1, true,
         "Can't add script behaviour Mover because it is an editor script. To attach a script it needs to be outside "
         "the 'Editor' folder."},
        {-1, false,
         "Script Mover has not finished compilation yet. Please wait until compilation of the script has finished and "
         "try again."},
        {-4, false, "Can't add script behaviour Mover. The script class can't be abstract!"},
        {-5, false, "Can't add script behaviour Mover. The script can't be an interface!"},
        {-6, false, "Can't add script behaviour Mover. Generic MonoBehaviours are not supported!"},
        {9, false, "Can't add script behaviour Mover. The script needs to derive from MonoBehaviour!"},
        {0, true, ""},
    };
    NamedObject* script = Produce<TestPreloadData>();
    script->SetName("Mover");
    const ScriptingClassPtr mover = TestScripting::Class(5);
    m_Scripting.AddScript(*script, mover);
    for (const StateCase& testCase : cases) {
        SCOPED_TRACE(testCase.code);
        m_Scripting.stateCodes[script] = testCase.code;
        m_Scripting.editorScripts.clear();
        if (testCase.editor)
            m_Scripting.editorScripts[script] = true;
        GameObject* gameObject = CreateGameObject("G");
        EngineString error;
        Component* added = AddComponent(*gameObject, 114, mover, &error);
        EXPECT_EQ(error, testCase.error);
        EXPECT_EQ(added != nullptr, *testCase.error == '\0');
    }
}

TEST_F(ComponentTest, ScriptAttributesAddRequiredComponentsAndRefuseRepeats)
{
    // Class 6 derives from 3 (6 % 3 == 0); 3 may be added once per game object.
    const ScriptingClassPtr base = TestScripting::Class(3), derived = TestScripting::Class(6);
    const ScriptingClassPtr helper = TestScripting::Class(7), nativeBody = TestScripting::Class(11);
    m_Scripting.names = {{base, "Three"}, {derived, "Six"}, {helper, "Helper"}, {nativeBody, "Rigidbody"}};
    m_Scripting.namespaces[nativeBody] = "orbelengine";
    m_Scripting.nativeClasses[54] = nativeBody;
    m_Scripting.disallowMultiple[base] = base;
    m_Scripting.disallowMultiple[derived] = base;
    m_Scripting.required[derived] = {nullptr, nativeBody, helper};
    NamedObject* helperScript = Produce<TestPreloadData>();
    NamedObject* derivedScript = Produce<TestPreloadData>();
    m_Scripting.AddScript(*helperScript, helper);
    m_Scripting.AddScript(*derivedScript, derived);

    GameObject* gameObject = CreateGameObject("G");
    Component* six = AddComponent(*gameObject, 114, derived);
    ASSERT_NE(six, nullptr);
    // The native requirement, then the script requirement, then the script itself.
    EXPECT_THAT(ComponentNames(*gameObject), ElementsAre("Transform", "Rigidbody", "MonoBehaviour", "MonoBehaviour"));
    EXPECT_EQ(GetBehaviourScriptClass(gameObject->GetComponentAtIndex(2)), helper);
    EXPECT_EQ(GetBehaviourScriptClass(*six), derived);

    EngineString error;
    EXPECT_EQ(AddComponent(*gameObject, 114, base, &error), nullptr);
    EXPECT_EQ(error, "Can't add 'Three' to G because a 'Six' is already added to the game object!\nA GameObject can "
                     "only contain one 'Three' component.");
    EXPECT_EQ(AddComponent(*gameObject, 114, derived, &error), nullptr);
    EXPECT_EQ(error, "Can't add 'Six' to G because a 'Six' is already added to the game object!\nA GameObject can "
                     "only contain one 'Three' component.");

    // The script needs the rigidbody: removing it is refused while nothing else satisfies the type.
    EXPECT_FALSE(CanRemoveComponent(gameObject->GetComponentAtIndex(1), &error));
    EXPECT_EQ(error, "Can't remove Rigidbody because Six (Script) depends on it");
}

TEST_F(ComponentTest, ScriptThatDestroysItsComponentWhileBeingSetUpLeavesNoComponent)
{
    const ScriptingClassPtr selfDestroying = TestScripting::Class(13);
    m_Scripting.onSetScript = [](Component& behaviour) { DestroyObjectWithChecks(&behaviour); };
    GameObject* gameObject = CreateGameObject("G");
    EXPECT_EQ(AddComponent(*gameObject, 114, selfDestroying), nullptr);
    EXPECT_THAT(ComponentNames(*gameObject), ElementsAre("Transform"));
}
