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

        static string Names(RaycastHit2D[] hits, int count)
        {
            string seen = "";
            for (int i = 0; i < count; ++i)
                seen += (i > 0 ? "," : "") + (hits[i].collider != null ? hits[i].collider.name : "null") + "@" +
                        F(hits[i].fraction);
            return seen;
        }

        static string Names(Collider2D[] colliders, int count)
        {
            string seen = "";
            for (int i = 0; i < count; ++i)
                seen += (i > 0 ? "," : "") + (colliders[i] != null ? colliders[i].name : "null");
            return seen;
        }

        // The query forms over five boxes in a row along x (1 to 5) and five stacked at (20, 0).
        public static string Queries(Collider2D first)
        {
            Vector2 origin = P(0, 0), right = P(1, 0);
            string seen = Physics2D.RaycastNonAlloc(origin, right, new RaycastHit2D[0], 10f).ToString();
            RaycastHit2D[] two = new RaycastHit2D[2];
            int count = Physics2D.RaycastNonAlloc(origin, right, two, 10f);
            seen += " " + count + ":" + Names(two, count);
            RaycastHit2D[] eight = new RaycastHit2D[8];
            count = Physics2D.RaycastNonAlloc(origin, right, eight, 10f);
            seen += " " + count + " " + (eight[5].collider == null);
            RaycastHit2D[] all = Physics2D.RaycastAll(origin, right, 10f);
            seen += " all" + all.Length + ":" + Names(all, all.Length);
            RaycastHit2D[] none = Physics2D.LinecastAll(P(0, 5), P(10, 5));
            seen += " miss" + (none == null ? "null" : none.Length.ToString());
            seen += " line" + Physics2D.Linecast(P(0, 0), P(10, 0)).collider.name;
            seen += " circle" + Physics2D.CircleCastAll(P(0, 0), 0.25f, right, 10f).Length;
            seen += " box" + Physics2D.BoxCastNonAlloc(P(0, 0), P(0.5f, 0.5f), 45f, right, eight, 10f);
            Ray ray;
            ray.origin.x = 3f;
            ray.origin.y = 0f;
            ray.origin.z = -10f;
            ray.direction.x = 0f;
            ray.direction.y = 0f;
            ray.direction.z = 1f;
            seen +=
                " ray" + Physics2D.GetRayIntersection(ray).collider.name + Physics2D.GetRayIntersectionAll(ray).Length;

            Collider2D[] three = new Collider2D[3];
            count = Physics2D.OverlapPointNonAlloc(P(20, 0), three);
            seen += " point" + count + ":" + (three[0] != null && three[1] != null && three[2] != null) +
                    (three[0] != three[1] && three[1] != three[2] && three[0] != three[2]);
            // Arrays of one kind passed as Collider2D[] take colliders of that kind only.
            CircleCollider2D[] circles = new CircleCollider2D[3];
            BoxCollider2D[] boxes = new BoxCollider2D[3];
            seen += " kinds" + Physics2D.OverlapPointNonAlloc(P(20, 0), circles) + (circles[0] == null) +
                    Physics2D.OverlapPointNonAlloc(P(20, 0), boxes) + (boxes[2] != null);
            Collider2D[] kept = new Collider2D[7];
            kept[6] = first;
            count = Physics2D.OverlapPointNonAlloc(P(20, 0), kept);
            seen += " " + count + (kept[5] == null) + (kept[6] == first);
            seen += " all" + Physics2D.OverlapPointAll(P(20, 0)).Length +
                    Physics2D.OverlapCircleAll(P(3, 0), 0.6f).Length +
                    Physics2D.OverlapAreaAll(P(0, -1), P(2.6f, 1)).Length;
            seen += " " + Physics2D.OverlapPoint(P(1, 0)).name + Physics2D.OverlapCircle(P(5, 0), 0.1f).name +
                    Physics2D.OverlapArea(P(3.9f, -0.1f), P(4.1f, 0.1f)).name;
            seen += " " + (Physics2D.OverlapPoint(P(1, 9)) == null) +
                    Physics2D.OverlapCircleNonAlloc(P(2, 0), 0.1f, three) +
                    Physics2D.OverlapAreaNonAlloc(P(0, 0), P(20, 1), kept);
            seen += " " + Physics2D.IsTouching(null, first) + Physics2D.IsTouching(first, null) +
                    Physics2D.IsTouchingLayers(null) + Physics2D.GetIgnoreCollision(null, first);
            Physics2D.IgnoreCollision(null, first);
            return seen;
        }

        static Vector2 Along(Vector2 a, Vector2 b, float k) { return P(a.x + b.x * k, a.y + b.y * k); }

        // Every query kind with one hostile argument: each answers no hit and raises nothing.
        public static string Hostile(string argument)
        {
            float nan = float.NaN, inf = float.PositiveInfinity;
            Vector2 origin = P(0, 0), right = P(1, 0), size = P(0.5f, 0.5f), point = P(3, 0);
            float distance = 10f, radius = 0.25f, angle = 0f, minDepth = float.NegativeInfinity, maxDepth = inf;
            RaycastHit2D[] hits = new RaycastHit2D[4];
            Collider2D[] colliders = new Collider2D[4];
            switch (argument) {
            case "NaN origin":
                origin = P(nan, 0);
                point = origin;
                break;
            case "infinite origin":
                origin = P(inf, 0);
                point = origin;
                break;
            case "-infinite origin":
                origin = P(-inf, 0);
                point = origin;
                break;
            case "NaN direction":
                right = P(nan, 1);
                break;
            case "zero direction":
                right = P(0, 0);
                break;
            case "NaN distance":
                distance = nan;
                break;
            case "negative distance":
                distance = -5f;
                break;
            case "NaN radius":
                radius = nan;
                break;
            case "negative radius":
                radius = -1f;
                break;
            case "infinite radius":
                radius = inf;
                break;
            case "negative size":
                size = P(0.5f, -1);
                break;
            case "NaN size":
                size = P(nan, 0.5f);
                break;
            case "NaN angle":
                angle = nan;
                break;
            case "NaN depth":
                minDepth = nan;
                break;
            case "null arrays":
                hits = null;
                colliders = null;
                break;
            }
            Ray ray;
            // Straight down the z axis onto the point; the direction's own x and y take part.
            ray.origin.x = point.x;
            ray.origin.y = point.y;
            ray.origin.z = -5f;
            ray.direction.x = right.x * 0f;
            ray.direction.y = right.y * 0f;
            ray.direction.z = 1f;
            int mask = Physics2D.DefaultRaycastLayers;
            try {
                string seen = "";
                seen +=
                    " line=" +
                    ((Physics2D.Linecast(origin, Along(origin, right, distance), mask, minDepth, maxDepth)) ? 1 : 0) +
                    "/" +
                    Physics2D.LinecastNonAlloc(origin, Along(origin, right, distance), hits, mask, minDepth,
                                               maxDepth) +
                    "/" +
                    Physics2D.LinecastAll(origin, Along(origin, right, distance), mask, minDepth, maxDepth).Length;
                seen += " ray=" + ((Physics2D.Raycast(origin, right, distance, mask, minDepth, maxDepth)) ? 1 : 0) +
                        "/" + Physics2D.RaycastNonAlloc(origin, right, hits, distance, mask, minDepth,
                                                        maxDepth) + "/" +
                        Physics2D.RaycastAll(origin, right, distance, mask, minDepth, maxDepth).Length;
                seen += " circle=" +
                        ((Physics2D.CircleCast(origin, radius, right, distance, mask, minDepth, maxDepth)) ? 1 : 0) +
                        "/" +
                        Physics2D.CircleCastNonAlloc(origin, radius, right, hits, distance, mask, minDepth,
                                                     maxDepth) +
                        "/" + Physics2D.CircleCastAll(origin, radius, right, distance, mask, minDepth,
                                                      maxDepth).Length;
                seen +=
                    " box=" +
                    ((Physics2D.BoxCast(origin, size, angle, right, distance, mask, minDepth, maxDepth)) ? 1 : 0) +
                    "/" +
                    Physics2D.BoxCastNonAlloc(origin, size, angle, right, hits, distance, mask, minDepth, maxDepth) +
                    "/" + Physics2D.BoxCastAll(origin, size, angle, right, distance, mask, minDepth, maxDepth).Length;
                seen += " ray3D=" + ((Physics2D.GetRayIntersection(ray, distance, mask)) ? 1 : 0) + "/" +
                        Physics2D.GetRayIntersectionNonAlloc(ray, hits, distance, mask) + "/" +
                        Physics2D.GetRayIntersectionAll(ray, distance, mask).Length;
                seen += " point=" + (Physics2D.OverlapPoint(point, mask, minDepth, maxDepth) != null ? 1 : 0) + "/" +
                        Physics2D.OverlapPointNonAlloc(point, colliders, mask, minDepth, maxDepth) + "/" +
                        Physics2D.OverlapPointAll(point, mask, minDepth, maxDepth).Length;
                seen += " circleArea=" +
                        (Physics2D.OverlapCircle(point, radius, mask, minDepth, maxDepth) != null ? 1 : 0) + "/" +
                        Physics2D.OverlapCircleNonAlloc(point, radius, colliders, mask, minDepth, maxDepth) + "/" +
                        Physics2D.OverlapCircleAll(point, radius, mask, minDepth, maxDepth).Length;
                seen +=
                    " area=" +
                    (Physics2D.OverlapArea(point, Along(point, size, 1f), mask, minDepth, maxDepth) != null ? 1 : 0) +
                    "/" +
                    Physics2D.OverlapAreaNonAlloc(point, Along(point, size, 1f), colliders, mask, minDepth,
                                                  maxDepth) +
                    "/" + Physics2D.OverlapAreaAll(point, Along(point, size, 1f), mask, minDepth, maxDepth).Length;
                return seen.Substring(1);
            } catch (Exception e) {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        public static string Settings()
        {
            Physics2D.velocityIterations = 0;
            Physics2D.positionIterations = 6;
            string seen = Physics2D.velocityIterations + " " + Physics2D.positionIterations;
            Physics2D.queriesHitTriggers = false;
            seen += " " + Physics2D.queriesHitTriggers;
            Physics2D.baumgarteTOIScale = 0.5f;
            Physics2D.timeToSleep = -3f;
            seen += " " + F(Physics2D.baumgarteTOIScale) + " " + F(Physics2D.timeToSleep);
            return seen;
        }

        // One operation on a 2D component; what it reads back, or the exception's type.
        public static string Member(Component component, string op)
        {
            try {
                Rigidbody2D body = component as Rigidbody2D;
                Joint2D joint = component as Joint2D;
                Effector2D effector = component as Effector2D;
                switch (op) {
                case "fixedAngle":
                    body.fixedAngle = true;
                    string seen = body.freezeRotation + " " + (int)body.constraints;
                    body.freezeRotation = false;
                    return seen + " " + body.fixedAngle + " " + (int)body.constraints;
                case "awake":
                    return body.IsAwake() + " " + body.IsSleeping();
                case "connectedBody":
                    joint.connectedBody = joint.GetComponent<Rigidbody2D>();
                    string linked = (joint.connectedBody != null).ToString();
                    joint.connectedBody = null;
                    return linked + " " + (joint.connectedBody == null);
                case "reactionTorque":
                    return F(joint.GetReactionTorque(0.02f)) + " " + V(joint.GetReactionForce(0.02f));
                case "kind":
                    return effector.requiresCollider + " " + effector.designedForTrigger + " " +
                           effector.designedForNonTrigger;
                case "point enums":
                    PointEffector2D point = (PointEffector2D)effector;
                    point.forceMode = (EffectorForceMode2D)7;
                    point.forceSource = (EffectorSelection2D)5;
                    point.forceTarget = (EffectorSelection2D)(-1);
                    string modes = (int)point.forceMode + " " + (int)point.forceSource + " " + (int)point.forceTarget;
                    point.forceMode = EffectorForceMode2D.InverseLinear;
                    point.forceSource = EffectorSelection2D.Collider;
                    return modes + " " + (int)point.forceMode + " " + (int)point.forceSource;
                case "constant force":
                    ConstantForce2D push = (ConstantForce2D)component;
                    push.force = P(float.NaN, 1);
                    push.relativeForce = P(2, 3);
                    push.torque = float.PositiveInfinity;
                    return V(push.force) + " " + V(push.relativeForce) + " " + F(push.torque);
                }
                return Destroyed(component, op);
            } catch (Exception e) {
                return e.GetType().Name;
            }
        }

        // One member of each class on a component whose native object is gone.
        static string Destroyed(Component c, string cls)
        {
            switch (cls) {
            case "Rigidbody2D":
                return F(((Rigidbody2D)c).mass);
            case "Collider2D":
                return F(((Collider2D)c).density);
            case "BoxCollider2D":
                return V(((BoxCollider2D)c).size);
            case "CircleCollider2D":
                return F(((CircleCollider2D)c).radius);
            case "EdgeCollider2D":
                return ((EdgeCollider2D)c).edgeCount.ToString();
            case "PolygonCollider2D":
                return ((PolygonCollider2D)c).pathCount.ToString();
            case "Joint2D":
                return ((Joint2D)c).enableCollision.ToString();
            case "AnchoredJoint2D":
                return V(((AnchoredJoint2D)c).anchor);
            case "DistanceJoint2D":
                return F(((DistanceJoint2D)c).distance);
            case "SpringJoint2D":
                return F(((SpringJoint2D)c).frequency);
            case "HingeJoint2D":
                return ((HingeJoint2D)c).useMotor.ToString();
            case "SliderJoint2D":
                return F(((SliderJoint2D)c).angle);
            case "WheelJoint2D":
                return F(((WheelJoint2D)c).jointSpeed);
            case "FixedJoint2D":
                return F(((FixedJoint2D)c).frequency);
            case "FrictionJoint2D":
                return F(((FrictionJoint2D)c).maxForce);
            case "RelativeJoint2D":
                return F(((RelativeJoint2D)c).maxTorque);
            case "TargetJoint2D":
                return V(((TargetJoint2D)c).target);
            case "ConstantForce2D":
                return F(((ConstantForce2D)c).torque);
            case "Effector2D":
                return ((Effector2D)c).colliderMask.ToString();
            case "AreaEffector2D":
                return F(((AreaEffector2D)c).forceAngle);
            case "BuoyancyEffector2D":
                return F(((BuoyancyEffector2D)c).density);
            case "PointEffector2D":
                return F(((PointEffector2D)c).distanceScale);
            case "PlatformEffector2D":
                return ((PlatformEffector2D)c).useOneWay.ToString();
            case "SurfaceEffector2D":
                return F(((SurfaceEffector2D)c).speed);
            }
            return "unknown " + cls;
        }

        // Every float, bool, int, enumeration and Vector2 property with a setter, declared by the component's class
        // or a 2D base: values inside every clamp range set and read back. Lists the ones that did not read back.
        public static string RoundTrips(Component component)
        {
            string failed = "";
            for (Type type = component.GetType(); type != typeof(Behaviour) && type != typeof(Component);
                 type = type.BaseType) {
                foreach (System.Reflection.PropertyInfo property in type.GetProperties(
                             System.Reflection.BindingFlags.Public | System.Reflection.BindingFlags.Instance |
                             System.Reflection.BindingFlags.DeclaredOnly)) {
                    if (!property.CanRead || !property.CanWrite)
                        continue;
                    object[] values;
                    if (property.PropertyType == typeof(float))
                        values = new object[] { 0.5f, 0.75f };
                    else if (property.PropertyType == typeof(bool))
                        values = new object[] { true, false };
                    else if (property.PropertyType == typeof(Vector2))
                        values = new object[] { P(0.25f, 0.75f), P(0.5f, 0.125f) };
                    else if (property.PropertyType == typeof(int))
                        values = new object[] { 5, 3 };
                    else if (property.PropertyType.IsEnum)
                        values = new object[] { Enum.ToObject(property.PropertyType, 1),
                                                              Enum.ToObject(property.PropertyType, 0) };
                    else
                        continue;
                    foreach (object value in values) {
                        property.SetValue(component, value, null);
                        if (!property.GetValue(component, null).Equals(value)) {
                            failed += " " + type.Name + "." + property.Name;
                            break;
                        }
                    }
                }
            }
            return failed.Length > 0 ? failed.Substring(1) : "";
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
