using System;
using System.Runtime.CompilerServices;

namespace OrbelEngine.Rendering
{
    // The light modes of passes, as variant collections name them.
    public enum PassType
    {
        Normal = 0, Vertex = 1, VertexLM = 2, VertexLMRGBM = 3, ForwardBase = 4, ForwardAdd = 5, LightPrePassBase = 6,
        LightPrePassFinal = 7, ShadowCaster = 8, Deferred = 10, Meta = 11
    }
}

namespace OrbelEngine
{
    public partial class Shader : Object
    {
        // Draws every variant of every loaded shader once, so that no draw creates a program later.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void WarmupAllShaders();
    }

    // The (shader, pass type, keywords) combinations a game needs, warmed before they are drawn.
    public sealed class ShaderVariantCollection : Object
    {
        public struct ShaderVariant
        {
            public Shader shader;
            public Rendering.PassType passType;
            public string[] keywords;

            public ShaderVariant(Shader shader, Rendering.PassType passType, params string[] keywords)
            {
                this.shader = shader;
                this.passType = passType;
                this.keywords = keywords;
            }
        }

        public ShaderVariantCollection() { Internal_Create(this); }

        public extern int shaderCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int variantCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isWarmedUp { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public bool Add(ShaderVariant variant) { return AddInternal(variant.shader, variant.passType, variant.keywords); }
        public bool Remove(ShaderVariant variant)
        {
            return RemoveInternal(variant.shader, variant.passType, variant.keywords);
        }
        public bool Contains(ShaderVariant variant)
        {
            return ContainsInternal(variant.shader, variant.passType, variant.keywords);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Clear();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void WarmUp();

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Create(ShaderVariantCollection self);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool AddInternal(Shader shader, Rendering.PassType passType, string[] keywords);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool RemoveInternal(Shader shader, Rendering.PassType passType, string[] keywords);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern bool ContainsInternal(Shader shader, Rendering.PassType passType, string[] keywords);
    }
}
