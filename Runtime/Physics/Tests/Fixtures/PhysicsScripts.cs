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
