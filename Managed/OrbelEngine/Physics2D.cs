using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    // The game's 2D physics settings, layer and pair filters, contact tests and queries. Queries take a layer mask
    // and a depth range on the colliders' z; casts come in three forms: the first hit, hits written into the
    // caller's array (its length is the limit, the count is returned) and a new array of every hit.
    public static class Physics2D
    {
        public const int IgnoreRaycastLayer = 1 << 2;
        public const int DefaultRaycastLayers = ~IgnoreRaycastLayer;
        public const int AllLayers = ~0;

        // Iteration counts are kept at 1 or more.
        public static extern int velocityIterations
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int positionIterations
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static Vector2 gravity
        {
            get { Vector2 value; INTERNAL_get_gravity(out value); return value; }
            set { INTERNAL_set_gravity(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_gravity(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_set_gravity(ref Vector2 value);
        public static extern bool queriesHitTriggers
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool queriesStartInColliders
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool changeStopsCallbacks
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // Solver tuning: stored and kept within its range.
        public static extern float velocityThreshold
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float maxLinearCorrection
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float maxAngularCorrection
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float maxTranslationSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float maxRotationSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float minPenetrationForPenalty
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float baumgarteScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float baumgarteTOIScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float timeToSleep
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float linearSleepTolerance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern float angularSleepTolerance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Filters and contact tests; null colliders answer false or change nothing.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void IgnoreCollision(Collider2D collider1, Collider2D collider2, bool ignore);
        public static void IgnoreCollision(Collider2D collider1, Collider2D collider2) { IgnoreCollision(collider1,
                                           collider2, true); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool GetIgnoreCollision(Collider2D collider1, Collider2D collider2);
        // Layers run from 0 to 31; others are reported and change nothing.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
        public static void IgnoreLayerCollision(int layer1, int layer2) { IgnoreLayerCollision(layer1, layer2,
                                                true); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool GetIgnoreLayerCollision(int layer1, int layer2);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsTouching(Collider2D collider1, Collider2D collider2);
        public static bool IsTouchingLayers(Collider2D collider) { return IsTouchingLayers(collider, AllLayers); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsTouchingLayers(Collider2D collider, int layerMask);

        public static RaycastHit2D Linecast(Vector2 start, Vector2 end, int layerMask = DefaultRaycastLayers,
                                            float minDepth = float.NegativeInfinity,
                                            float maxDepth = float.PositiveInfinity)
        {
            RaycastHit2D hit = new RaycastHit2D();
            INTERNAL_CALL_Internal_Linecast(ref start, ref end, layerMask, minDepth, maxDepth, ref hit);
            return hit;
        }
        public static int LinecastNonAlloc(Vector2 start, Vector2 end, RaycastHit2D[] results,
                                           int layerMask = DefaultRaycastLayers,
                                           float minDepth = float.NegativeInfinity,
                                           float maxDepth = float.PositiveInfinity)
        {
            return INTERNAL_CALL_LinecastNonAlloc(ref start, ref end, results, layerMask, minDepth, maxDepth);
        }
        public static RaycastHit2D[] LinecastAll(Vector2 start, Vector2 end, int layerMask = DefaultRaycastLayers,
                                                 float minDepth = float.NegativeInfinity,
                                                 float maxDepth = float.PositiveInfinity)
        {
            return INTERNAL_CALL_LinecastAll(ref start, ref end, layerMask, minDepth, maxDepth);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_Linecast(ref Vector2 start, ref Vector2 end, int layerMask,
                                                           float minDepth, float maxDepth, ref RaycastHit2D hit);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_LinecastNonAlloc(ref Vector2 start, ref Vector2 end, RaycastHit2D[] results,
                                                         int layerMask, float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern RaycastHit2D[] INTERNAL_CALL_LinecastAll(ref Vector2 start, ref Vector2 end, int layerMask,
                                                               float minDepth, float maxDepth);

        public static RaycastHit2D Raycast(Vector2 origin, Vector2 direction,
                                           float distance = float.PositiveInfinity,
                                           int layerMask = DefaultRaycastLayers,
                                           float minDepth = float.NegativeInfinity,
                                           float maxDepth = float.PositiveInfinity)
        {
            RaycastHit2D hit = new RaycastHit2D();
            INTERNAL_CALL_Internal_Raycast(ref origin, ref direction, distance, layerMask, minDepth, maxDepth,
                                           ref hit);
            return hit;
        }
        public static int RaycastNonAlloc(Vector2 origin, Vector2 direction, RaycastHit2D[] results,
                                          float distance = float.PositiveInfinity,
                                          int layerMask = DefaultRaycastLayers,
                                          float minDepth = float.NegativeInfinity,
                                          float maxDepth = float.PositiveInfinity)
        {
            return INTERNAL_CALL_RaycastNonAlloc(ref origin, ref direction, results, distance, layerMask, minDepth,
                                                 maxDepth);
        }
        public static RaycastHit2D[] RaycastAll(Vector2 origin, Vector2 direction,
                                                float distance = float.PositiveInfinity,
                                                int layerMask = DefaultRaycastLayers,
                                                float minDepth = float.NegativeInfinity,
                                                float maxDepth = float.PositiveInfinity)
        {
            return INTERNAL_CALL_RaycastAll(ref origin, ref direction, distance, layerMask, minDepth, maxDepth);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_Raycast(ref Vector2 origin, ref Vector2 direction, float distance,
                                                          int layerMask, float minDepth, float maxDepth,
                                                          ref RaycastHit2D hit);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_RaycastNonAlloc(ref Vector2 origin, ref Vector2 direction,
                                                        RaycastHit2D[] results, float distance, int layerMask,
                                                        float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern RaycastHit2D[] INTERNAL_CALL_RaycastAll(ref Vector2 origin, ref Vector2 direction,
                                                              float distance, int layerMask, float minDepth,
                                                              float maxDepth);

        public static RaycastHit2D CircleCast(Vector2 origin, float radius, Vector2 direction,
                                              float distance = float.PositiveInfinity,
                                              int layerMask = DefaultRaycastLayers,
                                              float minDepth = float.NegativeInfinity,
                                              float maxDepth = float.PositiveInfinity)
        {
            RaycastHit2D hit = new RaycastHit2D();
            INTERNAL_CALL_Internal_CircleCast(ref origin, radius, ref direction, distance, layerMask, minDepth,
                                              maxDepth, ref hit);
            return hit;
        }
        public static int CircleCastNonAlloc(Vector2 origin, float radius, Vector2 direction, RaycastHit2D[] results,
                                             float distance = float.PositiveInfinity,
                                             int layerMask = DefaultRaycastLayers,
                                             float minDepth = float.NegativeInfinity,
                                             float maxDepth = float.PositiveInfinity)
        {
            return INTERNAL_CALL_CircleCastNonAlloc(ref origin, radius, ref direction, results, distance, layerMask,
                                                    minDepth, maxDepth);
        }
        public static RaycastHit2D[] CircleCastAll(Vector2 origin, float radius, Vector2 direction,
                                                   float distance = float.PositiveInfinity,
                                                   int layerMask = DefaultRaycastLayers,
                                                   float minDepth = float.NegativeInfinity,
                                                   float maxDepth = float.PositiveInfinity)
        {
            return INTERNAL_CALL_CircleCastAll(ref origin, radius, ref direction, distance, layerMask, minDepth,
                                               maxDepth);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_CircleCast(ref Vector2 origin, float radius, ref Vector2 direction,
                                                             float distance, int layerMask, float minDepth,
                                                             float maxDepth, ref RaycastHit2D hit);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_CircleCastNonAlloc(ref Vector2 origin, float radius, ref Vector2 direction,
                                                           RaycastHit2D[] results, float distance, int layerMask,
                                                           float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern RaycastHit2D[] INTERNAL_CALL_CircleCastAll(ref Vector2 origin, float radius,
                                                                 ref Vector2 direction, float distance,
                                                                 int layerMask, float minDepth, float maxDepth);

        public static RaycastHit2D BoxCast(Vector2 origin, Vector2 size, float angle, Vector2 direction,
                                           float distance = float.PositiveInfinity,
                                           int layerMask = DefaultRaycastLayers,
                                           float minDepth = float.NegativeInfinity,
                                           float maxDepth = float.PositiveInfinity)
        {
            RaycastHit2D hit = new RaycastHit2D();
            INTERNAL_CALL_Internal_BoxCast(ref origin, ref size, angle, ref direction, distance, layerMask, minDepth,
                                           maxDepth, ref hit);
            return hit;
        }
        public static int BoxCastNonAlloc(Vector2 origin, Vector2 size, float angle, Vector2 direction,
                                          RaycastHit2D[] results, float distance = float.PositiveInfinity,
                                          int layerMask = DefaultRaycastLayers,
                                          float minDepth = float.NegativeInfinity,
                                          float maxDepth = float.PositiveInfinity)
        {
            return INTERNAL_CALL_BoxCastNonAlloc(ref origin, ref size, angle, ref direction, results, distance,
                                                 layerMask, minDepth, maxDepth);
        }
        public static RaycastHit2D[] BoxCastAll(Vector2 origin, Vector2 size, float angle, Vector2 direction,
                                                float distance = float.PositiveInfinity,
                                                int layerMask = DefaultRaycastLayers,
                                                float minDepth = float.NegativeInfinity,
                                                float maxDepth = float.PositiveInfinity)
        {
            return INTERNAL_CALL_BoxCastAll(ref origin, ref size, angle, ref direction, distance, layerMask,
                                            minDepth, maxDepth);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_BoxCast(ref Vector2 origin, ref Vector2 size, float angle,
                                                          ref Vector2 direction, float distance, int layerMask,
                                                          float minDepth, float maxDepth, ref RaycastHit2D hit);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_BoxCastNonAlloc(ref Vector2 origin, ref Vector2 size, float angle,
                                                        ref Vector2 direction, RaycastHit2D[] results,
                                                        float distance, int layerMask, float minDepth,
                                                        float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern RaycastHit2D[] INTERNAL_CALL_BoxCastAll(ref Vector2 origin, ref Vector2 size, float angle,
                                                              ref Vector2 direction, float distance, int layerMask,
                                                              float minDepth, float maxDepth);

        public static RaycastHit2D GetRayIntersection(Ray ray, float distance = float.PositiveInfinity,
                                                      int layerMask = DefaultRaycastLayers)
        {
            RaycastHit2D hit = new RaycastHit2D();
            INTERNAL_CALL_Internal_GetRayIntersection(ref ray, distance, layerMask, ref hit);
            return hit;
        }
        public static int GetRayIntersectionNonAlloc(Ray ray, RaycastHit2D[] results,
                                                     float distance = float.PositiveInfinity,
                                                     int layerMask = DefaultRaycastLayers)
        {
            return INTERNAL_CALL_GetRayIntersectionNonAlloc(ref ray, results, distance, layerMask);
        }
        public static RaycastHit2D[] GetRayIntersectionAll(Ray ray, float distance = float.PositiveInfinity,
                                                           int layerMask = DefaultRaycastLayers)
        {
            return INTERNAL_CALL_GetRayIntersectionAll(ref ray, distance, layerMask);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_GetRayIntersection(ref Ray ray, float distance, int layerMask,
                                                                     ref RaycastHit2D hit);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_GetRayIntersectionNonAlloc(ref Ray ray, RaycastHit2D[] results,
                                                                   float distance, int layerMask);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern RaycastHit2D[] INTERNAL_CALL_GetRayIntersectionAll(ref Ray ray, float distance, int layerMask);

        public static Collider2D OverlapPoint(Vector2 point, int layerMask = DefaultRaycastLayers,
                                              float minDepth = float.NegativeInfinity,
                                              float maxDepth = float.PositiveInfinity)
        {
            return INTERNAL_CALL_OverlapPoint(ref point, layerMask, minDepth, maxDepth);
        }
        public static int OverlapPointNonAlloc(Vector2 point, Collider2D[] results,
                                               int layerMask = DefaultRaycastLayers,
                                               float minDepth = float.NegativeInfinity,
                                               float maxDepth = float.PositiveInfinity)
        {
            return INTERNAL_CALL_OverlapPointNonAlloc(ref point, results, layerMask, minDepth, maxDepth);
        }
        public static Collider2D[] OverlapPointAll(Vector2 point, int layerMask = DefaultRaycastLayers,
                                                   float minDepth = float.NegativeInfinity,
                                                   float maxDepth = float.PositiveInfinity)
        {
            return INTERNAL_CALL_OverlapPointAll(ref point, layerMask, minDepth, maxDepth);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Collider2D INTERNAL_CALL_OverlapPoint(ref Vector2 point, int layerMask, float minDepth,
                                                            float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_OverlapPointNonAlloc(ref Vector2 point, Collider2D[] results, int layerMask,
                                                             float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Collider2D[] INTERNAL_CALL_OverlapPointAll(ref Vector2 point, int layerMask, float minDepth,
                                                                 float maxDepth);

        public static Collider2D OverlapCircle(Vector2 point, float radius, int layerMask = DefaultRaycastLayers,
                                               float minDepth = float.NegativeInfinity,
                                               float maxDepth = float.PositiveInfinity)
        {
            return INTERNAL_CALL_OverlapCircle(ref point, radius, layerMask, minDepth, maxDepth);
        }
        public static int OverlapCircleNonAlloc(Vector2 point, float radius, Collider2D[] results,
                                                int layerMask = DefaultRaycastLayers,
                                                float minDepth = float.NegativeInfinity,
                                                float maxDepth = float.PositiveInfinity)
        {
            return INTERNAL_CALL_OverlapCircleNonAlloc(ref point, radius, results, layerMask, minDepth, maxDepth);
        }
        public static Collider2D[] OverlapCircleAll(Vector2 point, float radius,
                                                    int layerMask = DefaultRaycastLayers,
                                                    float minDepth = float.NegativeInfinity,
                                                    float maxDepth = float.PositiveInfinity)
        {
            return INTERNAL_CALL_OverlapCircleAll(ref point, radius, layerMask, minDepth, maxDepth);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Collider2D INTERNAL_CALL_OverlapCircle(ref Vector2 point, float radius, int layerMask,
                                                             float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_OverlapCircleNonAlloc(ref Vector2 point, float radius, Collider2D[] results,
                                                              int layerMask, float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Collider2D[] INTERNAL_CALL_OverlapCircleAll(ref Vector2 point, float radius, int layerMask,
                                                                  float minDepth, float maxDepth);

        public static Collider2D OverlapArea(Vector2 pointA, Vector2 pointB, int layerMask = DefaultRaycastLayers,
                                             float minDepth = float.NegativeInfinity,
                                             float maxDepth = float.PositiveInfinity)
        {
            return INTERNAL_CALL_OverlapArea(ref pointA, ref pointB, layerMask, minDepth, maxDepth);
        }
        public static int OverlapAreaNonAlloc(Vector2 pointA, Vector2 pointB, Collider2D[] results,
                                              int layerMask = DefaultRaycastLayers,
                                              float minDepth = float.NegativeInfinity,
                                              float maxDepth = float.PositiveInfinity)
        {
            return INTERNAL_CALL_OverlapAreaNonAlloc(ref pointA, ref pointB, results, layerMask, minDepth, maxDepth);
        }
        public static Collider2D[] OverlapAreaAll(Vector2 pointA, Vector2 pointB,
                                                  int layerMask = DefaultRaycastLayers,
                                                  float minDepth = float.NegativeInfinity,
                                                  float maxDepth = float.PositiveInfinity)
        {
            return INTERNAL_CALL_OverlapAreaAll(ref pointA, ref pointB, layerMask, minDepth, maxDepth);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Collider2D INTERNAL_CALL_OverlapArea(ref Vector2 pointA, ref Vector2 pointB, int layerMask,
                                                           float minDepth, float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_OverlapAreaNonAlloc(ref Vector2 pointA, ref Vector2 pointB,
                                                            Collider2D[] results, int layerMask, float minDepth,
                                                            float maxDepth);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Collider2D[] INTERNAL_CALL_OverlapAreaAll(ref Vector2 pointA, ref Vector2 pointB,
                                                                int layerMask, float minDepth, float maxDepth);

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

    // How a force acts: over the next step, or on the velocity at once.
    public enum ForceMode2D
    {
        Force = 0,
        Impulse = 1,
    }

    public enum RigidbodyInterpolation2D
    {
        None = 0,
        Interpolate = 1,
        Extrapolate = 2,
    }

    public enum RigidbodySleepMode2D
    {
        NeverSleep = 0,
        StartAwake = 1,
        StartAsleep = 2,
    }

    public enum CollisionDetectionMode2D
    {
        Discrete = 0,
        Continuous = 1,
    }

    [System.Flags]
    public enum RigidbodyConstraints2D
    {
        None = 0,
        FreezePositionX = 1,
        FreezePositionY = 2,
        FreezePosition = 3,
        FreezeRotation = 4,
        FreezeAll = 7,
    }


    // A simulated 2D body.
    public sealed class Rigidbody2D : Component
    {
        // Setting teleports the body; its transform follows at the next fixed step.
        public Vector2 position
        {
            get { Vector2 value; INTERNAL_get_position(out value); return value; }
            set { INTERNAL_set_position(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_position(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_position(ref Vector2 value);
        // Degrees.
        public extern float rotation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public void MovePosition(Vector2 position) { INTERNAL_CALL_MovePosition(this, ref position); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_MovePosition(Rigidbody2D self, ref Vector2 position);
        public void MoveRotation(float angle) { INTERNAL_CALL_MoveRotation(this, angle); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_MoveRotation(Rigidbody2D self, float angle);
        public Vector2 velocity
        {
            get { Vector2 value; INTERNAL_get_velocity(out value); return value; }
            set { INTERNAL_set_velocity(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_velocity(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_velocity(ref Vector2 value);
        // Degrees per second.
        public extern float angularVelocity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool useAutoMass
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // Kilograms, kept within 0.0001 to 1000000; refused while the mass comes from the colliders.
        public extern float mass
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Vector2 centerOfMass
        {
            get { Vector2 value; INTERNAL_get_centerOfMass(out value); return value; }
            set { INTERNAL_set_centerOfMass(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_centerOfMass(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_centerOfMass(ref Vector2 value);
        public Vector2 worldCenterOfMass
        {
            get { Vector2 value; INTERNAL_get_worldCenterOfMass(out value); return value; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_worldCenterOfMass(out Vector2 value);
        public extern float inertia
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float drag
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float angularDrag
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float gravityScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool isKinematic
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // The same setting as fixedAngle.
        public extern bool freezeRotation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool fixedAngle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern RigidbodyConstraints2D constraints
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsSleeping();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsAwake();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Sleep();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void WakeUp();
        public extern bool simulated
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern RigidbodyInterpolation2D interpolation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern RigidbodySleepMode2D sleepMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern CollisionDetectionMode2D collisionDetectionMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsTouching(Collider2D collider);
        public bool IsTouchingLayers() { return IsTouchingLayers(Physics2D.AllLayers); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsTouchingLayers(int layerMask);
        public void AddForce(Vector2 force) { INTERNAL_CALL_AddForce(this, ref force, ForceMode2D.Force); }
        public void AddForce(Vector2 force, ForceMode2D mode) { INTERNAL_CALL_AddForce(this, ref force, mode); }
        public void AddRelativeForce(Vector2 force) { INTERNAL_CALL_AddRelativeForce(this, ref force,
                                     ForceMode2D.Force); }
        public void AddRelativeForce(Vector2 force, ForceMode2D mode) { INTERNAL_CALL_AddRelativeForce(this,
                                     ref force, mode); }
        public void AddForceAtPosition(Vector2 force, Vector2 position) { INTERNAL_CALL_AddForceAtPosition(this,
                                       ref force, ref position, ForceMode2D.Force); }
        public void AddForceAtPosition(Vector2 force, Vector2 position,
                                       ForceMode2D mode) { INTERNAL_CALL_AddForceAtPosition(this, ref force,
                                       ref position, mode); }
        public void AddTorque(float torque) { AddTorque(torque, ForceMode2D.Force); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void AddTorque(float torque, ForceMode2D mode);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AddForce(Rigidbody2D self, ref Vector2 force, ForceMode2D mode);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AddRelativeForce(Rigidbody2D self, ref Vector2 force, ForceMode2D mode);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AddForceAtPosition(Rigidbody2D self, ref Vector2 force,
                                                            ref Vector2 position, ForceMode2D mode);
        // Between the world and the body frame (the body origin and angle).
        public Vector2 GetPoint(Vector2 value)
        {
            Vector2 result;
            INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPoint(this, ref value, out result);
            return result;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPoint(Rigidbody2D self, ref Vector2 value,
            out Vector2 result);
        public Vector2 GetRelativePoint(Vector2 value)
        {
            Vector2 result;
            INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePoint(this, ref value, out result);
            return result;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePoint(Rigidbody2D self,
            ref Vector2 value, out Vector2 result);
        public Vector2 GetVector(Vector2 value)
        {
            Vector2 result;
            INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetVector(this, ref value, out result);
            return result;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetVector(Rigidbody2D self, ref Vector2 value,
            out Vector2 result);
        public Vector2 GetRelativeVector(Vector2 value)
        {
            Vector2 result;
            INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativeVector(this, ref value, out result);
            return result;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativeVector(Rigidbody2D self,
            ref Vector2 value, out Vector2 result);
        public Vector2 GetPointVelocity(Vector2 value)
        {
            Vector2 result;
            INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPointVelocity(this, ref value, out result);
            return result;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPointVelocity(Rigidbody2D self,
            ref Vector2 value, out Vector2 result);
        public Vector2 GetRelativePointVelocity(Vector2 value)
        {
            Vector2 result;
            INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePointVelocity(this, ref value, out result);
            return result;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePointVelocity(Rigidbody2D self,
            ref Vector2 value, out Vector2 result);
    }

    // The base of the 2D colliders.
    public class Collider2D : Behaviour
    {
        public extern float density
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool isTrigger
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool usedByEffector
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Vector2 offset
        {
            get { Vector2 value; INTERNAL_get_offset(out value); return value; }
            set { INTERNAL_set_offset(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_offset(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_offset(ref Vector2 value);
        // The body the collider's shapes hang on, or the nearest above it.
        public extern Rigidbody2D attachedRigidbody
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        // The number of library shapes the collider made (an edge makes one per segment).
        public extern int shapeCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public Bounds bounds
        {
            get { Bounds value; INTERNAL_get_bounds(out value); return value; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_bounds(out Bounds value);
        // 0 none, 1 no shape could be made, 2 some convex pieces were dropped.
        public extern int errorState
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public bool OverlapPoint(Vector2 point) { return INTERNAL_CALL_OverlapPoint(this, ref point); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_OverlapPoint(Collider2D self, ref Vector2 point);
        public extern PhysicsMaterial2D sharedMaterial
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsTouching(Collider2D collider);
        public bool IsTouchingLayers() { return IsTouchingLayers(Physics2D.AllLayers); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsTouchingLayers(int layerMask);
    }


    public sealed class CircleCollider2D : Collider2D
    {
        public extern float radius
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }


    public sealed class BoxCollider2D : Collider2D
    {
        public Vector2 size
        {
            get { Vector2 value; INTERNAL_get_size(out value); return value; }
            set { INTERNAL_set_size(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_size(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_size(ref Vector2 value);
    }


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
