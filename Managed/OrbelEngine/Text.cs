using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrbelEngine
{
    public enum FontStyle { Normal, Bold, Italic, BoldAndItalic }
    public enum TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight }
    public enum TextAlignment { Left, Center, Right }
    public enum HorizontalWrapMode { Wrap, Overflow }
    public enum VerticalWrapMode { Truncate, Overflow }

    // A font asset: glyphs over a texture, or rasterised on request for a dynamic font.
    public sealed class Font : Object
    {
        // Raised when a dynamic font's texture was rebuilt and text laid out with it must be laid out again.
        public static event Action<Font> textureRebuilt;

        Font() { }

        // A new empty font of that name.
        public Font(string name) { Internal_CreateFont(this, name); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateFont(Font self, string name);

        public extern Material material
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern string[] fontNames
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern CharacterInfo[] characterInfo
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int ascent { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int lineHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int fontSize { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Whether the font holds the character at its own size and style.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool HasCharacter(char c);

        // A dynamic font over the system's fonts of that name (the first found that has a character).
        public static Font CreateDynamicFontFromOSFont(string fontname, int size)
        {
            return CreateDynamicFontFromOSFont(new string[] { fontname }, size);
        }

        public static Font CreateDynamicFontFromOSFont(string[] fontnames, int size)
        {
            Font font = new Font();
            Internal_CreateDynamicFont(font, fontnames, size);
            return font;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateDynamicFont(Font self, string[] names, int size);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] GetOSInstalledFontNames();
        public extern bool dynamic { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Puts the glyphs of the characters at that size and style into the font's texture.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RequestCharactersInTexture(string characters, int size, FontStyle style);
        public void RequestCharactersInTexture(string characters, int size) { RequestCharactersInTexture(characters, size, FontStyle.Normal); }
        public void RequestCharactersInTexture(string characters) { RequestCharactersInTexture(characters, 0, FontStyle.Normal); }

        // False when the font's texture holds no glyph for the character at that size and style.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool GetCharacterInfo(char ch, out CharacterInfo info, int size, FontStyle style);
        public bool GetCharacterInfo(char ch, out CharacterInfo info, int size) { return GetCharacterInfo(ch, out info, size, FontStyle.Normal); }
        public bool GetCharacterInfo(char ch, out CharacterInfo info) { return GetCharacterInfo(ch, out info, 0, FontStyle.Normal); }

        static void InvokeTextureRebuilt_Internal(Font font)
        {
            Action<Font> handler = textureRebuilt;
            if (handler != null)
                handler(font);
        }
    }

    // One glyph as scripts see it.
    [StructLayout(LayoutKind.Sequential)]
    public struct CharacterInfo
    {
        public int index;
        public Rect uv;
        public Rect vert;
        public float width;
        public int size;
        public FontStyle style;
        public bool flipped;
    }

    // The records of laid-out text: native code copies them field for field.
    [StructLayout(LayoutKind.Sequential)]
    public struct UIVertex
    {
        public Vector3 position;
        public Vector3 normal;
        public Color32 color;
        public Vector2 uv0;
        public Vector2 uv1;
        public Vector4 tangent;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct UICharInfo
    {
        public Vector2 cursorPos;
        public float charWidth;
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct UILineInfo
    {
        public int startCharIdx;
        public int height;
        public float topY;
    }

    public struct TextGenerationSettings
    {
        public Font font;
        public Color color;
        public int fontSize;
        public float lineSpacing;
        public bool richText;
        public float scaleFactor;
        public FontStyle fontStyle;
        public TextAnchor textAnchor;
        public bool alignByGeometry;
        public bool resizeTextForBestFit;
        public int resizeTextMinSize;
        public int resizeTextMaxSize;
        public bool updateBounds;
        public VerticalWrapMode verticalOverflow;
        public HorizontalWrapMode horizontalOverflow;
        public Vector2 generationExtents;
        public Vector2 pivot;
        public bool generateOutOfBounds;
    }

    // Lays text out into a rectangle and keeps the vertices, characters and lines of the last layout.
    public sealed class TextGenerator : IDisposable
    {
        internal IntPtr m_Ptr;

        public TextGenerator() { Init(); }
        ~TextGenerator() { Dispose_cpp(); }

        public void Dispose()
        {
            Dispose_cpp();
            GC.SuppressFinalize(this);
        }

        public bool Populate(string str, TextGenerationSettings settings)
        {
            Color color = settings.color;
            return INTERNAL_CALL_Populate_Internal_cpp(this, str, settings.font, ref color, settings.fontSize,
                settings.scaleFactor, settings.lineSpacing, settings.fontStyle, settings.richText,
                settings.resizeTextForBestFit, settings.resizeTextMinSize, settings.resizeTextMaxSize,
                settings.verticalOverflow, settings.horizontalOverflow, settings.updateBounds, settings.textAnchor,
                settings.generationExtents.x, settings.generationExtents.y, settings.pivot.x, settings.pivot.y,
                settings.generateOutOfBounds, settings.alignByGeometry);
        }

        public Rect rectExtents
        {
            get
            {
                Rect value;
                INTERNAL_get_rectExtents(out value);
                return value;
            }
        }

        public extern int vertexCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int characterCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int lineCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int fontSizeUsedForBestFit { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public void GetVertices(List<UIVertex> vertices) { GetVerticesInternal(vertices); }
        public void GetCharacters(List<UICharInfo> characters) { GetCharactersInternal(characters); }
        public void GetLines(List<UILineInfo> lines) { GetLinesInternal(lines); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Dispose_cpp();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Populate_Internal_cpp(TextGenerator self, string str, Font font, ref Color color,
            int fontSize, float scaleFactor, float lineSpacing, FontStyle style, bool richText, bool resizeTextForBestFit,
            int resizeTextMinSize, int resizeTextMaxSize, VerticalWrapMode verticalOverFlow,
            HorizontalWrapMode horizontalOverflow, bool updateBounds, TextAnchor anchor, float extentsX, float extentsY,
            float pivotX, float pivotY, bool generateOutOfBounds, bool alignByGeometry);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_rectExtents(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetVerticesInternal(object vertices);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetCharactersInternal(object characters);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetLinesInternal(object lines);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern UIVertex[] GetVerticesArray();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern UICharInfo[] GetCharactersArray();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern UILineInfo[] GetLinesArray();
    }

    // A string on screen at its transform's viewport position, drawn by the cameras' GUI layers.
    public sealed class GUIText : GUIElement
    {
        public extern string text { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Material material { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Font font { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern TextAlignment alignment { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern TextAnchor anchor { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float lineSpacing { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float tabSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int fontSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern FontStyle fontStyle { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool richText { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public Vector2 pixelOffset
        {
            get { Vector2 value; Internal_GetPixelOffset(out value); return value; }
            set { INTERNAL_CALL_Internal_SetPixelOffset(this, ref value); }
        }
        public Color color
        {
            get { Color value; INTERNAL_get_color(out value); return value; }
            set { INTERNAL_set_color(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_GetPixelOffset(out Vector2 output);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_Internal_SetPixelOffset(GUIText self, ref Vector2 p);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_color(ref Color value);
    }

    // A string laid out as a mesh that the game object's mesh renderer draws; rebuilt only when a value changes.
    public sealed class TextMesh : Component
    {
        public extern string text { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Font font { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int fontSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern FontStyle fontStyle { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float offsetZ { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern TextAlignment alignment { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern TextAnchor anchor { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float characterSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float lineSpacing { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float tabSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool richText { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public Color color
        {
            get { Color value; INTERNAL_get_color(out value); return value; }
            set { INTERNAL_set_color(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_color(ref Color value);
    }
}
