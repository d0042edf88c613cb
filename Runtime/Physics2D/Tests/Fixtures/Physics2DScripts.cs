using System;
using OrbelEngine;

namespace Physics2DTests
{
    // Each call drives 2D physics through its managed members and answers what the script saw as text; an
    // exception comes back as its type's name.
    public static class Physics2DCalls
    {
        // Hundredths by integer arithmetic: the runtime's float formatting needs a native helper library.
        static string F(float value)
        {
            if (float.IsNaN(value))
                return "NaN";
            long hundredths = (long)Math.Round(value * 100.0);
            string sign = hundredths < 0 ? "-" : "";
            long magnitude = Math.Abs(hundredths);
            return sign + (magnitude / 100) + "." + (magnitude % 100 + 100).ToString().Substring(1);
        }

        static string V(Vector2 value) { return "(" + F(value.x) + ", " + F(value.y) + ")"; }

        // Gravity read, set, refused when not a number.
        public static string Gravity()
        {
            string seen = V(Physics2D.gravity);
            Vector2 set; set.x = 1.5f; set.y = -4f;
            Physics2D.gravity = set;
            seen += " " + V(Physics2D.gravity);
            Vector2 bad; bad.x = float.NaN; bad.y = 0f;
            Physics2D.gravity = bad;
            return seen + " " + V(Physics2D.gravity);
        }

        // A body pushed, weighed and switched to kinematic, and its collider made a trigger.
        public static string Bodies(Rigidbody2D body, Collider2D collider)
        {
            Vector2 push; push.x = 0f; push.y = 2f;
            body.AddForce(push, ForceMode2D.Impulse);
            string seen = V(body.velocity) + " " + F(body.mass) + " " + body.IsAwake() + " " + body.IsSleeping();
            body.mass = 4f;
            body.AddForce(push, ForceMode2D.Impulse);
            seen += " " + V(body.velocity);
            Vector2 set; set.x = 3f; set.y = 0f;
            body.velocity = set;
            seen += " " + V(body.velocity);
            body.isKinematic = true;
            seen += " " + body.isKinematic + " " + V(body.velocity);
            collider.isTrigger = true;
            seen += " " + collider.isTrigger + " " + (collider.attachedRigidbody == body);
            return seen;
        }

        // A ray cast along y over 10 from (x, y) and what its record holds.
        public static string Ray(float x, float y, float dy, Collider2D expected)
        {
            Vector2 origin; origin.x = x; origin.y = y;
            Vector2 direction; direction.x = 0f; direction.y = dy;
            RaycastHit2D hit = Physics2D.Raycast(origin, direction, 10f);
            return (bool)hit + " " + (hit.collider == expected) + " " + V(hit.point) + " " + V(hit.normal) + " " +
                   F(hit.fraction) + " " + F(hit.distance) + " " + V(hit.centroid);
        }

        // What a collision message hands its receiver.
        public static string Describe(Collision2D collision, Rigidbody2D body, Collider2D collider, Collider2D other)
        {
            ContactPoint2D[] contacts = collision.contacts;
            string seen = (collision.rigidbody == body) + " " + (collision.collider == collider) + " " + contacts.Length;
            seen += " " + V(collision.relativeVelocity) + " " + collision.enabled;
            foreach (ContactPoint2D contact in contacts)
                seen += " " + V(contact.point) + V(contact.normal) + (contact.collider == collider) + (contact.otherCollider == other);
            return seen;
        }

        public static string Layers()
        {
            Physics2D.IgnoreLayerCollision(3, 8, true);
            string seen = Physics2D.GetIgnoreLayerCollision(8, 3) + " " + Physics2D.GetIgnoreLayerCollision(3, 9);
            Physics2D.IgnoreLayerCollision(32, 0);
            Physics2D.IgnoreLayerCollision(8, 3, false);
            return seen + " " + Physics2D.GetIgnoreLayerCollision(3, 8);
        }

        public static PhysicsMaterial2D Material(string name) { return new PhysicsMaterial2D(name); }

        static Vector2 P(float x, float y)
        {
            Vector2 p;
            p.x = x;
            p.y = y;
            return p;
        }

        static Vector2[] Many(int count)
        {
            Vector2[] points = new Vector2[count];
            for (int i = 0; i < count; ++i)
                points[i] = P(i, i % 2);
            return points;
        }

        static string Points(Vector2[] points)
        {
            string seen = "[";
            foreach (Vector2 point in points)
                seen += V(point);
            return seen + "]";
        }

        // One operation on an edge, then its counts: points, edges, shapes, error state; or the exception.
        public static string EdgeOp(EdgeCollider2D edge, string op)
        {
            try {
                switch (op) {
                case "reset":
                    edge.Reset();
                    break;
                case "one point":
                    edge.points = new Vector2[] { P(5, 5) };
                    break;
                case "null":
                    edge.points = null;
                    break;
                case "three points":
                    edge.points = new Vector2[] { P(0, 0), P(1, 0), P(2, 1) };
                    break;
                case "too many":
                    edge.points = Many(16385);
                    break;
                case "points":
                    return Points(edge.points);
                }
            } catch (Exception e) {
                return e.GetType().Name + ": " + e.Message;
            }
            return edge.pointCount + " " + edge.edgeCount + " " + edge.shapeCount + " " + edge.errorState;
        }

        // One operation on a polygon, then its paths, total points, shapes and error state; or the exception.
        public static string PolygonOp(PolygonCollider2D polygon, string op)
        {
            Vector2[] square = { P(5, 5), P(6, 5), P(6, 6), P(5, 6) };
            Vector2[] ell = { P(0, 0), P(2, 0), P(2, 1), P(1, 1), P(1, 2), P(0, 2) };
            try {
                switch (op) {
                case "set points":
                    polygon.points = ell;
                    break;
                case "points":
                    return Points(polygon.points);
                case "path 0":
                    return Points(polygon.GetPath(0));
                case "path 1":
                    return Points(polygon.GetPath(1));
                case "path -1":
                    return Points(polygon.GetPath(-1));
                case "set path 3":
                    polygon.SetPath(3, square);
                    break;
                case "set path -1":
                    polygon.SetPath(-1, square);
                    break;
                case "set path 1":
                    polygon.SetPath(1, square);
                    break;
                case "path count 2":
                    polygon.pathCount = 2;
                    break;
                case "path count 0":
                    polygon.pathCount = 0;
                    break;
                case "path count 1025":
                    polygon.pathCount = 1025;
                    break;
                case "too many points":
                    polygon.points = Many(16385);
                    break;
                case "too many in all":
                    polygon.SetPath(1, Many(16382));
                    break;
                case "triangle":
                    polygon.CreatePrimitive(3, P(1, 1), P(0, 0));
                    break;
                case "two sides":
                    polygon.CreatePrimitive(2, P(1, 1), P(0, 0));
                    break;
                case "flat scale":
                    polygon.CreatePrimitive(5, P(0, 1), P(0, 0));
                    break;
                case "1025 sides":
                    polygon.CreatePrimitive(1025);
                    break;
                case "hexagon":
                    polygon.CreatePrimitive(6, P(2, 1));
                    break;
                }
            } catch (Exception e) {
                return e.GetType().Name + ": " + e.Message;
            }
            return polygon.pathCount + " " + polygon.GetTotalPointCount() + " " + polygon.shapeCount + " " +
                   polygon.errorState;
        }

        public static string Touch(PhysicsMaterial2D material, string member)
        {
            try
            {
                switch (member)
                {
                    case "friction": return F(material.friction);
                    case "bounciness": return F(material.bounciness);
                    case "friction=-1": material.friction = -1f; return F(material.friction);
                    case "bounciness=250000": material.bounciness = 250000f; return F(material.bounciness);
                    case "friction=2.5": material.friction = 2.5f; return F(material.friction);
                }
                return "unknown member " + member;
            }
            catch (Exception e)
            {
                return e.GetType().Name;
            }
        }
    }
}
