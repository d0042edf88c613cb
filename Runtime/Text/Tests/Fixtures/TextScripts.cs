using System;
using System.Collections.Generic;
using OrbelEngine;

namespace TextTests
{
    // Each call drives a TextGenerator from a script and answers what the script saw as text; an exception comes
    // back as "Type:message".
    public static class TextCalls
    {
        static string Failure(Exception e) { return e.GetType().Name + ":" + e.Message; }

        static TextGenerationSettings Settings(Font font, float width, float height)
        {
            TextGenerationSettings settings = new TextGenerationSettings();
            settings.font = font;
            settings.color = new Color { r = 1, g = 1, b = 1, a = 1 };
            settings.scaleFactor = 1;
            settings.lineSpacing = 1;
            settings.generationExtents = new Vector2 { x = width, y = height };
            return settings;
        }

        // A dynamic font from the system's fonts: its listed names, a glyph it packed and one it did not, and how
        // often scripts hear of a rebuilt texture when large glyphs overflow it.
        public static string DynamicFont()
        {
            string[] names = Font.GetOSInstalledFontNames();
            bool listed = Array.IndexOf(names, "DejaVu Sans") >= 0;
            Font font = Font.CreateDynamicFontFromOSFont("DejaVu Sans", 24);
            font.RequestCharactersInTexture("COURTYARD");
            CharacterInfo c;
            bool found = font.GetCharacterInfo('C', out c);
            CharacterInfo z;
            bool missing = font.GetCharacterInfo('Z', out z);
            int rebuilt = 0;
            Action<Font> count = f => { if (f == font) rebuilt++; };
            Font.textureRebuilt += count;
            font.RequestCharactersInTexture("ABCDEFGHIJKLMNOP", 200);
            Font.textureRebuilt -= count;
            CharacterInfo big;
            bool bigFound = font.GetCharacterInfo('P', out big, 200);
            return listed + " " + font.dynamic + " " + found + " " + c.index + " " + c.vert.width + " " + c.width + " " +
                   missing + " " + rebuilt + " " + bigFound + " " + big.size;
        }

        public static string NeverPopulated()
        {
            TextGenerator generator = new TextGenerator();
            return generator.vertexCount + " " + generator.characterCount + " " + generator.lineCount + " " +
                   generator.fontSizeUsedForBestFit + " " + generator.GetVerticesArray().Length;
        }

        public static string Disposed()
        {
            TextGenerator generator = new TextGenerator();
            generator.Dispose();
            generator.Dispose();
            try { return "count " + generator.vertexCount; }
            catch (Exception e) { return Failure(e); }
        }

        public static string NullList(Font font)
        {
            TextGenerator generator = new TextGenerator();
            generator.Populate("a", Settings(font, 100, 100));
            try { generator.GetVertices(null); return "filled"; }
            catch (Exception e) { return Failure(e); }
        }

        // The list call takes any object: a list of another type, or an object shaped like a list, is refused.
        public static string ForeignLists(Font font)
        {
            TextGenerator generator = new TextGenerator();
            generator.Populate("a", Settings(font, 100, 100));
            System.Reflection.MethodInfo fill = typeof(TextGenerator).GetMethod("GetVerticesInternal",
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance);
            string seen = "";
            foreach (object list in new object[] { new List<string> { "x" }, new ListShaped() }) {
                try { fill.Invoke(generator, new object[] { list }); seen += "filled;"; }
                catch (System.Reflection.TargetInvocationException e) { seen += Failure(e.InnerException) + ";"; }
            }
            return seen;
        }

        class ListShaped
        {
            object _items = "not an array";
            int _size = 1000;
            int _version = 0;
        }

        public static string BestFit(Font font)
        {
            TextGenerator generator = new TextGenerator();
            TextGenerationSettings settings = Settings(font, 400, 16);
            settings.resizeTextForBestFit = true;
            settings.resizeTextMinSize = 10;
            settings.resizeTextMaxSize = 20;
            bool populated = generator.Populate("ab", settings);
            return populated + " " + generator.fontSizeUsedForBestFit;
        }

        // The records copied into lists: a list whose array is long enough keeps it; its enumerators fail after.
        public static string Lists(Font font)
        {
            TextGenerator generator = new TextGenerator();
            generator.Populate("ab\ncd", Settings(font, 400, 100));
            List<UIVertex> vertices = new List<UIVertex>(100);
            List<UICharInfo> characters = new List<UICharInfo>();
            List<UILineInfo> lines = new List<UILineInfo>();
            generator.GetVertices(vertices);
            generator.GetCharacters(characters);
            generator.GetLines(lines);
            string kept = vertices.Capacity == 100 ? "kept" : "replaced";
            var enumerator = lines.GetEnumerator();
            generator.GetLines(lines);
            string stale;
            try { enumerator.MoveNext(); stale = "stale enumerator ran"; }
            catch (InvalidOperationException) { stale = "stale enumerator refused"; }
            UILineInfo second = lines[1];
            UIVertex d = generator.GetVerticesArray()[16];
            // Whole numbers only: the runtime's float formatting needs a native helper library.
            return vertices.Count + " " + kept + " " + characters.Count + " " + lines.Count + " " + stale + " line " +
                   second.startCharIdx + " top " + (int)second.topY + " d " + (int)d.position.x + "," +
                   (int)d.position.y + " " + d.color.a + " normal " + (int)d.normal.z + " " +
                   (int)Math.Round(generator.rectExtents.width * 10000);
        }
    }
}
