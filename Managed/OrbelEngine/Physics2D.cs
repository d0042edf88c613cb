using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    // The game's 2D physics settings and layer filters.
    public static class Physics2D
    {
        public static Vector2 gravity
        {
            get { Vector2 value; INTERNAL_get_gravity(out value); return value; }
            set { INTERNAL_set_gravity(ref value); }
        }

        // Layers run from 0 to 31; others are reported and change nothing.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
        public static void IgnoreLayerCollision(int layer1, int layer2) { IgnoreLayerCollision(layer1, layer2, true); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool GetIgnoreLayerCollision(int layer1, int layer2);

        public const int IgnoreRaycastLayer = 1 << 2;
        public const int DefaultRaycastLayers = ~IgnoreRaycastLayer;

        // The first collider along the ray within the distance and the depth range; a cleared record without one.
        public static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance = float.PositiveInfinity,
                                           int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity,
                                           float maxDepth = float.PositiveInfinity)
        {
            RaycastHit2D hit = new RaycastHit2D();
            INTERNAL_CALL_Internal_Raycast(ref origin, ref direction, distance, layerMask, minDepth, maxDepth, ref hit);
            return hit;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_Raycast(ref Vector2 origin, ref Vector2 direction, float distance,
                                                          int layerMask, float minDepth, float maxDepth,
                                                          ref RaycastHit2D raycastHit);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_gravity(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_gravity(ref Vector2 value);
    }

    // Friction and bounciness of 2D colliders, each kept within 0 to 100000.
    public sealed class PhysicsMaterial2D : Object
    {
        public PhysicsMaterial2D() { Internal_Create(this, null); }
        public PhysicsMaterial2D(string name) { Internal_Create(this, name); }

        public extern float friction
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float bounciness
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(PhysicsMaterial2D material, string name);
    }
}

namespace OrbelEngine
{
    // How AddForce acts: over the next step, or on the velocity at once.
    public enum ForceMode2D
    {
        Force = 0,
        Impulse = 1,
    }

    // A simulated 2D body.
    public sealed class Rigidbody2D : Component
    {
        public Vector2 velocity
        {
            get { Vector2 value; INTERNAL_get_velocity(out value); return value; }
            set { INTERNAL_set_velocity(ref value); }
        }
        // Kilograms, kept within 0.0001 to 1000000; refused while the mass comes from the colliders.
        public extern float mass
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool isKinematic
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Setting teleports the body; its transform follows at the next fixed step.
        public Vector2 position
        {
            get { Vector2 value; INTERNAL_get_position(out value); return value; }
            set { INTERNAL_set_position(ref value); }
        }
        // Degrees per second.
        public extern float angularVelocity { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Carries the body to the position over the next fixed step.
        public void MovePosition(Vector2 position) { INTERNAL_CALL_MovePosition(this, ref position); }
        public void AddForce(Vector2 force) { INTERNAL_CALL_AddForce(this, ref force, ForceMode2D.Force); }
        public void AddForce(Vector2 force, ForceMode2D mode) { INTERNAL_CALL_AddForce(this, ref force, mode); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void AddTorque(float torque, ForceMode2D mode);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsSleeping();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsAwake();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_velocity(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_velocity(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_position(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_position(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_MovePosition(Rigidbody2D self, ref Vector2 position);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AddForce(Rigidbody2D self, ref Vector2 force, ForceMode2D mode);
    }

    // The base of the 2D colliders.
    public class Collider2D : Behaviour
    {
        public extern bool isTrigger
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // The body the collider's shapes hang on, or the nearest above it.
        public extern Rigidbody2D attachedRigidbody { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // The number of library shapes the collider made (an edge makes one per segment).
        public extern int shapeCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        // 0 none, 1 no shape could be made, 2 some convex pieces were dropped.
        public extern int errorState
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }

    public sealed class BoxCollider2D : Collider2D {}

    public sealed class CircleCollider2D : Collider2D {}

    // An open strip of segments colliding on both sides.
    public sealed class EdgeCollider2D : Collider2D
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Reset();
        public extern int pointCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public extern int edgeCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        // Fewer than two points are refused with a logged error.
        public extern Vector2[] points
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }

    // An outline of paths (islands and holes) made of convex pieces.
    public sealed class PolygonCollider2D : Collider2D
    {
        // The first path; setting it leaves that one path.
        public extern Vector2[] points
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        public extern int pathCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Vector2[] GetPath(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetPath(int index, Vector2[] points);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetTotalPointCount();

        // A regular polygon of the sides, the first point at the top.
        public void CreatePrimitive(int sides)
        {
            Vector2 scale;
            scale.x = 1f;
            scale.y = 1f;
            Vector2 offset;
            offset.x = 0f;
            offset.y = 0f;
            INTERNAL_CALL_CreatePrimitive(this, sides, ref scale, ref offset);
        }
        public void CreatePrimitive(int sides, Vector2 scale)
        {
            Vector2 offset;
            offset.x = 0f;
            offset.y = 0f;
            INTERNAL_CALL_CreatePrimitive(this, sides, ref scale, ref offset);
        }
        public void CreatePrimitive(int sides, Vector2 scale, Vector2 offset)
        {
            INTERNAL_CALL_CreatePrimitive(this, sides, ref scale, ref offset);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_CreatePrimitive(PolygonCollider2D self, int sides, ref Vector2 scale,
                                                         ref Vector2 offset);
    }
}

namespace OrbelEngine
{
    // One point where two 2D colliders touch; the normal points away from the other collider.
    // What a 2D cast hit; the native side writes it field by field at the offsets the runtime reports.
    public struct RaycastHit2D
    {
        internal Vector2 m_Centroid;
        internal Vector2 m_Point;
        internal Vector2 m_Normal;
        internal float m_Distance;
        internal float m_Fraction;
        internal Collider2D m_Collider;

        public Vector2 centroid { get { return m_Centroid; } }
        public Vector2 point { get { return m_Point; } }
        public Vector2 normal { get { return m_Normal; } }
        public float distance { get { return m_Distance; } }
        public float fraction { get { return m_Fraction; } }
        public Collider2D collider { get { return m_Collider; } }
        public static implicit operator bool(RaycastHit2D hit) { return hit.m_Collider != null; }
    }

    public struct ContactPoint2D
    {
        internal Vector2 m_Point;
        internal Vector2 m_Normal;
        internal Collider2D m_Collider;
        internal Collider2D m_OtherCollider;

        public Vector2 point { get { return m_Point; } }
        public Vector2 normal { get { return m_Normal; } }
        public Collider2D collider { get { return m_Collider; } }
        public Collider2D otherCollider { get { return m_OtherCollider; } }
    }

    // The other side of a 2D collision as the receiver sees it; filled by the engine.
    public class Collision2D
    {
        internal Rigidbody2D m_Rigidbody;
        internal Collider2D m_Collider;
        internal ContactPoint2D[] m_Contacts;
        internal Vector2 m_RelativeVelocity;
        internal bool m_Enabled;

        public Rigidbody2D rigidbody { get { return m_Rigidbody; } }
        public Collider2D collider { get { return m_Collider; } }
        public Transform transform { get { return m_Rigidbody != null ? m_Rigidbody.transform : m_Collider.transform; } }
        public GameObject gameObject { get { return m_Rigidbody != null ? m_Rigidbody.gameObject : m_Collider.gameObject; } }
        public ContactPoint2D[] contacts { get { return m_Contacts; } }
        public Vector2 relativeVelocity { get { return m_RelativeVelocity; } }
        public bool enabled { get { return m_Enabled; } }
    }
}
