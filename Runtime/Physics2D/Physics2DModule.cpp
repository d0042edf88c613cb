#include "Runtime/Foundation/Memory/MemoryLabels.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaceLifetime.h"
#include "Runtime/Foundation/Utilities/ModuleInterfaces.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Physics2D/AnchoredJoints2D.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/Effectors2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/RelativeTargetJoints2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Scripting/Collision2DScripting.h"
#include "Runtime/Physics2D/Scripting/Physics2DScriptBindings.h"

namespace {
void RegisterPhysics2DModuleCallbacks()
{
    AppendModuleCallbacks({&InitializePhysics2DModule, [](void*) { RegisterPhysics2DClassCallbacks(); },
                           &RegisterPhysics2DScriptBindings, &CleanupPhysics2DModule});
}
} // namespace

// Named by the programs that carry the module, which link it in by this name.
extern ModuleCallbackRegistrar g_Physics2DModule;
ModuleCallbackRegistrar g_Physics2DModule(kModulePhysics2D, &RegisterPhysics2DModuleCallbacks);

void InitializePhysics2DModule()
{
    PublishModuleInterface<Physics2DManager>(&SetPhysics2DModuleInterface, kMemPhysics2D);
    InstallCollision2DScripting();
}

void CleanupPhysics2DModule()
{
    RemoveCollision2DScripting();
    WithdrawModuleInterface(&GetPhysics2DModuleInterface, &SetPhysics2DModuleInterface, kMemPhysics2D);
}

void RegisterPhysics2DClassCallbacks()
{
    RegisterClassCallbacks(Physics2DSettings::kClassID, &Physics2DSettings::RegisterClass,
                           &Physics2DSettings::InitializeClass, nullptr, &Physics2DSettings::CleanupClass);
    RegisterClassCallbacks(Rigidbody2D::kClassID, &Rigidbody2D::RegisterClass, &Rigidbody2D::InitializeClass, nullptr,
                           &Rigidbody2D::CleanupClass);
    RegisterClassCallbacks(PhysicsMaterial2D::kClassID, &PhysicsMaterial2D::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Collider2D::kClassID, &Collider2D::RegisterClass, &Collider2D::InitializeClass, nullptr,
                           nullptr);
    RegisterClassCallbacks(CircleCollider2D::kClassID, &CircleCollider2D::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(PolygonCollider2D::kClassID, &PolygonCollider2D::RegisterClass,
                           &PolygonCollider2D::InitializeClass, nullptr, nullptr);
    RegisterClassCallbacks(BoxCollider2D::kClassID, &BoxCollider2D::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(EdgeCollider2D::kClassID, &EdgeCollider2D::RegisterClass, &EdgeCollider2D::InitializeClass,
                           nullptr, nullptr);
    RegisterClassCallbacks(Joint2D::kClassID, &Joint2D::RegisterClass, &Joint2D::InitializeClass, nullptr, nullptr);
    RegisterClassCallbacks(AnchoredJoint2D::kClassID, &AnchoredJoint2D::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(DistanceJoint2D::kClassID, &DistanceJoint2D::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(FrictionJoint2D::kClassID, &FrictionJoint2D::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(HingeJoint2D::kClassID, &HingeJoint2D::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(RelativeJoint2D::kClassID, &RelativeJoint2D::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(SliderJoint2D::kClassID, &SliderJoint2D::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(SpringJoint2D::kClassID, &SpringJoint2D::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(TargetJoint2D::kClassID, &TargetJoint2D::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(FixedJoint2D::kClassID, &FixedJoint2D::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(WheelJoint2D::kClassID, &WheelJoint2D::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(PhysicsUpdateBehaviour2D::kClassID, &PhysicsUpdateBehaviour2D::RegisterClass, nullptr,
                           nullptr, nullptr);
    RegisterClassCallbacks(ConstantForce2D::kClassID, &ConstantForce2D::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Effector2D::kClassID, &Effector2D::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(AreaEffector2D::kClassID, &AreaEffector2D::RegisterClass, &AreaEffector2D::InitializeClass,
                           nullptr, nullptr);
    RegisterClassCallbacks(BuoyancyEffector2D::kClassID, &BuoyancyEffector2D::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(PointEffector2D::kClassID, &PointEffector2D::RegisterClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(PlatformEffector2D::kClassID, &PlatformEffector2D::RegisterClass,
                           &PlatformEffector2D::InitializeClass, nullptr, nullptr);
    RegisterClassCallbacks(SurfaceEffector2D::kClassID, &SurfaceEffector2D::RegisterClass, nullptr, nullptr, nullptr);
}
