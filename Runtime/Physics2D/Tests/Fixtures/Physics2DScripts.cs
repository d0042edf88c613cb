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
