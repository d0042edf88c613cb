using System.Text;
using OrbelEngine;

namespace PlayerFrameTests
{
    // On its third frame renders its camera into a texture of its own, logs the picture a row a line (bottom row
    // first, "Frame row N: " and each pixel's red, green and blue in hex) and quits.
    public class FrameGrab : MonoBehaviour
    {
        const int Width = 160;
        const int Height = 120;
        int m_Frames;

        void Update()
        {
            if (++m_Frames < 3)
                return;
            Camera view = GetComponent<Camera>();
            RenderTexture target = new RenderTexture(Width, Height, 24);
            view.targetTexture = target;
            view.Render();
            RenderTexture.active = target;
            Texture2D picture = new Texture2D(Width, Height, TextureFormat.RGB24, false);
            Rect all = new Rect();
            all.width = Width;
            all.height = Height;
            picture.ReadPixels(all, 0, 0);
            RenderTexture.active = null;
            view.targetTexture = null;
            Color32[] pixels = picture.GetPixels32();
            for (int row = 0; row < Height; ++row) {
                StringBuilder line = new StringBuilder("Frame row " + row + ": ");
                for (int column = 0; column < Width; ++column) {
                    Color32 p = pixels[row * Width + column];
                    line.Append(p.r.ToString("x2")).Append(p.g.ToString("x2")).Append(p.b.ToString("x2"));
                }
                Debug.Log(line.ToString());
            }
            Debug.Log("Frame written, " + view.actualRenderingPath);
            Application.Quit();
        }
    }

    // Logs how many displays there are, activates display 1 and draws it with a camera of its own clearing to
    // blue; its GUI pass on display 1 reads that display's frame back once and logs what it holds.
    public class SecondDisplay : MonoBehaviour
    {
        bool m_Read;

        void Start()
        {
            Debug.Log("Second display: " + Display.displays.Length + " displays at start");
            if (Display.displays.Length < 2)
                return;
            Display.displays[1].Activate();
            Camera view = gameObject.AddComponent<Camera>();
            view.targetDisplay = 1;
            view.clearFlags = CameraClearFlags.SolidColor;
            view.backgroundColor = new Color(0, 0, 1, 1);
            view.cullingMask = 0;
        }

        [GUITarget(1)]
        void OnGUI()
        {
            if (m_Read || Event.current.type != EventType.Repaint)
                return;
            m_Read = true;
            int width = Display.displays[1].renderingWidth;
            int height = Display.displays[1].renderingHeight;
            Texture2D picture = new Texture2D(width, height, TextureFormat.RGB24, false);
            Rect all = new Rect();
            all.width = width;
            all.height = height;
            picture.ReadPixels(all, 0, 0);
            int blue = 0;
            foreach (Color32 p in picture.GetPixels32())
                if (p.r == 0 && p.g == 0 && p.b == 255)
                    ++blue;
            Debug.Log("Second display read " + width + " x " + height + ": " + blue + " blue");
        }
    }
}
