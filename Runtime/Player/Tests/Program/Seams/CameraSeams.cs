using System;
using OrbelEngine;

namespace Seams
{
    // A camera of the script's own, driven the way scripts misuse it: explicit target buffers (the colour count is
    // checked before the camera), HDR on a device without HDR targets, and the warm-up of every shader.
    public static class CameraSeams
    {
        const string kCountError = "Invalid color buffer count for SetTargetBuffers";

        static string Refusal(Action change)
        {
            try { change(); return "accepted"; }
            catch (Exception e) { return e.GetType().Name + (e.Message.Length > 0 ? " " + e.Message : ""); }
        }

        // The answer and how often the count error reached the log while the action ran.
        static string Told(Action action)
        {
            int count = 0;
            Application.LogCallback note = (condition, stackTrace, type) => {
                if (condition == kCountError && type == LogType.Error)
                    ++count;
            };
            Application.RegisterLogCallback(note);
            string answer;
            try { answer = Refusal(action); }
            finally { Application.logMessageReceived -= note; }
            return answer + " " + count;
        }

        public static void Report()
        {
            GameObject holder = new GameObject("Seam camera");
            Camera camera = holder.AddComponent<Camera>();
            RenderBuffer color = Graphics.activeColorBuffer, depth = Graphics.activeDepthBuffer;
            string nine = Told(() => camera.SetTargetBuffers(new RenderBuffer[9], depth));
            string single = Told(() => camera.SetTargetBuffers(color, depth));
            string two = Told(() => camera.SetTargetBuffers(new RenderBuffer[] { color, color }, depth));

            camera.hdr = true;
            camera.renderingPath = RenderingPath.DeferredShading;
            string[] warnings = camera.GetHDRWarnings();
            Debug.Log("Camera HDR: " + warnings.Length + " warning(s) on the " + camera.actualRenderingPath +
                      " path, hdr " + camera.hdr + ": " + string.Join(" / ", warnings));

            OrbelEngine.Object.DestroyImmediate(camera);
            string deadNull = Told(() => camera.SetTargetBuffers((RenderBuffer[])null, depth));
            string deadSingle = Told(() => camera.SetTargetBuffers(color, depth));
            Debug.Log("Camera target buffers: nine " + nine + "; one " + single + "; two " + two +
                      "; destroyed with null " + deadNull + "; destroyed with one " + deadSingle);
            OrbelEngine.Object.DestroyImmediate(holder);
            Debug.Log("Shader warmup on the batch device: " + Refusal(() => Shader.WarmupAllShaders()));
        }
    }
}
