using OrbelEngine;

namespace RendererTests
{
    // Meshes queued by scripts for the next camera render.
    public static class RendererCalls
    {
        // Without an anchor, then with it in the position-and-rotation and the matrix forms.
        public static void DrawAnchored(Transform anchor)
        {
            Matrix4x4 identity = new Matrix4x4();
            identity.m00 = identity.m11 = identity.m22 = identity.m33 = 1f;
            Graphics.DrawMesh(null, new Vector3(0f, 0f, 0f), new Quaternion(0f, 0f, 0f, 1f), null, 0);
            Graphics.DrawMesh(null, new Vector3(0f, 0f, 0f), new Quaternion(0f, 0f, 0f, 1f), null, 0, null, 0, true,
                              true, anchor);
            Graphics.DrawMesh(null, identity, null, 0, null, 0, true, true, anchor);
        }
    }
}
