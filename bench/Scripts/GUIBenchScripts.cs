// Scripts of the GUI dispatch benchmark.
using OrbelEngine;

namespace Bench
{
    // Asks two control IDs per pass, as a pair of simple controls would.
    public class GuiWidget : MonoBehaviour
    {
        public int sum;

        public void Controls()
        {
            ++Calls.count;
            sum += GUIUtility.GetControlID(1, FocusType.Passive);
            sum += GUIUtility.GetControlID(2, FocusType.Keyboard);
        }

        void OnGUI() { Controls(); }
    }

    // The same controls of the same objects called by a plain loop, once for the layout and once for the repaint.
    public static class GuiLoop
    {
        static GuiWidget[] s_Widgets = new GuiWidget[0];
        static int s_Count;

        public static void Add(GuiWidget widget)
        {
            if (s_Count == s_Widgets.Length)
                System.Array.Resize(ref s_Widgets, s_Count == 0 ? 16 : s_Count * 2);
            s_Widgets[s_Count++] = widget;
        }

        public static void RunFrame()
        {
            for (int pass = 0; pass < 2; ++pass)
            {
                for (int i = 0; i < s_Count; ++i)
                    s_Widgets[i].Controls();
            }
        }
    }

    // Ten windows in a row, each drawing two labels with the shared style; every window call counts.
    public class GuiWindows : MonoBehaviour
    {
        public const int Count = 10;
        static GUIStyle s_Style;
        static GUI.WindowFunction s_Function;

        // The style and the function both sides use (made once).
        public static GUIStyle Style() { if (s_Style == null) s_Style = new GUIStyle(); return s_Style; }
        public static GUI.WindowFunction Function() { if (s_Function == null) s_Function = Contents; return s_Function; }

        static void Contents(int id)
        {
            ++Calls.count;
            GUI.Label(new Rect(2, 2, 20, 8), "", s_Style);
            GUI.Label(new Rect(2, 12, 20, 8), "", s_Style);
        }

        void OnGUI()
        {
            GUIStyle style = Style();
            GUI.WindowFunction function = Function();
            for (int i = 0; i < Count; ++i)
                GUI.Window(i + 1, new Rect(i * 30, 0, 25, 25), function, "", style);
        }
    }
}
