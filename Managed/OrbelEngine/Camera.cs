using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    public enum RenderingPath { UsePlayerSettings = -1, VertexLit = 0, Forward = 1, DeferredLighting = 2, DeferredShading = 3 }
    public enum CameraClearFlags { Skybox = 1, Color = 2, SolidColor = 2, Depth = 3, Nothing = 4 }
    public enum OpaqueSortMode { Default = 0, FrontToBack = 1, NoDistanceSort = 2 }
    public enum TransparencySortMode { Default = 0, Perspective = 1, Orthographic = 2 }
    public enum CameraType { Game = 1, SceneView = 2, Preview = 4 }
    [System.Flags] public enum DepthTextureMode { None = 0, Depth = 1, DepthNormals = 2 }

    public partial class Camera
    {
        public extern float fieldOfView
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern int allCamerasCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern Camera[] allCameras { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetAllCameras(Camera[] cameras);

        public extern RenderingPath renderingPath { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern RenderingPath actualRenderingPath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool hdr { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float orthographicSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool orthographic { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern OpaqueSortMode opaqueSortMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern TransparencySortMode transparencySortMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float depth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float aspect { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int cullingMask { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int eventMask { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int pixelWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int pixelHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float nearClipPlane { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float farClipPlane { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern CameraClearFlags clearFlags { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool stereoEnabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float stereoSeparation { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float stereoConvergence { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern CameraType cameraType { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool stereoMirrorMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int targetDisplay { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool useOcclusionCulling { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool layerCullSpherical { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern DepthTextureMode depthTextureMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool clearStencilAfterLightingPass { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern RenderTexture targetTexture { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public void SetTargetBuffers(RenderBuffer colorBuffer, RenderBuffer depthBuffer) { SetTargetBuffersImpl(ref colorBuffer, ref depthBuffer); }
        public void SetTargetBuffers(RenderBuffer[] colorBuffer, RenderBuffer depthBuffer) { SetTargetBuffersMRTImpl(colorBuffer, ref depthBuffer); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTargetBuffersImpl(ref RenderBuffer color, ref RenderBuffer depth);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTargetBuffersMRTImpl(RenderBuffer[] color, ref RenderBuffer depth);
        public extern float[] layerCullDistances { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Color backgroundColor { get { Color value; INTERNAL_get_backgroundColor(out value); return value; } set { INTERNAL_set_backgroundColor(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_backgroundColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_backgroundColor(ref Color value);
        public Rect rect { get { Rect value; INTERNAL_get_rect(out value); return value; } set { INTERNAL_set_rect(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_rect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_rect(ref Rect value);
        public Rect pixelRect { get { Rect value; INTERNAL_get_pixelRect(out value); return value; } set { INTERNAL_set_pixelRect(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_pixelRect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_pixelRect(ref Rect value);
        public Vector3 velocity { get { Vector3 value; INTERNAL_get_velocity(out value); return value; } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_velocity(out Vector3 value);
        public Matrix4x4 cameraToWorldMatrix { get { Matrix4x4 value; INTERNAL_get_cameraToWorldMatrix(out value); return value; } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_cameraToWorldMatrix(out Matrix4x4 value);
        public Matrix4x4 worldToCameraMatrix { get { Matrix4x4 value; INTERNAL_get_worldToCameraMatrix(out value); return value; } set { INTERNAL_set_worldToCameraMatrix(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_worldToCameraMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_worldToCameraMatrix(ref Matrix4x4 value);
        public Matrix4x4 projectionMatrix { get { Matrix4x4 value; INTERNAL_get_projectionMatrix(out value); return value; } set { INTERNAL_set_projectionMatrix(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_projectionMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_projectionMatrix(ref Matrix4x4 value);

        public static extern Camera current { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string[] GetHDRWarnings();

        public void ResetWorldToCameraMatrix() { INTERNAL_CALL_ResetWorldToCameraMatrix(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ResetWorldToCameraMatrix(Camera self);
        public void ResetProjectionMatrix() { INTERNAL_CALL_ResetProjectionMatrix(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ResetProjectionMatrix(Camera self);
        public void ResetAspect() { INTERNAL_CALL_ResetAspect(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ResetAspect(Camera self);
        public void ResetFieldOfView() { INTERNAL_CALL_ResetFieldOfView(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ResetFieldOfView(Camera self);
        public void ResetReplacementShader() { INTERNAL_CALL_ResetReplacementShader(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ResetReplacementShader(Camera self);

        public void SetStereoViewMatrices(Matrix4x4 leftMatrix, Matrix4x4 rightMatrix) { INTERNAL_CALL_SetStereoViewMatrices(this, ref leftMatrix, ref rightMatrix); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetStereoViewMatrices(Camera self, ref Matrix4x4 leftMatrix, ref Matrix4x4 rightMatrix);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ResetStereoViewMatrices();
        public void SetStereoProjectionMatrices(Matrix4x4 leftMatrix, Matrix4x4 rightMatrix) { INTERNAL_CALL_SetStereoProjectionMatrices(this, ref leftMatrix, ref rightMatrix); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetStereoProjectionMatrices(Camera self, ref Matrix4x4 leftMatrix, ref Matrix4x4 rightMatrix);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ResetStereoProjectionMatrices();

        public Vector3 WorldToScreenPoint(Vector3 position) { Vector3 value; INTERNAL_CALL_WorldToScreenPoint(this, ref position, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_WorldToScreenPoint(Camera self, ref Vector3 position, out Vector3 value);
        public Vector3 WorldToViewportPoint(Vector3 position) { Vector3 value; INTERNAL_CALL_WorldToViewportPoint(this, ref position, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_WorldToViewportPoint(Camera self, ref Vector3 position, out Vector3 value);
        public Vector3 ViewportToWorldPoint(Vector3 position) { Vector3 value; INTERNAL_CALL_ViewportToWorldPoint(this, ref position, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ViewportToWorldPoint(Camera self, ref Vector3 position, out Vector3 value);
        public Vector3 ScreenToWorldPoint(Vector3 position) { Vector3 value; INTERNAL_CALL_ScreenToWorldPoint(this, ref position, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ScreenToWorldPoint(Camera self, ref Vector3 position, out Vector3 value);
        public Vector3 ScreenToViewportPoint(Vector3 position) { Vector3 value; INTERNAL_CALL_ScreenToViewportPoint(this, ref position, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ScreenToViewportPoint(Camera self, ref Vector3 position, out Vector3 value);
        public Vector3 ViewportToScreenPoint(Vector3 position) { Vector3 value; INTERNAL_CALL_ViewportToScreenPoint(this, ref position, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ViewportToScreenPoint(Camera self, ref Vector3 position, out Vector3 value);
        public Ray ViewportPointToRay(Vector3 position) { Ray value; INTERNAL_CALL_ViewportPointToRay(this, ref position, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ViewportPointToRay(Camera self, ref Vector3 position, out Ray value);
        public Ray ScreenPointToRay(Vector3 position) { Ray value; INTERNAL_CALL_ScreenPointToRay(this, ref position, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ScreenPointToRay(Camera self, ref Vector3 position, out Ray value);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Render();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RenderDontRestore();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RenderWithShader(Shader shader, string replacementTag);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetReplacementShader(Shader shader, string replacementTag);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetupCurrent(Camera cur);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void CopyFrom(Camera other);

        public bool RenderToCubemap(Cubemap cubemap) { return Internal_RenderToCubemapTexture(cubemap, 63); }
        public bool RenderToCubemap(Cubemap cubemap, int faceMask) { return Internal_RenderToCubemapTexture(cubemap, faceMask); }
        public bool RenderToCubemap(RenderTexture cubemap) { return Internal_RenderToCubemapRT(cubemap, 63); }
        public bool RenderToCubemap(RenderTexture cubemap, int faceMask) { return Internal_RenderToCubemapRT(cubemap, faceMask); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool Internal_RenderToCubemapRT(RenderTexture cubemap, int faceMask);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool Internal_RenderToCubemapTexture(Cubemap cubemap, int faceMask);

        public Matrix4x4 CalculateObliqueMatrix(Vector4 clipPlane) { Matrix4x4 value; INTERNAL_CALL_CalculateObliqueMatrix(this, ref clipPlane, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_CalculateObliqueMatrix(Camera self, ref Vector4 clipPlane, out Matrix4x4 value);

        // The mouse events' ray casts: the hit's game object, or null.
        internal GameObject RaycastTry(Ray ray, float distance, int layerMask, int triggerHitMode) { return INTERNAL_CALL_RaycastTry(this, ref ray, distance, layerMask, triggerHitMode); }
        internal GameObject RaycastTry2D(Ray ray, float distance, int layerMask) { return INTERNAL_CALL_RaycastTry2D(this, ref ray, distance, layerMask); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern GameObject INTERNAL_CALL_RaycastTry(Camera self, ref Ray ray, float distance, int layerMask, int triggerHitMode);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern GameObject INTERNAL_CALL_RaycastTry2D(Camera self, ref Ray ray, float distance, int layerMask);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern bool IsFiltered(GameObject go);
    }
}
