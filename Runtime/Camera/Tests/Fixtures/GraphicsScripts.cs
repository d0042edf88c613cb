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
