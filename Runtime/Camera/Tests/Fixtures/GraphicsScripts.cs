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
