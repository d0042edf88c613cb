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

        public static void Pixels32(Texture2D texture, int count)
        {
            for (int i = 0; i < count; ++i) texture.SetPixels32(texture.GetPixels32());
        }

        public static void CopyPixels(int count)
        {
            for (int i = 0; i < count; ++i) CopyIn(CopyOut());
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern Color32[] CopyOut();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CopyIn(Color32[] colors);
    }
}
