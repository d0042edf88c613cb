using OrbelEngine;

namespace Sample
{
    // The HUD's GUI overlay: one control per pass, whose ID must be the same in the layout and the repaint, and a
    // window with a label.
    public class Overlay : MonoBehaviour
    {
        int m_LayoutID = -1;
        bool m_Reported;
        GUIStyle m_Box;
        bool m_Measured;
        // On the lawn at the left below the signboard, clear of the label and of the checked pixels; a drag moves it
        // for the next pass only.
        Rect m_WindowRect = new Rect(4, 116, 80, 56);
        bool m_WindowReported;
        // The game skin's button on the lawn at the right, clear of the label, the window and the caption.
        static readonly Rect s_RestRect = new Rect(248, 104, 68, 24);
        bool m_SkinReported;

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
            // A white style with dark text, padded by 6 on every side, measured once.
            if (m_Box == null)
            {
                m_Box = new GUIStyle();
                m_Box.normal.background = Texture2D.whiteTexture;
                m_Box.normal.textColor = new Color(0.1f, 0.1f, 0.2f, 1f);
                RectOffset padding = m_Box.padding;
                padding.left = 6; padding.right = 6; padding.top = 6; padding.bottom = 6;
            }
            GUI.Label(new Rect(44, 196, 200, 32), "Quiet courtyard", m_Box);
            if (type == EventType.Repaint && !m_Measured)
            {
                m_Measured = true;
                Vector2 size = m_Box.CalcSize(new GUIContent("Quiet courtyard"));
                Debug.Log("Overlay box measures " + size.x + " x " + size.y, this);
            }
            m_WindowRect = GUI.Window(7, m_WindowRect, DrawWindow, "Courtyard", m_Box);
            if (GUI.Button(s_RestRect, "Rest"))
                Debug.Log("Overlay rest pressed", this);
            if (type == EventType.Repaint && !m_SkinReported)
            {
                m_SkinReported = true;
                GUISkin skin = GUI.skin;
                Debug.Log("Overlay skin " + (skin == null ? "none" : skin.name) + ", button style " +
                          (skin == null || skin.button == null ? "none" : skin.button.name), this);
            }
        }

        // Drawn in the window's own coordinates; the title strip drags it.
        void DrawWindow(int id)
        {
            GUI.Label(new Rect(6, 24, 68, 20), "Quiet", m_Box);
            GUI.DragWindow(new Rect(0, 0, m_WindowRect.width, 20));
            if (Event.current.type == EventType.Repaint && !m_WindowReported)
            {
                m_WindowReported = true;
                Debug.Log("Overlay window " + id + " drawn at (" + m_WindowRect.x + ", " + m_WindowRect.y + "), " +
                          m_WindowRect.width + " x " + m_WindowRect.height, this);
            }
        }
    }
}
