using System;
using OrbelEngine;
using OrbelEngine.Rendering;

namespace GraphicsTests
{
    // Command buffers driven the way scripts drive them; each answers what it reads back, or the exception raised.
    public static class BufferCalls
    {
        public static CommandBuffer Make() { return new CommandBuffer(); }
        public static string Name(CommandBuffer buffer) { return Guard(() => buffer.name); }
        public static int Size(CommandBuffer buffer) { return buffer.sizeInBytes; }
        public static void Release(CommandBuffer buffer) { buffer.Release(); }

        public static string Record(CommandBuffer buffer, string what, int value)
        {
            return Guard(() => {
                switch (what) {
                case "temporary": buffer.GetTemporaryRT(7, 64, 32, value); break;
                case "clear": buffer.ClearRenderTarget((value & 2) != 0, (value & 1) != 0, new Color(0, 0, 0, 1)); break;
                case "targets": buffer.SetRenderTarget(Targets(value), BuiltinRenderTextureType.CameraTarget); break;
                case "nulltargets": buffer.SetRenderTarget((RenderTargetIdentifier[])null, BuiltinRenderTextureType.CameraTarget); break;
                case "float": buffer.SetGlobalFloat(value, 1.5f); break;
                case "name": buffer.name = "Named"; break;
                case "indirect": buffer.DrawProceduralIndirect(new Matrix4x4(), null, 0, MeshTopology.Triangles,
                                                               value < 0 ? null : new ComputeBuffer(4, 4), value < 0 ? 0 : value); break;
                default: return "unknown " + what;
                }
                return "ok " + buffer.sizeInBytes;
            });
        }

        public static void Add(Camera camera, int evt, CommandBuffer buffer) { camera.AddCommandBuffer((CameraEvent)evt, buffer); }
        public static CommandBuffer[] Get(Camera camera, int evt) { return camera.GetCommandBuffers((CameraEvent)evt); }
        public static int Count(Camera camera) { return camera.commandBufferCount; }
        public static string CountOrFault(Camera camera) { return Guard(() => "count " + camera.commandBufferCount); }

        // Fills an array of the given length (-1 for null); answers the count and the first entry's name.
        public static string FillCameras(int length)
        {
            return Guard(() => {
                Camera[] cameras = length < 0 ? null : new Camera[length];
                int count = Camera.GetAllCameras(cameras);
                return count + " of " + Camera.allCamerasCount + " " + (cameras[0] ? cameras[0].name : "none") + " " +
                       Camera.allCameras.Length;
            });
        }

        static RenderTargetIdentifier[] Targets(int count)
        {
            RenderTargetIdentifier[] targets = new RenderTargetIdentifier[count];
            for (int i = 0; i < count; ++i)
                targets[i] = new RenderTargetIdentifier(i + 1);
            return targets;
        }

        internal static string Guard(Func<string> call)
        {
            try {
                return call();
            } catch (Exception e) {
                return e.GetType().Name + ": " + e.Message;
            }
        }
    }

    // Camera members driven the way scripts drive them; each answers what it reads back, or the exception raised.
    public static class CameraCalls
    {
        static string Guard(Func<string> call) { return BufferCalls.Guard(call); }

        // Sets `length` cull distances (-1 for null), each its index; answers the distance of layer 5 read back.
        public static string CullDistances(Camera camera, int length)
        {
            return Guard(() => {
                float[] distances = length < 0 ? null : new float[length];
                for (int i = 0; i < length; ++i)
                    distances[i] = i;
                camera.layerCullDistances = distances;
                return "ok " + (int)camera.layerCullDistances[5] + " of " + camera.layerCullDistances.Length;
            });
        }

        public static string Cubemap(Camera camera, bool texture)
        {
            return Guard(() => (texture ? camera.RenderToCubemap((Cubemap)null) : camera.RenderToCubemap((RenderTexture)null)) ? "True" : "False");
        }

        // One colour buffer by the single form (count 0), else `count` of them (-1 for null), each `color`.
        public static string TargetBuffers(Camera camera, int count, RenderBuffer color, RenderBuffer depth)
        {
            return Guard(() => {
                if (count == 0) {
                    camera.SetTargetBuffers(color, depth);
                    return "ok";
                }
                RenderBuffer[] colors = count < 0 ? null : new RenderBuffer[count];
                for (int i = 0; i < count; ++i)
                    colors[i] = color;
                camera.SetTargetBuffers(colors, depth);
                return "ok";
            });
        }
        public static string CopyFromNull(Camera camera) { return Guard(() => { camera.CopyFrom(null); return "ok"; }); }
        public static void Render(Camera camera) { camera.Render(); }
        public static void RenderWithShader(Camera camera, Shader shader, string tag) { camera.RenderWithShader(shader, tag); }
        public static void SetReplacement(Camera camera, Shader shader, string tag) { camera.SetReplacementShader(shader, tag); }

        public static string Names()
        {
            string names = "";
            foreach (Camera camera in Camera.allCameras)
                names += camera.name + " ";
            return names + Camera.allCamerasCount;
        }

        // The oblique matrix's 16 values, column by column.
        public static float[] Oblique(Camera camera, float x, float y, float z, float w)
        {
            Vector4 plane;
            plane.x = x; plane.y = y; plane.z = z; plane.w = w;
            Matrix4x4 m = camera.CalculateObliqueMatrix(plane);
            return new float[] { m.m00, m.m10, m.m20, m.m30, m.m01, m.m11, m.m21, m.m31,
                                 m.m02, m.m12, m.m22, m.m32, m.m03, m.m13, m.m23, m.m33 };
        }

        public static string Ray(Camera camera, float distance)
        {
            return Guard(() => {
                // The mouse events' cast is internal to the engine assembly.
                var cast = typeof(Camera).GetMethod("RaycastTry", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance);
                Ray ray = new Ray(new Vector3(0, 0, 0), new Vector3(0, 0, 1));
                GameObject hit = (GameObject)cast.Invoke(camera, new object[] { ray, distance, -1, 0 });
                return hit == null ? "none" : hit.name;
            });
        }

        public static string Settings(Camera camera)
        {
            return Guard(() => {
                camera.nearClipPlane = -2.5f;
                camera.clearFlags = CameraClearFlags.Depth;
                camera.backgroundColor = new Color(0.25f, 0.5f, 0.75f, 1);
                camera.depthTextureMode = DepthTextureMode.Depth;
                camera.useOcclusionCulling = false;
                // Tenths as whole numbers: the text of a float needs the runtime's culture data.
                return (int)(camera.nearClipPlane * 10) + " " + (int)camera.clearFlags + " " + (int)(camera.backgroundColor.g * 10) + " " +
                       (int)camera.depthTextureMode + " " + (camera.useOcclusionCulling ? 1 : 0) + " " +
                       camera.GetHDRWarnings().Length + " " + (camera.hdr ? 1 : 0);
            });
        }
    }

    // Material and shader members as scripts call them.
    public static class MaterialCalls
    {
        static string Guard(Func<string> call) { return BufferCalls.Guard(call); }

        public static string SetPass(Material material, int pass) { return Guard(() => material.SetPass(pass) ? "True" : "False"); }
        public static bool KeywordNew() { return Shader.IsKeywordEnabled("NEW"); }
        public static string CopyNull(Material material) { return Guard(() => { material.CopyPropertiesFromMaterial(null); return "ok"; }); }
        public static Shader ShaderOf(Material material) { return material.shader; }

        // The receiver's "_Value" after the lerp, in hundredths.
        public static string Lerp(Material material, Material start, Material end, float t)
        {
            return Guard(() => { material.Lerp(start, end, t); return "" + (int)Math.Round(material.GetFloat("_Value") * 100); });
        }
    }

    // The built-in shader records through Rendering.GraphicsSettings.
    public static class SettingsCalls
    {
        public static string SetAndRead(int type, int mode, Shader shader)
        {
            GraphicsSettings.SetShaderMode((BuiltinShaderType)type, (BuiltinShaderMode)mode);
            GraphicsSettings.SetCustomShader((BuiltinShaderType)type, shader);
            return Read(type);
        }

        public static string Read(int type)
        {
            Shader shader = GraphicsSettings.GetCustomShader((BuiltinShaderType)type);
            return (int)GraphicsSettings.GetShaderMode((BuiltinShaderType)type) + " " +
                   (shader != null ? shader.GetInstanceID().ToString() : "null");
        }
    }
}

namespace GraphicsTests
{
    // Compute buffers and shaders through their managed members; faults come back as "Type: message".
    public static class ComputeCalls
    {
        public static ComputeBuffer Make(int count, int stride) { return new ComputeBuffer(count, stride); }
        public static string MakeOrFault(int count, int stride)
        {
            return Guard(() => { new ComputeBuffer(count, stride).Release(); return "made"; });
        }

        public static string Call(ComputeBuffer buffer, ComputeShader shader, string what)
        {
            return Guard(() => {
                switch (what) {
                case "count": return "count " + buffer.count;
                case "stride": return "stride " + buffer.stride;
                case "set": buffer.SetData(new int[100]); break;
                case "get": buffer.GetData(new int[100]); break;
                case "bools": buffer.SetData(new bool[100]); break;
                case "copy": ComputeBuffer.CopyCount(buffer, buffer, 0); break;
                case "release": buffer.Release(); break;
                case "shader": shader.SetBuffer(0, "_Values", buffer); break;
                case "global": Shader.SetGlobalBuffer("_Values", buffer); break;
                case "find": return "kernel " + shader.FindKernel("");
                default: return "unknown " + what;
                }
                return "ok";
            });
        }

        static string Guard(Func<string> call)
        {
            try {
                return call();
            } catch (Exception e) {
                return e.GetType().Name + ": " + e.Message;
            }
        }
    }
}
