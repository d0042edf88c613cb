using System;
using OrbelEngine;

namespace Sample
{
    // The sample's falling crate: reports its trail at Start, its height every 10 fixed steps and once it has come
    // to rest, the sensor it falls through and the first thing it hits, and 1 s after landing whether its body
    // sleeps. The game does not end before that last report: a quit asked earlier waits for it, at most 10 seconds.
    public class Crate : MonoBehaviour
    {
        const int StepsAtRest = 10;
        const float RestReportDelay = 1.0f;
        float m_TimeLanded;
        bool m_RestReported;
        int m_Steps;
        int m_StillSteps;
        float m_LastHeight = float.NaN;
        bool m_Landed;
        bool m_Hit;
        readonly QuitHold m_QuitHold = new QuitHold();

        void Start()
        {
            TrailRenderer trail = GetComponent<TrailRenderer>();
            if (trail != null)
                Debug.Log("Crate trail lasts " + Hundredths(trail.time) + " s, width " + Hundredths(trail.startWidth) +
                          " to " + Hundredths(trail.endWidth), this);
        }

        void FixedUpdate()
        {
            if (m_Landed) {
                ReportRest();
                return;
            }
            float height = transform.position.y;
            ++m_Steps;
            if (m_Steps % 10 == 0)
                Debug.Log("Crate at height " + Hundredths(height), this);
            m_StillSteps = Math.Abs(height - m_LastHeight) < 1e-4f ? m_StillSteps + 1 : 0;
            m_LastHeight = height;
            if (m_StillSteps < StepsAtRest)
                return;
            m_Landed = true;
            Debug.Log("Crate landed at height " + Hundredths(height), this);
            LogProbeAmbient();
            m_TimeLanded = Time.time;
        }

        // Once, a second after landing: the body's sleep state and two of its stored settings.
        void ReportRest()
        {
            if (m_RestReported || Time.time - m_TimeLanded < RestReportDelay)
                return;
            m_RestReported = true;
            Rigidbody body = GetComponent<Rigidbody>();
            if (body != null)
                Debug.Log("Crate at rest: asleep " + body.IsSleeping() + ", drag " + Hundredths(body.drag) + ", kinematic " +
                              body.isKinematic,
                          this);
            m_QuitHold.Release();
        }

        // The baked light probes' constant term where the crate came to rest.
        void LogProbeAmbient()
        {
            LightProbes probes = LightmapSettings.lightProbes;
            if (probes == null)
                return;
            OrbelEngine.Rendering.SphericalHarmonicsL2 ambient;
            LightProbes.GetInterpolatedProbe(transform.position, GetComponent<Renderer>(), out ambient);
            Debug.Log("Light probes " + probes.count + " in " + probes.cellCount +
                          (probes.cellCount == 1 ? " cell" : " cells") + ": ambient where the crate lands (" +
                          Hundredths(ambient[0, 0]) + ", " + Hundredths(ambient[1, 0]) + ", " +
                          Hundredths(ambient[2, 0]) + ")",
                      this);
        }

        void OnTriggerEnter(Collider other)
        {
            Debug.Log("Crate entered " + other.gameObject.name, this);
        }

        void OnCollisionEnter(Collision collision)
        {
            if (m_Hit)
                return;
            m_Hit = true;
            Debug.Log("Crate hit " + collision.collider.gameObject.name, this);
        }

        void Update()
        {
            m_QuitHold.Tick();
        }

        void OnApplicationQuit()
        {
            m_QuitHold.OnQuitAsked(this, m_RestReported);
        }

        // Disabled or destroyed, it no longer waits for anything.
        void OnDisable()
        {
            m_QuitHold.Release();
        }

        // Two decimals by integer arithmetic (the runtime's float formatting needs a native helper library); the
        // other sample scripts format with it too.
        internal static string Hundredths(float value)
        {
            long hundredths = (long)Math.Round(value * 100.0);
            string sign = hundredths < 0 ? "-" : "";
            long magnitude = Math.Abs(hundredths);
            return sign + (magnitude / 100) + "." + (magnitude % 100).ToString("00");
        }
    }
}
