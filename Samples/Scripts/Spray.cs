using System;
using OrbelEngine;

namespace Sample
{
    // The fountain's spray: says once it has started whether its particle system plays and how long one loop lasts,
    // adds a splash of 10 particles at once and checks where its cone started them, reads its modules back after
    // setting its rate through them, and after a second of game time tells how many particles are alive,
    // how fast the fastest moves, how fast the breeze carries them sideways and how the oldest is drawn. The
    // game does not end before that count: a quit asked earlier waits for it, at most 10 seconds. Its child "Splash"
    // bursts two particles where each spray particle dies; after two seconds it says how many are alive. Its drops
    // bounce off the ground, and the first bounce says what they hit.
    public class Spray : MonoBehaviour
    {
        const int Splash = 10;
        const float CountAfterSeconds = 1.0f;
        const float SplashAfterSeconds = 2.0f;
        // The emitter's cone: its base disc's radius (metres).
        const float ConeRadius = 0.05f;
        // The clamp-velocity module's magnitude, as the scene stores it (metres a second).
        const float SpeedLimit = 4.0f;
        // The basin's rim around the nozzle (metres) and the particles placed on it from Start.
        const float RimRadius = 0.5f;
        const int RimParticles = 5;
        ParticleSystem m_System;
        ParticleSystem m_Splash;
        float m_Started;
        bool m_Counted;
        bool m_SplashCounted;
        bool m_HitLogged;
        readonly QuitHold m_QuitHold = new QuitHold();

        void Start()
        {
            m_System = GetComponent<ParticleSystem>();
            Transform splash = transform.Find("Splash");
            if (splash != null)
                m_Splash = splash.GetComponent<ParticleSystem>();
            Debug.Log("Spray playing " + m_System.isPlaying + ", duration " + Crate.Hundredths(m_System.duration) + " s", this);
            Debug.Log("Spray starts with " + m_System.particleCount + " particles (prewarmed)", this);
            int before = m_System.particleCount;
            m_System.Emit(Splash);
            Debug.Log("Spray emitted " + Splash + ": count up by " + (m_System.particleCount - before), this);
            LogSplashShape(before);
            PlaceOnRim();
            LogModules();
            m_Started = Time.time;
        }

        // The emission rate set through its module, read back with the cone, the collision switch and how the
        // renderer draws.
        void LogModules()
        {
            ParticleSystem.EmissionModule emission = m_System.emission;
            emission.rate = new MinMaxCurve(40.0f);
            ParticleSystem.ShapeModule shape = m_System.shape;
            var renderer = GetComponent<ParticleSystemRenderer>();
            Debug.Log("Spray modules: rate " + Crate.Hundredths(emission.rate.constantMax) + ", shape " + shape.shapeType +
                      " radius " + Crate.Hundredths(shape.radius) + ", collision " +
                      (m_System.collision.enabled ? "on" : "off") + ", renderer " +
                      (renderer != null ? renderer.renderMode.ToString() : "none"), this);
        }

        // The splash is the last particles added. In the emitter's space its cone starts them on the base disc and
        // heads them within the cone's angle around z.
        void LogSplashShape(int before)
        {
            var records = new ParticleSystem.Particle[m_System.particleCount];
            int read = m_System.GetParticles(records);
            int within = 0;
            double widest = 0.0;
            for (int i = before; i < read; ++i) {
                Vector3 p = records[i].position;
                Vector3 v = records[i].velocity;
                if (Math.Sqrt(p.x * p.x + p.y * p.y + p.z * p.z) <= ConeRadius + 0.0001)
                    ++within;
                double speed = Math.Sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
                if (speed > 0.0)
                    widest = Math.Max(widest, Math.Acos(Math.Min(1.0, v.z / speed)) * 180.0 / Math.PI);
            }
            Debug.Log("Spray splash: " + within + " particles within " + Crate.Hundredths(ConeRadius) +
                      " m of the emitter, widest heading " + Crate.Hundredths((float)widest) + " degrees", this);
        }

        // Five particles set down on the basin's rim, a circle of RimRadius one metre below the nozzle (in the
        // spray's turned space z points up), at rest; the system starts their other values.
        void PlaceOnRim()
        {
            int before = m_System.particleCount;
            var emitParams = new ParticleSystem.EmitParams();
            emitParams.position = new Vector3(RimRadius, 0.0f, -1.0f);
            emitParams.velocity = new Vector3(0.0f, 0.0f, 0.0f);
            m_System.Emit(emitParams, RimParticles);
            Debug.Log("Spray placed " + RimParticles + " particles on the rim: count up by " + (m_System.particleCount - before), this);
        }

        // The speed limit holds every particle's total velocity (its velocity plus what the modules animate; the
        // spray animates none) to SpeedLimit, while gravity would otherwise speed up the oldest ones.
        void LogFastest()
        {
            var records = new ParticleSystem.Particle[m_System.particleCount];
            int read = m_System.GetParticles(records);
            double fastest = 0.0;
            for (int i = 0; i < read; ++i) {
                Vector3 v = records[i].velocity;
                fastest = Math.Max(fastest, Math.Sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
            }
            Debug.Log("Spray's fastest particle " + Crate.Hundredths((float)fastest) + " m/s (limit " +
                      Crate.Hundredths(SpeedLimit) + ")", this);
        }

        // The courtyard's breeze blows along +x, which the spray's turned space keeps as its own x.
        void LogDrift()
        {
            var records = new ParticleSystem.Particle[m_System.particleCount];
            int read = m_System.GetParticles(records);
            double sum = 0.0;
            for (int i = 0; i < read; ++i)
                sum += records[i].velocity.x;
            double mean = read > 0 ? sum / read : 0.0;
            Debug.Log("Spray drifts with the breeze: mean x speed " + Crate.Hundredths((float)mean) + " m/s", this);
        }

        // Over its life a particle is drawn fading from white to orange and shrinking to half its size, and spins at
        // 1 radian a second: the oldest one shows the most of it.
        void LogOldest()
        {
            var records = new ParticleSystem.Particle[m_System.particleCount];
            int read = m_System.GetParticles(records);
            if (read == 0)
                return;
            int oldest = 0;
            for (int i = 1; i < read; ++i)
                if (records[i].startLifetime - records[i].lifetime > records[oldest].startLifetime - records[oldest].lifetime)
                    oldest = i;
            ParticleSystem.Particle particle = records[oldest];
            Color32 c = particle.GetCurrentColor(m_System);
            Debug.Log("Spray's oldest particle drawn at size " + Figures.Thousandths(particle.GetCurrentSize(m_System)) +
                      ", colour (" + c.r + ", " + c.g + ", " + c.b + ", " + c.a + "), spinning " +
                      Figures.Hundredths(particle.angularVelocity) + " rad/s", this);
        }

        void Update()
        {
            m_QuitHold.Tick();
            if (!m_SplashCounted && Time.time - m_Started >= SplashAfterSeconds) {
                m_SplashCounted = true;
                int splashes = m_Splash != null ? m_Splash.particleCount : -1;
                Debug.Log("Splash has " + splashes + " particles from the spray's deaths", this);
                m_QuitHold.Release();
            }
            if (m_Counted || Time.time - m_Started < CountAfterSeconds)
                return;
            m_Counted = true;
            Debug.Log("Spray has " + m_System.particleCount + " particles", this);
            LogFastest();
            LogDrift();
            LogOldest();
        }

        // The spray collides with the world: the first collision message names what it hit, with the events of that
        // object and the collider of the first.
        void OnParticleCollision(GameObject other)
        {
            if (m_HitLogged)
                return;
            m_HitLogged = true;
            var events = new ParticleCollisionEvent[m_System.GetSafeCollisionEventSize()];
            int count = m_System.GetCollisionEvents(other, events);
            Collider collider = count > 0 ? events[0].collider : null;
            Debug.Log("Spray hit " + other.name + ": " + count + " events, collider " +
                      (collider != null ? collider.GetType().Name : "none"), this);
        }

        void OnApplicationQuit()
        {
            m_QuitHold.OnQuitAsked(this, m_Counted && m_SplashCounted);
        }

        // Disabled or destroyed, it no longer waits for anything.
        void OnDisable()
        {
            m_QuitHold.Release();
        }
    }
}
