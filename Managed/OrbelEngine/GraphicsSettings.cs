using System.Runtime.CompilerServices;

namespace OrbelEngine.Rendering {
// The built-in shader records of the graphics settings.
public enum BuiltinShaderType
{
    DeferredShading = 0,
    DeferredReflections = 1,
    LegacyDeferredLighting = 2
}

public enum BuiltinShaderMode
{
    Disabled = 0,
    UseBuiltin = 1,
    UseCustom = 2
}

public static class GraphicsSettings
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern void SetShaderMode(BuiltinShaderType type, BuiltinShaderMode mode);
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern BuiltinShaderMode GetShaderMode(BuiltinShaderType type);
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern void SetCustomShader(BuiltinShaderType type, Shader shader);
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern Shader GetCustomShader(BuiltinShaderType type);
}
}
