using System;
using OrbelEngine;

namespace TextureTests
{
    // Scripts that drive the texture family; each answer is one line the test reads, an exception as "Type:message".
    public static class TextureCalls
    {
        static string Try(Func<string> call)
        {
            try { return call(); }
            catch (System.Reflection.TargetInvocationException e) { return e.InnerException.GetType().Name + ":" + e.InnerException.Message; }
            catch (Exception e) { return e.GetType().Name + ":" + e.Message; }
        }
        static Color32 C(byte r, byte g, byte b, byte a) { Color32 c = new Color32(); c.r = r; c.g = g; c.b = b; c.a = a; return c; }
        static string Length(Array array) { return array == null ? "null" : array.Length.ToString(); }

        public static Texture2D Make(int width, int height, int format, bool mipmap)
        {
            return new Texture2D(width, height, (TextureFormat)format, mipmap);
        }

        public static string SetPixel(Texture2D texture) { return Try(() => { texture.SetPixel(1, 1, new Color(1, 0, 0, 1)); return "ok"; }); }

        // An 8 x 8 mip-mapped RGBA32 texture: four levels.
        public static string BadPixelCalls(Texture2D texture)
        {
            texture.SetPixels32(new Color32[1], texture.mipmapCount);
            texture.SetPixels32(0, 0, 4, 4, new Color32[15], 0);
            texture.SetPixels32(0, 0, 65536, 65536, new Color32[16], 0);
            return Length(texture.GetPixels32(-1)) + " " + Length(texture.GetPixels(0, 0, 65536, 65537, 0)) + " " +
                   Length(texture.GetPixels(0, 0, -4, 4, 0));
        }

        public static string Block(Texture2D texture)
        {
            Color32[] colors = new Color32[16];
            for (int i = 0; i < 16; ++i) colors[i] = C((byte)i, 7, 0, 255);
            texture.SetPixels32(2, 2, 4, 4, colors, 0);
            return Length(texture.GetPixels32(0)) + " " + Length(texture.GetPixels32(texture.mipmapCount - 1));
        }

        public static string Cube()
        {
            Cubemap cube = new Cubemap(4, TextureFormat.RGBA32, true);
            cube.SetPixels(new Color[16], CubemapFace.PositiveX, 40);
            return cube.mipmapCount + " " + Length(cube.GetPixels(CubemapFace.PositiveX, 40)) + " " +
                   Length(cube.GetPixels(CubemapFace.PositiveX, -1)) + " " + Length(cube.GetPixels(CubemapFace.NegativeY, 1));
        }

        public static string Volume()
        {
            Texture3D volume = new Texture3D(4, 2, 2, TextureFormat.RGBA32, true);
            volume.SetPixels32(new Color32[16], 40);
            return Length(volume.GetPixels(40)) + " " + Length(volume.GetPixels32(1)) + " " + Length(volume.GetPixels(0));
        }

        public static string RawData(Texture2D texture)
        {
            return Try(() => { texture.LoadRawTextureData(new byte[0]); return "ok"; }) + "|" +
                   Try(() => { texture.LoadRawTextureData(IntPtr.Zero, 16); return "ok"; }) + "|" +
                   Try(() => { texture.LoadRawTextureData(new byte[3]); return "ok"; }) + "|" +
                   Length(texture.GetRawTextureData());
        }

        public static string Images()
        {
            Texture2D source = new Texture2D(2, 2, TextureFormat.RGBA32, false);
            source.SetPixels32(new Color32[] { C(255, 0, 0, 255), C(0, 255, 0, 255), C(0, 0, 255, 255), C(255, 255, 255, 255) });
            source.Apply();
            byte[] png = source.EncodeToPNG();
            Texture2D loaded = new Texture2D(1, 1);
            bool ok = loaded.LoadImage(png);
            Color32 pixel = loaded.GetPixels32()[1];
            Texture2D other = new Texture2D(1, 1);
            bool junk = other.LoadImage(new byte[] { 1, 2, 3, 4, 5, 6, 7, 8 });
            bool sameHigh = Same(source.EncodeToJPG(250), source.EncodeToJPG(100));
            bool sameLow = Same(source.EncodeToJPG(-3), source.EncodeToJPG(0));
            bool differ = !Same(source.EncodeToJPG(0), source.EncodeToJPG(100));
            return ok + " " + loaded.width + "x" + loaded.height + " (" + pixel.r + "," + pixel.g + "," + pixel.b + ") " +
                   junk + " " + other.width + "x" + other.height + " " + sameHigh + sameLow + differ;
        }
        static bool Same(byte[] a, byte[] b)
        {
            if (a == null || b == null || a.Length != b.Length) return false;
            for (int i = 0; i < a.Length; ++i) if (a[i] != b[i]) return false;
            return true;
        }

        public static string Pack(Texture2D unreadable)
        {
            Texture2D a = new Texture2D(4, 4, TextureFormat.RGBA32, false);
            Texture2D b = new Texture2D(8, 4, TextureFormat.RGBA32, false);
            Texture2D atlas = new Texture2D(1, 1);
            Rect[] rects = atlas.PackTextures(new Texture2D[] { a, unreadable, b, null }, 0, 64);
            if (rects == null) return "null";
            return rects.Length + " " + (rects[0].width > 0) + " " + (rects[1].width == 0) + " " + (rects[2].width > 0) +
                   " " + atlas.width + "x" + atlas.height;
        }

        public static string ReadScreen(Texture2D texture)
        {
            return Try(() => { texture.ReadPixels(new Rect(), 0, 0); return "ok"; });
        }

        // The 2 x 2 picture of Images as PNG: red, green, blue, white.
        public static byte[] Png()
        {
            Texture2D source = new Texture2D(2, 2, TextureFormat.RGBA32, false);
            source.SetPixels32(new Color32[] { C(255, 0, 0, 255), C(0, 255, 0, 255), C(0, 0, 255, 255), C(255, 255, 255, 255) });
            return source.EncodeToPNG();
        }

        // A texture from the download: its size, its second pixel (or why not), then whether a fresh texture may
        // still read the screen.
        public static string FromDownload(WWW www, bool nonReadable)
        {
            return Try(() => {
                Texture2D texture = nonReadable ? www.textureNonReadable : www.texture;
                if (texture == null) return "null";
                return texture.width + "x" + texture.height + " " + SecondPixel(texture) + " " + ReadScreen(new Texture2D(2, 2));
            });
        }
        // The download loaded into a readable 1 x 1 texture, then the same report.
        public static string IntoTexture(WWW www)
        {
            return Try(() => {
                Texture2D texture = new Texture2D(1, 1, TextureFormat.RGBA32, false);
                www.LoadImageIntoTexture(texture);
                return texture.width + "x" + texture.height + " " + SecondPixel(texture) + " " + ReadScreen(new Texture2D(2, 2));
            });
        }
        static string SecondPixel(Texture2D texture)
        {
            return Try(() => { Color32 p = texture.GetPixels32()[1]; return "(" + p.r + "," + p.g + "," + p.b + ")"; });
        }

        public static string Creations()
        {
            return Try(() => { new Texture2D(-1, 4); return "made"; }) + "|" +
                   Try(() => { new Cubemap(3, TextureFormat.RGBA32, false); return "made"; }) + "|" +
                   Try(() => { new Texture3D(0, 4, 4, TextureFormat.RGBA32, false); return "made"; }) + "|" +
                   Try(() => { new SparseTexture(-5, 4, TextureFormat.RGBA32, 1); return "made"; });
        }

        public static string Depths()
        {
            RenderTexture rt = new RenderTexture(16, 16, 0);
            string result = "";
            foreach (int bits in new int[] { 8, 32, 0, 16, -4 }) { rt.depth = bits; result += rt.depth + " "; }
            rt.width = 0; rt.height = 256;
            result += rt.isPowerOfTwo + " ";
            rt.width = 256; rt.height = 100;
            result += rt.isPowerOfTwo;
            rt.isPowerOfTwo = true;
            return result + " " + rt.isPowerOfTwo;
        }

        public static string Buffers()
        {
            RenderBuffer none = NullBuffer();
            RenderTexture rt = new RenderTexture(32, 32, 24);
            bool before = rt.IsCreated();
            RenderBuffer color = rt.colorBuffer;
            return BufferID(none) + " " + (BufferPtr(none) == IntPtr.Zero) + " " + before + " " + rt.IsCreated() + " " +
                   (BufferID(color) == rt.GetInstanceID()) + " " + (BufferPtr(color) != IntPtr.Zero);
        }
        static object BufferField(RenderBuffer buffer, string name)
        {
            return typeof(RenderBuffer).GetField(name, System.Reflection.BindingFlags.NonPublic |
                System.Reflection.BindingFlags.Instance).GetValue(buffer);
        }
        static int BufferID(RenderBuffer buffer) { return (int)BufferField(buffer, "m_RenderTextureInstanceID"); }
        static IntPtr BufferPtr(RenderBuffer buffer) { return (IntPtr)BufferField(buffer, "m_BufferPtr"); }
        static RenderBuffer NullBuffer()
        {
            System.Reflection.MethodInfo call = typeof(RenderTexture).GetMethod("GetColorBuffer",
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static);
            object[] arguments = new object[] { null, new RenderBuffer() };
            call.Invoke(null, arguments);
            return (RenderBuffer)arguments[1];
        }

        public static string Shapes()
        {
            RenderTexture rt = new RenderTexture(16, 16, 0);
            rt.isVolume = true;
            bool volume = rt.isVolume;
            rt.isCubemap = false;
            RenderTexture temp = RenderTexture.GetTemporary(64, 64, 24, RenderTextureFormat.Default, RenderTextureReadWrite.Default, 3);
            Vector2 offset = InvokeTexelOffset(null);
            bool enabled = RenderTexture.enabled;
            RenderTexture.enabled = !enabled;
            return volume + " " + rt.isVolume + " " + rt.isCubemap + " " + (temp == null) + " " + offset.x + "," + offset.y +
                   " " + (RenderTexture.enabled == enabled);
        }
        static Vector2 InvokeTexelOffset(RenderTexture texture)
        {
            System.Reflection.MethodInfo call = typeof(RenderTexture).GetMethod("Internal_GetTexelOffset",
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static);
            object[] arguments = new object[] { texture, new Vector2() };
            call.Invoke(null, arguments);
            return (Vector2)arguments[1];
        }

        public static string HalfTexel()
        {
            RenderTexture rt = new RenderTexture(16, 8, 0);
            rt.Create();
            Vector2 offset = InvokeTexelOffset(rt);
            return (int)(offset.x * 1024) + "/1024," + (int)(offset.y * 1024) + "/1024 " + Try(() => { InvokeTexelOffset(null); return "ok"; }).Split(':')[0];
        }

        public static string Temporary()
        {
            RenderTexture temp = RenderTexture.GetTemporary(64, 64, 24);
            if (temp == null) return "null";
            string made = temp.width + "x" + temp.height + " depth " + temp.depth + " " + temp.Create();
            RenderTexture.ReleaseTemporary(temp);
            RenderTexture again = RenderTexture.GetTemporary(64, 64, 24);
            made += " " + (again == temp);
            RenderTexture.ReleaseTemporary(again);
            return made;
        }
    }
}
