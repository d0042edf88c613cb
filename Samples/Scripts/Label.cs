using OrbelEngine;

namespace Sample
{
    // The courtyard's title: lays its text out with the courtyard's font once it starts and says what it got.
    public class Label : MonoBehaviour
    {
        public Font font;
        public string text;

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
        }
    }
}
