// Calls the 3D physics internal calls from a script with arguments read from the input (see
// Managed/Tests/PhysicsBindingFuzzScripts.cs): sizes, counts, layers, slots and indices of every bit pattern, arrays
// of up to 64 elements, engine objects null, destroyed or live. A scene of a body with every collider kind, a
// controller, wheels, joints, a constant force, a cloth and a material runs under them and steps after every input;
// no call may fault, and the bodies' poses stay finite.
#include "fuzz/FuzzScriptRuntime.h"
#include "fuzz/FuzzSupport.h"

#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoEntryPoints.h"
#include "Runtime/Mono/ScriptArrayTransfer.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/AddRemoveComponent.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectCreation.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Scripting/PhysicsScriptBindings.h"
#include "Runtime/Physics/Scripting/PhysicsScriptingClasses.h"

#include <cstring>
#include <vector>

namespace {
struct Session
{
    MonoManager* manager = nullptr;
    PhysicsManager* physics = nullptr;
    ScriptingMethod run;
    MonoClass* objectClass = nullptr;
    std::vector<Object*> objects;
    std::vector<MonoObject*> destroyed;
};

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

GameObject* Make(const char* name, Vector3f position, std::initializer_list<const char*> components)
{
    GameObject* object = CreateGameObjectWithComponents(name, "Transform", nullptr);
    Check(object != nullptr);
    object->QueryTransform()->SetPosition(position);
    for (const char* component : components)
        AddComponentByName(*object, component);
    return object;
}

void AddAll(Session& session, GameObject& object)
{
    for (size_t i = 0; i < object.GetComponentCount(); ++i)
        session.objects.push_back(&object.GetComponentAtIndex(i));
}

void RegisterPhysicsClasses()
{
    RegisterPhysicsClassCallbacks();
    RegisterMeshClassCallbacks();
}

Session* Start()
{
    AddInternalCallRegistration(&RegisterPhysicsBindings);
    auto* session = new Session();
    session->manager = StartFuzzScriptRuntime("/tmp/orbel-physics-bindings-fuzz-XXXXXX",
                                              {ORBEL_PHYSICS_FUZZ_SCRIPTS_ASSEMBLY}, &RegisterPhysicsClasses);
    if (!session->manager)
        return nullptr;
    ModuleCallbacks::RunInitialize();
    ModuleCallbacks::Get().initialize.Invoke();
    InstallPhysicsScripting();
    session->physics = static_cast<PhysicsManager*>(
        ProduceObject(PhysicsManager::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    ManagerContext::Get().SetManager(ManagerContext::kPhysicsManager, session->physics);
    session->physics->AwakeAfterLoad(0);
    session->run = GetScriptingMethod("PhysicsBindingFuzzScripts.dll", "PhysicsFuzz", "Driver", "Run");
    session->objectClass = GetScriptingClass("OrbelEngine.dll", "OrbelEngine", "Object");
    if (!session->run || !session->objectClass)
        return nullptr;

    Make("Ground", Vector3f(0, -0.5f, 0), {"BoxCollider"});
    AddAll(*session, *Make("Crate", Vector3f(0, 1, 0),
                           {"Rigidbody", "BoxCollider", "SphereCollider", "CapsuleCollider", "MeshCollider",
                            "HingeJoint", "ConstantForce"}));
    AddAll(*session, *Make("Cart", Vector3f(3, 1, 0), {"Rigidbody", "BoxCollider", "WheelCollider"}));
    AddAll(*session,
           *Make("Ragdoll", Vector3f(-3, 1, 0), {"Rigidbody", "SpringJoint", "CharacterJoint", "ConfigurableJoint"}));
    AddAll(*session, *Make("Hiker", Vector3f(0, 1, 3), {"CharacterController"}));
    AddAll(*session, *Make("Sheet", Vector3f(0, 2, -3), {"Cloth"}));
    session->objects.push_back(ProduceObject(PhysicMaterial::kClassID, 0, kMemBaseObject, ObjectCreationMode::Default));
    // Managed objects whose native object is gone.
    GameObject* gone = Make("Gone", Vector3f(0, 5, 0), {"Rigidbody", "BoxCollider", "HingeJoint", "Cloth"});
    for (size_t i = 0; i < gone->GetComponentCount(); ++i) {
        MonoObject* managed = ScriptingWrapperFor(&gone->GetComponentAtIndex(i));
        g_MonoEntryPoints.mono_gchandle_new(managed, true);
        session->destroyed.push_back(managed);
    }
    DestroyObjectWithChecks(gone);
    return session;
}

// The pool as a managed Object[]: the live objects' wrappers, then the destroyed ones.
MonoArray* Pool(Session& session)
{
    const size_t count = session.objects.size() + session.destroyed.size();
    MonoArray* array = NewScriptingArray(session.objectClass, count);
    Check(array != nullptr);
    size_t at = 0;
    for (Object* object : session.objects)
        StoreScriptingReference(ScriptingArrayElements(array) + sizeof(void*) * at++, ScriptingWrapperFor(object));
    for (MonoObject* managed : session.destroyed)
        StoreScriptingReference(ScriptingArrayElements(array) + sizeof(void*) * at++, managed);
    return array;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Session* session = Start();
    if (!session)
        __builtin_trap();
    if (size == 0 || size > 4096)
        return 0;
    MonoArray* bytes = NewScriptingArray(GetScriptingClass("mscorlib.dll", "System", "Byte"), size);
    Check(bytes != nullptr);
    std::memcpy(ScriptingArrayElements(bytes), data, size);
    ManagedCall call(session->run);
    call.AddObject(reinterpret_cast<MonoObject*>(bytes));
    call.AddObject(reinterpret_cast<MonoObject*>(Pool(*session)));
    call.Invoke(nullptr);
    session->physics->Step(0.02f);
    for (Object* object : session->objects)
        if (auto* body = dynamic_cast<Rigidbody*>(object); body && body->GetActor())
            Check(body->GetActor()->getGlobalPose().isValid());
    return 0;
}
