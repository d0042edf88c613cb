using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrbelEngine.Rendering
{
    // The points of a camera's rendering where its command buffers run.
    public enum CameraEvent
    {
        BeforeDepthTexture = 0, AfterDepthTexture, BeforeDepthNormalsTexture, AfterDepthNormalsTexture,
        BeforeGBuffer, AfterGBuffer, BeforeLighting, AfterLighting, BeforeFinalPass, AfterFinalPass,
        BeforeForwardOpaque, AfterForwardOpaque, BeforeImageEffectsOpaque, AfterImageEffectsOpaque,
        BeforeSkybox, AfterSkybox, BeforeForwardAlpha, AfterForwardAlpha, BeforeImageEffects, AfterImageEffects,
        AfterEverything, BeforeReflections, AfterReflections
    }

    // The camera's own textures a command can name instead of a render texture.
    public enum BuiltinRenderTextureType
    {
        CurrentActive = 1, CameraTarget = 2, Depth = 3, DepthNormals = 4, PrepassNormalsSpec = 7, PrepassLight = 8,
        PrepassLightSpec = 9, GBuffer0 = 10, GBuffer1 = 11, GBuffer2 = 12, GBuffer3 = 13, Reflections = 14
    }

    public enum ShadowSamplingMode { CompareDepths = 0, RawDepth = 1 }

    // Names a render target: a built-in texture, a temporary by name, or a render texture.
    [StructLayout(LayoutKind.Sequential)]
    public struct RenderTargetIdentifier
    {
        int m_Type;
        int m_NameID;
        int m_InstanceID;

        public RenderTargetIdentifier(BuiltinRenderTextureType type) { m_Type = (int)type; m_NameID = -1; m_InstanceID = 0; }
        public RenderTargetIdentifier(string name) { m_Type = 0; m_NameID = Shader.PropertyToID(name); m_InstanceID = 0; }
        public RenderTargetIdentifier(int nameID) { m_Type = 0; m_NameID = nameID; m_InstanceID = 0; }
        public RenderTargetIdentifier(Texture texture)
        {
            m_Type = 15;
            m_NameID = -1;
            m_InstanceID = texture ? texture.GetInstanceID() : 0;
        }
        public static implicit operator RenderTargetIdentifier(BuiltinRenderTextureType type) { return new RenderTargetIdentifier(type); }
        public static implicit operator RenderTargetIdentifier(string name) { return new RenderTargetIdentifier(name); }
        public static implicit operator RenderTargetIdentifier(int nameID) { return new RenderTargetIdentifier(nameID); }
        public static implicit operator RenderTargetIdentifier(Texture texture) { return new RenderTargetIdentifier(texture); }
    }

    // Rendering commands recorded once and run by cameras at their events. The native buffer is shared by count;
    // this object holds one reference until it is released or collected.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class CommandBuffer : IDisposable
    {
        public CommandBuffer() { InitBuffer(this); }
        ~CommandBuffer() { ReleaseBuffer(); }
        public void Dispose() { ReleaseBuffer(); GC.SuppressFinalize(this); }
        public void Release() { Dispose(); }

        public extern string name
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int sizeInBytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Clear();

        // Inlined into the caller: one managed frame less per recorded draw.
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int submeshIndex, int shaderPass,
                             MaterialPropertyBlock properties)
        {
            INTERNAL_CALL_DrawMesh(this, mesh, ref matrix, material, submeshIndex, shaderPass, properties);
        }
        [MethodImpl(MethodImplOptions.AggressiveInlining)]
        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int submeshIndex, int shaderPass)
        {
            INTERNAL_CALL_DrawMesh(this, mesh, ref matrix, material, submeshIndex, shaderPass, null);
        }
        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int submeshIndex)
        {
            DrawMesh(mesh, matrix, material, submeshIndex, -1);
        }
        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material) { DrawMesh(mesh, matrix, material, 0, -1); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DrawRenderer(Renderer renderer, Material material, int submeshIndex, int shaderPass);
        public void DrawRenderer(Renderer renderer, Material material, int submeshIndex) { DrawRenderer(renderer, material, submeshIndex, -1); }
        public void DrawRenderer(Renderer renderer, Material material) { DrawRenderer(renderer, material, 0, -1); }

        public void DrawProcedural(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology,
                                   int vertexCount, int instanceCount, MaterialPropertyBlock properties)
        {
            INTERNAL_CALL_DrawProcedural(this, ref matrix, material, shaderPass, topology, vertexCount, instanceCount, properties);
        }
        public void DrawProcedural(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology,
                                   int vertexCount, int instanceCount)
        {
            DrawProcedural(matrix, material, shaderPass, topology, vertexCount, instanceCount, null);
        }
        public void DrawProcedural(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, int vertexCount)
        {
            DrawProcedural(matrix, material, shaderPass, topology, vertexCount, 1);
        }
        // The draw's arguments come from the buffer, at the byte offset, when the buffer runs.
        public void DrawProceduralIndirect(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology,
                                           ComputeBuffer bufferWithArgs, int argsOffset, MaterialPropertyBlock properties)
        {
            INTERNAL_CALL_DrawProceduralIndirect(this, ref matrix, material, shaderPass, topology, bufferWithArgs, argsOffset,
                                                 properties);
        }
        public void DrawProceduralIndirect(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology,
                                           ComputeBuffer bufferWithArgs, int argsOffset)
        {
            DrawProceduralIndirect(matrix, material, shaderPass, topology, bufferWithArgs, argsOffset, null);
        }
        public void DrawProceduralIndirect(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology,
                                           ComputeBuffer bufferWithArgs)
        {
            DrawProceduralIndirect(matrix, material, shaderPass, topology, bufferWithArgs, 0);
        }

        public void SetRenderTarget(RenderTargetIdentifier rt) { SetRenderTarget_Single(ref rt, 0, -1); }
        public void SetRenderTarget(RenderTargetIdentifier rt, int mipLevel) { SetRenderTarget_Single(ref rt, mipLevel, -1); }
        public void SetRenderTarget(RenderTargetIdentifier rt, int mipLevel, CubemapFace cubemapFace)
        {
            SetRenderTarget_Single(ref rt, mipLevel, (int)cubemapFace);
        }
        public void SetRenderTarget(RenderTargetIdentifier color, RenderTargetIdentifier depth) { SetRenderTarget_ColDepth(ref color, ref depth, 0, -1); }
        public void SetRenderTarget(RenderTargetIdentifier color, RenderTargetIdentifier depth, int mipLevel)
        {
            SetRenderTarget_ColDepth(ref color, ref depth, mipLevel, -1);
        }
        public void SetRenderTarget(RenderTargetIdentifier color, RenderTargetIdentifier depth, int mipLevel, CubemapFace cubemapFace)
        {
            SetRenderTarget_ColDepth(ref color, ref depth, mipLevel, (int)cubemapFace);
        }
        public void SetRenderTarget(RenderTargetIdentifier[] colors, RenderTargetIdentifier depth) { SetRenderTarget_Multiple(colors, ref depth); }

        public void Blit(Texture source, RenderTargetIdentifier dest) { Blit_Texture(source, ref dest, null, -1); }
        public void Blit(Texture source, RenderTargetIdentifier dest, Material mat) { Blit_Texture(source, ref dest, mat, -1); }
        public void Blit(Texture source, RenderTargetIdentifier dest, Material mat, int pass) { Blit_Texture(source, ref dest, mat, pass); }
        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest) { Blit_Identifier(ref source, ref dest, null, -1); }
        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest, Material mat) { Blit_Identifier(ref source, ref dest, mat, -1); }
        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest, Material mat, int pass)
        {
            Blit_Identifier(ref source, ref dest, mat, pass);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void GetTemporaryRT(int nameID, int width, int height, int depthBuffer, FilterMode filter,
                                          RenderTextureFormat format, RenderTextureReadWrite readWrite, int antiAliasing);
        public void GetTemporaryRT(int nameID, int width, int height, int depthBuffer, FilterMode filter, RenderTextureFormat format)
        {
            GetTemporaryRT(nameID, width, height, depthBuffer, filter, format, RenderTextureReadWrite.Default, 1);
        }
        public void GetTemporaryRT(int nameID, int width, int height, int depthBuffer, FilterMode filter)
        {
            GetTemporaryRT(nameID, width, height, depthBuffer, filter, RenderTextureFormat.Default, RenderTextureReadWrite.Default, 1);
        }
        public void GetTemporaryRT(int nameID, int width, int height, int depthBuffer)
        {
            GetTemporaryRT(nameID, width, height, depthBuffer, FilterMode.Point);
        }
        public void GetTemporaryRT(int nameID, int width, int height) { GetTemporaryRT(nameID, width, height, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ReleaseTemporaryRT(int nameID);

        public void ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor, float depth)
        {
            INTERNAL_CALL_ClearRenderTarget(this, clearDepth, clearColor, ref backgroundColor, depth);
        }
        public void ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor)
        {
            ClearRenderTarget(clearDepth, clearColor, backgroundColor, 1.0f);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetGlobalFloat(int nameID, float value);
        public void SetGlobalFloat(string name, float value) { SetGlobalFloat(Shader.PropertyToID(name), value); }
        public void SetGlobalVector(int nameID, Vector4 value) { INTERNAL_CALL_SetGlobalVector(this, nameID, ref value); }
        public void SetGlobalVector(string name, Vector4 value) { SetGlobalVector(Shader.PropertyToID(name), value); }
        public void SetGlobalColor(int nameID, Color value) { INTERNAL_CALL_SetGlobalColor(this, nameID, ref value); }
        public void SetGlobalColor(string name, Color value) { SetGlobalColor(Shader.PropertyToID(name), value); }
        public void SetGlobalMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetGlobalMatrix(this, nameID, ref value); }
        public void SetGlobalMatrix(string name, Matrix4x4 value) { SetGlobalMatrix(Shader.PropertyToID(name), value); }
        public void SetGlobalTexture(int nameID, RenderTargetIdentifier value) { SetGlobalTexture_Impl(nameID, ref value); }
        public void SetGlobalTexture(string name, RenderTargetIdentifier value) { SetGlobalTexture(Shader.PropertyToID(name), value); }
        public void SetShadowSamplingMode(RenderTargetIdentifier shadowmap, ShadowSamplingMode mode)
        {
            SetShadowSamplingMode_Impl(ref shadowmap, mode);
        }
        public void IssuePluginEvent(IntPtr callback, int eventID) { IssuePluginEventInternal(callback, eventID); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InitBuffer(CommandBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ReleaseBuffer();
        // A block's values are copied into the stream as the call records: later changes stay out of the draw.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DrawMesh(CommandBuffer self, Mesh mesh, ref Matrix4x4 matrix, Material material,
                                                  int submeshIndex, int shaderPass, MaterialPropertyBlock properties);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DrawProcedural(CommandBuffer self, ref Matrix4x4 matrix, Material material, int shaderPass,
                                                        MeshTopology topology, int vertexCount, int instanceCount,
                                                        MaterialPropertyBlock properties);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DrawProceduralIndirect(CommandBuffer self, ref Matrix4x4 matrix, Material material,
                                                                int shaderPass, MeshTopology topology,
                                                                ComputeBuffer bufferWithArgs, int argsOffset,
                                                                MaterialPropertyBlock properties);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRenderTarget_Single(ref RenderTargetIdentifier rt, int mipLevel, int cubeFace);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetRenderTarget_ColDepth(ref RenderTargetIdentifier color, ref RenderTargetIdentifier depth, int mipLevel, int cubeFace);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRenderTarget_Multiple(RenderTargetIdentifier[] colors, ref RenderTargetIdentifier depth);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Blit_Texture(Texture source, ref RenderTargetIdentifier dest, Material mat, int pass);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Blit_Identifier(ref RenderTargetIdentifier source, ref RenderTargetIdentifier dest, Material mat, int pass);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ClearRenderTarget(CommandBuffer self, bool clearDepth, bool clearColor, ref Color backgroundColor, float depth);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetGlobalVector(CommandBuffer self, int nameID, ref Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetGlobalColor(CommandBuffer self, int nameID, ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetGlobalMatrix(CommandBuffer self, int nameID, ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetGlobalTexture_Impl(int nameID, ref RenderTargetIdentifier value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetShadowSamplingMode_Impl(ref RenderTargetIdentifier shadowmap, ShadowSamplingMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void IssuePluginEventInternal(IntPtr callback, int eventID);
    }
}

namespace OrbelEngine
{
    public partial class Camera
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void AddCommandBuffer(Rendering.CameraEvent evt, Rendering.CommandBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RemoveCommandBuffer(Rendering.CameraEvent evt, Rendering.CommandBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RemoveCommandBuffers(Rendering.CameraEvent evt);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RemoveAllCommandBuffers();
        public extern int commandBufferCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Rendering.CommandBuffer[] GetCommandBuffers(Rendering.CameraEvent evt);
    }
}
