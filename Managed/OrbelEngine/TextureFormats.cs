namespace OrbelEngine
{
    // Format codes as the device's capability tables index them; scripts may pass any code (checked natively).
    public enum TextureFormat { Alpha8 = 1, ARGB4444 = 2, RGB24 = 3, RGBA32 = 4, ARGB32 = 5, RGB565 = 7, DXT1 = 10, DXT5 = 12, BGRA32 = 14 }
    public enum RenderTextureFormat { ARGB32 = 0, Depth = 1, ARGBHalf = 2, Shadowmap = 3, RGB565 = 4, ARGB4444 = 5, Default = 7, DefaultHDR = 9 }
}
