#include "Runtime/Objects/GameObjectCreation.h"

#include "Runtime/Foundation/Logging/CommandLine.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Foundation/Utilities/PhysicsModuleInterface.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/HierarchyWalk.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectScripting.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialize/ClassIDs.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {
constexpr int kCameraClassID = 20;
constexpr int kMainCameraTag = 5;
constexpr float kPrimitiveCapsuleHeight = 2.0f;

GameObject* NewGameObject(const char* name, bool setHideFlags, int hideFlags)
{
    GameObject* gameObject =
        static_cast<GameObject*>(ProduceObject(GameObject::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    if (!gameObject)
        return nullptr;
    if (setHideFlags)
        gameObject->SetHideFlags(hideFlags);
    gameObject->Reset();
    gameObject->SetName(name);
    gameObject->AwakeAfterLoad(kAwakeCreatedByCode);
    return gameObject;
}

// Activated before any component is added, so each one is woken as part of an active game object.
GameObject* CreateGameObjectV(const char* name, bool activate, bool setHideFlags, int hideFlags,
                              const char* firstComponent, va_list names)
{
    GameObject* gameObject = NewGameObject(name, setHideFlags, hideFlags);
    if (!gameObject)
        return nullptr;
    if (activate)
        gameObject->Activate();
    AddComponentsByNameV(*gameObject, firstComponent, names);
    return gameObject;
}

struct PrimitiveInfo
{
    const char* name;
    const char* colliderClass;
    const char* meshName;
};

constexpr PrimitiveInfo kPrimitives[] = {
    {"Sphere", "SphereCollider", "New-Sphere.fbx"},      {"Capsule", "CapsuleCollider", "New-Capsule.fbx"},
    {"Cylinder", "CapsuleCollider", "New-Cylinder.fbx"}, {"Cube", "BoxCollider", "Cube.fbx"},
    {"Plane", "MeshCollider", "New-Plane.fbx"},          {"Quad", "MeshCollider", "Quad.fbx"},
};
constexpr int kPrimitiveCount = static_cast<int>(sizeof(kPrimitives) / sizeof(kPrimitives[0]));

Component* FindComponentByClassName(const GameObject& gameObject, const char* className)
{
    const int classID = ClassNameToClassID(className);
    return classID < 0 ? nullptr : gameObject.FindComponentDerivedFrom(classID);
}

void SetUpPrimitiveCollider(GameObject& gameObject, int type)
{
    Component* collider = FindComponentByClassName(gameObject, kPrimitives[type].colliderClass);
    if (!collider)
        return;
    if (type == kPrimitiveCapsule || type == kPrimitiveCylinder) {
        if (PhysicsModuleInterface* physics = GetPhysicsModuleInterface())
            physics->SetCapsuleColliderHeight(*collider, kPrimitiveCapsuleHeight);
    } else if (type != kPrimitiveSphere) {
        ResetAndAwakeObject(*collider);
    }
}

template <typename Visit> void WalkTaggedGameObjects(int tag, Visit visit)
{
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (!lists || tag == 0)
        return;
    for (GameObjectListNode* node = lists->tagged.next; node && node != &lists->tagged; node = node->next)
        if (node->owner && node->owner->GetTag() == tag && !visit(*node->owner))
            return;
}

GameObject* GameObjectOf(const Object* object)
{
    if (!object)
        return nullptr;
    if (IsDerivedFromClassID(object->GetClassID(), GameObject::kClassID))
        return const_cast<GameObject*>(static_cast<const GameObject*>(object));
    if (IsDerivedFromClassID(object->GetClassID(), Component::kClassID))
        return static_cast<const Component*>(object)->GetGameObjectPtr();
    return nullptr;
}

std::atomic<bool> g_DebuggerPromptShown{false};
} // namespace

GameObject* CreateGameObjectWithComponents(const char* name, const char* firstComponent, ...)
{
    va_list names;
    va_start(names, firstComponent);
    GameObject* gameObject = CreateGameObjectV(name, true, false, 0, firstComponent, names);
    va_end(names);
    return gameObject;
}

GameObject* CreateGameObjectWithHideFlags(const char* name, bool activate, int hideFlags, const char* firstComponent,
                                          ...)
{
    va_list names;
    va_start(names, firstComponent);
    GameObject* gameObject = CreateGameObjectV(name, activate, true, hideFlags, firstComponent, names);
    va_end(names);
    return gameObject;
}

GameObject* CreateGameObjectFromScript(const char* name)
{
    return CreateGameObjectWithComponents(name ? name : "New Game Object", "Transform", nullptr);
}

namespace {
PrimitiveSetupFunction g_PrimitiveSetup = nullptr;
} // namespace

void SetPrimitiveSetupFunction(PrimitiveSetupFunction function)
{
    g_PrimitiveSetup = function;
}

GameObject* CreatePrimitive(int type)
{
    if (type < 0 || type >= kPrimitiveCount)
        return nullptr;
    return CreatePrimitiveNamed(kPrimitives[type].name, type);
}

GameObject* CreatePrimitiveNamed(const char* name, int type)
{
    if (type < 0 || type >= kPrimitiveCount)
        return nullptr;
    // The Transform is named first: the mesh filter would bring it, but a primitive made while the mesh filter
    // class is missing still needs one. The built-in mesh and the default material are given by the mesh and
    // renderer classes once they are registered.
    GameObject* gameObject = CreateGameObjectWithComponents(name, "Transform", "MeshFilter",
                                                            kPrimitives[type].colliderClass, "MeshRenderer", nullptr);
    if (gameObject) {
        SetUpPrimitiveCollider(*gameObject, type);
        if (g_PrimitiveSetup)
            g_PrimitiveSetup(*gameObject, type);
    }
    return gameObject;
}

GameObject* FindGameObjectWithTag(int tag)
{
    GameObject* found = nullptr;
    WalkTaggedGameObjects(tag, [&](GameObject& gameObject) {
        found = &gameObject;
        return false;
    });
    return found;
}

void FindGameObjectsWithTag(int tag, dynamic_array<GameObject*>& output)
{
    WalkTaggedGameObjects(tag, [&](GameObject& gameObject) {
        output.push_back(&gameObject);
        return true;
    });
}

Component* FindMainCamera()
{
    Component* camera = nullptr;
    WalkTaggedGameObjects(kMainCameraTag, [&](GameObject& gameObject) {
        Component* candidate = gameObject.FindComponentExactClass(kCameraClassID);
        if (candidate && static_cast<Behaviour*>(candidate)->GetEnabled())
            camera = candidate;
        return camera == nullptr;
    });
    return camera;
}

EngineString GetGameObjectPath(const Object* object)
{
    GameObject* gameObject = GameObjectOf(object);
    if (!gameObject)
        return EngineString();
    Transform* transform = gameObject->QueryTransform();
    if (!transform)
        return EngineString(gameObject->GetName());
    EngineString path;
    UpwardWalkGuard<Transform> guard;
    for (Transform* current = transform; guard.Admits(current); current = current->GetParent()) {
        EngineString name = current->GetName();
        if (current != transform)
            name += "/";
        path.insert(0, name);
    }
    return path;
}

EngineString GetSceneHierarchyPathText(const Object* object)
{
    const EngineString path = GetGameObjectPath(object);
    if (path.empty())
        return path;
    return EngineString("Scene hierarchy path \"") + path + "\"";
}

EngineString ObjectToString(const Object* object)
{
    if (!object)
        return EngineString("null");
    EngineString type;
    if (object->GetClassID() == kMonoBehaviourClassID) {
        ScriptingClassPtr klass = GetBehaviourScriptClass(*static_cast<const Component*>(object));
        const char* nameSpace = GetScriptingClassNamespace(klass);
        if (nameSpace && *nameSpace)
            type.append(nameSpace).append(".");
        type.append(GetScriptingClassName(klass));
    } else {
        type.append("OrbelEngine.").append(GetClassName(*object));
    }
    EngineString text(object->GetName());
    text.append(" (").append(type).append(")");
    return text;
}

void GiveChanceToAttachDebugger()
{
    if (!std::getenv("ORBEL_GIVE_CHANCE_TO_ATTACH_DEBUGGER") || g_DebuggerPromptShown.exchange(true))
        return;
    std::fputs("Debug: You can attach a debugger now if you want\n", stderr);
    if (IsBatchMode() || !isatty(STDIN_FILENO))
        return;
    std::fputs("Press Enter to continue.\n", stderr);
    for (int character = std::getchar(); character != '\n' && character != EOF; character = std::getchar()) {
    }
}
