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
}
