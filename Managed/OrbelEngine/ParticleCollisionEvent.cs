using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrbelEngine
{
    // One particle's collision as recorded in the last frame, world space.
    [StructLayout(LayoutKind.Sequential)]
    public struct ParticleCollisionEvent
    {
        Vector3 m_Intersection;
        Vector3 m_Normal;
        Vector3 m_Velocity;
        int m_ColliderInstanceID;

        public Vector3 intersection { get { return m_Intersection; } }
        public Vector3 normal { get { return m_Normal; } }
        public Vector3 velocity { get { return m_Velocity; } }
        // Null when the hit object is not a collider (a body, a 2D collider).
        public Collider collider { get { return InstanceIDToCollider(m_ColliderInstanceID); } }
        public Component colliderComponent { get { return InstanceIDToColliderComponent(m_ColliderInstanceID); } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern Collider InstanceIDToCollider(int instanceID);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Component InstanceIDToColliderComponent(int instanceID);
    }

    internal sealed class ParticleSystemExtensionsImpl
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetSafeCollisionEventSize(ParticleSystem system);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetCollisionEvents(ParticleSystem system, GameObject go,
                                                      ParticleCollisionEvent[] collisionEvents);
    }

    // The collision-event queries of a particle system.
    public static class ParticlePhysicsExtensions
    {
        public static int GetSafeCollisionEventSize(this ParticleSystem ps)
        {
            return ParticleSystemExtensionsImpl.GetSafeCollisionEventSize(ps);
        }

        public static int GetCollisionEvents(this ParticleSystem ps, GameObject go, ParticleCollisionEvent[] collisionEvents)
        {
            return ParticleSystemExtensionsImpl.GetCollisionEvents(ps, go, collisionEvents);
        }
    }
}
