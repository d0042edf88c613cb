using OrbelEngine;

namespace Sample
{
    // The courtyard's title: lays its text out with the courtyard's font once it starts and says what it got, then
    // dresses its canvas renderer with the default canvas material, the font's texture and a warm colour.
    public class Label : MonoBehaviour
    {
        public Font font;
        public string text;
        public Texture texture;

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
            using (TextGenerator generator = new TextGenerator())
            {
                generator.Populate(text, settings);
                int lines = generator.lineCount;
                Debug.Log("Label laid out " + generator.vertexCount + " vertices, " + generator.characterCount +
                          " characters, " + lines + (lines == 1 ? " line" : " lines"), this);
            }
            ShowOnCanvas();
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
            canvasRenderer.materialCount = 1;
            canvasRenderer.SetMaterial(Canvas.GetDefaultCanvasMaterial(), 0);
            canvasRenderer.SetTexture(texture);
            canvasRenderer.SetColor(new Color { r = 1, g = 0.9f, b = 0.6f, a = 1 });
            bool overlay = canvas.renderMode == RenderMode.ScreenSpaceOverlay;
            int materials = canvasRenderer.materialCount;
            Debug.Log("Label on " + canvas.name + ": overlay " + overlay + ", root " + canvas.isRootCanvas + ", " +
                      materials + (materials == 1 ? " material" : " materials"), this);
        }
    }
}
