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

        static string Refusal(System.Action action)
        {
            try { action(); return "accepted"; }
            catch (System.Exception e) { return e.GetType().Name + " " + e.Message; }
        }

        static void DestroyBlock(MaterialPropertyBlock block)
        {
            typeof(MaterialPropertyBlock)
                .GetMethod("DestroyBlock", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance)
                .Invoke(block, null);
        }

        // Four queued meshes: "_Glow" 2 (then changed to 5 on the block), "_Glow" 5 with a colour, a block whose
        // native sheet is gone, no block. Reports what the block reads and how its released form refuses.
        public static string DrawWithBlocks()
        {
            Matrix4x4 identity = new Matrix4x4();
            identity.m00 = identity.m11 = identity.m22 = identity.m33 = 1f;
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            string empty = block.isEmpty.ToString();
            block.SetFloat("_Glow", 2f);
            Graphics.DrawMesh(null, identity, null, 0, null, 0, block);
            block.SetFloat("_Glow", 5f);
            block.SetColor("_Tint", new Color(1f, 0.5f, 0.25f, 1f));
            Graphics.DrawMesh(null, new Vector3(0f, 0f, 0f), new Quaternion(0f, 0f, 0f, 1f), null, 0, null, 0, block);
            // Hundredths as whole numbers: the test runtime formats no floats.
            string read = (int)(block.GetFloat("_Glow") * 100f) + " " + (int)(block.GetVector("_Tint").y * 100f) + " " +
                          (int)(block.GetFloat("_Absent") * 100f);
            MaterialPropertyBlock gone = new MaterialPropertyBlock();
            gone.SetFloat("_Glow", 7f);
            DestroyBlock(gone);
            DestroyBlock(gone);
            Graphics.DrawMesh(null, identity, null, 0, null, 0, gone);
            Graphics.DrawMesh(null, identity, null, 0, null, 0, null);
            block.Clear();
            return "empty " + empty + ", then " + block.isEmpty + "; read " + read + "; released " +
                   Refusal(() => gone.SetFloat("_Glow", 1f)) + ", " + Refusal(() => gone.GetFloat("_Glow"));
        }

        // Command-buffer draws with no block, an empty one, a released one and one holding "_Glow" 2; then, with
        // "_Glow" 5 and a colour added to that block, a procedural and an indirect draw. Answers the buffer's size
        // after each; the buffer is kept for the caller to read.
        public static OrbelEngine.Rendering.CommandBuffer recorded;
        public static string RecordBlocks()
        {
            Matrix4x4 identity = new Matrix4x4();
            identity.m00 = identity.m11 = identity.m22 = identity.m33 = 1f;
            recorded = new OrbelEngine.Rendering.CommandBuffer();
            MaterialPropertyBlock gone = new MaterialPropertyBlock();
            gone.SetFloat("_Glow", 7f);
            DestroyBlock(gone);
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.SetFloat("_Glow", 2f);
            string sizes = "";
            foreach (MaterialPropertyBlock each in new MaterialPropertyBlock[] { null, new MaterialPropertyBlock(), gone, block }) {
                recorded.DrawMesh(null, identity, null, 0, -1, each);
                sizes += recorded.sizeInBytes + " ";
            }
            block.SetFloat("_Glow", 5f);
            block.SetColor("_Tint", new Color(1f, 0.5f, 0.25f, 1f));
            recorded.DrawProcedural(identity, null, 0, MeshTopology.Triangles, 3, 1, block);
            sizes += recorded.sizeInBytes + " ";
            ComputeBuffer arguments = new ComputeBuffer(4, 4);
            recorded.DrawProceduralIndirect(identity, null, 0, MeshTopology.Triangles, arguments, 0, block);
            arguments.Release();
            block.Clear();
            return sizes + recorded.sizeInBytes;
        }
        public static OrbelEngine.Rendering.CommandBuffer Recorded() { return recorded; }

        // A buffer that sets a global value and takes a temporary texture, run twice; the refusals of a null and a
        // released buffer. The buffer is kept for the caller to inspect.
        public static OrbelEngine.Rendering.CommandBuffer executed;
        public static string ExecuteBuffers()
        {
            OrbelEngine.Rendering.CommandBuffer released = new OrbelEngine.Rendering.CommandBuffer();
            released.Release();
            string refusals = Refusal(() => Graphics.ExecuteCommandBuffer(null)) + "; " +
                              Refusal(() => Graphics.ExecuteCommandBuffer(released));
            executed = new OrbelEngine.Rendering.CommandBuffer();
            executed.SetGlobalFloat("_Executed", 3f);
            executed.GetTemporaryRT(Shader.PropertyToID("_Scratch"), 8, 8);
            Graphics.ExecuteCommandBuffer(executed);
            Graphics.ExecuteCommandBuffer(executed);
            return refusals;
        }
        public static OrbelEngine.Rendering.CommandBuffer Executed() { return executed; }
    }
}
