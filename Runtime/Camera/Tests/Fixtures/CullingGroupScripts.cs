using System;
using System.Reflection;
using System.Text;
using OrbelEngine;

namespace GraphicsTests
{
    // Culling groups driven the way scripts drive them; each answers what it read back or the exception raised.
    public static class CullingGroupCalls
    {
        static CullingGroup s_Watched;
        static StringBuilder s_Heard = new StringBuilder();

        static string Raised(Action action)
        {
            try {
                action();
                return "none";
            } catch (Exception e) {
                return e.GetType().Name + " " + e.Message;
            }
        }

        // Twenty spheres that no camera culled yet: every state is 0.
        public static string IndexCalls()
        {
            CullingGroup group = new CullingGroup();
            BoundingSphere[] spheres = new BoundingSphere[20];
            for (int i = 0; i < spheres.Length; ++i)
                spheres[i] = new BoundingSphere(new Vector3(i, 0, 0), 1f);
            group.SetBoundingSpheres(spheres);
            int[] result = new int[4];
            int found = group.QueryIndices(false, 0, result, 10);
            StringBuilder text = new StringBuilder();
            text.Append("query " + found + ": " + result[0] + " to " + result[found - 1]);
            text.Append("; all " + group.QueryIndices(false, null, 0));
            text.Append("; negative first " + Raised(() => group.QueryIndices(false, result, -1)));
            text.Append("; visible at the count " + Raised(() => group.IsVisible(20)));
            text.Append("; distance below 0 " + Raised(() => group.GetDistance(-1)));
            group.EraseSwapBack(20);
            text.Append("; erased at the count " + group.QueryIndices(false, null, 0));
            group.EraseSwapBack(0);
            text.Append(", at 0 " + group.QueryIndices(false, null, 0) + " (" + (int)spheres[0].position.x + ")");
            group.SetBoundingSphereCount(-1);
            text.Append("; count -1 " + group.QueryIndices(false, null, 0));
            group.Dispose();
            text.Append("; disposed: " + Raised(() => group.QueryIndices(true, result, -1)) + ", " +
                        Raised(() => group.IsVisible(-1)));
            Action[] calls = {
                () => { bool enabled = group.enabled; },
                () => group.enabled = false,
                () => { Camera camera = group.targetCamera; },
                () => group.targetCamera = null,
                () => group.SetBoundingSpheres(spheres),
                () => group.SetBoundingSphereCount(1),
                () => group.EraseSwapBack(0),
                () => group.QueryIndices(true, result, 0),
                () => group.IsVisible(0),
                () => group.GetDistance(0),
                () => group.SetBoundingDistances(new float[] { 1f }),
                () => group.SetDistanceReferencePoint(new Vector3(1, 2, 3)),
                () => group.SetDistanceReferencePoint((Transform)null),
            };
            int getRef = 0;
            foreach (Action call in calls)
                getRef += Raised(call) == "NullReferenceException GetRef" ? 1 : 0;
            text.Append("; GetRef " + getRef + " of " + calls.Length);
            text.Append("; disposed again " + Raised(() => group.Dispose()));
            return text.ToString();
        }

        // Spheres 5, 15 and 30 along z, bands at 10 and 20 from the reference transform, heard as
        // "<index><v or h><band><+ on becoming visible, - on becoming invisible>".
        public static string Watch(Camera camera, Transform reference)
        {
            return Raised(() => StartWatching(camera, reference));
        }

        static void StartWatching(Camera camera, Transform reference)
        {
            s_Watched = new CullingGroup();
            s_Watched.targetCamera = camera;
            s_Watched.SetBoundingSpheres(new BoundingSphere[] {
                new BoundingSphere(new Vector3(0, 0, 5), 1f), new BoundingSphere(new Vector3(0, 0, 15), 1f),
                new BoundingSphere(new Vector3(0, 0, 30), 1f) });
            s_Watched.SetBoundingDistances(new float[] { 10f, 20f });
            s_Watched.SetDistanceReferencePoint(reference);
            s_Watched.onStateChanged = sphere => s_Heard.Append(sphere.index + (sphere.isVisible ? "v" : "h") +
                sphere.currentDistance + (sphere.hasBecomeVisible ? "+" : sphere.hasBecomeInvisible ? "-" : "") + " ");
        }

        public static string Heard()
        {
            string heard = s_Heard.ToString();
            s_Heard.Length = 0;
            return heard + "| " + s_Watched.IsVisible(0) + " " + s_Watched.GetDistance(2);
        }

        public static string Target(Camera camera)
        {
            return (s_Watched.targetCamera == camera) + " " + ((object)s_Watched.targetCamera == null);
        }

        // What the runtime's finaliser does for a group never disposed, from a thread of its own.
        public static string FinalizeFromAnotherThread()
        {
            MethodInfo method = typeof(CullingGroup).GetMethod("FinalizerFailure",
                                                               BindingFlags.NonPublic | BindingFlags.Instance);
            System.Threading.Thread thread = new System.Threading.Thread(() => method.Invoke(s_Watched, null));
            thread.Start();
            thread.Join();
            return Raised(() => { bool enabled = s_Watched.enabled; });
        }
    }
}
