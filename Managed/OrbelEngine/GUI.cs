using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrbelEngine
{
    public enum EventType
    {
        MouseDown = 0, MouseUp = 1, MouseMove = 2, MouseDrag = 3, KeyDown = 4, KeyUp = 5, ScrollWheel = 6,
        Repaint = 7, Layout = 8, DragUpdated = 9, DragPerform = 10, Ignore = 11, Used = 12, ValidateCommand = 13,
        ExecuteCommand = 14, DragExited = 15, ContextClick = 16
    }

    public enum FocusType { Native = 0, Keyboard = 1, Passive = 2 }

    [Flags]
    public enum EventModifiers { None = 0, Shift = 1, Control = 2, Alt = 4, Command = 8, Numeric = 16, CapsLock = 32, FunctionKey = 64 }
    public enum ImagePosition { ImageLeft = 0, ImageAbove = 1, ImageOnly = 2, TextOnly = 3 }
    public enum TextClipping { Overflow = 0, Clip = 1 }

    // How a GUI element looks; the native style record is made by Init (or InitCopy) and freed by Cleanup. A style
    // stored in a script field is read into the record, then InternalOnAfterDeserialize runs so that whatever the
    // managed side caches of the record is rebuilt.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIStyle
    {
        internal IntPtr m_Ptr;

        public GUIStyle() { Init(); }
        public GUIStyle(GUIStyle other) { InitCopy(other); }
        ~GUIStyle() { Cleanup(); }

        // The managed side caches nothing of the record yet.
        internal void InternalOnAfterDeserialize() {}

        public static GUIStyle none { get { return new GUIStyle(); } }

        public extern string name
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Wrappers of the record's own states and offsets; each keeps this style alive. Assigning copies the record.
        GUIStyleState State(int index) { return new GUIStyleState(this, GetStyleStatePtr(index)); }
        public GUIStyleState normal { get { return State(0); } set { AssignStyleState(0, value.m_Ptr); } }
        public GUIStyleState hover { get { return State(1); } set { AssignStyleState(1, value.m_Ptr); } }
        public GUIStyleState active { get { return State(2); } set { AssignStyleState(2, value.m_Ptr); } }
        public GUIStyleState focused { get { return State(3); } set { AssignStyleState(3, value.m_Ptr); } }
        public GUIStyleState onNormal { get { return State(4); } set { AssignStyleState(4, value.m_Ptr); } }
        public GUIStyleState onHover { get { return State(5); } set { AssignStyleState(5, value.m_Ptr); } }
        public GUIStyleState onActive { get { return State(6); } set { AssignStyleState(6, value.m_Ptr); } }
        public GUIStyleState onFocused { get { return State(7); } set { AssignStyleState(7, value.m_Ptr); } }
        RectOffset Offset(int index) { return new RectOffset(this, GetRectOffsetPtr(index)); }
        public RectOffset border { get { return Offset(0); } set { AssignRectOffset(0, value.m_Ptr); } }
        public RectOffset margin { get { return Offset(1); } set { AssignRectOffset(1, value.m_Ptr); } }
        public RectOffset padding { get { return Offset(2); } set { AssignRectOffset(2, value.m_Ptr); } }
        public RectOffset overflow { get { return Offset(3); } set { AssignRectOffset(3, value.m_Ptr); } }

        public Font font { get { return GetFontInternal(); } set { SetFontInternal(value); } }
        public float lineHeight { get { return Internal_GetLineHeight(this); } }

        public extern ImagePosition imagePosition { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern TextAnchor alignment { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool wordWrap { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern TextClipping clipping { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Vector2 contentOffset { get { Vector2 v; INTERNAL_get_contentOffset(out v); return v; } set { INTERNAL_set_contentOffset(ref value); } }
        internal Vector2 Internal_clipOffset { get { Vector2 v; INTERNAL_get_Internal_clipOffset(out v); return v; } set { INTERNAL_set_Internal_clipOffset(ref value); } }
        public extern float fixedWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float fixedHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool stretchWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool stretchHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int fontSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern FontStyle fontStyle { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool richText { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // The argument records of the two state-flag draws, field for field as the native side reads them.
        [StructLayout(LayoutKind.Sequential)]
        internal struct Internal_DrawArguments
        {
            public IntPtr target;
            public Rect position;
            public int isHover, isActive, on, hasKeyboardFocus;
        }
        [StructLayout(LayoutKind.Sequential)]
        internal struct Internal_DrawWithTextSelectionArguments
        {
            public IntPtr target;
            public Rect position;
            public int firstPos, lastPos;
            public Color cursorColor, selectionColor;
            public int isHover, isActive, on, hasKeyboardFocus, drawSelectionAsComposition;
        }

        public void Draw(Rect position, GUIContent content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            Internal_DrawArguments arguments = new Internal_DrawArguments();
            arguments.target = m_Ptr;
            arguments.position = position;
            arguments.isHover = isHover ? 1 : 0;
            arguments.isActive = isActive ? 1 : 0;
            arguments.on = on ? 1 : 0;
            arguments.hasKeyboardFocus = hasKeyboardFocus ? 1 : 0;
            Internal_Draw(content, ref arguments);
        }
        public void Draw(Rect position, GUIContent content, int controlID, bool on) { INTERNAL_CALL_Internal_Draw2(this, ref position, content, controlID, on); }
        internal void DrawPrefixLabel(Rect position, GUIContent content, int controlID) { INTERNAL_CALL_Internal_DrawPrefixLabel(this, ref position, content, controlID, false); }
        public void DrawCursor(Rect position, GUIContent content, int controlID, int character)
        {
            Color cursorColor = new Color(1, 1, 1, 1);
            INTERNAL_CALL_Internal_DrawCursor(this, ref position, content, character, ref cursorColor);
        }
        public void DrawWithTextSelection(Rect position, GUIContent content, int controlID, int firstSelectedCharacter, int lastSelectedCharacter)
        {
            Internal_DrawWithTextSelectionArguments arguments = new Internal_DrawWithTextSelectionArguments();
            arguments.target = m_Ptr;
            arguments.position = position;
            arguments.firstPos = firstSelectedCharacter;
            arguments.lastPos = lastSelectedCharacter;
            arguments.cursorColor = new Color(1, 1, 1, 1);
            arguments.selectionColor = new Color(0.5f, 0.5f, 1, 1);
            arguments.isHover = 0;
            arguments.isActive = GUIUtility.hotControl == controlID ? 1 : 0;
            arguments.on = 0;
            arguments.hasKeyboardFocus = GUIUtility.keyboardControl == controlID ? 1 : 0;
            Internal_DrawWithTextSelection(content, ref arguments);
        }

        public Vector2 GetCursorPixelPosition(Rect position, GUIContent content, int cursorStringIndex)
        {
            Vector2 value;
            INTERNAL_CALL_Internal_GetCursorPixelPosition(this, ref position, content, cursorStringIndex, out value);
            return value;
        }
        public int GetCursorStringIndex(Rect position, GUIContent content, Vector2 cursorPixelPosition)
        {
            return INTERNAL_CALL_Internal_GetCursorStringIndex(this, ref position, content, ref cursorPixelPosition);
        }
        internal int GetNumCharactersThatFitWithinWidth(string text, float width) { return Internal_GetNumCharactersThatFitWithinWidth(this, text, width); }
        public Vector2 CalcSize(GUIContent content) { Vector2 size; Internal_CalcSize(this, content, out size); return size; }
        internal Vector2 CalcSizeWithConstraints(GUIContent content, Vector2 constraints)
        {
            Vector2 size;
            INTERNAL_CALL_Internal_CalcSizeWithConstraints(this, content, ref constraints, out size);
            return size;
        }
        public float CalcHeight(GUIContent content, float width) { return Internal_CalcHeight(this, content, width); }
        public void CalcMinMaxWidth(GUIContent content, out float minWidth, out float maxWidth) { Internal_CalcMinMaxWidth(this, content, out minWidth, out maxWidth); }
        internal static float cursorFlashOffset { get { return Internal_GetCursorFlashOffset(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern IntPtr GetStyleStatePtr(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AssignStyleState(int index, IntPtr srcStyleState);
        [MethodImpl(MethodImplOptions.InternalCall)] extern IntPtr GetRectOffsetPtr(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AssignRectOffset(int index, IntPtr srcRectOffset);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFontInternal(Font value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Font GetFontInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern Font GetFontInternalDuringLoadingThread();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetDefaultFont(Font font);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_GetLineHeight(GUIStyle style);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Draw(GUIContent content, ref Internal_DrawArguments arguments);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_Draw2(GUIStyle style, ref Rect position, GUIContent content, int controlID, bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_DrawPrefixLabel(GUIStyle style, ref Rect position, GUIContent content, int controlID, bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_DrawCursor(GUIStyle style, ref Rect position, GUIContent content, int pos, ref Color cursorColor);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_DrawWithTextSelection(GUIContent content, ref Internal_DrawWithTextSelectionArguments arguments);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_GetCursorFlashOffset();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_GetCursorPixelPosition(GUIStyle style, ref Rect position, GUIContent content, int cursorStringIndex, out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_GetCursorStringIndex(GUIStyle style, ref Rect position, GUIContent content, ref Vector2 cursorPixelPosition);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetNumCharactersThatFitWithinWidth(GUIStyle style, string text, float width);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CalcSize(GUIStyle style, GUIContent content, out Vector2 size);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_CalcSizeWithConstraints(GUIStyle style, GUIContent content, ref Vector2 maxSize, out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_CalcHeight(GUIStyle style, GUIContent content, float width);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CalcMinMaxWidth(GUIStyle style, GUIContent content, out float minWidth, out float maxWidth);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_contentOffset(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_contentOffset(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_Internal_clipOffset(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_Internal_clipOffset(ref Vector2 value);

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitCopy(GUIStyle other);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
    }

    // One state of a style: its background and text colour. A state of a style wraps the style's record and keeps
    // the style alive; one made here owns its record.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIStyleState
    {
        internal IntPtr m_Ptr;
        readonly GUIStyle m_SourceStyle;

        public GUIStyleState() { Init(); }
        internal GUIStyleState(GUIStyle source, IntPtr pointer) { m_SourceStyle = source; m_Ptr = pointer; }
        ~GUIStyleState() { if (m_SourceStyle == null) Cleanup(); }

        public Texture2D background { get { return GetBackgroundInternal(); } set { SetBackgroundInternal(value); } }
        public Color textColor { get { Color c; INTERNAL_get_textColor(out c); return c; } set { INTERNAL_set_textColor(ref value); } }
        internal Texture2D backgroundDuringLoad { get { return GetBackgroundInternalFromDeserialization(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBackgroundInternal(Texture2D texture);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_textColor(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_textColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Texture2D GetBackgroundInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern Texture2D GetBackgroundInternalFromDeserialization();
    }

    // What a control shows: text, image and tooltip (read by the runtime in that order).
    [StructLayout(LayoutKind.Sequential)]
    public class GUIContent
    {
        string m_Text = "";
        Texture m_Image;
        string m_Tooltip = "";
        // Unique over every content and every change of one: a window that saw the stamp keeps its title as read.
        long m_Stamp = NextStamp();

        static long s_LastStamp;
        static long NextStamp() { return System.Threading.Interlocked.Increment(ref s_LastStamp); }

        public static GUIContent none = new GUIContent("");

        public GUIContent() {}
        public GUIContent(string text) { m_Text = text; }
        public GUIContent(string text, Texture image) { m_Text = text; m_Image = image; }
        public GUIContent(string text, string tooltip) { m_Text = text; m_Tooltip = tooltip; }

        public string text { get { return m_Text; } set { if ((object)m_Text != (object)value) { m_Text = value; m_Stamp = NextStamp(); } } }
        public Texture image { get { return m_Image; } set { if ((object)m_Image != (object)value) { m_Image = value; m_Stamp = NextStamp(); } } }
        public string tooltip { get { return m_Tooltip; } set { if ((object)m_Tooltip != (object)value) { m_Tooltip = value; m_Stamp = NextStamp(); } } }
    }

    // One GUI event. The native record behind it is made by Init (or InitCopy) and freed by Cleanup; the GUI's
    // current event of each display is such a record, made the first time the display handles an event.
    public sealed class Event
    {
        internal IntPtr m_Ptr;

        static Event s_Current;
        static readonly Event[] s_MasterEvents = new Event[8];

        public Event() { Init(0); }
        public Event(int displayIndex) { Init(displayIndex); }
        public Event(Event other)
        {
            if (other == null)
                throw new ArgumentException("Event to copy from is null.");
            InitCopy(other);
        }

        ~Event() { Cleanup(); }

        public static Event current
        {
            get { return s_Current; }
            set { s_Current = value ?? s_MasterEvents[0]; if (s_Current != null) Internal_SetNativeEvent(s_Current.m_Ptr); }
        }

        // The native side makes the display's event current before every GUI event.
        static void Internal_MakeMasterEventCurrent(int displayIndex)
        {
            if (displayIndex < 0 || displayIndex >= s_MasterEvents.Length)
                return;
            Event master = s_MasterEvents[displayIndex];
            if (master == null)
            {
                master = new Event(displayIndex);
                s_MasterEvents[displayIndex] = master;
            }
            // A script may have made another event current meanwhile; the display takes its master back.
            Internal_SetNativeEvent(master.m_Ptr);
            s_Current = master;
        }

        // A record made by the native side; anything else is refused.
        internal static Event FromNativePointer(IntPtr pointer)
        {
            Event wrapper = (Event)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(Event));
            wrapper.InitPtr(pointer);
            return wrapper;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init(int displayIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitCopy(Event other);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InitPtr(IntPtr pointer);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_SetNativeEvent(IntPtr pointer);

        public extern EventType rawType { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern EventType type
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int displayIndex
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Use();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern EventType GetTypeForControl(int controlID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetEventCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool PopEvent(Event outEvent);

        public Vector2 mousePosition
        {
            get { Vector2 value; Internal_GetMousePosition(out value); return value; }
            set { INTERNAL_CALL_Internal_SetMousePosition(this, ref value); }
        }
        public Vector2 delta
        {
            get { Vector2 value; Internal_GetMouseDelta(out value); return value; }
            set { INTERNAL_CALL_Internal_SetMouseDelta(this, ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_SetMousePosition(Event self, ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_GetMousePosition(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_SetMouseDelta(Event self, ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_GetMouseDelta(out Vector2 value);

        public extern int button { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern EventModifiers modifiers { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float pressure { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int clickCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern char character { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern KeyCode keyCode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern string commandName { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public bool shift { get { return (modifiers & EventModifiers.Shift) != 0; } }
    }

    // The immediate-mode GUI's state of the current display.
    public class GUI
    {
        // The skin the controls without a style use: the game skin unless a script set another.
        static GUISkin s_UserSkin;
        public static GUISkin skin
        {
            get { return s_Skin as GUISkin ?? s_UserSkin ?? GUIUtility.GetDefaultSkin(); }
            set { s_UserSkin = value; }
        }

        static GUIStyle SkinStyle(Func<GUISkin, GUIStyle> pick)
        {
            GUISkin current = skin;
            GUIStyle style = current != null ? pick(current) : null;
            return style ?? GUIStyle.none;
        }

        public static void Label(Rect position, string text) { Label(position, new GUIContent(text), SkinStyle(k => k.label)); }
        public static void Box(Rect position, string text) { Box(position, new GUIContent(text), SkinStyle(k => k.box)); }
        public static void Box(Rect position, GUIContent content, GUIStyle style) { INTERNAL_CALL_DoLabel(ref position, content, style); }
        public static bool Button(Rect position, string text) { return Button(position, new GUIContent(text), SkinStyle(k => k.button)); }
        public static bool Button(Rect position, string text, GUIStyle style) { return Button(position, new GUIContent(text), style); }
        public static bool Toggle(Rect position, bool value, string text)
        {
            GUIStyle style = SkinStyle(k => k.toggle);
            int id = GUIUtility.GetControlID(0, FocusType.Native, position);
            return Toggle(position, id, value, new GUIContent(text), style);
        }

        public static Color color { get { Color c; INTERNAL_get_color(out c); return c; } set { INTERNAL_set_color(ref value); } }
        public static Color backgroundColor { get { Color c; INTERNAL_get_backgroundColor(out c); return c; } set { INTERNAL_set_backgroundColor(ref value); } }
        public static Color contentColor { get { Color c; INTERNAL_get_contentColor(out c); return c; } set { INTERNAL_set_contentColor(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_color(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_backgroundColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_backgroundColor(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_contentColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_contentColor(ref Color value);
        public static extern bool changed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public static string tooltip { get { return Internal_GetTooltip() ?? ""; } set { Internal_SetTooltip(value); } }
        internal static string mouseTooltip { get { return Internal_GetMouseTooltip(); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Internal_GetTooltip();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Internal_GetMouseTooltip();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetTooltip(string value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetNextControlName(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetNameOfFocusedControl();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void FocusControl(string name);

        // Windows declared outside OnGUI's own pass (an editor-style host) begin and end here.
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_BeginWindows();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_EndWindows();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InitializeGUIClipTexture();
        internal static extern Material blendMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal static extern Material blitMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool usePageScrollbars { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InternalRepaintEditorWindow();

        public static void Label(Rect position, string text, GUIStyle style) { Label(position, new GUIContent(text), style); }
        public static void Label(Rect position, GUIContent content, GUIStyle style) { INTERNAL_CALL_DoLabel(ref position, content, style); }
        public static bool Button(Rect position, GUIContent content, GUIStyle style) { return INTERNAL_CALL_DoButton(ref position, content, style); }
        public static bool Toggle(Rect position, int id, bool value, GUIContent content, GUIStyle style) { return INTERNAL_CALL_DoToggle(ref position, id, value, content, style); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_DoLabel(ref Rect position, GUIContent content, GUIStyle style);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_DoButton(ref Rect position, GUIContent content, GUIStyle style);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_DoToggle(ref Rect position, int id, bool value, GUIContent content, GUIStyle style);

        // A window's contents, drawn in the window's own coordinates; id is the window's ID.
        public delegate void WindowFunction(int id);

        // The skin of the window whose function runs (skins are not built yet: null outside).
        internal static object s_Skin;

        public static Matrix4x4 matrix { get { return GUIClip.GetMatrix(); } set { GUIClip.SetMatrix(value); } }

        // The title of a text-only declaration: the native side copies it, so one content serves every call.
        static readonly GUIContent s_TextTitle = new GUIContent();
        static GUIContent TextTitle(string text)
        {
            s_TextTitle.text = text;
            return s_TextTitle;
        }

        // Declares a window for this pass; answers where it is (a dragged window keeps the dragged rectangle).
        public static Rect Window(int id, Rect clientRect, WindowFunction func, string text, GUIStyle style)
        {
            return Window(id, clientRect, func, TextTitle(text), style);
        }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent title, GUIStyle style)
        {
            Rect result;
            INTERNAL_CALL_DoWindow(id, ref clientRect, func, title, style, s_Skin, true, out result);
            return result;
        }
        // Takes every mouse press and key until it is no longer declared.
        public static Rect ModalWindow(int id, Rect clientRect, WindowFunction func, string text, GUIStyle style)
        {
            Rect result;
            INTERNAL_CALL_DoModalWindow(id, ref clientRect, func, TextTitle(text), style, s_Skin, out result);
            return result;
        }
        // From inside a window function: a press in the rectangle (window coordinates) drags the window.
        public static void DragWindow(Rect position) { INTERNAL_CALL_DragWindow(ref position); }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void FocusWindow(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UnfocusWindow();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void BringWindowToFront(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void BringWindowToBack(int windowID);

        // Called by the native side to run a window's contents with the window's skin.
        static void CallWindowDelegate(WindowFunction func, int id, object skin, int forceRect, float width, float height, GUIStyle style)
        {
            object previous = s_Skin;
            s_Skin = skin;
            ++GUIUtility.s_GUIDepth;
            try
            {
                func(id);
            }
            finally
            {
                s_Skin = previous;
            }
            // A throw is ended by GUIUtility.EndGUIFromException, which counts the depth down itself.
            --GUIUtility.s_GUIDepth;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DoWindow(int id, ref Rect clientRect, WindowFunction func, GUIContent title, GUIStyle style, object skin, bool forceRectOnLayout, out Rect result);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DoModalWindow(int id, ref Rect clientRect, WindowFunction func, GUIContent title, GUIStyle style, object skin, out Rect result);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_DragWindow(ref Rect position);

        // Behaviours with a lower depth take input first and are drawn last.
        public static extern int depth
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    // The windows of the current display by ID.
    public class GUILayoutUtility
    {
        public static Rect GetWindowRect(int windowID) { Rect result; INTERNAL_CALL_Internal_GetWindowRect(windowID, out result); return result; }
        public static void MoveWindow(int windowID, Rect r) { INTERNAL_CALL_Internal_MoveWindow(windowID, ref r); }
        public static Rect GetWindowsBounds() { Rect result; INTERNAL_CALL_GetWindowsBounds(out result); return result; }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_GetWindowRect(int windowID, out Rect result);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_MoveWindow(int windowID, ref Rect r);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetWindowsBounds(out Rect result);
    }

    // The drag state of a slider control; the engine looks the class up with the GUI's.
    internal sealed class SliderState
    {
    }

    // A set of styles the controls draw with; the game skin is a stored one of the built-in resources.
    public sealed class GUISkin : ScriptableObject
    {
        [SerializeField] GUIStyle m_box;
        [SerializeField] GUIStyle m_button;
        [SerializeField] GUIStyle m_label;
        [SerializeField] GUIStyle m_toggle;
        [SerializeField] GUIStyle m_window;

        public GUIStyle box { get { return m_box; } set { m_box = value; } }
        public GUIStyle button { get { return m_button; } set { m_button = value; } }
        public GUIStyle label { get { return m_label; } set { m_label = value; } }
        public GUIStyle toggle { get { return m_toggle; } set { m_toggle = value; } }
        public GUIStyle window { get { return m_window; } set { m_window = value; } }
    }

    public sealed class GUISettings
    {
        // Caret flashes a second, from the system's blink time.
        public float cursorFlashSpeed { get { return Internal_GetCursorFlashSpeed(); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_GetCursorFlashSpeed();
    }

    // Thrown by ExitGUI to leave OnGUI at once; the GUI swallows it.
    public sealed class ExitGUIException : Exception
    {
    }

    public class GUIUtility
    {
        internal static int s_SkinMode;
        internal static int s_OriginalID;
        internal static int s_GUIDepth;

        public static int GetControlID(FocusType focus) { return GetControlID(0, focus); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetControlID(int hint, FocusType focus);

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetPermanentControlID();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetHotControl();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetHotControl(int value);

        public static int hotControl
        {
            get { return Internal_GetHotControl(); }
            set { Internal_SetHotControl(value); }
        }

        public static extern int keyboardControl
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static void ExitGUI() { throw new ExitGUIException(); }

        public static extern bool hasModalWindow { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static int GetControlID(int hint, FocusType focus, Rect position) { return INTERNAL_CALL_Internal_GetNextControlID2(hint, focus, ref position); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_GetNextControlID2(int hint, FocusType focus, ref Rect rect);
        internal static extern bool mouseUsed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        internal static extern bool textFieldInput { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        internal static float pixelsPerPoint { get { return Internal_GetPixelsPerPoint(); } }
        internal static int guiDepth { get { return Internal_GetGUIDepth(); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_GetPixelsPerPoint();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetGUIDepth();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetDidGUIWindowsEatLastEvent(bool value);
        public static extern string systemCopyBuffer { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // The native side answers a stored behaviour: only one whose script is GUISkin is taken as a skin.
        internal static GUISkin GetDefaultSkin() { return Internal_GetDefaultSkin(s_SkinMode) as GUISkin; }
        public static GUISkin GetBuiltinSkin(int skin) { return Internal_GetBuiltinSkin(skin) as GUISkin; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Object Internal_GetDefaultSkin(int skinMode);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Object Internal_GetBuiltinSkin(int skin);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_ExitGUI();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void UpdateUndoName();

        // Called by the native side around every OnGUI.
        static void BeginGUI(int skinMode, int instanceID, int useGUILayout)
        {
            s_SkinMode = skinMode;
            s_OriginalID = instanceID;
            ++s_GUIDepth;
        }

        static void EndGUI(int layoutType)
        {
            --s_GUIDepth;
        }

        // Whether the exception is the GUI's own way out of OnGUI (then it is not logged).
        static bool EndGUIFromException(Exception exception)
        {
            --s_GUIDepth;
            while (exception is TargetInvocationException && exception.InnerException != null)
                exception = exception.InnerException;
            return exception is ExitGUIException;
        }
    }

    // The nested groups of the current display: local coordinates, clipping and the GUI matrix.
    public sealed class GUIClip
    {
        public static void Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
        {
            INTERNAL_CALL_Push(ref screenRect, ref scrollOffset, ref renderOffset, resetOffset);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Push(ref Rect screenRect, ref Vector2 scrollOffset, ref Vector2 renderOffset, bool resetOffset);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Pop();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Reapply();
        public static extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static Rect GetTopRect() { Rect value; INTERNAL_CALL_GetTopRect(out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetTopRect(out Rect value);

        public static Rect topmostRect { get { Rect value; INTERNAL_get_topmostRect(out value); return value; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_topmostRect(out Rect value);

        public static Rect visibleRect { get { Rect value; INTERNAL_get_visibleRect(out value); return value; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_visibleRect(out Rect value);

        public static Matrix4x4 GetMatrix() { Matrix4x4 value; INTERNAL_CALL_GetMatrix(out value); return value; }
        public static void SetMatrix(Matrix4x4 m) { INTERNAL_CALL_SetMatrix(ref m); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetMatrix(ref Matrix4x4 m);

        public static Vector2 Unclip(Vector2 pos) { INTERNAL_CALL_Unclip_Vector2(ref pos); return pos; }
        public static Rect Unclip(Rect rect) { INTERNAL_CALL_Unclip_Rect(ref rect); return rect; }
        public static Vector2 Clip(Vector2 absolutePos) { INTERNAL_CALL_Clip_Vector2(ref absolutePos); return absolutePos; }
        public static Rect Clip(Rect absoluteRect) { INTERNAL_CALL_Internal_Clip_Rect(ref absoluteRect); return absoluteRect; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Unclip_Vector2(ref Vector2 pos);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Unclip_Rect(ref Rect rect);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Clip_Vector2(ref Vector2 pos);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_Clip_Rect(ref Rect rect);

        public static Vector2 absoluteMousePosition { get { Vector2 value; Internal_GetAbsoluteMousePosition(out value); return value; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_GetAbsoluteMousePosition(out Vector2 value);
    }

    // On an OnGUI method: the displays (bit d for display d) that the behaviour draws on.
    [AttributeUsage(AttributeTargets.Method)]
    public class GUITargetAttribute : Attribute
    {
        internal int displayMask;

        public GUITargetAttribute() { displayMask = -1; }
        public GUITargetAttribute(int displayIndex) { displayMask = 1 << displayIndex; }
        public GUITargetAttribute(int displayIndex, int displayIndex1) { displayMask = (1 << displayIndex) | (1 << displayIndex1); }
        public GUITargetAttribute(int displayIndex, int displayIndex1, params int[] displayIndexList)
        {
            displayMask = (1 << displayIndex) | (1 << displayIndex1);
            foreach (int index in displayIndexList)
                displayMask |= 1 << index;
        }

        // -1 when the method has no attribute.
        static int GetGUITargetAttrValue(Type klass, string methodName)
        {
            MethodInfo method = klass.GetMethod(methodName, BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance);
            if (method == null)
                return -1;
            object[] attributes = method.GetCustomAttributes(true);
            foreach (object attribute in attributes)
            {
                GUITargetAttribute target = attribute as GUITargetAttribute;
                if (target != null)
                    return target.displayMask;
            }
            return -1;
        }
    }
}
