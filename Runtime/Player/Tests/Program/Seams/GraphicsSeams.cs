using System;
using OrbelEngine;

namespace Seams
{
    // Graphics and GL misuse as scripts meet it: refusals raised before anything changes and errors logged once.
    // Runs before anything in the seam game sets a pass.
    public static class GraphicsSeams
    {
        static string Refusal(Action change)
        {
            try { change(); return "accepted"; }
            catch (Exception e) { return e.GetType().Name + " " + e.Message; }
        }

        // How often each watched error reaches the log while the action runs.
        static string Logged(Action action, params string[] watched)
        {
            int[] counts = new int[watched.Length];
            Application.LogCallback note = (condition, stackTrace, type) => {
                for (int index = 0; index < watched.Length; ++index)
                    if (condition == watched[index] && type == LogType.Error)
                        ++counts[index];
            };
            Application.RegisterLogCallback(note);
            try { action(); }
            finally { Application.logMessageReceived -= note; }
            string text = "";
            for (int index = 0; index < watched.Length; ++index)
                text += (index > 0 ? ", " : "") + counts[index];
            return text;
        }

        public static void Report()
        {
            Debug.Log("GL begin: 4 " + Refusal(() => { GL.Begin(GL.TRIANGLES); GL.End(); }) + "; 2 " +
                      Refusal(() => GL.Begin(2)));
            Debug.Log("GL stacks: " + Logged(() => {
                for (int push = 0; push < 16; ++push)
                    GL.PushMatrix();
                for (int pop = 0; pop < 16; ++pop)
                    GL.PopMatrix();
            }, "Matrix stack full depth reached", "Matrix stack empty"));

            Mesh live = new Mesh();
            Mesh gone = new Mesh();
            DestroyNow(gone);
            Debug.Log("Draw mesh now without a pass: " +
                      Logged(() => Graphics.DrawMeshNow(live, Identity()), "DrawMesh requires material.SetPass before!") +
                      " live, " +
                      Logged(() => Graphics.DrawMeshNow(gone, Identity()), "DrawMesh requires material.SetPass before!") +
                      " destroyed");

            Material tint = null;
            foreach (OrbelEngine.Object found in OrbelEngine.Object.FindObjectsOfTypeIncludingAssets(typeof(Material)))
                if (found.name == "Seam Plain")
                    tint = (Material)found;
            Debug.Log("Blits: " + Refusal(() => Graphics.Blit(null, null, null, 0)) + "; " +
                      Refusal(() => Graphics.BlitMultiTap(null, null, null, new Vector2[1])) + "; " +
                      Refusal(() => Graphics.BlitMultiTap(null, null, tint, null)));

            RenderBuffer color = Graphics.activeColorBuffer, depth = Graphics.activeDepthBuffer, none = new RenderBuffer();
            RenderBuffer[] nine = new RenderBuffer[9];
            for (int index = 0; index < 8; ++index)
                nine[index] = color;
            string targets = Refusal(() => Graphics.SetRenderTarget(new RenderBuffer[0], depth)) + "; " +
                             Refusal(() => Graphics.SetRenderTarget(color, none)) + "; " +
                             Refusal(() => Graphics.SetRenderTarget(none, depth)) + "; ";
            bool unchanged = Graphics.activeColorBuffer.Equals(color) && Graphics.activeDepthBuffer.Equals(depth);
            Debug.Log("Render targets: " + targets + "target " + (unchanged ? "unchanged" : "changed") +
                      "; nine with a bad ninth " + Refusal(() => Graphics.SetRenderTarget(nine, depth)));
            Graphics.SetRenderTarget((RenderTexture)null);

            // The batch-mode device makes no render textures: their buffers have no surfaces to target.
            RenderTexture texture = new RenderTexture(16, 16, 24);
            Debug.Log("Texture target without surfaces: " + Refusal(() => Graphics.SetRenderTarget(texture)) +
                      "; target " + (Graphics.activeColorBuffer.Equals(color) ? "unchanged" : "changed"));
            OrbelEngine.Object.DestroyImmediate(texture);
            ComputeBuffer arguments = new ComputeBuffer(4, 4, ComputeBufferType.IndirectArguments);
            ComputeBuffer released = new ComputeBuffer(4, 4, ComputeBufferType.IndirectArguments);
            released.Release();
            string liveTarget = Refusal(() => Graphics.SetRandomWriteTarget(1, arguments));
            Graphics.ClearRandomWriteTargets();
            arguments.Release();
            Debug.Log("Indirect draws without a buffer: " +
                      Logged(() => {
                          Graphics.DrawProceduralIndirect(MeshTopology.Triangles, null);
                          Graphics.DrawProceduralIndirect(MeshTopology.Triangles, released, 0);
                      }, "Graphics.DrawProceduralIndirect with null buffer") +
                      " errors; random-write target " + liveTarget + " live, " + Refusal(() => Graphics.SetRandomWriteTarget(1, released)));
            Debug.Log("Plugin event without a callback: " +
                      Logged(() => GL.IssuePluginEvent(IntPtr.Zero, 7), "GL.IssuePluginEvent called with a null callback") +
                      " error");
        }

        static Matrix4x4 Identity()
        {
            Matrix4x4 one = new Matrix4x4();
            one.m00 = one.m11 = one.m22 = one.m33 = 1f;
            return one;
        }

        static void DestroyNow(OrbelEngine.Object target) { OrbelEngine.Object.DestroyImmediate(target); }
    }
}
