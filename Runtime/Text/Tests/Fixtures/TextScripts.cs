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

    // Scripts reading and setting fonts, GUI texts and text meshes.
    public static class TextComponentCalls
    {
        static string Failure(Exception e) { return e.GetType().Name + ":" + e.Message; }

        public static string Anchor(GUIText text)
        {
            text.anchor = (TextAnchor)70000;
            text.pixelOffset = new Vector2 { x = 1.5f, y = -2f };
            text.richText = false;
            return (int)text.anchor + " " + text.pixelOffset.x + " " + text.pixelOffset.y + " " + text.richText;
        }

        // Each call on a destroyed element, as the exception it raised.
        public static string Destroyed(GUIText text, TextMesh mesh)
        {
            string seen = "";
            try { text.anchor = TextAnchor.LowerRight; } catch (Exception e) { seen += Failure(e) + ";"; }
            try { seen += mesh.text; } catch (Exception e) { seen += Failure(e) + ";"; }
            return seen;
        }

        // The element's own material: the same copy every time.
        public static string Material(GUIText text)
        {
            Material first = text.material;
            Material second = text.material;
            return (first != null) + " " + ReferenceEquals(first, second);
        }

        public static string SameColour(TextMesh mesh)
        {
            Color colour = mesh.color;
            mesh.color = colour;
            mesh.text = mesh.text;
            mesh.color = new Color(1f, 0f, 0f, 1f);
            Color red = mesh.color;
            return red.r + " " + red.g + " " + red.a;
        }

        // Reads the records, changes the second and writes them back, then reads them again.
        public static string Characters(Font font)
        {
            CharacterInfo[] infos = font.characterInfo;
            infos[1].index = 1000;
            infos[1].width = 7.5f;
            infos[1].size = 3;
            infos[1].style = FontStyle.Italic;
            infos[1].flipped = true;
            infos[1].uv = new Rect { x = 0.25f, y = 0.5f, width = 0.125f, height = 1f };
            font.characterInfo = infos;
            CharacterInfo[] again = font.characterInfo;
            CharacterInfo c = again[1];
            return again.Length + " " + c.index + " " + c.width + " " + c.size + " " + c.style + " " + c.flipped + " " +
                   c.uv.x + " " + c.uv.width + " " + font.ascent + " " + font.lineHeight + " " + font.fontSize + " " +
                   font.HasCharacter('A') + " " + font.HasCharacter('\u00e9');
        }
    }
}
