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
}
