using System;
using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    public enum TextureWrapMode { Repeat = 0, Clamp = 1 }
    public enum AnisotropicFiltering { Disable = 0, Enable = 1, ForceEnable = 2 }

    // Any texture: its size, sampling settings and device texture. CPU pixels are only the subclasses'.
    public class Texture : Object
    {
        public static extern int masterTextureLimit { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern AnisotropicFiltering anisotropicFiltering { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetGlobalAnisotropicFilteringLimits(int forcedMin, int globalMax);

        public virtual int width { get { return Internal_GetWidth(this); } set { throw new Exception("not implemented"); } }
        public virtual int height { get { return Internal_GetHeight(this); } set { throw new Exception("not implemented"); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetWidth(Texture texture);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetHeight(Texture texture);

        public extern FilterMode filterMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int anisoLevel { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern TextureWrapMode wrapMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float mipMapBias { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public Vector2 texelSize { get { Vector2 size; INTERNAL_get_texelSize(out size); return size; } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_texelSize(out Vector2 value);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern IntPtr GetNativeTexturePtr();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetNativeTextureID();
    }

    // A 2D texture with CPU pixels that scripts may read and write while it is readable.
    public sealed class Texture2D : Texture
    {
        public Texture2D(int width, int height) { Internal_Create(this, width, height, TextureFormat.ARGB32, true, false, IntPtr.Zero); }
        public Texture2D(int width, int height, TextureFormat format, bool mipmap) { Internal_Create(this, width, height, format, mipmap, false, IntPtr.Zero); }
        public Texture2D(int width, int height, TextureFormat format, bool mipmap, bool linear) { Internal_Create(this, width, height, format, mipmap, linear, IntPtr.Zero); }
        internal Texture2D(int width, int height, TextureFormat format, bool mipmap, bool linear, IntPtr nativeTex) { Internal_Create(this, width, height, format, mipmap, linear, nativeTex); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Create(Texture2D mono, int width, int height, TextureFormat format, bool mipmap, bool linear, IntPtr nativeTex);

        public static Texture2D CreateExternalTexture(int width, int height, TextureFormat format, bool mipmap, bool linear, IntPtr nativeTex)
        {
            return new Texture2D(width, height, format, mipmap, linear, nativeTex);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void UpdateExternalTexture(IntPtr nativeTex);

        public extern int mipmapCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern TextureFormat format { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern Texture2D whiteTexture { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern Texture2D blackTexture { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public void SetPixel(int x, int y, Color color) { INTERNAL_CALL_SetPixel(this, x, y, ref color); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetPixel(Texture2D self, int x, int y, ref Color color);
        public Color GetPixel(int x, int y) { Color value; INTERNAL_CALL_GetPixel(this, x, y, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetPixel(Texture2D self, int x, int y, out Color value);
        public Color GetPixelBilinear(float u, float v) { Color value; INTERNAL_CALL_GetPixelBilinear(this, u, v, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetPixelBilinear(Texture2D self, float u, float v, out Color value);

        public void SetPixels(Color[] colors) { SetPixels(colors, 0); }
        public void SetPixels(Color[] colors, int miplevel)
        {
            int w = width >> miplevel; if (w < 1) w = 1;
            int h = height >> miplevel; if (h < 1) h = 1;
            SetPixels(0, 0, w, h, colors, miplevel);
        }
        public void SetPixels(int x, int y, int blockWidth, int blockHeight, Color[] colors) { SetPixels(x, y, blockWidth, blockHeight, colors, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetPixels(int x, int y, int blockWidth, int blockHeight, Color[] colors, int miplevel);

        public void SetPixels32(Color32[] colors) { SetAllPixels32(colors, 0); }
        public void SetPixels32(Color32[] colors, int miplevel) { SetAllPixels32(colors, miplevel); }
        public void SetPixels32(int x, int y, int blockWidth, int blockHeight, Color32[] colors) { SetBlockOfPixels32(x, y, blockWidth, blockHeight, colors, 0); }
        public void SetPixels32(int x, int y, int blockWidth, int blockHeight, Color32[] colors, int miplevel) { SetBlockOfPixels32(x, y, blockWidth, blockHeight, colors, miplevel); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetAllPixels32(Color32[] colors, int miplevel);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBlockOfPixels32(int x, int y, int blockWidth, int blockHeight, Color32[] colors, int miplevel);

        public bool LoadImage(byte[] data) { return LoadImage(data, false); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool LoadImage(byte[] data, bool markNonReadable);
        public void LoadRawTextureData(byte[] data) { LoadRawTextureData_ImplArray(data); }
        public void LoadRawTextureData(IntPtr data, int size) { LoadRawTextureData_ImplPointer(data, size); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void LoadRawTextureData_ImplArray(byte[] data);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void LoadRawTextureData_ImplPointer(IntPtr data, int size);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern byte[] GetRawTextureData();

        public Color[] GetPixels() { return GetPixels(0); }
        public Color[] GetPixels(int miplevel)
        {
            int w = width >> miplevel; if (w < 1) w = 1;
            int h = height >> miplevel; if (h < 1) h = 1;
            return GetPixels(0, 0, w, h, miplevel);
        }
        public Color[] GetPixels(int x, int y, int blockWidth, int blockHeight) { return GetPixels(x, y, blockWidth, blockHeight, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Color[] GetPixels(int x, int y, int blockWidth, int blockHeight, int miplevel);
        public Color32[] GetPixels32() { return GetPixels32(0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Color32[] GetPixels32(int miplevel);

        public void Apply() { Apply(true, false); }
        public void Apply(bool updateMipmaps) { Apply(updateMipmaps, false); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool Resize(int width, int height, TextureFormat format, bool hasMipMap);
        public bool Resize(int width, int height) { return Internal_ResizeWH(width, height); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool Internal_ResizeWH(int width, int height);
        public void Compress(bool highQuality) { INTERNAL_CALL_Compress(this, highQuality); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Compress(Texture2D self, bool highQuality);

        public Rect[] PackTextures(Texture2D[] textures, int padding) { return PackTextures(textures, padding, 2048, false); }
        public Rect[] PackTextures(Texture2D[] textures, int padding, int maximumAtlasSize) { return PackTextures(textures, padding, maximumAtlasSize, false); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Rect[] PackTextures(Texture2D[] textures, int padding, int maximumAtlasSize, bool makeNoLongerReadable);

        public void ReadPixels(Rect source, int destX, int destY) { INTERNAL_CALL_ReadPixels(this, ref source, destX, destY, true); }
        public void ReadPixels(Rect source, int destX, int destY, bool recalculateMipMaps) { INTERNAL_CALL_ReadPixels(this, ref source, destX, destY, recalculateMipMaps); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ReadPixels(Texture2D self, ref Rect source, int destX, int destY, bool recalculateMipMaps);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern byte[] EncodeToPNG();
        public byte[] EncodeToJPG() { return EncodeToJPG(75); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern byte[] EncodeToJPG(int quality);
    }

    // Six square faces of one size; pixels as for Texture2D, by face.
    public sealed class Cubemap : Texture
    {
        public Cubemap(int size, TextureFormat format, bool mipmap) { Internal_Create(this, size, format, mipmap); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Create(Cubemap mono, int size, TextureFormat format, bool mipmap);

        public void SetPixel(CubemapFace face, int x, int y, Color color) { INTERNAL_CALL_SetPixel(this, face, x, y, ref color); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetPixel(Cubemap self, CubemapFace face, int x, int y, ref Color color);
        public Color GetPixel(CubemapFace face, int x, int y) { Color value; INTERNAL_CALL_GetPixel(this, face, x, y, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetPixel(Cubemap self, CubemapFace face, int x, int y, out Color value);
        public Color[] GetPixels(CubemapFace face) { return GetPixels(face, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Color[] GetPixels(CubemapFace face, int miplevel);
        public void SetPixels(Color[] colors, CubemapFace face) { SetPixels(colors, face, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetPixels(Color[] colors, CubemapFace face, int miplevel);
        public extern int mipmapCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern TextureFormat format { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public void Apply() { Apply(true, false); }
        public void Apply(bool updateMipmaps) { Apply(updateMipmaps, false); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SmoothEdges(int smoothRegionWidthInPixels);
        public void SmoothEdges() { SmoothEdges(1); }
    }

    // A volume of texels; no readable rule applies.
    public sealed class Texture3D : Texture
    {
        public Texture3D(int width, int height, int depth, TextureFormat format, bool mipmap) { Internal_Create(this, width, height, depth, format, mipmap); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Create(Texture3D mono, int width, int height, int depth, TextureFormat format, bool mipmap);
        public extern int depth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern TextureFormat format { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public Color[] GetPixels() { return GetPixels(0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Color[] GetPixels(int miplevel);
        public Color32[] GetPixels32() { return GetPixels32(0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Color32[] GetPixels32(int miplevel);
        public void SetPixels(Color[] colors) { SetPixels(colors, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetPixels(Color[] colors, int miplevel);
        public void SetPixels32(Color32[] colors) { SetPixels32(colors, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetPixels32(Color32[] colors, int miplevel);
        public void Apply() { Apply(true); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Apply(bool updateMipmaps);
    }

    // A texture whose tiles are loaded and unloaded one by one.
    public sealed class SparseTexture : Texture
    {
        public SparseTexture(int width, int height, TextureFormat format, int mipCount) { Internal_Create(this, width, height, format, mipCount, false); }
        public SparseTexture(int width, int height, TextureFormat format, int mipCount, bool linear) { Internal_Create(this, width, height, format, mipCount, linear); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Create(SparseTexture mono, int width, int height, TextureFormat format, int mipCount, bool linear);
        public extern int tileWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int tileHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isCreated { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void UpdateTile(int tileX, int tileY, int miplevel, Color32[] data);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void UpdateTileRaw(int tileX, int tileY, int miplevel, byte[] data);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void UnloadTile(int tileX, int tileY, int miplevel);
    }

    // A texture the device renders into. Its description can change only while it has no surfaces.
    public sealed class RenderTexture : Texture
    {
        public RenderTexture(int width, int height, int depth, RenderTextureFormat format, RenderTextureReadWrite readWrite)
        {
            Internal_CreateRenderTexture(this);
            this.width = width;
            this.height = height;
            this.depth = depth;
            this.format = format;
            Internal_SetSRGBReadWrite(this, readWrite == RenderTextureReadWrite.sRGB);
        }
        public RenderTexture(int width, int height, int depth, RenderTextureFormat format) : this(width, height, depth, format, RenderTextureReadWrite.Default) {}
        public RenderTexture(int width, int height, int depth) : this(width, height, depth, RenderTextureFormat.Default, RenderTextureReadWrite.Default) {}
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateRenderTexture(RenderTexture rt);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern RenderTexture GetTemporary(int width, int height, int depthBuffer, RenderTextureFormat format, RenderTextureReadWrite readWrite, int antiAliasing);
        public static RenderTexture GetTemporary(int width, int height, int depthBuffer, RenderTextureFormat format) { return GetTemporary(width, height, depthBuffer, format, RenderTextureReadWrite.Default, 1); }
        public static RenderTexture GetTemporary(int width, int height, int depthBuffer) { return GetTemporary(width, height, depthBuffer, RenderTextureFormat.Default, RenderTextureReadWrite.Default, 1); }
        public static RenderTexture GetTemporary(int width, int height) { return GetTemporary(width, height, 0, RenderTextureFormat.Default, RenderTextureReadWrite.Default, 1); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ReleaseTemporary(RenderTexture temp);

        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetWidth(RenderTexture mono);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetWidth(RenderTexture mono, int width);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetHeight(RenderTexture mono);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetHeight(RenderTexture mono, int height);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetSRGBReadWrite(RenderTexture mono, bool sRGB);
        public override int width { get { return Internal_GetWidth(this); } set { Internal_SetWidth(this, value); } }
        public override int height { get { return Internal_GetHeight(this); } set { Internal_SetHeight(this, value); } }

        public extern int depth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool isPowerOfTwo { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool sRGB { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern RenderTextureFormat format { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool useMipMap { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool generateMips { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool isCubemap { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool isVolume { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int volumeDepth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int antiAliasing { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool enableRandomWrite { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public bool Create() { return INTERNAL_CALL_Create(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_Create(RenderTexture self);
        public void Release() { INTERNAL_CALL_Release(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Release(RenderTexture self);
        public bool IsCreated() { return INTERNAL_CALL_IsCreated(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_IsCreated(RenderTexture self);
        public void DiscardContents() { INTERNAL_CALL_DiscardContents(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_DiscardContents(RenderTexture self);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void DiscardContents(bool discardColor, bool discardDepth);
        public void MarkRestoreExpected() { INTERNAL_CALL_MarkRestoreExpected(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_MarkRestoreExpected(RenderTexture self);

        public RenderBuffer colorBuffer { get { RenderBuffer buffer; GetColorBuffer(this, out buffer); return buffer; } }
        public RenderBuffer depthBuffer { get { RenderBuffer buffer; GetDepthBuffer(this, out buffer); return buffer; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetColorBuffer(RenderTexture rt, out RenderBuffer res);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetDepthBuffer(RenderTexture rt, out RenderBuffer res);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetGlobalShaderProperty(string propertyName);

        public static extern RenderTexture active { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public Vector2 GetTexelOffset() { Vector2 offset; Internal_GetTexelOffset(this, out offset); return offset; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_GetTexelOffset(RenderTexture tex, out Vector2 output);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool SupportsStencil(RenderTexture rt);
    }
}
