#include "Runtime/Foundation/Tests/Support/ReportCapture.h"
#include "Runtime/Foundation/Utilities/ModuleCallbacks.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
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
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Scripting/PhysicsScriptBindings.h"
#include "Runtime/Physics/Tests/Support/PhysicsScriptFixture.h"
#include "Runtime/Physics/WheelCollider.h"
#include "Runtime/Serialize/RenamedFieldRegistry.h"

#include <cstring>
#include <set>
#include <string>

// The table of 3D physics internal calls, and what scripts see through its families.
namespace physics_binding_table_tests {
// Every row in its place.
const char* const kExpectedNames[] = {
    "OrbelEngine.Physics::INTERNAL_get_gravity",
    "OrbelEngine.Physics::INTERNAL_set_gravity",
    "OrbelEngine.Physics::get_bounceThreshold",
    "OrbelEngine.Physics::set_bounceThreshold",
    "OrbelEngine.Physics::get_defaultContactOffset",
    "OrbelEngine.Physics::set_defaultContactOffset",
    "OrbelEngine.Physics::get_maxAngularVelocity",
    "OrbelEngine.Physics::set_maxAngularVelocity",
    "OrbelEngine.Physics::get_minPenetrationForPenalty",
    "OrbelEngine.Physics::set_minPenetrationForPenalty",
    "OrbelEngine.Physics::get_penetrationPenaltyForce",
    "OrbelEngine.Physics::set_penetrationPenaltyForce",
    "OrbelEngine.Physics::get_queriesHitTriggers",
    "OrbelEngine.Physics::set_queriesHitTriggers",
    "OrbelEngine.Physics::get_sleepAngularVelocity",
    "OrbelEngine.Physics::set_sleepAngularVelocity",
    "OrbelEngine.Physics::get_sleepThreshold",
    "OrbelEngine.Physics::set_sleepThreshold",
    "OrbelEngine.Physics::get_sleepVelocity",
    "OrbelEngine.Physics::set_sleepVelocity",
    "OrbelEngine.Physics::get_solverIterationCount",
    "OrbelEngine.Physics::set_solverIterationCount",
    "OrbelEngine.Physics::GetIgnoreLayerCollision",
    "OrbelEngine.Physics::INTERNAL_CALL_BoxCastAll",
    "OrbelEngine.Physics::INTERNAL_CALL_BoxCastNonAlloc",
    "OrbelEngine.Physics::INTERNAL_CALL_CapsuleCastAll",
    "OrbelEngine.Physics::INTERNAL_CALL_CapsuleCastNonAlloc",
    "OrbelEngine.Physics::INTERNAL_CALL_CheckBox",
    "OrbelEngine.Physics::INTERNAL_CALL_CheckCapsule",
    "OrbelEngine.Physics::INTERNAL_CALL_CheckSphere",
    "OrbelEngine.Physics::INTERNAL_CALL_Internal_BoxCast",
    "OrbelEngine.Physics::INTERNAL_CALL_Internal_CapsuleCast",
    "OrbelEngine.Physics::INTERNAL_CALL_Internal_Raycast",
    "OrbelEngine.Physics::INTERNAL_CALL_Internal_RaycastTest",
    "OrbelEngine.Physics::INTERNAL_CALL_OverlapBox",
    "OrbelEngine.Physics::INTERNAL_CALL_OverlapBoxNonAlloc",
    "OrbelEngine.Physics::INTERNAL_CALL_OverlapSphere",
    "OrbelEngine.Physics::INTERNAL_CALL_OverlapSphereNonAlloc",
    "OrbelEngine.Physics::INTERNAL_CALL_RaycastAll",
    "OrbelEngine.Physics::INTERNAL_CALL_RaycastNonAlloc",
    "OrbelEngine.Physics::IgnoreCollision",
    "OrbelEngine.Physics::IgnoreLayerCollision",
    "OrbelEngine.Rigidbody::INTERNAL_get_angularVelocity",
    "OrbelEngine.Rigidbody::INTERNAL_set_angularVelocity",
    "OrbelEngine.Rigidbody::INTERNAL_get_centerOfMass",
    "OrbelEngine.Rigidbody::INTERNAL_set_centerOfMass",
    "OrbelEngine.Rigidbody::INTERNAL_get_inertiaTensor",
    "OrbelEngine.Rigidbody::INTERNAL_set_inertiaTensor",
    "OrbelEngine.Rigidbody::INTERNAL_get_inertiaTensorRotation",
    "OrbelEngine.Rigidbody::INTERNAL_set_inertiaTensorRotation",
    "OrbelEngine.Rigidbody::INTERNAL_get_position",
    "OrbelEngine.Rigidbody::INTERNAL_set_position",
    "OrbelEngine.Rigidbody::INTERNAL_get_rotation",
    "OrbelEngine.Rigidbody::INTERNAL_set_rotation",
    "OrbelEngine.Rigidbody::INTERNAL_get_velocity",
    "OrbelEngine.Rigidbody::INTERNAL_set_velocity",
    "OrbelEngine.Rigidbody::INTERNAL_get_worldCenterOfMass",
    "OrbelEngine.Rigidbody::get_angularDrag",
    "OrbelEngine.Rigidbody::set_angularDrag",
    "OrbelEngine.Rigidbody::get_collisionDetectionMode",
    "OrbelEngine.Rigidbody::set_collisionDetectionMode",
    "OrbelEngine.Rigidbody::get_constraints",
    "OrbelEngine.Rigidbody::set_constraints",
    "OrbelEngine.Rigidbody::get_detectCollisions",
    "OrbelEngine.Rigidbody::set_detectCollisions",
    "OrbelEngine.Rigidbody::get_drag",
    "OrbelEngine.Rigidbody::set_drag",
    "OrbelEngine.Rigidbody::get_freezeRotation",
    "OrbelEngine.Rigidbody::set_freezeRotation",
    "OrbelEngine.Rigidbody::get_interpolation",
    "OrbelEngine.Rigidbody::set_interpolation",
    "OrbelEngine.Rigidbody::get_isKinematic",
    "OrbelEngine.Rigidbody::set_isKinematic",
    "OrbelEngine.Rigidbody::get_mass",
    "OrbelEngine.Rigidbody::set_mass",
    "OrbelEngine.Rigidbody::get_maxAngularVelocity",
    "OrbelEngine.Rigidbody::set_maxAngularVelocity",
    "OrbelEngine.Rigidbody::get_maxDepenetrationVelocity",
    "OrbelEngine.Rigidbody::set_maxDepenetrationVelocity",
    "OrbelEngine.Rigidbody::get_sleepAngularVelocity",
    "OrbelEngine.Rigidbody::set_sleepAngularVelocity",
    "OrbelEngine.Rigidbody::get_sleepThreshold",
    "OrbelEngine.Rigidbody::set_sleepThreshold",
    "OrbelEngine.Rigidbody::get_sleepVelocity",
    "OrbelEngine.Rigidbody::set_sleepVelocity",
    "OrbelEngine.Rigidbody::get_solverIterationCount",
    "OrbelEngine.Rigidbody::set_solverIterationCount",
    "OrbelEngine.Rigidbody::get_useConeFriction",
    "OrbelEngine.Rigidbody::set_useConeFriction",
    "OrbelEngine.Rigidbody::get_useGravity",
    "OrbelEngine.Rigidbody::set_useGravity",
    "OrbelEngine.Rigidbody::INTERNAL_CALL_AddExplosionForce",
    "OrbelEngine.Rigidbody::INTERNAL_CALL_AddForce",
    "OrbelEngine.Rigidbody::INTERNAL_CALL_AddForceAtPosition",
    "OrbelEngine.Rigidbody::INTERNAL_CALL_AddRelativeForce",
    "OrbelEngine.Rigidbody::INTERNAL_CALL_AddRelativeTorque",
    "OrbelEngine.Rigidbody::INTERNAL_CALL_AddTorque",
    "OrbelEngine.Rigidbody::INTERNAL_CALL_ClosestPointOnBounds",
    "OrbelEngine.Rigidbody::INTERNAL_CALL_GetPointVelocity",
    "OrbelEngine.Rigidbody::INTERNAL_CALL_GetRelativePointVelocity",
    "OrbelEngine.Rigidbody::INTERNAL_CALL_IsSleeping",
    "OrbelEngine.Rigidbody::INTERNAL_CALL_MovePosition",
    "OrbelEngine.Rigidbody::INTERNAL_CALL_MoveRotation",
    "OrbelEngine.Rigidbody::INTERNAL_CALL_ResetCenterOfMass",
    "OrbelEngine.Rigidbody::INTERNAL_CALL_ResetInertiaTensor",
    "OrbelEngine.Rigidbody::INTERNAL_CALL_SetDensity",
    "OrbelEngine.Rigidbody::INTERNAL_CALL_Sleep",
    "OrbelEngine.Rigidbody::INTERNAL_CALL_SweepTest",
    "OrbelEngine.Rigidbody::INTERNAL_CALL_SweepTestAll",
    "OrbelEngine.Rigidbody::INTERNAL_CALL_WakeUp",
    "OrbelEngine.Collider::INTERNAL_get_bounds",
    "OrbelEngine.Collider::get_attachedRigidbody",
    "OrbelEngine.Collider::get_contactOffset",
    "OrbelEngine.Collider::set_contactOffset",
    "OrbelEngine.Collider::get_enabled",
    "OrbelEngine.Collider::set_enabled",
    "OrbelEngine.Collider::get_isTrigger",
    "OrbelEngine.Collider::set_isTrigger",
    "OrbelEngine.Collider::get_material",
    "OrbelEngine.Collider::set_material",
    "OrbelEngine.Collider::get_sharedMaterial",
    "OrbelEngine.Collider::set_sharedMaterial",
    "OrbelEngine.Collider::INTERNAL_CALL_ClosestPointOnBounds",
    "OrbelEngine.Collider::INTERNAL_CALL_Internal_Raycast",
    "OrbelEngine.BoxCollider::INTERNAL_get_center",
    "OrbelEngine.BoxCollider::INTERNAL_set_center",
    "OrbelEngine.BoxCollider::INTERNAL_get_size",
    "OrbelEngine.BoxCollider::INTERNAL_set_size",
    "OrbelEngine.SphereCollider::INTERNAL_get_center",
    "OrbelEngine.SphereCollider::INTERNAL_set_center",
    "OrbelEngine.SphereCollider::get_radius",
    "OrbelEngine.SphereCollider::set_radius",
    "OrbelEngine.CapsuleCollider::INTERNAL_get_center",
    "OrbelEngine.CapsuleCollider::INTERNAL_set_center",
    "OrbelEngine.CapsuleCollider::get_direction",
    "OrbelEngine.CapsuleCollider::set_direction",
    "OrbelEngine.CapsuleCollider::get_height",
    "OrbelEngine.CapsuleCollider::set_height",
    "OrbelEngine.CapsuleCollider::get_radius",
    "OrbelEngine.CapsuleCollider::set_radius",
    "OrbelEngine.MeshCollider::get_convex",
    "OrbelEngine.MeshCollider::set_convex",
    "OrbelEngine.MeshCollider::get_sharedMesh",
    "OrbelEngine.MeshCollider::set_sharedMesh",
    "OrbelEngine.WheelCollider::INTERNAL_get_center",
    "OrbelEngine.WheelCollider::INTERNAL_set_center",
    "OrbelEngine.WheelCollider::INTERNAL_get_forwardFriction",
    "OrbelEngine.WheelCollider::INTERNAL_set_forwardFriction",
    "OrbelEngine.WheelCollider::INTERNAL_get_sidewaysFriction",
    "OrbelEngine.WheelCollider::INTERNAL_set_sidewaysFriction",
    "OrbelEngine.WheelCollider::INTERNAL_get_suspensionSpring",
    "OrbelEngine.WheelCollider::INTERNAL_set_suspensionSpring",
    "OrbelEngine.WheelCollider::get_brakeTorque",
    "OrbelEngine.WheelCollider::set_brakeTorque",
    "OrbelEngine.WheelCollider::get_forceAppPointDistance",
    "OrbelEngine.WheelCollider::set_forceAppPointDistance",
    "OrbelEngine.WheelCollider::get_isGrounded",
    "OrbelEngine.WheelCollider::get_mass",
    "OrbelEngine.WheelCollider::set_mass",
    "OrbelEngine.WheelCollider::get_motorTorque",
    "OrbelEngine.WheelCollider::set_motorTorque",
    "OrbelEngine.WheelCollider::get_radius",
    "OrbelEngine.WheelCollider::set_radius",
    "OrbelEngine.WheelCollider::get_rpm",
    "OrbelEngine.WheelCollider::get_sprungMass",
    "OrbelEngine.WheelCollider::get_steerAngle",
    "OrbelEngine.WheelCollider::set_steerAngle",
    "OrbelEngine.WheelCollider::get_suspensionDistance",
    "OrbelEngine.WheelCollider::set_suspensionDistance",
    "OrbelEngine.WheelCollider::get_wheelDampingRate",
    "OrbelEngine.WheelCollider::set_wheelDampingRate",
    "OrbelEngine.WheelCollider::ConfigureVehicleSubsteps",
    "OrbelEngine.WheelCollider::GetGroundHit",
    "OrbelEngine.WheelCollider::GetWorldPose",
    "OrbelEngine.CharacterController::INTERNAL_get_center",
    "OrbelEngine.CharacterController::INTERNAL_set_center",
    "OrbelEngine.CharacterController::INTERNAL_get_velocity",
    "OrbelEngine.CharacterController::get_collisionFlags",
    "OrbelEngine.CharacterController::get_detectCollisions",
    "OrbelEngine.CharacterController::set_detectCollisions",
    "OrbelEngine.CharacterController::get_height",
    "OrbelEngine.CharacterController::set_height",
    "OrbelEngine.CharacterController::get_isGrounded",
    "OrbelEngine.CharacterController::get_radius",
    "OrbelEngine.CharacterController::set_radius",
    "OrbelEngine.CharacterController::get_skinWidth",
    "OrbelEngine.CharacterController::set_skinWidth",
    "OrbelEngine.CharacterController::get_slopeLimit",
    "OrbelEngine.CharacterController::set_slopeLimit",
    "OrbelEngine.CharacterController::get_stepOffset",
    "OrbelEngine.CharacterController::set_stepOffset",
    "OrbelEngine.CharacterController::INTERNAL_CALL_Move",
    "OrbelEngine.CharacterController::INTERNAL_CALL_SimpleMove",
    "OrbelEngine.Joint::INTERNAL_get_anchor",
    "OrbelEngine.Joint::INTERNAL_set_anchor",
    "OrbelEngine.Joint::INTERNAL_get_axis",
    "OrbelEngine.Joint::INTERNAL_set_axis",
    "OrbelEngine.Joint::INTERNAL_get_connectedAnchor",
    "OrbelEngine.Joint::INTERNAL_set_connectedAnchor",
    "OrbelEngine.Joint::get_autoConfigureConnectedAnchor",
    "OrbelEngine.Joint::set_autoConfigureConnectedAnchor",
    "OrbelEngine.Joint::get_breakForce",
    "OrbelEngine.Joint::set_breakForce",
    "OrbelEngine.Joint::get_breakTorque",
    "OrbelEngine.Joint::set_breakTorque",
    "OrbelEngine.Joint::get_connectedBody",
    "OrbelEngine.Joint::set_connectedBody",
    "OrbelEngine.Joint::get_enableCollision",
    "OrbelEngine.Joint::set_enableCollision",
    "OrbelEngine.Joint::get_enablePreprocessing",
    "OrbelEngine.Joint::set_enablePreprocessing",
    "OrbelEngine.HingeJoint::INTERNAL_get_limits",
    "OrbelEngine.HingeJoint::INTERNAL_set_limits",
    "OrbelEngine.HingeJoint::INTERNAL_get_motor",
    "OrbelEngine.HingeJoint::INTERNAL_set_motor",
    "OrbelEngine.HingeJoint::INTERNAL_get_spring",
    "OrbelEngine.HingeJoint::INTERNAL_set_spring",
    "OrbelEngine.HingeJoint::get_angle",
    "OrbelEngine.HingeJoint::get_useLimits",
    "OrbelEngine.HingeJoint::set_useLimits",
    "OrbelEngine.HingeJoint::get_useMotor",
    "OrbelEngine.HingeJoint::set_useMotor",
    "OrbelEngine.HingeJoint::get_useSpring",
    "OrbelEngine.HingeJoint::set_useSpring",
    "OrbelEngine.HingeJoint::get_velocity",
    "OrbelEngine.SpringJoint::get_damper",
    "OrbelEngine.SpringJoint::set_damper",
    "OrbelEngine.SpringJoint::get_maxDistance",
    "OrbelEngine.SpringJoint::set_maxDistance",
    "OrbelEngine.SpringJoint::get_minDistance",
    "OrbelEngine.SpringJoint::set_minDistance",
    "OrbelEngine.SpringJoint::get_spring",
    "OrbelEngine.SpringJoint::set_spring",
    "OrbelEngine.SpringJoint::get_tolerance",
    "OrbelEngine.SpringJoint::set_tolerance",
    "OrbelEngine.CharacterJoint::INTERNAL_get_highTwistLimit",
    "OrbelEngine.CharacterJoint::INTERNAL_set_highTwistLimit",
    "OrbelEngine.CharacterJoint::INTERNAL_get_lowTwistLimit",
    "OrbelEngine.CharacterJoint::INTERNAL_set_lowTwistLimit",
    "OrbelEngine.CharacterJoint::INTERNAL_get_swing1Limit",
    "OrbelEngine.CharacterJoint::INTERNAL_set_swing1Limit",
    "OrbelEngine.CharacterJoint::INTERNAL_get_swing2Limit",
    "OrbelEngine.CharacterJoint::INTERNAL_set_swing2Limit",
    "OrbelEngine.CharacterJoint::INTERNAL_get_swingAxis",
    "OrbelEngine.CharacterJoint::INTERNAL_set_swingAxis",
    "OrbelEngine.CharacterJoint::INTERNAL_get_swingLimitSpring",
    "OrbelEngine.CharacterJoint::INTERNAL_set_swingLimitSpring",
    "OrbelEngine.CharacterJoint::INTERNAL_get_twistLimitSpring",
    "OrbelEngine.CharacterJoint::INTERNAL_set_twistLimitSpring",
    "OrbelEngine.CharacterJoint::get_enableProjection",
    "OrbelEngine.CharacterJoint::set_enableProjection",
    "OrbelEngine.CharacterJoint::get_projectionAngle",
    "OrbelEngine.CharacterJoint::set_projectionAngle",
    "OrbelEngine.CharacterJoint::get_projectionDistance",
    "OrbelEngine.CharacterJoint::set_projectionDistance",
    "OrbelEngine.ConfigurableJoint::INTERNAL_get_angularXDrive",
    "OrbelEngine.ConfigurableJoint::INTERNAL_set_angularXDrive",
    "OrbelEngine.ConfigurableJoint::INTERNAL_get_angularXLimitSpring",
    "OrbelEngine.ConfigurableJoint::INTERNAL_set_angularXLimitSpring",
    "OrbelEngine.ConfigurableJoint::INTERNAL_get_angularYLimit",
    "OrbelEngine.ConfigurableJoint::INTERNAL_set_angularYLimit",
    "OrbelEngine.ConfigurableJoint::INTERNAL_get_angularYZDrive",
    "OrbelEngine.ConfigurableJoint::INTERNAL_set_angularYZDrive",
    "OrbelEngine.ConfigurableJoint::INTERNAL_get_angularYZLimitSpring",
    "OrbelEngine.ConfigurableJoint::INTERNAL_set_angularYZLimitSpring",
    "OrbelEngine.ConfigurableJoint::INTERNAL_get_angularZLimit",
    "OrbelEngine.ConfigurableJoint::INTERNAL_set_angularZLimit",
    "OrbelEngine.ConfigurableJoint::INTERNAL_get_highAngularXLimit",
    "OrbelEngine.ConfigurableJoint::INTERNAL_set_highAngularXLimit",
    "OrbelEngine.ConfigurableJoint::INTERNAL_get_linearLimit",
    "OrbelEngine.ConfigurableJoint::INTERNAL_set_linearLimit",
    "OrbelEngine.ConfigurableJoint::INTERNAL_get_linearLimitSpring",
    "OrbelEngine.ConfigurableJoint::INTERNAL_set_linearLimitSpring",
    "OrbelEngine.ConfigurableJoint::INTERNAL_get_lowAngularXLimit",
    "OrbelEngine.ConfigurableJoint::INTERNAL_set_lowAngularXLimit",
    "OrbelEngine.ConfigurableJoint::INTERNAL_get_secondaryAxis",
    "OrbelEngine.ConfigurableJoint::INTERNAL_set_secondaryAxis",
    "OrbelEngine.ConfigurableJoint::INTERNAL_get_slerpDrive",
    "OrbelEngine.ConfigurableJoint::INTERNAL_set_slerpDrive",
    "OrbelEngine.ConfigurableJoint::INTERNAL_get_targetAngularVelocity",
    "OrbelEngine.ConfigurableJoint::INTERNAL_set_targetAngularVelocity",
    "OrbelEngine.ConfigurableJoint::INTERNAL_get_targetPosition",
    "OrbelEngine.ConfigurableJoint::INTERNAL_set_targetPosition",
    "OrbelEngine.ConfigurableJoint::INTERNAL_get_targetRotation",
    "OrbelEngine.ConfigurableJoint::INTERNAL_set_targetRotation",
    "OrbelEngine.ConfigurableJoint::INTERNAL_get_targetVelocity",
    "OrbelEngine.ConfigurableJoint::INTERNAL_set_targetVelocity",
    "OrbelEngine.ConfigurableJoint::INTERNAL_get_xDrive",
    "OrbelEngine.ConfigurableJoint::INTERNAL_set_xDrive",
    "OrbelEngine.ConfigurableJoint::INTERNAL_get_yDrive",
    "OrbelEngine.ConfigurableJoint::INTERNAL_set_yDrive",
    "OrbelEngine.ConfigurableJoint::INTERNAL_get_zDrive",
    "OrbelEngine.ConfigurableJoint::INTERNAL_set_zDrive",
    "OrbelEngine.ConfigurableJoint::get_angularXMotion",
    "OrbelEngine.ConfigurableJoint::set_angularXMotion",
    "OrbelEngine.ConfigurableJoint::get_angularYMotion",
    "OrbelEngine.ConfigurableJoint::set_angularYMotion",
    "OrbelEngine.ConfigurableJoint::get_angularZMotion",
    "OrbelEngine.ConfigurableJoint::set_angularZMotion",
    "OrbelEngine.ConfigurableJoint::get_configuredInWorldSpace",
    "OrbelEngine.ConfigurableJoint::set_configuredInWorldSpace",
    "OrbelEngine.ConfigurableJoint::get_projectionAngle",
    "OrbelEngine.ConfigurableJoint::set_projectionAngle",
    "OrbelEngine.ConfigurableJoint::get_projectionDistance",
    "OrbelEngine.ConfigurableJoint::set_projectionDistance",
    "OrbelEngine.ConfigurableJoint::get_projectionMode",
    "OrbelEngine.ConfigurableJoint::set_projectionMode",
    "OrbelEngine.ConfigurableJoint::get_rotationDriveMode",
    "OrbelEngine.ConfigurableJoint::set_rotationDriveMode",
    "OrbelEngine.ConfigurableJoint::get_swapBodies",
    "OrbelEngine.ConfigurableJoint::set_swapBodies",
    "OrbelEngine.ConfigurableJoint::get_xMotion",
    "OrbelEngine.ConfigurableJoint::set_xMotion",
    "OrbelEngine.ConfigurableJoint::get_yMotion",
    "OrbelEngine.ConfigurableJoint::set_yMotion",
    "OrbelEngine.ConfigurableJoint::get_zMotion",
    "OrbelEngine.ConfigurableJoint::set_zMotion",
    "OrbelEngine.ConstantForce::INTERNAL_get_force",
    "OrbelEngine.ConstantForce::INTERNAL_set_force",
    "OrbelEngine.ConstantForce::INTERNAL_get_relativeForce",
    "OrbelEngine.ConstantForce::INTERNAL_set_relativeForce",
    "OrbelEngine.ConstantForce::INTERNAL_get_relativeTorque",
    "OrbelEngine.ConstantForce::INTERNAL_set_relativeTorque",
    "OrbelEngine.ConstantForce::INTERNAL_get_torque",
    "OrbelEngine.ConstantForce::INTERNAL_set_torque",
    "OrbelEngine.Cloth::INTERNAL_get_externalAcceleration",
    "OrbelEngine.Cloth::INTERNAL_set_externalAcceleration",
    "OrbelEngine.Cloth::INTERNAL_get_randomAcceleration",
    "OrbelEngine.Cloth::INTERNAL_set_randomAcceleration",
    "OrbelEngine.Cloth::get_bendingStiffness",
    "OrbelEngine.Cloth::set_bendingStiffness",
    "OrbelEngine.Cloth::get_capsuleColliders",
    "OrbelEngine.Cloth::set_capsuleColliders",
    "OrbelEngine.Cloth::get_coefficients",
    "OrbelEngine.Cloth::set_coefficients",
    "OrbelEngine.Cloth::get_collisionMassScale",
    "OrbelEngine.Cloth::set_collisionMassScale",
    "OrbelEngine.Cloth::get_damping",
    "OrbelEngine.Cloth::set_damping",
    "OrbelEngine.Cloth::get_enabled",
    "OrbelEngine.Cloth::set_enabled",
    "OrbelEngine.Cloth::get_friction",
    "OrbelEngine.Cloth::set_friction",
    "OrbelEngine.Cloth::get_normals",
    "OrbelEngine.Cloth::get_selfCollision",
    "OrbelEngine.Cloth::set_selfCollision",
    "OrbelEngine.Cloth::get_sleepThreshold",
    "OrbelEngine.Cloth::set_sleepThreshold",
    "OrbelEngine.Cloth::get_solverFrequency",
    "OrbelEngine.Cloth::set_solverFrequency",
    "OrbelEngine.Cloth::get_sphereColliders",
    "OrbelEngine.Cloth::set_sphereColliders",
    "OrbelEngine.Cloth::get_stretchingStiffness",
    "OrbelEngine.Cloth::set_stretchingStiffness",
    "OrbelEngine.Cloth::get_useContinuousCollision",
    "OrbelEngine.Cloth::set_useContinuousCollision",
    "OrbelEngine.Cloth::get_useGravity",
    "OrbelEngine.Cloth::set_useGravity",
    "OrbelEngine.Cloth::get_useVirtualParticles",
    "OrbelEngine.Cloth::set_useVirtualParticles",
    "OrbelEngine.Cloth::get_vertices",
    "OrbelEngine.Cloth::get_worldAccelerationScale",
    "OrbelEngine.Cloth::set_worldAccelerationScale",
    "OrbelEngine.Cloth::get_worldVelocityScale",
    "OrbelEngine.Cloth::set_worldVelocityScale",
    "OrbelEngine.Cloth::INTERNAL_CALL_ClearTransformMotion",
    "OrbelEngine.Cloth::SetEnabledFading",
    "OrbelEngine.PhysicMaterial::get_bounceCombine",
    "OrbelEngine.PhysicMaterial::set_bounceCombine",
    "OrbelEngine.PhysicMaterial::get_bounciness",
    "OrbelEngine.PhysicMaterial::set_bounciness",
    "OrbelEngine.PhysicMaterial::get_dynamicFriction",
    "OrbelEngine.PhysicMaterial::set_dynamicFriction",
    "OrbelEngine.PhysicMaterial::get_dynamicFriction2",
    "OrbelEngine.PhysicMaterial::set_dynamicFriction2",
    "OrbelEngine.PhysicMaterial::get_frictionCombine",
    "OrbelEngine.PhysicMaterial::set_frictionCombine",
    "OrbelEngine.PhysicMaterial::get_staticFriction",
    "OrbelEngine.PhysicMaterial::set_staticFriction",
    "OrbelEngine.PhysicMaterial::get_staticFriction2",
    "OrbelEngine.PhysicMaterial::set_staticFriction2",
    "OrbelEngine.PhysicMaterial::Internal_CreateDynamicsMaterial",
    "OrbelEngine.RaycastHit::INTERNAL_CALL_CalculateRaycastTexCoord",
    "OrbelEngine.ContactPoint::ColliderFromInstanceId",
};

static_assert(std::size(kExpectedNames) == 384);

TEST(PhysicsBindingTable, HoldsEveryCallOnceInItsPlace)
{
    size_t count = 0;
    GetPhysicsBinding(0, count);
    ASSERT_EQ(count, std::size(kExpectedNames));
    std::set<std::string> seen;
    for (size_t i = 0; i < count; ++i) {
        size_t total = 0;
        const PhysicsBindingRow* row = GetPhysicsBinding(i, total);
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->name, kExpectedNames[i]) << "row " << i;
        EXPECT_NE(row->function, nullptr) << row->name;
        EXPECT_TRUE(seen.insert(row->name).second) << "twice: " << row->name;
    }
    EXPECT_EQ(GetPhysicsBinding(count, count), nullptr);
}

class PhysicsBindingFamilyTest : public PhysicsScriptTest
{
protected:
    std::string Call(const char* method, std::initializer_list<MonoObject*> arguments)
    {
        ManagedCall call(GetScriptingMethod("PhysicsScripts.dll", "PhysicsTests", "PhysicsCalls", method));
        EXPECT_TRUE(call.HasMethod()) << method;
        for (MonoObject* argument : arguments)
            call.AddObject(argument);
        MonoObject* result = call.Invoke(nullptr);
        return result ? ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)).c_str() : "<null>";
    }

    template <typename T> T* Add(const char* name, const char* component, Vector3f position)
    {
        GameObject* object = CreateGameObjectWithComponents(name, "Transform", component, nullptr);
        EXPECT_NE(object, nullptr);
        object->QueryTransform()->SetPosition(position);
        return static_cast<T*>(object->FindComponentDerivedFrom(T::kClassID));
    }
};

// Every name of the table has a managed internal call of that name, and the physics classes declare no other.
TEST_F(PhysicsBindingFamilyTest, ManagedClassesDeclareExactlyTheTable)
{
    REQUIRE_FRESH_RUNTIME();
    StartWithManager();
    if (HasFatalFailure())
        return;
    std::string names;
    for (const char* name : kExpectedNames)
        names += std::string(name) + "\n";
    EXPECT_EQ(Call("Unmatched", {reinterpret_cast<MonoObject*>(ScriptingStringFromUTF8(names.c_str()))}),
              "all matched");
}

// Instance members raise before any effect on a destroyed object; no-effect members answer 0, some without a test.
TEST_F(PhysicsBindingFamilyTest, NullRuleAndMembersWithoutEffect)
{
    REQUIRE_FRESH_RUNTIME();
    StartWithManager();
    if (HasFatalFailure())
        return;
    auto* live = Add<Rigidbody>("Live", "Rigidbody", Vector3f(0, 10, 0));
    auto* gone = Add<Rigidbody>("Gone", "Rigidbody", Vector3f(5, 10, 0));
    PhysicMaterial* material = Produce<PhysicMaterial>();
    MonoObject* goneBody = ScriptingWrapperFor(gone);
    MonoObject* goneMaterial = ScriptingWrapperFor(material);
    ASSERT_NE(goneMaterial, nullptr);
    const float mass = gone->GetMass();
    DestroyObjectWithChecks(gone);
    DestroyObjectWithChecks(material);
    EXPECT_EQ(Call("NullRule", {ScriptingWrapperFor(live), goneBody, goneMaterial}),
              "0.00 0.00 0.00 NullReferenceException[] NullReferenceException[] NullReferenceException[] ok "
              "NullReferenceException[] NullReferenceException[] NullReferenceException[]");
    EXPECT_FLOAT_EQ(mass, 1.0f);

    // The static settings go to the manager, which clamps the iterations.
    EXPECT_EQ(Call("Settings", {}), "(0.00, -5.00, 0.00) 100 1.50 False True False");
    EXPECT_EQ(m_Physics->GetGravity().y, -5.0f);
    EXPECT_TRUE(m_Physics->GetIgnoreLayerCollision(3, 4));
}

// A cloth read with three coefficients (it has no renderer, so it keeps them) and the arrays scripts hand it.
TEST_F(PhysicsBindingFamilyTest, ClothArraysAreCheckedBeforeTheyChangeTheCloth)
{
    REQUIRE_FRESH_RUNTIME();
    StartWithManager();
    if (HasFatalFailure())
        return;
    auto* cloth = Add<Cloth>("Sheet", "Cloth", Vector3f(0, 0, 0));
    auto* gone = Add<Cloth>("Gone", "Cloth", Vector3f(0, 0, 0));
    auto* live = Add<CapsuleCollider>("Live", "CapsuleCollider", Vector3f(0, -1, 0));
    auto* dead = Add<CapsuleCollider>("Dead", "CapsuleCollider", Vector3f(0, -2, 0));
    auto* ball = Add<SphereCollider>("Ball", "SphereCollider", Vector3f(0, -3, 0));
    // The stored form ends with the coefficient, capsule and sphere lists, all empty here: three coefficients go in.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToBuffer(*cloth, bytes));
    ASSERT_GE(bytes.size(), 12u);
    bytes.resize_uninitialized(bytes.size() - 12);
    const auto append = [&bytes](const void* data, size_t size) {
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    };
    const int32_t three = 3, none = 0;
    append(&three, 4);
    for (float value : {1.0f, 2.0f, 0.75f, 2.0f, 1.0f, 2.0f})
        append(&value, 4);
    append(&none, 4);
    append(&none, 4);
    ASSERT_TRUE(ReadObjectFromBuffer(*cloth, bytes));
    ASSERT_EQ(cloth->GetCoefficients().size(), 3u);
    MonoObject* goneCloth = ScriptingWrapperFor(gone);
    MonoObject* deadCollider = ScriptingWrapperFor(dead);
    DestroyObjectWithChecks(gone);
    DestroyObjectWithChecks(dead);

    ReportCapture capture;
    const std::string text = Call("ClothArrays", {ScriptingWrapperFor(cloth), goneCloth, ScriptingWrapperFor(live),
                                                  deadCollider, ScriptingWrapperFor(ball)});
    const std::string& log = capture.Finish();
    EXPECT_EQ(text,
              "3 0.75 0.75 0.50 NullReferenceException[capsuleColliders array is null] "
              "NullReferenceException[sphereColliders array is null] NullReferenceException[sphereColliders array "
              "is null] NullReferenceException[] 3 True True True 2 True True True True False False (1.00, 2.00, "
              "3.00) 90 0.25 0 0 NullReferenceException[] NullReferenceException[]");
    // Only the live cloth's short list is reported (the destroyed one raises first).
    size_t reports = 0;
    for (size_t at = log.find("Number of coefficients must match number of vertices!"); at != std::string::npos;
         at = log.find("Number of coefficients must match number of vertices!", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u) << log;
    ASSERT_EQ(cloth->GetCapsuleColliders().size(), 3u);
    EXPECT_EQ(cloth->GetCapsuleColliders()[0].GetInstanceID(), live->GetInstanceID());
    EXPECT_EQ(cloth->GetCapsuleColliders()[1].GetInstanceID(), 0);
    EXPECT_EQ(cloth->GetCapsuleColliders()[2].GetInstanceID(), 0);
    ASSERT_EQ(cloth->GetSphereColliders().size(), 2u);
    EXPECT_EQ(cloth->GetSphereColliders()[1].second.GetInstanceID(), ball->GetInstanceID());
    EXPECT_EQ(cloth->GetCoefficients()[1].maxDistance, 0.5f);
    EXPECT_EQ(cloth->GetCoefficients()[2].maxDistance, 1.0f);

    // A stored pair naming a box is read back without it.
    auto* box = Add<BoxCollider>("Box", "BoxCollider", Vector3f(0, -4, 0));
    ball->SetRadius(0.25f);
    dynamic_array<ClothSphereColliderPair> pairs(kMemDynamicArray);
    pairs.push_back({PPtr<SphereCollider>(box->GetInstanceID()), PPtr<SphereCollider>(ball)});
    cloth->SetSphereColliders(pairs);
    EXPECT_EQ(Call("ClothPairs", {ScriptingWrapperFor(cloth)}), "1 True 0.25");
}

// Body values read back what was set; the no-effect cone friction stays false; sleeping follows Sleep and WakeUp.
TEST_F(PhysicsBindingFamilyTest, BodiesCollidersMaterialsAndJoints)
{
    REQUIRE_FRESH_RUNTIME();
    StartWithManager();
    if (HasFatalFailure())
        return;
    auto* body = Add<Rigidbody>("Crate", "Rigidbody", Vector3f(0, 10, 0));
    EXPECT_EQ(Call("Body", {ScriptingWrapperFor(body)}), "0.25 True True False Interpolate True False");
    EXPECT_FLOAT_EQ(body->GetDrag(), 0.25f);

    // The collider's own copy of a shared material, used from then on.
    auto* box = Add<BoxCollider>("Box", "BoxCollider", Vector3f(0, 0, 0));
    EXPECT_EQ(Call("Materials", {ScriptingWrapperFor(box)}), "Ice Ice (Instance) 0.05 True True False True");

    // A ray against the collider alone names the calling collider; a box has no texture coordinate, nor does a
    // hit without a collider.
    EXPECT_EQ(Call("ColliderRay", {ScriptingWrapperFor(box)}),
              "True True 4.50 0.00 0.00 False True 0.00 0.00 (0.00, 0.00, 0.00) (0.50, 0.50, 0.50)");

    // A joint let go of its body connects to the world.
    auto* hinge = Add<HingeJoint>("Hinge", "HingeJoint", Vector3f(3, 0, 0));
    GameObject& hingeObject = hinge->GetGameObject();
    ASSERT_NE(hingeObject.FindComponentExactClass(Rigidbody::kClassID), nullptr);
    EXPECT_EQ(Call("Connect", {ScriptingWrapperFor(hinge), ScriptingWrapperFor(body)}), "Crate null");
    EXPECT_EQ(hinge->GetConnectedBody().GetInstanceID(), 0);
    ASSERT_NE(hinge->GetKitJoint(), nullptr);
    PxRigidActor* actor0 = nullptr;
    PxRigidActor* actor1 = nullptr;
    hinge->GetKitJoint()->getActors(actor0, actor1);
    EXPECT_NE(actor0, nullptr);
    EXPECT_EQ(actor1, nullptr);
}

// Bad geometry finds nothing; a hit array whose elements are not the engine's hit record stays untouched.
TEST_F(PhysicsBindingFamilyTest, QuerySafeForms)
{
    REQUIRE_FRESH_RUNTIME();
    StartWithManager();
    if (HasFatalFailure())
        return;
    Add<BoxCollider>("Ground", "BoxCollider", Vector3f(0, 0, 0));
    EXPECT_EQ(Call("SafeQueries", {}), "False 0 0 True 1 Ground 1 Ground 0 0");

    const PhysicsBindingRow* row = nullptr;
    size_t count = 0;
    GetPhysicsBinding(0, count);
    for (size_t i = 0; i < count; ++i) {
        const PhysicsBindingRow* candidate = GetPhysicsBinding(i, count);
        if (std::strcmp(candidate->name, "OrbelEngine.Physics::INTERNAL_CALL_RaycastNonAlloc") == 0)
            row = candidate;
    }
    ASSERT_NE(row, nullptr);
    MonoClass* vector3 = GetScriptingClass("OrbelEngine.dll", "OrbelEngine", "Vector3");
    ASSERT_NE(vector3, nullptr);
    MonoArray* wrong = NewScriptingArray(vector3, 8);
    ASSERT_NE(wrong, nullptr);
    std::memset(ScriptingArrayElements(wrong), 0x5A, 8 * 12);
    using NonAlloc = int32_t (*)(const Vector3f*, const Vector3f*, MonoArray*, float, int32_t, int32_t);
    const Vector3f origin(0, 5, 0), down(0, -1, 0);
    EXPECT_EQ(reinterpret_cast<NonAlloc>(const_cast<void*>(row->function))(&origin, &down, wrong, 100.0f, -1, 0), 0);
    for (size_t i = 0; i < 8 * 12; ++i)
        ASSERT_EQ(ScriptingArrayElements(wrong)[i], 0x5A) << i;
}
// A grounded wheel's contact record reaches the script with the ground as its managed collider.
TEST_F(PhysicsBindingFamilyTest, WheelsReportTheirGroundHit)
{
    REQUIRE_FRESH_RUNTIME();
    StartWithManager();
    if (HasFatalFailure())
        return;
    auto* ground = Add<BoxCollider>("Ground", "BoxCollider", Vector3f(0, -0.5f, 0));
    ground->SetSize(Vector3f(60, 1, 60));
    auto* body = Add<Rigidbody>("Cart", "Rigidbody", Vector3f(0, 0.8f, 0));
    body->SetMass(100.0f);
    AddComponentByName(body->GetGameObject(), "BoxCollider");
    static_cast<BoxCollider*>(body->GetGameObject().FindComponentDerivedFrom(BoxCollider::kClassID))
        ->SetSize(Vector3f(1, 0.4f, 2));
    WheelCollider* wheel = nullptr;
    for (const Vector3f& local : {Vector3f(-0.6f, -0.2f, 0.8f), Vector3f(0.6f, -0.2f, 0.8f),
                                  Vector3f(-0.6f, -0.2f, -0.8f), Vector3f(0.6f, -0.2f, -0.8f)}) {
        GameObject* child = CreateGameObjectWithComponents("Wheel", "Transform", nullptr);
        child->QueryTransform()->SetParent(body->GetGameObject().QueryTransform());
        child->QueryTransform()->SetLocalPosition(local);
        wheel = static_cast<WheelCollider*>(AddComponentByName(*child, "WheelCollider"));
    }
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(Call("Ground", {ScriptingWrapperFor(wheel)}), "False null 0.00 0.00 False 0.50 True");
    for (int i = 0; i < 30; ++i)
        m_Physics->Step(0.02f);
    WheelHit native;
    ASSERT_TRUE(wheel->GetGroundHit(native));
    EXPECT_EQ(Call("Ground", {ScriptingWrapperFor(wheel)}), "True Ground 0.00 1.00 True 0.50 True");
}
// With meshes: a hit on a mesh collider interpolates the mesh's texture coordinates (the first set stands in for a
// missing second); a mesh without them gives (0, 0).
class PhysicsBindingMeshTest : public PhysicsBindingFamilyTest
{
protected:
    void RegisterExtraClasses() override
    {
        PhysicsBindingFamilyTest::RegisterExtraClasses();
        RegisterMeshClassCallbacks();
    }
};

TEST_F(PhysicsBindingMeshTest, HitsOnMeshesInterpolateTheirTextureCoordinates)
{
    REQUIRE_FRESH_RUNTIME();
    StartWithManager();
    if (HasFatalFailure())
        return;
    ModuleCallbacks::RunInitialize();
    ModuleCallbacks::Get().initialize.Invoke();
    const Vector3f corners[4] = {Vector3f(-1, 0, -1), Vector3f(1, 0, -1), Vector3f(-1, 0, 1), Vector3f(1, 0, 1)};
    const int32_t triangles[6] = {0, 2, 1, 1, 2, 3};
    const float uvs[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    for (bool textured : {true, false}) {
        Mesh* quad = Produce<Mesh>();
        quad->SetVertices(corners, 4);
        if (textured)
            quad->SetUVs(0, uvs, 2, 4);
        ASSERT_TRUE(quad->SetIndices(triangles, 6, 0, 0));
        auto* collider =
            Add<MeshCollider>(textured ? "Quad" : "Plain", "MeshCollider", Vector3f(textured ? 0.0f : 10.0f, 0, 0));
        collider->SetSharedMesh(PPtr<Mesh>(quad));
    }
    for (const auto& [x, expected] : {std::pair<float, const char*>{0.5f, "True Quad 0.75 0.25 0.75 0.25"},
                                      std::pair<float, const char*>{10.5f, "True Plain 0.00 0.00 0.00 0.00"}}) {
        ManagedCall texCoords(GetScriptingMethod("PhysicsScripts.dll", "PhysicsTests", "PhysicsCalls", "TexCoords"));
        texCoords.AddFloat(x);
        texCoords.AddFloat(-0.5f);
        MonoObject* result = texCoords.Invoke(nullptr);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(std::string(ScriptingStringToStdString(reinterpret_cast<MonoString*>(result)).c_str()), expected);
    }
    ModuleCallbacks::Get().cleanup.Invoke();
}
} // namespace physics_binding_table_tests
