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
            // A failure here is reported, and the game still ends by itself.
            try { ReportTextureTargets(tint, color, depth); }
            catch (Exception e) { Debug.Log("Texture targets failed: " + e); }
        }

        // What scripts draw into a render texture, read back through a texture: only where the device makes render
        // textures (not the batch-mode device).
        static void ReportTextureTargets(Material plain, RenderBuffer screenColor, RenderBuffer screenDepth)
        {
            RenderTexture texture = new RenderTexture(8, 8, 24);
            if (!texture.Create()) {
                Debug.Log("Texture targets: none on this device");
                OrbelEngine.Object.DestroyImmediate(texture);
                return;
            }
            RenderBuffer[] mixed = new RenderBuffer[] { screenColor, texture.colorBuffer };
            Debug.Log("Mixed targets: " + Refusal(() => Graphics.SetRenderTarget(mixed, screenDepth)) + "; " +
                      Refusal(() => Graphics.SetRenderTarget(screenColor, texture.depthBuffer)) + "; " +
                      Refusal(() => Graphics.SetRenderTarget(texture.colorBuffer, screenDepth)) + "; target " +
                      (Graphics.activeColorBuffer.Equals(screenColor) ? "unchanged" : "changed"));

            GameObject holder = new GameObject("Sky camera");
            Camera camera = holder.AddComponent<Camera>();
            camera.enabled = false;
            camera.backgroundColor = new Color(1f, 0f, 0f, 1f);
            MakeActive(texture);
            GL.Clear(true, true, new Color(0f, 0f, 1f, 1f));
            GL.ClearWithSkybox(true, null);
            string noCamera = Centre(texture);
            GL.ClearWithSkybox(true, camera);
            string noSky = Centre(texture);
            holder.AddComponent<Skybox>().material = plain;
            GL.ClearWithSkybox(true, camera);
            Debug.Log("Clear with sky box: no camera " + noCamera + ", no sky " + noSky + ", a white sky " + Centre(texture));

            OrbelEngine.Rendering.CommandBuffer buffer = new OrbelEngine.Rendering.CommandBuffer();
            buffer.ClearRenderTarget(true, true, new Color(0f, 1f, 0f, 1f), 1f);
            MakeActive(texture);
            Graphics.ExecuteCommandBuffer(buffer);
            string executed = Centre(texture);
            buffer.Release();
            Debug.Log("Executed buffer: " + executed + "; released " + Refusal(() => Graphics.ExecuteCommandBuffer(buffer)));

            MakeActive(texture);
            GL.Clear(true, true, new Color(0f, 0f, 0f, 1f));
            GL.PushMatrix();
            GL.LoadPixelMatrix(0f, 8f, 8f, 0f);
            Graphics.DrawTexture(new Rect { x = 0f, y = 0f, width = 4f, height = 8f }, Texture2D.whiteTexture);
            string missing = Logged(() => Graphics.DrawTexture(new Rect { x = 4f, y = 0f, width = 4f, height = 8f }, null),
                                    "DrawGUITexture: texture is null");
            GL.PopMatrix();
            Debug.Log("Drawn texture: left " + Pixel(texture, 1, 4) + ", right " + Pixel(texture, 6, 4) + "; without a texture " +
                      missing + " error");

            // A mesh queued for the camera's next render with a block: the block's colour, not the material's white.
            Material tinted = null;
            foreach (OrbelEngine.Object found in OrbelEngine.Object.FindObjectsOfTypeIncludingAssets(typeof(Material)))
                if (found.name == "Seam Tint")
                    tinted = (Material)found;
            Mesh quad = new Mesh();
            quad.vertices = new Vector3[] { new Vector3(-50f, -50f, 10f), new Vector3(50f, -50f, 10f),
                                            new Vector3(50f, 50f, 10f), new Vector3(-50f, 50f, 10f) };
            quad.triangles = new int[] { 0, 1, 2, 0, 2, 3 };
            camera.clearFlags = CameraClearFlags.SolidColor;
            camera.targetTexture = texture;
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.SetColor("_Color", new Color(0f, 1f, 0f, 1f));
            Graphics.DrawMesh(quad, Identity(), tinted, 0, camera, 0, block);
            block.SetColor("_Color", new Color(0f, 0f, 1f, 1f));
            camera.Render();
            string withBlock = Centre(texture);
            Graphics.DrawMesh(quad, Identity(), tinted, 0, camera, 0, null);
            camera.Render();
            Debug.Log("Queued mesh: with a block " + withBlock + ", without " + Centre(texture));

            // The quad again from a command buffer at the camera's opaque event: the block as it was recorded.
            OrbelEngine.Rendering.CommandBuffer drawing = new OrbelEngine.Rendering.CommandBuffer();
            block.SetColor("_Color", new Color(0f, 1f, 0f, 1f));
            drawing.DrawMesh(quad, Identity(), tinted, 0, 0, block);
            block.SetColor("_Color", new Color(0f, 0f, 1f, 1f));
            camera.AddCommandBuffer(OrbelEngine.Rendering.CameraEvent.AfterForwardOpaque, drawing);
            camera.Render();
            camera.RemoveCommandBuffer(OrbelEngine.Rendering.CameraEvent.AfterForwardOpaque, drawing);
            drawing.Release();
            Debug.Log("Command buffer mesh: with a block " + Centre(texture));
            camera.targetTexture = null;
            OrbelEngine.Object.DestroyImmediate(quad);

            RenderTexture.active = null;
            OrbelEngine.Object.DestroyImmediate(holder);
            OrbelEngine.Object.DestroyImmediate(texture);
        }

        static string Centre(RenderTexture texture) { return Pixel(texture, 4, 4); }

        // The texture as the target, its whole area the viewport (clears then cover it).
        static void MakeActive(RenderTexture texture)
        {
            RenderTexture.active = texture;
            GL.Viewport(new Rect { x = 0f, y = 0f, width = texture.width, height = texture.height });
        }

        // The pixel of the active texture as bytes.
        static string Pixel(RenderTexture texture, int x, int y)
        {
            MakeActive(texture);
            Texture2D read = new Texture2D(8, 8);
            read.ReadPixels(new Rect { x = 0f, y = 0f, width = 8f, height = 8f }, 0, 0);
            Color c = read.GetPixel(x, y);
            OrbelEngine.Object.DestroyImmediate(read);
            return "(" + (int)Math.Round(c.r * 255f) + ", " + (int)Math.Round(c.g * 255f) + ", " + (int)Math.Round(c.b * 255f) + ")";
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
