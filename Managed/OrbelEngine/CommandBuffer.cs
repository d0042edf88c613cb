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

        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int submeshIndex, int shaderPass)
        {
            INTERNAL_CALL_DrawMesh(this, mesh, ref matrix, material, submeshIndex, shaderPass, null);
        }
        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int submeshIndex)
        {
            DrawMesh(mesh, matrix, material, submeshIndex, -1);
        }
        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material) { DrawMesh(mesh, matrix, material, 0, -1); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InitBuffer(CommandBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ReleaseBuffer();
        // The property block argument stays null until material property blocks exist.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DrawMesh(CommandBuffer self, Mesh mesh, ref Matrix4x4 matrix, Material material,
                                                  int submeshIndex, int shaderPass, object properties);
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
    }
}
