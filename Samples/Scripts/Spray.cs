using OrbelEngine;

namespace Sample
{
    // The fountain's spray: says once it has started whether its particle system plays and how long one loop lasts,
    // adds a splash of 10 particles at once, and after a second of game time tells how many particles are alive. The
    // game does not end before that count: a quit asked earlier waits for it, at most 10 seconds.
    public class Spray : MonoBehaviour
    {
        const int Splash = 10;
        const float CountAfterSeconds = 1.0f;
        ParticleSystem m_System;
        float m_Started;
        bool m_Counted;
        readonly QuitHold m_QuitHold = new QuitHold();

        void Start()
        {
            m_System = GetComponent<ParticleSystem>();
            Debug.Log("Spray playing " + m_System.isPlaying + ", duration " + Crate.Hundredths(m_System.duration) + " s", this);
            int before = m_System.particleCount;
            m_System.Emit(Splash);
            Debug.Log("Spray emitted " + Splash + ": count up by " + (m_System.particleCount - before), this);
            m_Started = Time.time;
        }

        void Update()
        {
            m_QuitHold.Tick();
            if (m_Counted || Time.time - m_Started < CountAfterSeconds)
                return;
            m_Counted = true;
            Debug.Log("Spray has " + m_System.particleCount + " particles", this);
            m_QuitHold.Release();
        }

        void OnApplicationQuit()
        {
            m_QuitHold.OnQuitAsked(this, m_Counted);
        }

        // Disabled or destroyed, it no longer waits for anything.
        void OnDisable()
        {
            m_QuitHold.Release();
        }
    }
}
