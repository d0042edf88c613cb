using System;
using OrbelEngine;

namespace ParticleTests
{
    // Each call drives a ParticleSystem through its managed members and answers what the script saw as text; an
    // exception comes back as "Type:message".
    public static class ParticleCalls
    {
        public static ParticleSystem Unbound() { return new ParticleSystem(); }

        // Hundredths by integer arithmetic: the runtime's float formatting needs a native helper library.
        internal static string F(float value)
        {
            long hundredths = (long)Math.Round(value * 100.0);
            string sign = hundredths < 0 ? "-" : "";
            long magnitude = Math.Abs(hundredths);
            return sign + (magnitude / 100) + "." + (magnitude % 100 + 100).ToString().Substring(1);
        }

        static string State(ParticleSystem system)
        {
            return (system.isPlaying ? "playing" : "") + (system.isPaused ? "paused" : "") +
                   (system.isStopped ? "stopped" : "") + (system.IsAlive() ? " alive" : "");
        }

        // The count read, then each record's size and lifetime left; records past the count were marked with size
        // -1 first and show whether they kept it.
        static string ReadParticles(ParticleSystem system, int length)
        {
            var records = new ParticleSystem.Particle[length];
            for (int i = 0; i < length; ++i)
                records[i].size = -1.0f;
            string text = system.GetParticles(records).ToString();
            foreach (ParticleSystem.Particle record in records)
                text += " " + F(record.size) + "/" + F(record.lifetime);
            return text;
        }

        // Size 2, colour (200, 100, 50, 255), half its 2 s life left.
        static ParticleSystem.Particle HalfLived()
        {
            var particle = new ParticleSystem.Particle();
            particle.size = 2.0f;
            particle.color = new Color32 { r = 200, g = 100, b = 50, a = 255 };
            particle.startLifetime = 2.0f;
            particle.lifetime = 1.0f;
            return particle;
        }

        // A script gradient of one colour, red to red.
        public static Gradient RedGradient()
        {
            var gradient = new Gradient();
            var red = new Color { r = 1, g = 0, b = 0, a = 1 };
            gradient.SetKeys(new[] { new GradientColorKey { color = red, time = 0 }, new GradientColorKey { color = red, time = 1 } },
                             new[] { new GradientAlphaKey { alpha = 1, time = 0 }, new GradientAlphaKey { alpha = 1, time = 1 } });
            return gradient;
        }

        public static string Touch(ParticleSystem system, string member)
        {
            try
            {
                switch (member)
                {
                    case "isPlaying": return system.isPlaying.ToString();
                    case "isStopped": return system.isStopped.ToString();
                    case "isPaused": return system.isPaused.ToString();
                    case "particleCount": return system.particleCount.ToString();
                    case "time": return F(system.time);
                    case "duration": return F(system.duration);
                    case "loop": return system.loop.ToString();
                    case "loop=": system.loop = false; return system.loop.ToString();
                    case "Play": system.Play(false); return State(system);
                    case "Pause": system.Pause(false); return State(system);
                    case "Stop": system.Stop(false); return State(system);
                    case "Clear": system.Clear(false); return State(system);
                    case "IsAlive": return system.IsAlive(false).ToString();
                    case "Play(true)": system.Play(true); return State(system);
                    case "Stop(true)": system.Stop(true); return State(system);
                    case "IsAlive(true)": return system.IsAlive(true).ToString();
                    case "playbackSpeed=": system.playbackSpeed = 1.5f; return F(system.playbackSpeed);
                    case "enableEmission=": system.enableEmission = false; return system.enableEmission.ToString();
                    case "emissionRate=": system.emissionRate = 12.5f; return F(system.emissionRate);
                    case "startSpeed=": system.startSpeed = 3.25f; return F(system.startSpeed);
                    case "startLifetime=": system.startLifetime = 2.75f; return F(system.startLifetime);
                    case "startSize=": system.startSize = 0.4f; return F(system.startSize);
                    case "gravityModifier=": system.gravityModifier = -0.5f; return F(system.gravityModifier);
                    case "maxParticles=": system.maxParticles = -5; return system.maxParticles.ToString();
                    case "Settings":
                        return F(system.playbackSpeed) + " " + system.enableEmission + " " + F(system.emissionRate) +
                               " " + F(system.startSpeed) + " " + F(system.startLifetime) + " " + F(system.startSize) +
                               " " + F(system.gravityModifier) + " " + system.maxParticles;
                    case "playbackSpeed=NaN": system.playbackSpeed = float.NaN; return F(system.playbackSpeed);
                    case "emissionRate=Infinity":
                        system.emissionRate = float.PositiveInfinity;
                        return F(system.emissionRate);
                    case "startLifetime=-Infinity":
                        system.startLifetime = float.NegativeInfinity;
                        return F(system.startLifetime);
                    case "Emit(0)": system.Emit(0); return system.particleCount.ToString();
                    case "Emit(-3)": system.Emit(-3); return system.particleCount.ToString();
                    case "Emit(10)": system.Emit(10); return system.particleCount.ToString();
                    case "Emit(100)": system.Emit(100); return system.particleCount.ToString();
                    case "GetParticles(4)": return ReadParticles(system, 4);
                    case "GetParticles(20)": return ReadParticles(system, 20);
                    case "GetParticles(null)": return system.GetParticles(null).ToString();
                    case "Simulate(1)": system.Simulate(1.0f, false, true); return State(system) + " " + F(system.time);
                    case "Emit(spent)":
                        ParticleSystem.Particle spent = HalfLived();
                        spent.lifetime = 0.0f;
                        system.Emit(spent);
                        return system.particleCount.ToString();
                    case "Emit(particle)": system.Emit(HalfLived()); return ReadParticles(system, system.particleCount);
                    case "Emit(params, 3)":
                        var emitParams = new ParticleSystem.EmitParams();
                        emitParams.position = new Vector3(1, 2, 3);
                        emitParams.startSize = 0.75f;
                        system.Emit(emitParams, 3);
                        var placed = new ParticleSystem.Particle[system.particleCount];
                        system.GetParticles(placed);
                        string text = system.particleCount.ToString();
                        foreach (ParticleSystem.Particle p in placed)
                            text += " " + F(p.position.x) + "," + F(p.position.y) + "," + F(p.position.z) + "/" + F(p.size);
                        return text;
                    case "SetParticles(-1)": system.SetParticles(new[] { HalfLived(), HalfLived(), HalfLived(), HalfLived(), HalfLived() }, -1); return ReadParticles(system, system.particleCount);
                    case "SetParticles(3)": system.SetParticles(new[] { HalfLived(), HalfLived(), HalfLived(), HalfLived(), HalfLived() }, 3); return system.particleCount.ToString();
                    case "SetParticles(9)": system.SetParticles(new[] { HalfLived(), HalfLived() }, 9); return system.particleCount.ToString();
                    case "SetParticles(null)": system.SetParticles(null, 4); return system.particleCount.ToString();
                    case "CurrentSize": return F(HalfLived().GetCurrentSize(system));
                    case "CurrentColor":
                        Color32 c = HalfLived().GetCurrentColor(system);
                        return c.r + "," + c.g + "," + c.b + "," + c.a;
                }
                return "unknown member " + member;
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
        }
    }

    // Logs every "OnParticleCollision" as "<own name><-<argument's name>;"; the first message deactivates the object
    // given, when one is.
    public class CollisionLog : MonoBehaviour
    {
        public static string Log = "";
        public static GameObject Deactivate;

        public static void Reset(GameObject deactivate)
        {
            Log = "";
            Deactivate = deactivate;
        }

        public static string Read() { return Log; }

        void OnParticleCollision(GameObject other)
        {
            Log += name + "<-" + other.name + ";";
            if (Deactivate != null) {
                GameObject target = Deactivate;
                Deactivate = null;
                target.SetActive(false);
            }
        }
    }

    public static class CollisionQueries
    {
        // "<collider>/<component>" as an event naming the instance ID shows them: class names, or "null".
        public static string LookUp(int instanceID)
        {
            object boxed = new ParticleCollisionEvent();
            typeof(ParticleCollisionEvent).GetField("m_ColliderInstanceID",
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance).SetValue(boxed, instanceID);
            var collisionEvent = (ParticleCollisionEvent)boxed;
            Collider collider = collisionEvent.collider;
            Component component = collisionEvent.colliderComponent;
            return (collider == null ? "null" : collider.GetType().Name) + "/" +
                   (component == null ? "null" : component.GetType().Name);
        }

        // "<count>:<collider IDs...>" of the events GetCollisionEvents copies for the object into room for room.
        public static string Events(ParticleSystem system, GameObject go, int room)
        {
            var events = new ParticleCollisionEvent[room];
            int count = system.GetCollisionEvents(go, events);
            string text = count + ":" + system.GetSafeCollisionEventSize();
            for (int i = 0; i < count; ++i)
                text += "," + events[i].colliderComponent.name + "/" + (events[i].collider == null ? "null" : "collider");
            return text;
        }
    }
}
