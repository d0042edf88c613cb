using OrbelEngine;

namespace Sample
{
    // Watches the wall at the far end of the courtyard: how many of the three sheds behind it the main camera draws
    // with the door shut, then with the door open (its occlusion portal opened, its renderer off). A batch run
    // renders no on-screen camera, so there the warden renders the main camera itself; it counts in its fifth frame,
    // after what the lookout measures, and a windowed run counts the frame after it opened the door.
    public class Warden : MonoBehaviour
    {
        const int CountFrame = 5;
        readonly string[] m_ShedNames = { "Shed 1", "Shed 2", "Shed 3" };
        readonly QuitHold m_QuitHold = new QuitHold();
        int m_Frame;
        int m_HiddenShut = -1;
        bool m_Told;

        void Update()
        {
            m_QuitHold.Tick();
            if (m_Told || ++m_Frame < CountFrame)
                return;
            Camera main = Camera.main;
            bool batch = Application.isBatchmode;
            if (m_HiddenShut < 0) {
                if (batch && main)
                    main.Render();
                m_HiddenShut = HiddenSheds();
                OpenTheDoor();
                if (!batch)
                    return;
                if (main)
                    main.Render();
            }
            m_Told = true;
            Debug.Log("Warden: the wall hides " + m_HiddenShut + " of " + m_ShedNames.Length +
                      " shed renderers with the door shut, " + HiddenSheds() + " with it open", this);
            m_QuitHold.Release();
        }

        int HiddenSheds()
        {
            int hidden = 0;
            foreach (string name in m_ShedNames) {
                GameObject shed = GameObject.Find(name);
                Renderer shown = shed ? shed.GetComponent<Renderer>() : null;
                if (!shown || !shown.isVisible)
                    ++hidden;
            }
            return hidden;
        }

        void OpenTheDoor()
        {
            OcclusionPortal portal = GetComponent<OcclusionPortal>();
            if (portal)
                portal.open = true;
            Renderer door = GetComponent<Renderer>();
            if (door)
                door.enabled = false;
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
