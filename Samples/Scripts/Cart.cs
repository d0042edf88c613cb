using OrbelEngine;

namespace Sample
{
    // The sample's cart: a 100 kg body on four wheel colliders. A second after its start it reports how many of its
    // wheels stand on the ground and the mass each one's suspension carries. The game does not end before it has
    // reported: a quit asked earlier waits for the report, at most 10 seconds.
    public class Cart : MonoBehaviour
    {
        const float ReportAfter = 1.0f;
        float m_Started;
        bool m_Reported;
        readonly QuitHold m_QuitHold = new QuitHold();

        void Start()
        {
            m_Started = Time.time;
        }

        void Update()
        {
            m_QuitHold.Tick();
            if (m_Reported || Time.time - m_Started < ReportAfter)
                return;
            m_Reported = true;
            WheelCollider[] wheels = gameObject.GetComponentsInChildren<WheelCollider>();
            int grounded = 0;
            string list = "";
            bool same = true;
            foreach (WheelCollider wheel in wheels) {
                if (wheel.isGrounded)
                    ++grounded;
                string mass = Crate.Hundredths(wheel.sprungMass);
                same = same && (list.Length == 0 || mass == Crate.Hundredths(wheels[0].sprungMass));
                list += (list.Length == 0 ? "" : ", ") + mass;
            }
            string carried = wheels.Length == 0 ? "no wheels"
                             : same            ? "sprung mass " + Crate.Hundredths(wheels[0].sprungMass) + " each"
                                               : "sprung masses " + list;
            Debug.Log("Cart wheels grounded " + grounded + " of " + wheels.Length + ", " + carried, this);
            m_QuitHold.Release();
        }

        void OnApplicationQuit()
        {
            m_QuitHold.OnQuitAsked(this, m_Reported);
        }

        // Disabled or destroyed, it no longer waits for anything.
        void OnDisable()
        {
            m_QuitHold.Release();
        }
    }
}
