using System;
using OrbelEngine;

namespace Sample
{
    // The sample's kite: a constant force lifts it against the target joint that holds it where it started. A
    // second after it starts it tells the force with which the joint holds it down. The game does not end before
    // it has told, at most 10 seconds.
    public class Kite : MonoBehaviour
    {
        const float WatchSeconds = 1;
        TargetJoint2D m_Joint;
        float m_Started;
        bool m_Told;
        readonly QuitHold m_QuitHold = new QuitHold();

        void Start()
        {
            m_Started = Time.time;
            m_Joint = GetComponent<TargetJoint2D>();
            if (m_Joint == null) {
                Debug.Log("Kite misses its target joint", this);
                m_QuitHold.Release();
            }
        }

        void FixedUpdate()
        {
            if (m_Told || m_Joint == null || Time.time - m_Started < WatchSeconds)
                return;
            m_Told = true;
            Vector2 force = m_Joint.GetReactionForce(Time.fixedDeltaTime);
            float length = (float)Math.Sqrt(force.x * force.x + force.y * force.y);
            Debug.Log("Kite holds against its target joint with " + Figures.Hundredths(length) + " N", this);
            m_QuitHold.Release();
        }

        void Update()
        {
            m_QuitHold.Tick();
        }

        void OnApplicationQuit()
        {
            m_QuitHold.OnQuitAsked(this, m_Told);
        }

        void OnDisable()
        {
            m_QuitHold.Release();
        }
    }
}
