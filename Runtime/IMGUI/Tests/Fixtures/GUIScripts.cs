using System;
using System.Reflection;
using OrbelEngine;

namespace GUITests
{
    // What the behaviours saw, read and cleared by the tests.
    public static class Log
    {
        public static string text = "";
        public static bool useMouseDown;
        public static bool noLayoutUsesRepaint;
        public static bool skipSecond;
        public static int throwMode;
        public static int destroyMode;
        public static bool logFocus;

        public static void Add(string entry) { text += entry + ";"; }

        public static void Set(string name, int value)
        {
            if (name == "useMouseDown") useMouseDown = value != 0;
            if (name == "noLayoutUsesRepaint") noLayoutUsesRepaint = value != 0;
            if (name == "skipSecond") skipSecond = value != 0;
            if (name == "throwMode") throwMode = value;
            if (name == "destroyMode") destroyMode = value;
            if (name == "logFocus") logFocus = value != 0;
        }

        public static string Take()
        {
            string result = text;
            text = "";
            return result;
        }
    }

    public abstract class Layered : MonoBehaviour
    {
        protected abstract int Depth { get; }

        void OnGUI()
        {
            GUI.depth = Depth;
            Event e = Event.current;
            string id = Log.noLayoutUsesRepaint ? " id " + (GUIUtility.GetControlID(FocusType.Passive) > 0) : "";
            Log.Add(GetType().Name + ":" + (int)e.rawType + id);
            if (e.rawType == EventType.MouseDown && Log.useMouseDown)
                e.Use();
            if (e.rawType == EventType.Repaint && Log.noLayoutUsesRepaint && this is NoLayout)
                e.Use();
        }
    }

    public class Front : Layered { protected override int Depth { get { return -1; } } }
    public class Back : Layered { protected override int Depth { get { return 5; } } }

    // Without layout: called once per event, before the behaviours that lay out.
    public class NoLayout : Layered
    {
        protected override int Depth { get { return 0; } }
        void Awake() { useGUILayout = false; }
    }

    public class SecondDisplay : MonoBehaviour
    {
        [GUITarget(1)]
        void OnGUI() { Log.Add("SecondDisplay:" + Event.current.displayIndex + ":" + (int)Event.current.rawType); }
    }

    public class Ids : MonoBehaviour
    {
        void OnGUI()
        {
            int a = GUIUtility.GetControlID(1, FocusType.Keyboard);
            int b = Log.skipSecond ? 0 : GUIUtility.GetControlID(2, FocusType.Keyboard);
            int c = GUIUtility.GetControlID(1, FocusType.Keyboard);
            Log.Add(GetType().Name + " " + a + " " + b + " " + c + " focus " + GUIUtility.keyboardControl);
        }
    }

    public class MoreIds : Ids
    {
    }

    public class Thrower : MonoBehaviour
    {
        void OnGUI()
        {
            if (Log.throwMode == 1)
                GUIUtility.ExitGUI();
            if (Log.throwMode == 2)
                throw new InvalidOperationException("OnGUI failed on purpose");
            Log.Add("Thrower survived");
        }
    }

    // Destroys itself (1) or its game object (2), then still asks for a control ID and throws.
    public class SelfDestroyer : MonoBehaviour
    {
        void OnGUI()
        {
            GUIUtility.GetControlID(3, FocusType.Keyboard);
            if (Log.destroyMode == 1)
                DestroyImmediate(this);
            else
                DestroyImmediate(gameObject);
            int id = GUIUtility.GetControlID(3, FocusType.Keyboard);
            Log.Add("destroyed " + (id > 0));
            throw new InvalidOperationException("OnGUI of a destroyed behaviour failed on purpose");
        }
    }

    // Leaves OnGUI by the GUI's own exit from inside a group.
    public class GroupExiter : MonoBehaviour
    {
        void OnGUI()
        {
            if (Event.current.rawType != EventType.MouseDown)
                return;
            GUIClip.Push(new Rect { x = 10, y = 10, width = 100, height = 50 }, new Vector2(), new Vector2(), false);
            GUIUtility.ExitGUI();
        }
    }

    public class MouseProbe : MonoBehaviour
    {
        void OnGUI()
        {
            // A group around the absolute press: "inside" only when the mouse came back unshifted.
            if (Event.current.rawType != EventType.MouseDown)
                return;
            GUIClip.Push(new Rect { x = 25, y = 15, width = 10, height = 10 }, new Vector2(), new Vector2(), false);
            Log.Add("probe " + (int)Event.current.type);
            GUIClip.Pop();
        }
    }

    public class AwakeAndGUI : MonoBehaviour
    {
        void Awake() { Log.Add("awake"); }
        void OnGUI() { Log.Add("gui " + (int)Event.current.rawType); }
    }

    public class Unbalanced : MonoBehaviour
    {
        void OnGUI()
        {
            GUIClip.Push(new Rect { x = 0, y = 0, width = 10, height = 10 }, new Vector2(), new Vector2(), false);
        }
    }

    // Makes an event of its own current after its first repaint; the next GUI event must see the display's again.
    public class Swapper : MonoBehaviour
    {
        bool m_Swapped;

        void OnGUI()
        {
            Log.Add("swapper " + (int)Event.current.rawType);
            if (!m_Swapped && Event.current.rawType == EventType.Repaint)
            {
                m_Swapped = true;
                Event.current = new Event(0);
            }
        }
    }

    public class ClipProbe : MonoBehaviour
    {
        void OnGUI()
        {
            if (Event.current.rawType != EventType.MouseDown)
                return;
            GUIClip.Push(new Rect { x = 0, y = 0, width = 10, height = 10 }, new Vector2(), new Vector2(), false);
            Log.Add("probe " + (int)Event.current.type + " " + (int)Event.current.rawType + " " + GUIClip.enabled);
            GUIClip.Pop();
            Log.Add("root " + (int)Event.current.type);
        }
    }

    public static class EventCalls
    {
        public static string UseThenType()
        {
            Event e = new Event(0);
            e.type = EventType.MouseDown;
            e.Use();
            return ((int)e.type).ToString();
        }

        // A made-up pointer is refused and the event keeps its record.
        public static string MadeUpPointer()
        {
            Event e = new Event(0);
            e.type = EventType.KeyDown;
            MethodInfo initPtr = typeof(Event).GetMethod("InitPtr", BindingFlags.NonPublic | BindingFlags.Instance);
            string outcome = "accepted";
            try
            {
                initPtr.Invoke(e, new object[] { new IntPtr(0x12345678) });
            }
            catch (TargetInvocationException exception)
            {
                outcome = exception.InnerException.GetType().Name;
            }
            string result = outcome + " " + (int)e.type;
            // A pointer to a record the engine made is taken.
            Event other = new Event(0);
            FieldInfo pointer = typeof(Event).GetField("m_Ptr", BindingFlags.NonPublic | BindingFlags.Instance);
            initPtr.Invoke(other, new object[] { pointer.GetValue(e) });
            return result + " " + (int)other.type;
        }

        public static string ForeignDisplay()
        {
            Event e = new Event(0);
            e.displayIndex = 9;
            try
            {
                return ((int)e.type).ToString();
            }
            catch (ArgumentException exception)
            {
                return "ArgumentException " + e.displayIndex + " " + (exception.Message.Length > 0);
            }
        }

        // One record current on displays 0 and 1; display 0 then takes another and the last managed owner lets go.
        public static string CurrentOnTwoDisplays()
        {
            Event e = new Event(0);
            Event.current = e;
            e.displayIndex = 1;
            Event.current = e;
            Event.current = new Event(0);
            FieldInfo pointer = typeof(Event).GetField("m_Ptr", BindingFlags.NonPublic | BindingFlags.Instance);
            long address = ((IntPtr)pointer.GetValue(e)).ToInt64();
            typeof(Event).GetMethod("Cleanup", BindingFlags.NonPublic | BindingFlags.Instance).Invoke(e, null);
            return address.ToString();
        }

        public static string DisplayOneTakesAnother()
        {
            Event.current = new Event(1);
            return "";
        }

        public static string PermanentIDs()
        {
            int a = GUIUtility.GetPermanentControlID();
            int b = GUIUtility.GetPermanentControlID();
            return (b - a).ToString();
        }
    }
    // A button at (10, 10, 50, 20) and a toggle (ID 77, off) at (10, 40, 50, 20); the repaint also draws a label
    // with a null content and asks for a ninth style state.
    public class Controls : MonoBehaviour
    {
        GUIStyle m_Style;

        void OnGUI()
        {
            if (m_Style == null)
                m_Style = new GUIStyle();
            EventType type = Event.current.type;
            if (GUI.Button(new Rect(10, 10, 50, 20), new GUIContent("b"), m_Style))
                Log.Add("button " + (int)type);
            if (GUI.Toggle(new Rect(10, 40, 50, 20), 77, false, new GUIContent("t"), m_Style))
                Log.Add("toggle " + (int)type);
            if (type != EventType.Repaint)
                return;
            GUI.Label(new Rect(0, 0, 10, 10), (GUIContent)null, m_Style);
            try
            {
                typeof(GUIStyle).GetMethod("GetStyleStatePtr", BindingFlags.NonPublic | BindingFlags.Instance)
                    .Invoke(m_Style, new object[] { 8 });
                Log.Add("state 8 given");
            }
            catch (TargetInvocationException e)
            {
                Log.Add("state 8 " + e.InnerException.GetType().Name);
            }
        }
    }
    // Window 5 titled by one content every pass reuses; throwMode 1 changes its text, 2 its tooltip, 3 passes a
    // new content instead, 4 a null title.
    public class RetitledWindow : MonoBehaviour
    {
        static readonly GUIContent s_Title = new GUIContent("first");
        void OnGUI()
        {
            if (Log.throwMode == 1)
                s_Title.text = "second";
            if (Log.throwMode == 2)
                s_Title.tooltip = "tip";
            GUIContent title = Log.throwMode == 3 ? new GUIContent("third") : Log.throwMode == 4 ? null : s_Title;
            GUI.Window(5, new Rect(0, 0, 50, 50), Draw, title, null);
        }
        void Draw(int id) {}
    }
    // Windows A (1) at (0, 0, 50, 50) and B (2) at (100, 0, 50, 50), declared in that order; each function logs
    // the event type it saw. The behaviour logs the raw type that reaches it after the windows.
    public class TwoWindows : MonoBehaviour
    {
        void OnGUI()
        {
            GUI.Window(1, new Rect(0, 0, 50, 50), Draw, "A", null);
            if (!Log.skipSecond)
                GUI.Window(2, new Rect(100, 0, 50, 50), Draw, "B", null);
            int own = GUIUtility.GetControlID(FocusType.Keyboard);
            if (Log.logFocus && Event.current.rawType == EventType.Repaint)
                Log.Add("behaviour focused " + (GUIUtility.keyboardControl == own));
            if (Event.current.rawType != EventType.Layout && Event.current.rawType != EventType.Repaint)
                Log.Add("behind " + (int)Event.current.rawType);
        }

        void Draw(int id)
        {
            EventType type = Event.current.rawType;
            int control = GUIUtility.GetControlID(FocusType.Keyboard);
            if (Log.logFocus && type == EventType.Repaint)
                Log.Add("window " + id + " focused " + (GUIUtility.keyboardControl == control));
            if (type != EventType.Layout && type != EventType.Repaint)
                Log.Add("window " + id + " " + (int)type);
            if (Log.throwMode == id && type == EventType.Repaint)
                throw new InvalidOperationException("Window function failed on purpose");
            if (type == EventType.Repaint)
                Log.Add("drawn " + id);
        }
    }

    // A modal window (9) at (200, 200, 40, 40) above a plain window (1).
    public class ModalWindows : MonoBehaviour
    {
        void OnGUI()
        {
            GUI.Window(1, new Rect(0, 0, 50, 50), Draw, "plain", null);
            GUI.ModalWindow(9, new Rect(200, 200, 40, 40), Draw, "modal", null);
            if (Log.throwMode == 1)
                GUI.ModalWindow(10, new Rect(0, 0, 5, 5), Draw, "second", null);
            if (Log.throwMode == 2)
                GUI.ModalWindow(1, new Rect(0, 0, 50, 50), Draw, "again", null);
            EventType type = Event.current.rawType;
            if (type != EventType.Layout && type != EventType.Repaint)
                Log.Add("behind " + (int)type + " modal " + GUIUtility.hasModalWindow);
        }

        void Draw(int id)
        {
            EventType type = Event.current.rawType;
            if (type != EventType.Layout && type != EventType.Repaint)
                Log.Add("window " + id + " " + (int)type);
        }
    }

    // Under a GUI matrix scaled by 2, window 3 at (10, 10, 50, 50) is dragged by its top 20 points; each layout logs
    // the rectangle GUI.Window answered in every pass but the repaint. Also calls the window calls where they are refused.
    public class DraggedWindow : MonoBehaviour
    {
        void OnGUI()
        {
            Matrix4x4 scale = new Matrix4x4();
            scale.m00 = 2; scale.m11 = 2; scale.m22 = 1; scale.m33 = 1;
            GUI.matrix = scale;
            Rect r = GUI.Window(3, new Rect(10, 10, 50, 50), Draw, "drag", null);
            if (Event.current.rawType != EventType.Repaint)
                Log.Add("rect " + (int)Event.current.rawType + " " + r.x + " " + r.y + " " + r.width + " " + r.height);
            if (Log.throwMode == 1 && Event.current.rawType == EventType.Repaint)
                GUI.DragWindow(new Rect(0, 0, 10, 10));
        }

        void Draw(int id)
        {
            if (Log.throwMode == 2 && Event.current.rawType == EventType.Repaint)
            {
                Rect inner = GUI.Window(4, new Rect(1, 2, 3, 4), Draw, "inner", null);
                Log.Add("inner " + inner.x + " " + inner.y + " " + inner.width + " " + inner.height);
            }
            GUI.DragWindow(new Rect(0, 0, 50, 20));
        }
    }

    // The script members outside any OnGUI, on display 0's state; each answers what the script saw as text and an
    // exception as its type's name (with the message where it matters).
    public static class ScriptCalls
    {
        static string Catch(Action action)
        {
            try
            {
                action();
                return "no exception";
            }
            catch (Exception e)
            {
                return e.GetType().Name + (e is NullReferenceException ? " " + e.Message : "");
            }
        }

        // A used event reads as used even while the GUI is disabled, which otherwise ignores a press.
        public static string UseWhileDisabled()
        {
            Event e = new Event(0);
            e.type = EventType.MouseDown;
            GUI.enabled = false;
            string seen = GUI.enabled + " " + (int)e.type + " " + (int)e.GetTypeForControl(5);
            e.Use();
            seen += " " + (int)e.type;
            GUI.enabled = true;
            return seen + " " + GUI.enabled;
        }

        public static string EventFields()
        {
            Event e = new Event(0);
            e.mousePosition = new Vector2 { x = 3, y = 4 };
            e.delta = new Vector2 { x = -1, y = 2 };
            e.button = 2;
            e.modifiers = EventModifiers.Shift | EventModifiers.Alt;
            e.pressure = 0.5f;
            e.clickCount = 3;
            e.character = 'z';
            e.keyCode = KeyCode.Tab;
            string before = "[" + e.commandName + "]";
            e.commandName = "Copy";
            return (int)e.mousePosition.x + "," + (int)e.mousePosition.y + " " + (int)e.delta.x + "," + (int)e.delta.y + " " + e.button +
                   " " + (int)e.modifiers + " " + e.shift + " " + (e.pressure == 0.5f) + " " + e.clickCount + " " +
                   e.character + " " + (int)e.keyCode + " " + before + " " + e.commandName;
        }

        // An empty queue leaves the event alone; a queued one is copied in and leaves the queue.
        public static string Pop()
        {
            Event e = new Event(0);
            e.type = EventType.KeyDown;
            e.keyCode = KeyCode.Tab;
            string seen = Event.GetEventCount() + " " + Event.PopEvent(e) + " " + (int)e.rawType + " " + (int)e.keyCode;
            return seen;
        }

        public static string PopQueued()
        {
            Event e = new Event(0);
            int count = Event.GetEventCount();
            bool popped = Event.PopEvent(e);
            return count + " " + popped + " " + (int)e.rawType + " " + (int)e.mousePosition.x + " " + Event.GetEventCount();
        }

        // Hundredths as integers: the runtime's float formatting needs a native helper library.
        static int H(float value) { return (int)Math.Round(value * 100.0); }
        static string C(Color c) { return H(c.r) + "/" + H(c.g) + "/" + H(c.b) + "/" + H(c.a); }

        public static string GUIState()
        {
            GUI.color = new Color(1, 0, 0, 1);
            GUI.backgroundColor = new Color(0, 1, 0, 1);
            GUI.contentColor = new Color(0, 0, 1, 0.5f);
            GUI.changed = true;
            string seen = C(GUI.color) + " " + C(GUI.backgroundColor) + " " + C(GUI.contentColor) + " " + GUI.changed;
            GUI.changed = false;
            GUI.color = new Color(1, 1, 1, 1);
            GUI.backgroundColor = new Color(1, 1, 1, 1);
            GUI.contentColor = new Color(1, 1, 1, 1);
            seen += " [" + GUI.tooltip + "]";
            GUI.tooltip = "hint";
            seen += " " + GUI.tooltip;
            GUI.tooltip = null;
            GUIUtility.keyboardControl = 42;
            GUI.FocusControl("nobody");
            seen += " " + GUIUtility.keyboardControl + " [" + GUI.GetNameOfFocusedControl() + "]";
            seen += " " + GUIUtility.hasModalWindow + " " + GUI.usePageScrollbars;
            return seen;
        }

        public static string FlashSpeed() { return H(new GUISettings().cursorFlashSpeed).ToString(); }

        public static string Clipboard()
        {
            GUIUtility.systemCopyBuffer = "caf\u00e9 \u2713";
            return GUIUtility.systemCopyBuffer;
        }

        static IntPtr Pointer(object wrapper)
        {
            return (IntPtr)wrapper.GetType().GetField("m_Ptr", BindingFlags.NonPublic | BindingFlags.Instance).GetValue(wrapper);
        }

        static void SetPointer(object wrapper, IntPtr value)
        {
            wrapper.GetType().GetField("m_Ptr", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(wrapper, value);
        }

        static string Offset(RectOffset o) { return o.left + "," + o.right + "," + o.top + "," + o.bottom; }

        // Offsets and states are copied in by index; a made-up pointer or index is refused with nothing changed.
        public static string AssignByIndex()
        {
            GUIStyle style = new GUIStyle();
            style.padding = new RectOffset(1, 2, 3, 4);
            style.border = style.padding;
            string seen = Offset(style.padding) + " " + Offset(style.border) + " " + Offset(style.margin);
            RectOffset forged = new RectOffset(9, 9, 9, 9);
            SetPointer(forged, new IntPtr(0x1234));
            seen += " " + Catch(() => style.padding = forged) + " " + Offset(style.padding);
            MethodInfo assign = typeof(GUIStyle).GetMethod("AssignRectOffset", BindingFlags.NonPublic | BindingFlags.Instance);
            seen += " " + Catch(() => { try { assign.Invoke(style, new object[] { 4, Pointer(new RectOffset()) }); }
                                         catch (TargetInvocationException e) { throw e.InnerException; } });
            GUIStyleState state = new GUIStyleState();
            state.textColor = new Color(0, 0.5f, 1, 1);
            style.hover = state;
            seen += " " + C(style.hover.textColor) + " " + C(style.normal.textColor);
            GUIStyleState forgedState = new GUIStyleState();
            SetPointer(forgedState, new IntPtr(0x5678));
            seen += " " + Catch(() => style.active = forgedState);
            return seen;
        }

        // A wrapper without its native record answers NullReferenceException "GetRef".
        public static string NullRecord()
        {
            GUIStyle style = (GUIStyle)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(GUIStyle));
            GUIStyleState state = (GUIStyleState)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(GUIStyleState));
            return Catch(() => { string name = style.name; }) + " " + Catch(() => style.fontSize = 3) + " " +
                   Catch(() => { Color c = state.textColor; });
        }

        public static string StyleFields()
        {
            GUIStyle style = new GUIStyle();
            style.name = "button";
            style.imagePosition = ImagePosition.TextOnly;
            style.alignment = TextAnchor.MiddleCenter;
            style.wordWrap = true;
            style.clipping = TextClipping.Clip;
            style.contentOffset = new Vector2 { x = 2, y = -3 };
            style.fixedWidth = 40;
            style.fixedHeight = 12;
            style.stretchWidth = false;
            style.stretchHeight = true;
            style.fontSize = 14;
            style.fontStyle = FontStyle.Italic;
            style.richText = false;
            GUIStyle copy = new GUIStyle(style);
            return copy.name + " " + copy.imagePosition + " " + copy.alignment + " " + copy.wordWrap + " " + copy.clipping +
                   " " + H(copy.contentOffset.x) + "," + H(copy.contentOffset.y) + " " + H(copy.fixedWidth) + " " + H(copy.fixedHeight) +
                   " " + copy.stretchWidth + " " + copy.stretchHeight + " " + copy.fontSize + " " + copy.fontStyle + " " +
                   copy.richText + " " + (copy.font == null) + " " + (copy.normal.background == null);
        }

        // The draw records carry a style pointer: only a live style's is taken.
        public static string DrawWithForgedStyle()
        {
            GUIStyle style = new GUIStyle();
            SetPointer(style, new IntPtr(0x9abc));
            string seen = Catch(() => style.Draw(new Rect(0, 0, 10, 10), new GUIContent("x"), false, false, false, false));
            seen += " " + Catch(() => style.DrawWithTextSelection(new Rect(0, 0, 10, 10), new GUIContent("x"), 1, 0, 1));
            SetPointer(style, IntPtr.Zero);
            return seen;
        }

        public static GUIStyle NewStyle() { return new GUIStyle(); }

        // What the style's normal background and font answer.
        public static string References(GUIStyle style)
        {
            return (style.normal.background == null ? "none" : style.normal.background.GetType().Name) + " " +
                   (style.font == null ? "none" : style.font.GetType().Name);
        }

        public static string Skins()
        {
            return (GUIUtility.GetBuiltinSkin(0) == null) + " " + (GUIUtility.GetBuiltinSkin(1) == null) + " " + (GUI.skin == null);
        }
    }
}
