using System;
using OrbelEngine;

namespace Sample
{
    // The sample's drawer: a configurable joint lets it slide along x only, at most 0.3 out, and its constant
    // force pushes it there; once it rests it tells how far out it stopped. The game does not end before it has
    // told, at most 10 seconds.
    public class Drawer : MonoBehaviour
    {
        const int StepsAtRest = 10;
        Vector3 m_Start;
        int m_Steps;
        int m_StillSteps;
        float m_LastOut;
        bool m_Told;
        readonly QuitHold m_QuitHold = new QuitHold();

        void Start()
        {
            m_Start = transform.position;
        }

        void FixedUpdate()
        {
            if (m_Told)
                return;
            float outward = transform.position.x - m_Start.x;
            ++m_Steps;
            m_StillSteps = Math.Abs(outward - m_LastOut) < 1e-4f ? m_StillSteps + 1 : 0;
            m_LastOut = outward;
            // Moved first, then still.
            if (m_StillSteps < StepsAtRest || Math.Abs(outward) < 0.05f)
                return;
            m_Told = true;
            Debug.Log("Drawer stopped " + outward.ToString("0.0", System.Globalization.CultureInfo.InvariantCulture) +
                      " out", this);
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
