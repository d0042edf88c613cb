using OrbelEngine;

namespace Sample
{
    // The HUD's GUI overlay: one control per pass, whose ID must be the same in the layout and the repaint.
    public class Overlay : MonoBehaviour
    {
        int m_LayoutID = -1;
        bool m_Reported;

        void OnGUI()
        {
            int id = GUIUtility.GetControlID(FocusType.Passive);
            EventType type = Event.current.type;
            if (type == EventType.Layout)
            {
                m_LayoutID = id;
            }
            else if (type == EventType.Repaint && m_LayoutID != -1 && !m_Reported)
            {
                m_Reported = true;
                Debug.Log("Overlay GUI Layout then Repaint, control ID stable: " + (id == m_LayoutID), this);
            }
        }
    }
}
