using System.Runtime.CompilerServices;
using OrbelEngine;

namespace Bench
{
    // The texture calls the texture benchmark times, each in a loop of its own, and the plain copies they are held
    // against: the same bytes into a new managed array and back through empty-bodied internal calls.
    public static class TextureLoops
    {
        public static int EncodePNG(Texture2D texture, int count)
        {
            int bytes = 0;
            for (int i = 0; i < count; ++i) bytes += texture.EncodeToPNG().Length;
            return bytes;
        }

        public static bool LoadPNG(Texture2D texture, byte[] png, int count)
        {
            bool loaded = true;
            for (int i = 0; i < count; ++i) loaded &= texture.LoadImage(png);
            return loaded;
        }

        // Each loop answers the red of the last pixel it moved, so that the caller sees the pixels went through.
        public static int Pixels32(Texture2D texture, int count)
        {
            int red = -1;
            for (int i = 0; i < count; ++i) {
                Color32[] pixels = texture.GetPixels32();
                texture.SetPixels32(pixels);
                red = pixels[pixels.Length - 1].r;
            }
            return red;
        }

        public static int CopyPixels(int count)
        {
            int red = -1;
            for (int i = 0; i < count; ++i) {
                Color32[] pixels = CopyOut();
                CopyIn(pixels);
                red = pixels[pixels.Length - 1].r;
            }
            return red;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern Color32[] CopyOut();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CopyIn(Color32[] colors);
    }
}
