using OrbelEngine;

namespace Sample
{
// Paints the plaque's picture from a script: a 2 x 2 texture of four colours, encoded as PNG and read back into
// a new texture that the plaque's own material shows, and, where the device renders into textures, a borrowed
// 64 x 64 render target; then packs the picture into an atlas.
public class Plaque : MonoBehaviour
{
    static Color32 C(byte r, byte g, byte b)
    {
        Color32 c = new Color32();
        c.r = r;
        c.g = g;
        c.b = b;
        c.a = 255;
        return c;
    }

    Texture2D picture;

    void Start()
    {
        Texture2D source = new Texture2D(2, 2, TextureFormat.RGBA32, false);
        source.filterMode = FilterMode.Point;
        source.SetPixels32(new Color32[] { C(255, 0, 0), C(0, 255, 0), C(0, 0, 255), C(255, 255, 255) });
        source.Apply();
        byte[] png = source.EncodeToPNG();
        picture = new Texture2D(1, 1);
        picture.filterMode = FilterMode.Point;
        picture.LoadImage(png);
        Renderer renderer = GetComponent<MeshRenderer>();
        if (renderer && renderer.material)
            renderer.material.SetTexture("_MainTex", picture);
        Color32 pixel = picture.GetPixels32()[1];
        string line = "Plaque texture " + source.width + " x " + source.height + " " + source.format + ", PNG " +
                      png.Length + " bytes, reloaded " + picture.width + " x " + picture.height +
                      ", pixel (1, 0) is (" + pixel.r + ", " + pixel.g + ", " + pixel.b + ", " + pixel.a + "); ";
        Debug.Log(line + RenderTarget(), this);
        Debug.Log(Atlas(source), this);
    }

    // The picture with three 1 x 1 textures: the largest goes first, the small ones fill the cuts beside it.
    static string Atlas(Texture2D source)
    {
        Texture2D[] parts = new Texture2D[] { source, new Texture2D(1, 1), new Texture2D(1, 1), new Texture2D(1, 1) };
        Texture2D atlas = new Texture2D(1, 1);
        Rect[] places = atlas.PackTextures(parts, 0, 64);
        if (places == null)
            return "Plaque atlas refused";
        System.Globalization.CultureInfo invariant = System.Globalization.CultureInfo.InvariantCulture;
        Rect last = places[3];
        return "Plaque atlas " + atlas.width + " x " + atlas.height + ", last at (" + last.x.ToString("F2", invariant) +
               ", " + last.y.ToString("F2", invariant) + ")";
    }

    static string RenderTarget()
    {
        if (!SystemInfo.supportsRenderTextures)
            return "render textures not supported";
        RenderTexture target = RenderTexture.GetTemporary(64, 64, 24);
        if (target == null)
            return "render texture refused";
        string made = "render texture " + target.width + " x " + target.height + " depth " + target.depth +
                      " created " + target.Create();
        RenderTexture.ReleaseTemporary(target);
        return made;
    }
    }
}
