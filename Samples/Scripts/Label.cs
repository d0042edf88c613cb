using System.Collections.Generic;
using OrbelEngine;

namespace Sample
{
    // The courtyard's title: lays its text out with the courtyard's font once it starts and says what it got, turns
    // the glyph quads into a mesh, then dresses its canvas renderer with that mesh, the default canvas material, the
    // font's texture and a warm colour.
    public class Label : MonoBehaviour
    {
        public Font font;
        public string text;
        public Texture texture;

        Mesh mesh;

        void Start()
        {
            if (font == null)
            {
                Debug.Log("Label has no font", this);
                return;
            }
            TextGenerationSettings settings = new TextGenerationSettings();
            settings.font = font;
            settings.color = new Color { r = 1, g = 1, b = 1, a = 1 };
            settings.scaleFactor = 1;
            settings.lineSpacing = 1;
            settings.textAnchor = TextAnchor.UpperLeft;
            settings.generationExtents = new Vector2 { x = 400, y = 60 };
            // The label's rectangle hangs from its top-left corner: the text is laid out below that point.
            settings.pivot = new Vector2 { x = 0, y = 1 };
            using (TextGenerator generator = new TextGenerator())
            {
                generator.Populate(text, settings);
                int lines = generator.lineCount;
                Debug.Log("Label laid out " + generator.vertexCount + " vertices, " + generator.characterCount +
                          " characters, " + lines + (lines == 1 ? " line" : " lines"), this);
                List<UIVertex> quads = new List<UIVertex>();
                generator.GetVertices(quads);
                mesh = MeshFromQuads(quads);
            }
            ShowOnCanvas();
            LogSystemFont("DejaVu Sans", 24);
        }

        // A dynamic font from the system's fonts: whether the name is installed, and the glyph it packs for 'C'.
        void LogSystemFont(string name, int size)
        {
            bool listed = System.Array.IndexOf(Font.GetOSInstalledFontNames(), name) >= 0;
            Font systemFont = Font.CreateDynamicFontFromOSFont(name, size);
            systemFont.RequestCharactersInTexture(text);
            CharacterInfo c;
            string glyph = systemFont.GetCharacterInfo('C', out c)
                ? c.vert.width + " x " + (-c.vert.height) + ", advance " + c.width
                : "not rasterised";
            Debug.Log("Label OS font " + name + " listed " + listed + "; 'C' at " + size + " px " + glyph, this);
        }

        // Four vertices a quad, in the generator's order; two triangles each: 0, 1, 2 and 2, 3, 0.
        Mesh MeshFromQuads(List<UIVertex> quads)
        {
            int quadCount = quads.Count / 4;
            List<Vector3> positions = new List<Vector3>(quadCount * 4);
            List<Color32> colors = new List<Color32>(quadCount * 4);
            List<Vector2> uvs = new List<Vector2>(quadCount * 4);
            List<int> triangles = new List<int>(quadCount * 6);
            for (int quad = 0; quad < quadCount; ++quad)
            {
                int first = quad * 4;
                for (int corner = 0; corner < 4; ++corner)
                {
                    UIVertex vertex = quads[first + corner];
                    positions.Add(vertex.position);
                    colors.Add(vertex.color);
                    uvs.Add(vertex.uv0);
                }
                triangles.Add(first);
                triangles.Add(first + 1);
                triangles.Add(first + 2);
                triangles.Add(first + 2);
                triangles.Add(first + 3);
                triangles.Add(first);
            }
            Mesh result = new Mesh();
            result.SetVertices(positions);
            result.SetColors(colors);
            result.SetUVs(0, uvs);
            result.SetTriangles(triangles, 0);
            Debug.Log("Label mesh " + positions.Count + " vertices, " + triangles.Count + " indices", this);
            return result;
        }

        // On an overlay canvas the screen is the canvas's world space: no camera is needed.
        static bool HoldsScreenPoint(RectTransform rect, float x, float y)
        {
            return RectTransformUtility.RectangleContainsScreenPoint(rect, new Vector2 { x = x, y = y });
        }

        void ShowOnCanvas()
        {
            CanvasRenderer canvasRenderer = GetComponent<CanvasRenderer>();
            Transform parent = transform.parent;
            Canvas canvas = parent == null ? null : parent.GetComponent<Canvas>();
            if (canvasRenderer == null || canvas == null)
            {
                Debug.Log("Label is on no canvas", this);
                return;
            }
            if (mesh != null)
                canvasRenderer.SetMesh(mesh);
            canvasRenderer.materialCount = 1;
            canvasRenderer.SetMaterial(Canvas.GetDefaultCanvasMaterial(), 0);
            canvasRenderer.SetTexture(texture);
            canvasRenderer.SetColor(new Color { r = 1, g = 0.9f, b = 0.6f, a = 1 });
            bool overlay = canvas.renderMode == RenderMode.ScreenSpaceOverlay;
            int materials = canvasRenderer.materialCount;
            Debug.Log("Label on " + canvas.name + ": overlay " + overlay + ", root " + canvas.isRootCanvas + ", " +
                      materials + (materials == 1 ? " material" : " materials"), this);
            Rect pixels = canvas.pixelRect;
            Debug.Log("Label canvas display " + canvas.targetDisplay + ", pixel rect (" + (int)pixels.x + ", " +
                      (int)pixels.y + ", " + (int)pixels.width + ", " + (int)pixels.height + ")", this);
            RectTransform rect = transform as RectTransform;
            Debug.Log("Label holds screen point (100, 440): " + HoldsScreenPoint(rect, 100, 440) + ", (100, 100): " +
                      HoldsScreenPoint(rect, 100, 100), this);
        }
    }
}
