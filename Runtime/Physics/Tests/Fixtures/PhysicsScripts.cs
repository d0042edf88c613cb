using System;
using OrbelEngine;

namespace PhysicsTests
{
    // Each call drives a body or reads a collision through the managed members and answers what the script saw;
    // an exception comes back as its type's name.
    public static class PhysicsCalls
    {
        // Hundredths by integer arithmetic: the runtime's float formatting needs a native helper library.
        internal static string Hundredths(float value) { return F(value); }

        static string F(float value)
        {
            long hundredths = (long)Math.Round(value * 100.0);
            string sign = hundredths < 0 ? "-" : "";
            long magnitude = Math.Abs(hundredths);
            return sign + (magnitude / 100) + "." + (magnitude % 100 + 100).ToString().Substring(1);
        }

        static string V(Vector3 value) { return "(" + F(value.x) + ", " + F(value.y) + ", " + F(value.z) + ")"; }

        static string Name(Component component) { return component == null ? "null" : component.gameObject.name; }

        // Ray and sphere casts into the scene, a zero direction in each ray form, and an overlap.
        public static string Casts(Collider ground)
        {
            RaycastHit hit;
            bool down = Physics.Raycast(new Vector3(0, 5, 0), new Vector3(0, -3, 0), out hit);
            string text = down + " " + Name(hit.collider) + " " + (hit.collider == ground) + " " + F(hit.distance);
            RaycastHit none;
            text += " " + Physics.Raycast(new Vector3(0, 5, 0), new Vector3(0, 0, 0), out none) + " " + (none.collider == null);
            text += " " + Physics.Raycast(new Vector3(0, 5, 0), new Vector3(0, 0, 0));
            text += " " + Physics.RaycastAll(new Vector3(0, 5, 0), new Vector3(0, 0, 0)).Length;
            text += " " + Physics.RaycastAll(new Vector3(0, 30, 0), new Vector3(0, -1, 0)).Length;
            RaycastHit ball;
            text += " " + Physics.SphereCast(new Vector3(0, 5, 0), 0.25f, new Vector3(0, -1, 0), out ball) + " " + F(ball.distance);
            Collider[] near = Physics.OverlapSphere(new Vector3(0, 0, 0), 1f);
            text += " " + near.Length + " " + Name(near[0]);
            return text;
        }

        public static void Push(Rigidbody body) { body.AddForce(new Vector3(0, 10, 0), ForceMode.VelocityChange); }

        public static float VelocityY(Rigidbody body) { return body.velocity.y; }

        public static float MassAfterZero(Rigidbody body)
        {
            body.mass = 0f;
            return body.mass;
        }

        // Spin set and read back, and the collider's body.
        public static string Spin(Rigidbody body, Collider collider)
        {
            body.angularVelocity = new Vector3(0, 1, 0);
            body.velocity = new Vector3(2, 0, 0);
            body.AddTorque(new Vector3(0, 0, 0));
            return V(body.angularVelocity) + " " + V(body.velocity) + " " + Name(collider.attachedRigidbody);
        }

        public static string TryMass(Rigidbody body)
        {
            try {
                float mass = body.mass;
                return "read " + F(mass);
            } catch (Exception e) {
                return e.GetType().Name;
            }
        }

        public static string Describe(Collision collision)
        {
            string text = Name(collision.rigidbody) + " " + Name(collision.collider) + " " + V(collision.relativeVelocity) +
                " " + V(collision.impulse) + " " + collision.contacts.Length;
            foreach (ContactPoint point in collision.contacts)
                text += " [" + V(point.point) + " " + V(point.normal) + " " + Name(point.thisCollider) + " " +
                    Name(point.otherCollider) + "]";
            return text;
        }

        // A controller let down onto the ground, then walked a frame; what each move touched, and where it stands.
        public static string Walk(CharacterController controller)
        {
            CollisionFlags down = controller.Move(new Vector3(0, -0.5f, 0));
            bool grounded = controller.isGrounded;
            bool simple = controller.SimpleMove(new Vector3(1, 0, 0));
            return down + " " + grounded + " " + simple + " " + V(controller.transform.position);
        }

        static string Raised(System.Action action)
        {
            try {
                action();
                return "ok";
            } catch (Exception e) {
                return e.GetType().Name + "[" + e.Message + "]";
            }
        }

        // The names of the table without a managed internal call of that name, and the managed internal calls of
        // the physics classes the table lacks.
        public static string Unmatched(string list)
        {
            string[] names = list.TrimEnd('\n').Split('\n');
            var table = new System.Collections.Generic.HashSet<string>(names);
            string text = "";
            foreach (string name in names) {
                int split = name.IndexOf("::");
                Type type = typeof(Rigidbody).Assembly.GetType(name.Substring(0, split));
                if (type == null || !HasInternalCall(type, name.Substring(split + 2)))
                    text += " missing " + name;
            }
            Type[] types = { typeof(Physics), typeof(Rigidbody), typeof(Collider), typeof(BoxCollider), typeof(SphereCollider),
                             typeof(CapsuleCollider), typeof(MeshCollider), typeof(WheelCollider), typeof(CharacterController),
                             typeof(Joint), typeof(HingeJoint), typeof(SpringJoint), typeof(CharacterJoint),
                             typeof(ConfigurableJoint), typeof(ConstantForce), typeof(Cloth), typeof(PhysicMaterial), typeof(RaycastHit),
                             typeof(ContactPoint) };
            var flags = System.Reflection.BindingFlags.Public | System.Reflection.BindingFlags.NonPublic |
                        System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.Instance |
                        System.Reflection.BindingFlags.DeclaredOnly;
            foreach (Type type in types)
                foreach (var method in type.GetMethods(flags))
                    if ((method.GetMethodImplementationFlags() & System.Reflection.MethodImplAttributes.InternalCall) != 0 &&
                        !table.Contains(type.FullName + "::" + method.Name))
                        text += " unlisted " + type.FullName + "::" + method.Name;
            return text.Length == 0 ? "all matched" : text;
        }

        static bool HasInternalCall(Type type, string member)
        {
            var flags = System.Reflection.BindingFlags.Public | System.Reflection.BindingFlags.NonPublic |
                        System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.Instance |
                        System.Reflection.BindingFlags.DeclaredOnly;
            foreach (var method in type.GetMethods(flags))
                if (method.Name == member &&
                    (method.GetMethodImplementationFlags() & System.Reflection.MethodImplAttributes.InternalCall) != 0)
                    return true;
            return false;
        }

        // The null rule on a live and a destroyed body, a destroyed material and the static settings.
        public static string NullRule(Rigidbody live, Rigidbody gone, PhysicMaterial goneMaterial)
        {
            live.sleepVelocity = 5f;
            Physics.sleepVelocity = 3f;
            goneMaterial.dynamicFriction2 = 2f;
            string text = F(live.sleepVelocity) + " " + F(Physics.sleepVelocity) + " " + F(goneMaterial.dynamicFriction2);
            text += " " + Raised(() => { float m = gone.mass; });
            text += " " + Raised(() => { gone.sleepVelocity = 1f; });
            text += " " + Raised(() => { float v = gone.sleepVelocity; });
            text += " " + Raised(() => { Vector3 g = Physics.gravity; });
            text += " " + Raised(() => { goneMaterial.staticFriction = 1f; });
            text += " " + Raised(() => { bool c = gone.useConeFriction; }) + " " + Raised(() => { gone.useConeFriction = true; });
            return text;
        }

        // The cloth's arrays: a coefficient list one short changes nothing; null collider arrays raise their own
        // messages before the object test; destroyed or missing colliders come back as null.
        // The stored sphere pairs as scripts see them: an ID of another collider class reads as null.
        public static string ClothPairs(Cloth cloth)
        {
            ClothSphereColliderPair[] pairs = cloth.sphereColliders;
            return pairs.Length + " " + ReferenceEquals(pairs[0].first, null) + " " + F(pairs[0].second.radius);
        }

        public static string ClothArrays(Cloth cloth, Cloth gone, CapsuleCollider live, CapsuleCollider dead, SphereCollider ball)
        {
            ClothSkinningCoefficient[] kept = cloth.coefficients;
            string text = kept.Length + " " + F(kept[1].maxDistance);
            ClothSkinningCoefficient[] shorter = new ClothSkinningCoefficient[kept.Length - 1];
            cloth.coefficients = shorter;
            text += " " + F(cloth.coefficients[1].maxDistance);
            kept[1].maxDistance = 0.5f;
            cloth.coefficients = kept;
            text += " " + F(cloth.coefficients[1].maxDistance);
            text += " " + Raised(() => { cloth.capsuleColliders = null; }) + " " + Raised(() => { cloth.sphereColliders = null; });
            text += " " + Raised(() => { gone.sphereColliders = null; }) + " " + Raised(() => { gone.capsuleColliders = new CapsuleCollider[0]; });
            cloth.capsuleColliders = new CapsuleCollider[] { live, dead, null };
            CapsuleCollider[] capsules = cloth.capsuleColliders;
            text += " " + capsules.Length + " " + (capsules[0] == live) + " " + ReferenceEquals(capsules[1], null) + " " +
                    ReferenceEquals(capsules[2], null);
            cloth.sphereColliders = new ClothSphereColliderPair[] { new ClothSphereColliderPair(ball), new ClothSphereColliderPair(null, ball) };
            ClothSphereColliderPair[] pairs = cloth.sphereColliders;
            text += " " + pairs.Length + " " + (pairs[0].first == ball) + " " + ReferenceEquals(pairs[0].second, null) + " " +
                    ReferenceEquals(pairs[1].first, null) + " " + (pairs[1].second == ball);
            cloth.selfCollision = true;
            gone.selfCollision = true;
            cloth.externalAcceleration = new Vector3(1, 2, 3);
            cloth.solverFrequency = 90;
            cloth.damping = 0.25f;
            text += " " + cloth.selfCollision + " " + gone.selfCollision + " " + V(cloth.externalAcceleration) + " " +
                    cloth.solverFrequency + " " + F(cloth.damping) + " " + cloth.vertices.Length + " " + cloth.normals.Length;
            text += " " + Raised(() => { float d = gone.damping; }) + " " + Raised(() => { gone.coefficients = shorter; });
            return text;
        }

        // Settings read back through the static members, clamped or refused where the manager says so.
        public static string Settings()
        {
            Physics.gravity = new Vector3(0, -5, 0);
            Physics.solverIterationCount = 500;
            Physics.bounceThreshold = 1.5f;
            Physics.queriesHitTriggers = false;
            Physics.IgnoreLayerCollision(3, 4, true);
            string text = V(Physics.gravity) + " " + Physics.solverIterationCount + " " + F(Physics.bounceThreshold) + " " +
                          Physics.queriesHitTriggers + " " + Physics.GetIgnoreLayerCollision(4, 3) + " " +
                          Physics.GetIgnoreLayerCollision(3, 5);
            Physics.queriesHitTriggers = true;
            return text;
        }

        // A body's stored values as set, and its kinematic and sleep state.
        public static string Body(Rigidbody body)
        {
            body.drag = 0.25f;
            body.isKinematic = true;
            body.constraints = RigidbodyConstraints.FreezeRotation;
            body.useConeFriction = true;
            body.interpolation = RigidbodyInterpolation.Interpolate;
            string text = F(body.drag) + " " + body.isKinematic + " " + body.freezeRotation + " " + body.useConeFriction + " " +
                          body.interpolation;
            body.isKinematic = false;
            body.Sleep();
            text += " " + body.IsSleeping();
            body.WakeUp();
            return text + " " + body.IsSleeping();
        }

        // The collider's own material copy, which it then uses; a ray against the collider names the collider.
        public static string Materials(Collider box)
        {
            PhysicMaterial ice = new PhysicMaterial("Ice");
            ice.dynamicFriction = 0.05f;
            box.sharedMaterial = ice;
            string text = box.sharedMaterial.name;
            PhysicMaterial own = box.material;
            text += " " + own.name + " " + F(own.dynamicFriction) + " " + (box.sharedMaterial == own) + " " + (box.material == own) +
                    " " + (ice == own);
            box.sharedMaterial = null;
            return text + " " + (box.sharedMaterial == null);
        }

        public static string ColliderRay(Collider box)
        {
            RaycastHit hit;
            bool down = box.Raycast(new Ray(new Vector3(0, 5, 0), new Vector3(0, -1, 0)), out hit, 100f);
            string text = down + " " + (hit.collider == box) + " " + F(hit.distance) + " " + F(hit.textureCoord.x) + " " +
                          F(hit.textureCoord.y);
            RaycastHit miss;
            bool up = box.Raycast(new Ray(new Vector3(0, 5, 0), new Vector3(0, 1, 0)), out miss, 100f);
            Vector2 none = new RaycastHit().textureCoord;
            return text + " " + up + " " + (miss.collider == null) + " " + F(none.x) + " " + F(none.y) + " " +
                   V(box.bounds.center) + " " + V(box.bounds.extents);
        }

        // A joint connected to a body and then to the world.
        public static string Connect(Joint joint, Rigidbody other)
        {
            joint.connectedBody = other;
            string text = Name(joint.connectedBody);
            joint.connectedBody = null;
            return text + " " + Name(joint.connectedBody);
        }

        // Safe forms of the queries: bad geometry finds nothing, a hit array of another element type stays empty.
        public static string SafeQueries()
        {
            string text = Physics.CheckSphere(new Vector3(0, 0, 0), -1f) + " " +
                          Physics.OverlapSphere(new Vector3(float.NaN, 0, 0), 1f).Length + " " +
                          Physics.OverlapSphere(new Vector3(0, 0, 0), -1f).Length + " " +
                          Physics.CheckSphere(new Vector3(0, 0, 0), 1f);
            RaycastHit[] hits = new RaycastHit[4];
            text += " " + Physics.RaycastNonAlloc(new Vector3(0, 5, 0), new Vector3(0, -1, 0), hits) + " " + Name(hits[0].collider);
            Collider[] near = new Collider[1];
            text += " " + Physics.OverlapSphereNonAlloc(new Vector3(0, 0, 0), 1f, near) + " " + Name(near[0]);
            text += " " + Physics.OverlapSphereNonAlloc(new Vector3(0, 0, 0), 1f, new Collider[0]) + " " +
                    Physics.RaycastNonAlloc(new Vector3(0, 5, 0), new Vector3(0, 0, 0), hits);
            return text;
        }

        // A wheel's ground contact as the script gets it: the record and its collider.
        public static string Ground(WheelCollider wheel)
        {
            WheelHit hit;
            bool grounded = wheel.GetGroundHit(out hit);
            Vector3 position;
            Quaternion rotation;
            wheel.GetWorldPose(out position, out rotation);
            return grounded + " " + Name(hit.collider) + " " + F(hit.point.y) + " " + F(hit.normal.y) + " " +
                   (hit.force > 0) + " " + F(wheel.radius) + " " + (position.y > hit.point.y);
        }

        // Texture coordinates of a ray's hit at (x, z) from above, both sets.
        public static string TexCoords(float x, float z)
        {
            RaycastHit hit;
            bool down = Physics.Raycast(new Vector3(x, 5, z), new Vector3(0, -1, 0), out hit);
            return down + " " + Name(hit.collider) + " " + F(hit.textureCoord.x) + " " + F(hit.textureCoord.y) + " " +
                   F(hit.textureCoord2.x) + " " + F(hit.textureCoord2.y);
        }

        public static string TryWalk(CharacterController controller)
        {
            try {
                return controller.Move(new Vector3(0, 0, 0)).ToString();
            } catch (Exception e) {
                return e.GetType().Name;
            }
        }
    }

    // Keeps what the last touch of its controller's move was.
    public class HitLogger : MonoBehaviour
    {
        public static string last = "none";

        void OnControllerColliderHit(ControllerColliderHit hit)
        {
            last = hit.controller.name + " " + hit.collider.name + " " + hit.gameObject.name + " " +
                   (hit.rigidbody == null) + " " + PhysicsCalls.Hundredths(hit.point.y) + " " +
                   PhysicsCalls.Hundredths(hit.normal.y) + " " + PhysicsCalls.Hundredths(hit.moveDirection.y) + " " +
                   PhysicsCalls.Hundredths(hit.moveLength);
        }

        public static string Last() { return last; }
    }
}
