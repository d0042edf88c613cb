using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    // How a force acts on a body: over the step (scaled by mass or not), or at once.
    public enum ForceMode
    {
        Force = 0,
        Acceleration = 5,
        Impulse = 1,
        VelocityChange = 2,
    }

    // Motions and rotations a body keeps frozen.
    [System.Flags]
    public enum RigidbodyConstraints
    {
        None = 0,
        FreezePositionX = 2,
        FreezePositionY = 4,
        FreezePositionZ = 8,
        FreezeRotationX = 16,
        FreezeRotationY = 32,
        FreezeRotationZ = 64,
        FreezePosition = 14,
        FreezeRotation = 112,
        FreezeAll = 126,
    }

    public enum RigidbodyInterpolation
    {
        None = 0,
        Interpolate = 1,
        Extrapolate = 2,
    }

    public enum CollisionDetectionMode
    {
        Discrete = 0,
        Continuous = 1,
        ContinuousDynamic = 2,
    }

    // A body under the 3D simulation.
    public sealed class Rigidbody : Component
    {
        public Vector3 angularVelocity { get { Vector3 value; INTERNAL_get_angularVelocity(out value); return value; } set { INTERNAL_set_angularVelocity(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_angularVelocity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_angularVelocity(ref Vector3 value);
        public Vector3 centerOfMass { get { Vector3 value; INTERNAL_get_centerOfMass(out value); return value; } set { INTERNAL_set_centerOfMass(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_centerOfMass(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_centerOfMass(ref Vector3 value);
        public Vector3 inertiaTensor { get { Vector3 value; INTERNAL_get_inertiaTensor(out value); return value; } set { INTERNAL_set_inertiaTensor(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_inertiaTensor(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_inertiaTensor(ref Vector3 value);
        public Quaternion inertiaTensorRotation { get { Quaternion value; INTERNAL_get_inertiaTensorRotation(out value); return value; } set { INTERNAL_set_inertiaTensorRotation(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_inertiaTensorRotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_inertiaTensorRotation(ref Quaternion value);
        public Vector3 position { get { Vector3 value; INTERNAL_get_position(out value); return value; } set { INTERNAL_set_position(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_position(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_position(ref Vector3 value);
        public Quaternion rotation { get { Quaternion value; INTERNAL_get_rotation(out value); return value; } set { INTERNAL_set_rotation(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_rotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_rotation(ref Quaternion value);
        public Vector3 velocity { get { Vector3 value; INTERNAL_get_velocity(out value); return value; } set { INTERNAL_set_velocity(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_velocity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_velocity(ref Vector3 value);
        public Vector3 worldCenterOfMass { get { Vector3 value; INTERNAL_get_worldCenterOfMass(out value); return value; } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_worldCenterOfMass(out Vector3 value);
        public extern float angularDrag { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern CollisionDetectionMode collisionDetectionMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern RigidbodyConstraints constraints { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool detectCollisions { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float drag { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool freezeRotation { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern RigidbodyInterpolation interpolation { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool isKinematic { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float mass { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float maxAngularVelocity { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float maxDepenetrationVelocity { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float sleepAngularVelocity { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float sleepThreshold { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float sleepVelocity { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int solverIterationCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool useConeFriction { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool useGravity { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public void AddForce(Vector3 force, ForceMode mode = ForceMode.Force) { INTERNAL_CALL_AddForce(this, ref force, mode); }
        public void AddForce(float x, float y, float z, ForceMode mode = ForceMode.Force) { AddForce(new Vector3(x, y, z), mode); }
        public void AddRelativeForce(Vector3 force, ForceMode mode = ForceMode.Force) { INTERNAL_CALL_AddRelativeForce(this, ref force, mode); }
        public void AddTorque(Vector3 torque, ForceMode mode = ForceMode.Force) { INTERNAL_CALL_AddTorque(this, ref torque, mode); }
        public void AddRelativeTorque(Vector3 torque, ForceMode mode = ForceMode.Force) { INTERNAL_CALL_AddRelativeTorque(this, ref torque, mode); }
        public void AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode = ForceMode.Force)
        {
            INTERNAL_CALL_AddForceAtPosition(this, ref force, ref position, mode);
        }
        public void AddExplosionForce(float explosionForce, Vector3 explosionPosition, float explosionRadius,
                                      float upwardsModifier = 0.0f, ForceMode mode = ForceMode.Force)
        {
            INTERNAL_CALL_AddExplosionForce(this, explosionForce, ref explosionPosition, explosionRadius, upwardsModifier, mode);
        }
        public Vector3 ClosestPointOnBounds(Vector3 position) { Vector3 r; INTERNAL_CALL_ClosestPointOnBounds(this, ref position, out r); return r; }
        public Vector3 GetPointVelocity(Vector3 worldPoint) { Vector3 r; INTERNAL_CALL_GetPointVelocity(this, ref worldPoint, out r); return r; }
        public Vector3 GetRelativePointVelocity(Vector3 relativePoint)
        {
            Vector3 r;
            INTERNAL_CALL_GetRelativePointVelocity(this, ref relativePoint, out r);
            return r;
        }
        public bool IsSleeping() { return INTERNAL_CALL_IsSleeping(this); }
        public void MovePosition(Vector3 position) { INTERNAL_CALL_MovePosition(this, ref position); }
        public void MoveRotation(Quaternion rot) { INTERNAL_CALL_MoveRotation(this, ref rot); }
        public void ResetCenterOfMass() { INTERNAL_CALL_ResetCenterOfMass(this); }
        public void ResetInertiaTensor() { INTERNAL_CALL_ResetInertiaTensor(this); }
        public void SetDensity(float density) { INTERNAL_CALL_SetDensity(this, density); }
        public void Sleep() { INTERNAL_CALL_Sleep(this); }
        public void WakeUp() { INTERNAL_CALL_WakeUp(this); }
        public bool SweepTest(Vector3 direction, out RaycastHit hitInfo, float maxDistance = float.PositiveInfinity,
                              QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_SweepTest(this, ref direction, out hitInfo, maxDistance, queryTriggerInteraction);
        }
        public RaycastHit[] SweepTestAll(Vector3 direction, float maxDistance = float.PositiveInfinity,
                                         QueryTriggerInteraction queryTriggerInteraction = QueryTriggerInteraction.UseGlobal)
        {
            return INTERNAL_CALL_SweepTestAll(this, ref direction, maxDistance, queryTriggerInteraction);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_AddExplosionForce(Rigidbody self, float explosionForce, ref Vector3 explosionPosition,
                                                           float explosionRadius, float upwardsModifier, ForceMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_AddForce(Rigidbody self, ref Vector3 force, ForceMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_AddForceAtPosition(Rigidbody self, ref Vector3 force, ref Vector3 position, ForceMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_AddRelativeForce(Rigidbody self, ref Vector3 force, ForceMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_AddRelativeTorque(Rigidbody self, ref Vector3 torque, ForceMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_AddTorque(Rigidbody self, ref Vector3 torque, ForceMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ClosestPointOnBounds(Rigidbody self, ref Vector3 position, out Vector3 result);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetPointVelocity(Rigidbody self, ref Vector3 worldPoint, out Vector3 result);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetRelativePointVelocity(Rigidbody self, ref Vector3 relativePoint, out Vector3 result);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_IsSleeping(Rigidbody self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_MovePosition(Rigidbody self, ref Vector3 position);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_MoveRotation(Rigidbody self, ref Quaternion rot);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ResetCenterOfMass(Rigidbody self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ResetInertiaTensor(Rigidbody self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetDensity(Rigidbody self, float density);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Sleep(Rigidbody self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_SweepTest(Rigidbody self, ref Vector3 direction, out RaycastHit hitInfo, float maxDistance,
                                                   QueryTriggerInteraction queryTriggerInteraction);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern RaycastHit[] INTERNAL_CALL_SweepTestAll(Rigidbody self, ref Vector3 direction, float maxDistance,
                                                              QueryTriggerInteraction queryTriggerInteraction);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_WakeUp(Rigidbody self);
    }

    // How two materials' values combine where they touch.
    public enum PhysicMaterialCombine
    {
        Average = 0,
        Multiply = 1,
        Minimum = 2,
        Maximum = 3,
    }

    // Friction and bounciness of colliders.
    public sealed class PhysicMaterial : Object
    {
        public PhysicMaterial() { Internal_CreateDynamicsMaterial(this, null); }
        public PhysicMaterial(string name) { Internal_CreateDynamicsMaterial(this, name); }

        public extern PhysicMaterialCombine bounceCombine { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float bounciness { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float dynamicFriction { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float dynamicFriction2 { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern PhysicMaterialCombine frictionCombine { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float staticFriction { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float staticFriction2 { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateDynamicsMaterial(PhysicMaterial self, string name);
    }

    // The base of the 3D colliders.
    public class Collider : Component
    {
        public Bounds bounds { get { Bounds value; INTERNAL_get_bounds(out value); return value; } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_bounds(out Bounds value);
        public extern Rigidbody attachedRigidbody { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float contactOffset { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool isTrigger { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern PhysicMaterial material { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern PhysicMaterial sharedMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Vector3 ClosestPointOnBounds(Vector3 position) { Vector3 r; INTERNAL_CALL_ClosestPointOnBounds(this, ref position, out r); return r; }
        public bool Raycast(Ray ray, out RaycastHit hitInfo, float maxDistance)
        {
            return INTERNAL_CALL_Internal_Raycast(this, ref ray, out hitInfo, maxDistance);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ClosestPointOnBounds(Collider self, ref Vector3 position, out Vector3 result);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_Internal_Raycast(Collider self, ref Ray ray, out RaycastHit hitInfo, float maxDistance);
    }

    public sealed class BoxCollider : Collider
    {
        public Vector3 center { get { Vector3 value; INTERNAL_get_center(out value); return value; } set { INTERNAL_set_center(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_center(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_center(ref Vector3 value);
        public Vector3 size { get { Vector3 value; INTERNAL_get_size(out value); return value; } set { INTERNAL_set_size(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_size(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_size(ref Vector3 value);
    }

    public sealed class SphereCollider : Collider
    {
        public Vector3 center { get { Vector3 value; INTERNAL_get_center(out value); return value; } set { INTERNAL_set_center(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_center(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_center(ref Vector3 value);
        public extern float radius { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    public sealed class CapsuleCollider : Collider
    {
        public Vector3 center { get { Vector3 value; INTERNAL_get_center(out value); return value; } set { INTERNAL_set_center(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_center(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_center(ref Vector3 value);
        public extern int direction { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float height { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float radius { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    public sealed class MeshCollider : Collider
    {
        public extern bool convex { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Mesh sharedMesh { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
