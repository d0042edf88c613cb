using OrbelEngine;
using OrbelEngine.Rendering;

namespace Sample
{
    // Marks a spot of bare lawn with a small red cube that the camera draws from a command buffer once its opaque
    // geometry is done; the variant the stone's lit pass needs is warmed before the first frame.
    public class Marker : MonoBehaviour
    {
        public Mesh cube;
        public Material stone;
        public ShaderVariantCollection variants;
        // Drawn as a 40 x 40 pixel square 10 pixels in from the lower right corner of the main camera's view.
        public Material swatch;

        // The cube's centre and size: a 0.3 cube resting on the lawn right of the view's centre.
        static readonly Vector3 kSpot = new Vector3(2.5f, 0.15f, -6f);
        const float kSize = 0.3f;

        CommandBuffer buffer;
        // The marker's own copy of the stone, so that colouring it leaves the blocks as they are.
        Material paint;

        const float kSwatchSize = 40f;
        const float kSwatchInset = 10f;

        void Start()
        {
            ReportGraphics();
            // The path the camera takes and the graphics settings' built-in shader records behind it.
            Debug.Log("Main Camera renders " + GetComponent<Camera>().actualRenderingPath + ", deferred shader mode " +
                      (int)GraphicsSettings.GetShaderMode(BuiltinShaderType.DeferredShading) + ", reflections mode " +
                      (int)GraphicsSettings.GetShaderMode(BuiltinShaderType.DeferredReflections) +
                      ", light pre-pass mode " +
                      (int)GraphicsSettings.GetShaderMode(BuiltinShaderType.LegacyDeferredLighting), this);
            if (!cube || !stone || !variants) {
                Debug.Log("Marker has nothing to draw", this);
                return;
            }
            variants.WarmUp();
            buffer = new CommandBuffer();
            buffer.name = "Marker";
            Matrix4x4 place = new Matrix4x4();
            place.m00 = kSize;
            place.m11 = kSize;
            place.m22 = kSize;
            place.m33 = 1;
            place.m03 = kSpot.x;
            place.m13 = kSpot.y;
            place.m23 = kSpot.z;
            // The base pass only: the stone's other passes add the lamp and cast shadows. A command buffer's draw
            // reads the light values the last opaque pass left: the tent's material comes last in the opaque queue,
            // so the cube takes the lamp's values from the tent whether or not the yard behind the wall is drawn.
            paint = new Material(stone);
            paint.SetColor("_Color", new Color(0.9f, 0.1f, 0.1f, 1f));
            buffer.DrawMesh(cube, place, paint, 0, 0);
            Camera view = GetComponent<Camera>();
            view.AddCommandBuffer(CameraEvent.AfterForwardOpaque, buffer);
            Debug.Log("Marker: " + variants.variantCount + " variant warmed " + variants.isWarmedUp + ", buffer " +
                      buffer.name + " " + buffer.sizeInBytes + " bytes", this);
            Debug.Log("Marker: field of view " + (int)view.fieldOfView + ", " + Camera.allCamerasCount + " camera, " +
                      paint.passCount + " passes, " + view.GetCommandBuffers(CameraEvent.AfterForwardOpaque).Length +
                      " buffer(s) after forward opaque", this);
        }
    
        void ReportGraphics()
        {
            int level = QualitySettings.GetQualityLevel();
            string[] names = QualitySettings.names;
            string cubeText = cube ? cube.vertices.Length + " vertices " + cube.triangles.Length / 3 + " triangles" : "missing";
            Debug.Log("Graphics: screen " + Screen.width + " x " + Screen.height + ", quality " + level + " " +
                      (level < names.Length ? names[level] : "?") + " of " + names.Length + ", Cube mesh " + cubeText, this);
        }

        void OnRenderObject()
        {
            // Only the main camera's picture gets it: the probe camera and others render objects too.
            Camera camera = Camera.current;
            if (!swatch || camera == null || camera != Camera.main || !swatch.SetPass(0))
                return;
            Rect view = camera.pixelRect;
            float right = view.x + view.width - kSwatchInset, left = right - kSwatchSize;
            float bottom = view.y + kSwatchInset, top = bottom + kSwatchSize;
            GL.PushMatrix();
            GL.LoadPixelMatrix();
            GL.Begin(GL.QUADS);
            GL.Vertex3(left, bottom, 0f);
            GL.Vertex3(left, top, 0f);
            GL.Vertex3(right, top, 0f);
            GL.Vertex3(right, bottom, 0f);
            GL.End();
            GL.PopMatrix();
        }
    }
}
