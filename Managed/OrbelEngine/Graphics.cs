using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrbelEngine
{
    public enum RenderBufferLoadAction { Load = 0, Clear = 1, DontCare = 2 }
    public enum RenderBufferStoreAction { Store = 0, Resolve = 1, StoreAndResolve = 2, DontCare = 3 }

    // Load and store actions live on the buffer's surface.
    internal static class RenderBufferHelper
    {
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetLoadAction(ref RenderBuffer b);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetLoadAction(ref RenderBuffer b, int a);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetStoreAction(ref RenderBuffer b);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetStoreAction(ref RenderBuffer b, int a);
    }

    public partial struct RenderBuffer
    {
        public RenderBufferLoadAction loadAction
        {
            get { return (RenderBufferLoadAction)RenderBufferHelper.GetLoadAction(ref this); }
            set { RenderBufferHelper.SetLoadAction(ref this, (int)value); }
        }
        public RenderBufferStoreAction storeAction
        {
            get { return (RenderBufferStoreAction)RenderBufferHelper.GetStoreAction(ref this); }
            set { RenderBufferHelper.SetStoreAction(ref this, (int)value); }
        }
    }

    // Per-draw shader values handed to Graphics.DrawMesh: the native sheet is shared by count, and each draw takes
    // a copy of it as it stands.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class MaterialPropertyBlock
    {
        internal IntPtr m_Ptr;

        public MaterialPropertyBlock() { InitBlock(); }
        ~MaterialPropertyBlock() { DestroyBlock(); }

        public extern bool isEmpty { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public void SetFloat(string name, float value) { SetFloat(Shader.PropertyToID(name), value); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetFloat(int nameID, float value);
        public void SetVector(string name, Vector4 value) { SetVector(Shader.PropertyToID(name), value); }
        public void SetVector(int nameID, Vector4 value) { INTERNAL_CALL_SetVector(this, nameID, ref value); }
        public void SetColor(string name, Color value) { SetColor(Shader.PropertyToID(name), value); }
        public void SetColor(int nameID, Color value) { INTERNAL_CALL_SetColor(this, nameID, ref value); }
        public void SetMatrix(string name, Matrix4x4 value) { SetMatrix(Shader.PropertyToID(name), value); }
        public void SetMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetMatrix(this, nameID, ref value); }
        public float GetFloat(string name) { return GetFloat(Shader.PropertyToID(name)); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetFloat(int nameID);
        public Vector4 GetVector(string name) { return GetVector(Shader.PropertyToID(name)); }
        public Vector4 GetVector(int nameID) { Vector4 v; INTERNAL_CALL_GetVector(this, nameID, out v); return v; }
        public Matrix4x4 GetMatrix(string name) { return GetMatrix(Shader.PropertyToID(name)); }
        public Matrix4x4 GetMatrix(int nameID) { Matrix4x4 m; INTERNAL_CALL_GetMatrix(this, nameID, out m); return m; }
        // The texture must live: a null or destroyed one is refused.
        public void SetTexture(string name, Texture value) { SetTexture(Shader.PropertyToID(name), value); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTexture(int nameID, Texture value);
        public Texture GetTexture(string name) { return GetTexture(Shader.PropertyToID(name)); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Texture GetTexture(int nameID);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Clear();

        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InitBlock();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void DestroyBlock();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetVector(MaterialPropertyBlock self, int nameID, ref Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetColor(MaterialPropertyBlock self, int nameID, ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetMatrix(MaterialPropertyBlock self, int nameID, ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetVector(MaterialPropertyBlock self, int nameID, out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetMatrix(MaterialPropertyBlock self, int nameID, out Matrix4x4 value);
    }

    // The values of Graphics.DrawTexture; the texture and material go beside them.
    internal struct Internal_DrawTextureArguments
    {
        public Rect screenRect, sourceRect;
        public int leftBorder, rightBorder, topBorder, bottomBorder;
        public Color32 color;
    }

    internal struct Internal_DrawMeshTRArguments
    {
        public int layer, submeshIndex;
        public Quaternion rotation;
        public Vector3 position;
        public int castShadows, receiveShadows, reflectionProbeAnchorInstanceID;
    }

    internal struct Internal_DrawMeshMatrixArguments
    {
        public int layer, submeshIndex;
        public Matrix4x4 matrix;
        public int castShadows, receiveShadows, reflectionProbeAnchorInstanceID;
    }

    // Drawing outside the camera loop: meshes queued for the next camera render or drawn now, blits and targets.
    public sealed partial class Graphics
    {
        public static void DrawMesh(Mesh mesh, Vector3 position, Quaternion rotation, Material material, int layer,
                                    Camera camera = null, int submeshIndex = 0, bool castShadows = true,
                                    bool receiveShadows = true, Transform probeAnchor = null)
        {
            DrawMesh(mesh, position, rotation, material, layer, camera, submeshIndex, null, castShadows, receiveShadows,
                     probeAnchor);
        }

        public static void DrawMesh(Mesh mesh, Vector3 position, Quaternion rotation, Material material, int layer,
                                    Camera camera, int submeshIndex, MaterialPropertyBlock properties,
                                    bool castShadows = true, bool receiveShadows = true, Transform probeAnchor = null)
        {
            Internal_DrawMeshTRArguments arguments = new Internal_DrawMeshTRArguments();
            arguments.layer = layer;
            arguments.submeshIndex = submeshIndex;
            arguments.rotation = rotation;
            arguments.position = position;
            arguments.castShadows = castShadows ? 1 : 0;
            arguments.receiveShadows = receiveShadows ? 1 : 0;
            arguments.reflectionProbeAnchorInstanceID = probeAnchor != null ? probeAnchor.GetInstanceID() : 0;
            Internal_DrawMeshTR(ref arguments, properties, material, mesh, camera);
        }

        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer, Camera camera = null,
                                    int submeshIndex = 0, bool castShadows = true, bool receiveShadows = true,
                                    Transform probeAnchor = null)
        {
            DrawMesh(mesh, matrix, material, layer, camera, submeshIndex, null, castShadows, receiveShadows, probeAnchor);
        }

        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer, Camera camera,
                                    int submeshIndex, MaterialPropertyBlock properties, bool castShadows = true,
                                    bool receiveShadows = true, Transform probeAnchor = null)
        {
            Internal_DrawMeshMatrixArguments arguments = new Internal_DrawMeshMatrixArguments();
            arguments.layer = layer;
            arguments.submeshIndex = submeshIndex;
            arguments.matrix = matrix;
            arguments.castShadows = castShadows ? 1 : 0;
            arguments.receiveShadows = receiveShadows ? 1 : 0;
            arguments.reflectionProbeAnchorInstanceID = probeAnchor != null ? probeAnchor.GetInstanceID() : 0;
            Internal_DrawMeshMatrix(ref arguments, properties, material, mesh, camera);
        }

        public static void DrawMeshNow(Mesh mesh, Vector3 position, Quaternion rotation, int materialIndex = -1)
        {
            INTERNAL_CALL_Internal_DrawMeshNow1(mesh, materialIndex, ref position, ref rotation);
        }
        public static void DrawMeshNow(Mesh mesh, Matrix4x4 matrix, int materialIndex = -1)
        {
            INTERNAL_CALL_Internal_DrawMeshNow2(mesh, materialIndex, ref matrix);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DrawProcedural(MeshTopology topology, int vertexCount, int instanceCount = 1);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DrawProceduralIndirect(MeshTopology topology, ComputeBuffer bufferWithArgs, int argsOffset = 0);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Blit(Texture source, RenderTexture dest);
        public static void Blit(Texture source, RenderTexture dest, Material mat, int pass = -1) { Internal_BlitMaterial(source, dest, mat, pass, true); }
        public static void Blit(Texture source, Material mat, int pass = -1) { Internal_BlitMaterial(source, null, mat, pass, false); }
        public static void BlitMultiTap(Texture source, RenderTexture dest, Material mat, params Vector2[] offsets) { Internal_BlitMultiTap(source, dest, mat, offsets); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetupVertexLights(Light[] lights);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ExecuteCommandBuffer(OrbelEngine.Rendering.CommandBuffer buffer);

        // Draws in pixels, y downwards, with the matrices the caller set (GL.LoadPixelMatrix). The default colour
        // is the GUI's half grey, which its shader doubles to the texture's own colour.
        public static void DrawTexture(Rect screenRect, Texture texture, Material mat = null)
        {
            DrawTexture(screenRect, texture, 0, 0, 0, 0, mat);
        }
        public static void DrawTexture(Rect screenRect, Texture texture, int leftBorder, int rightBorder, int topBorder,
                                       int bottomBorder, Material mat = null)
        {
            DrawTexture(screenRect, texture, new Rect { x = 0f, y = 0f, width = 1f, height = 1f }, leftBorder,
                        rightBorder, topBorder, bottomBorder, mat);
        }
        public static void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, int leftBorder, int rightBorder,
                                       int topBorder, int bottomBorder, Material mat = null)
        {
            Color32 half = new Color32 { r = 128, g = 128, b = 128, a = 128 };
            DrawTexture(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, half, mat);
        }
        public static void DrawTexture(Rect screenRect, Texture texture, Rect sourceRect, int leftBorder, int rightBorder,
                                       int topBorder, int bottomBorder, Color32 color, Material mat = null)
        {
            Internal_DrawTextureArguments arguments = new Internal_DrawTextureArguments();
            arguments.screenRect = screenRect;
            arguments.sourceRect = sourceRect;
            arguments.leftBorder = leftBorder;
            arguments.rightBorder = rightBorder;
            arguments.topBorder = topBorder;
            arguments.bottomBorder = bottomBorder;
            arguments.color = color;
            DrawTexture(ref arguments, texture, mat);
        }

        public static RenderBuffer activeColorBuffer { get { RenderBuffer b; GetActiveColorBuffer(out b); return b; } }
        public static RenderBuffer activeDepthBuffer { get { RenderBuffer b; GetActiveDepthBuffer(out b); return b; } }

        public static void SetRenderTarget(RenderTexture rt) { SetRenderTarget(rt, 0); }
        public static void SetRenderTarget(RenderTexture rt, int mipLevel) { SetRenderTarget(rt, mipLevel, CubemapFace.Unknown); }
        public static void SetRenderTarget(RenderTexture rt, int mipLevel, CubemapFace face)
        {
            if (rt == null) { Internal_SetNullRT(); return; }
            SetRenderTarget(rt.colorBuffer, rt.depthBuffer, mipLevel, face);
        }
        public static void SetRenderTarget(RenderBuffer colorBuffer, RenderBuffer depthBuffer, int mipLevel = 0, CubemapFace face = CubemapFace.Unknown)
        {
            Internal_SetRTSimple(ref colorBuffer, ref depthBuffer, mipLevel, face);
        }
        public static void SetRenderTarget(RenderBuffer[] colorBuffers, RenderBuffer depthBuffer)
        {
            Internal_SetMRTSimple(colorBuffers, ref depthBuffer, 0, CubemapFace.Unknown);
        }
        public static void SetRenderTarget(RenderBuffer[] colorBuffers, RenderBuffer depthBuffer,
                                           RenderBufferLoadAction[] colorLoadActions, RenderBufferStoreAction[] colorStoreActions,
                                           RenderBufferLoadAction depthLoadAction, RenderBufferStoreAction depthStoreAction)
        {
            Internal_SetMRTFullSetup(colorBuffers, ref depthBuffer, 0, CubemapFace.Unknown, colorLoadActions, colorStoreActions,
                                     depthLoadAction, depthStoreAction);
        }
        public static void SetRandomWriteTarget(int index, RenderTexture uav) { Internal_SetRandomWriteTargetRT(index, uav); }
        public static void SetRandomWriteTarget(int index, ComputeBuffer uav) { Internal_SetRandomWriteTargetBuffer(index, uav); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ClearRandomWriteTargets();

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_DrawMeshTR(ref Internal_DrawMeshTRArguments arguments, MaterialPropertyBlock properties, Material material, Mesh mesh, Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_DrawMeshMatrix(ref Internal_DrawMeshMatrixArguments arguments, MaterialPropertyBlock properties, Material material, Mesh mesh, Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DrawTexture(ref Internal_DrawTextureArguments arguments, Texture texture, Material mat);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_DrawMeshNow1(Mesh mesh, int materialIndex, ref Vector3 position, ref Quaternion rotation);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_DrawMeshNow2(Mesh mesh, int materialIndex, ref Matrix4x4 matrix);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_BlitMaterial(Texture source, RenderTexture dest, Material mat, int pass, bool setRT);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_BlitMultiTap(Texture source, RenderTexture dest, Material mat, Vector2[] offsets);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetNullRT();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetRTSimple(ref RenderBuffer color, ref RenderBuffer depth, int mip, CubemapFace face);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetMRTSimple(RenderBuffer[] color, ref RenderBuffer depth, int mip, CubemapFace face);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetMRTFullSetup(RenderBuffer[] color, ref RenderBuffer depth, int mip, CubemapFace face,
                                                                                                 RenderBufferLoadAction[] colorLA, RenderBufferStoreAction[] colorSA,
                                                                                                 RenderBufferLoadAction depthLA, RenderBufferStoreAction depthSA);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetActiveColorBuffer(out RenderBuffer res);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetActiveDepthBuffer(out RenderBuffer res);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetRandomWriteTargetRT(int index, RenderTexture uav);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetRandomWriteTargetBuffer(int index, ComputeBuffer uav);
    }

    // Immediate-mode drawing with the pass a material set last, and three matrix stacks of 16 entries.
    public sealed partial class GL
    {
        public const int TRIANGLES = 4;
        public const int TRIANGLE_STRIP = 5;
        public const int QUADS = 7;
        public const int LINES = 1;

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Begin(int mode);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void End();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Vertex3(float x, float y, float z);
        public static void Vertex(Vector3 v) { INTERNAL_CALL_Vertex(ref v); }
        public static void Color(Color c) { INTERNAL_CALL_Color(ref c); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void TexCoord2(float x, float y);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void TexCoord3(float x, float y, float z);
        public static void TexCoord(Vector3 v) { INTERNAL_CALL_TexCoord(ref v); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void MultiTexCoord2(int unit, float x, float y);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void MultiTexCoord3(int unit, float x, float y, float z);
        public static void MultiTexCoord(int unit, Vector3 v) { INTERNAL_CALL_MultiTexCoord(unit, ref v); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void LoadOrtho();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void LoadPixelMatrix();
        public static void LoadPixelMatrix(float left, float right, float bottom, float top) { LoadPixelMatrixArgs(left, right, bottom, top); }
        public static void Viewport(Rect pixelRect) { INTERNAL_CALL_Viewport(ref pixelRect); }
        public static void LoadProjectionMatrix(Matrix4x4 mat) { INTERNAL_CALL_LoadProjectionMatrix(ref mat); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void LoadIdentity();
        public static Matrix4x4 modelview
        {
            get { Matrix4x4 m; INTERNAL_get_modelview(out m); return m; }
            set { INTERNAL_set_modelview(ref value); }
        }
        public static void MultMatrix(Matrix4x4 mat) { INTERNAL_CALL_MultMatrix(ref mat); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void PushMatrix();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void PopMatrix();
        public static Matrix4x4 GetGPUProjectionMatrix(Matrix4x4 proj, bool renderIntoTexture)
        {
            Matrix4x4 m; INTERNAL_CALL_GetGPUProjectionMatrix(ref proj, renderIntoTexture, out m); return m;
        }
        public static extern bool wireframe { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool sRGBWrite { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool invertCulling { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetRevertBackfacing(bool revertBackFaces);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void InvalidateState();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void IssuePluginEvent(int eventID);
        public static void IssuePluginEvent(IntPtr callback, int eventID) { IssuePluginEventInternal(callback, eventID); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void RenderTargetBarrier();
        public static void Clear(bool clearDepth, bool clearColor, Color backgroundColor, float depth = 1.0f)
        {
            INTERNAL_CALL_Internal_Clear(clearDepth, clearColor, ref backgroundColor, depth);
        }
        // Clears the current target with the camera's background colour (and depth with the flag) and draws its sky.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ClearWithSkybox(bool clearDepth, Camera camera);

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Vertex(ref Vector3 v);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Color(ref Color c);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_TexCoord(ref Vector3 v);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_MultiTexCoord(int unit, ref Vector3 v);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void LoadPixelMatrixArgs(float left, float right, float bottom, float top);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Viewport(ref Rect pixelRect);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_LoadProjectionMatrix(ref Matrix4x4 mat);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_modelview(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_modelview(ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_MultMatrix(ref Matrix4x4 mat);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetGPUProjectionMatrix(ref Matrix4x4 proj, bool renderIntoTexture, out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void IssuePluginEventInternal(IntPtr callback, int eventID);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_Clear(bool clearDepth, bool clearColor, ref Color backgroundColor, float depth);
    }
}
