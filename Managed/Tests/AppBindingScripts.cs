using System;
using System.Collections.Generic;
using System.Reflection;
using OrbelEngine;
using OrbelEngine.SceneManagement;

namespace AppBindingTests
{
    // Each call drives bindings and answers what the script saw; exceptions come back as "Type:message".
    public static class Calls
    {
        static string Describe(Exception e) { return e.GetType().Name + ":" + e.Message; }

        // For seed 42, reseeded before each member: seed, seed after one value, value, Range(-3, 7), the three
        // vectors and the two rotations, component by component.
        public static float[] SeededDraws()
        {
            var values = new List<float>();
            OrbelEngine.Random.seed = 42;
            values.Add(OrbelEngine.Random.seed);
            values.Add(OrbelEngine.Random.value);
            values.Add(OrbelEngine.Random.seed);
            OrbelEngine.Random.seed = 42;
            values.Add(OrbelEngine.Random.Range(-3f, 7f));
            OrbelEngine.Random.seed = 42;
            Vector3 inside = OrbelEngine.Random.insideUnitSphere;
            values.Add(inside.x); values.Add(inside.y); values.Add(inside.z);
            OrbelEngine.Random.seed = 42;
            Vector2 circle = OrbelEngine.Random.insideUnitCircle;
            values.Add(circle.x); values.Add(circle.y);
            OrbelEngine.Random.seed = 42;
            Vector3 on = OrbelEngine.Random.onUnitSphere;
            values.Add(on.x); values.Add(on.y); values.Add(on.z);
            OrbelEngine.Random.seed = 42;
            Quaternion uniform = OrbelEngine.Random.rotationUniform;
            values.Add(uniform.x); values.Add(uniform.y); values.Add(uniform.z); values.Add(uniform.w);
            OrbelEngine.Random.seed = 42;
            Quaternion rotation = OrbelEngine.Random.rotation;
            values.Add(rotation.x); values.Add(rotation.y); values.Add(rotation.z); values.Add(rotation.w);
            return values.ToArray();
        }

        // The seed read after each call shows whether it drew.
        public static int SeedAfterFloatRange(int seed, float min, float max)
        {
            OrbelEngine.Random.seed = seed;
            OrbelEngine.Random.Range(min, max);
            return OrbelEngine.Random.seed;
        }

        public static int SeedAfterIntRange(int seed, int min, int max)
        {
            OrbelEngine.Random.seed = seed;
            OrbelEngine.Random.Range(min, max);
            return OrbelEngine.Random.seed;
        }

        // "low..high" of many draws of Range(min, max), and how many rotations had a negative w.
        public static string IntRangeSpan(int min, int max, int draws)
        {
            int low = int.MaxValue, high = int.MinValue;
            for (int i = 0; i < draws; ++i) {
                int value = OrbelEngine.Random.Range(min, max);
                low = Math.Min(low, value);
                high = Math.Max(high, value);
            }
            return low + ".." + high;
        }

        public static int NegativeRotations(int draws)
        {
            int negative = 0;
            for (int i = 0; i < draws; ++i) {
                if (OrbelEngine.Random.rotation.w < 0f) ++negative;
                if (OrbelEngine.Random.rotationUniform.w < 0f) ++negative;
            }
            return negative;
        }

        public static string KeyByCode(int code)
        {
            try { return Input.GetKey((KeyCode)code).ToString(); } catch (Exception e) { return Describe(e); }
        }

        public static string KeyByName(string name)
        {
            try { return Input.GetKey(name).ToString(); } catch (Exception e) { return Describe(e); }
        }

        public static string MouseButton(int button)
        {
            try { return Input.GetMouseButton(button).ToString(); } catch (Exception e) { return Describe(e); }
        }

        public static float Axis(string name) { return Input.GetAxis(name); }
        public static bool Button(string name) { return Input.GetButton(name); }

        public static string Touch(int index)
        {
            try { Input.GetTouch(index); return "no exception"; } catch (Exception e) { return Describe(e); }
        }

        public static string AccelerationEvent(int index)
        {
            try { Input.GetAccelerationEvent(index); return "no exception"; } catch (Exception e) { return Describe(e); }
        }

        public static string Sensors()
        {
            Gyroscope gyro = Input.gyro;
            LocationInfo last = Input.location.lastData;
            Input.location.lastData.ToString();
            // Whole numbers only: float formatting needs a helper library this runtime lacks.
            return Input.touchCount + " " + Input.GetJoystickNames().Length + " " + Input.mousePresent + " " +
                   (int)gyro.attitude.w + " " + gyro.enabled + " " + (int)Input.compass.timestamp + " " +
                   (int)last.timestamp + " " + (int)Input.location.status;
        }

        public static string SceneAt(int index)
        {
            try { return SceneManager.GetSceneAt(index).name; } catch (Exception e) { return Describe(e); }
        }

        public static string SetActive(string name)
        {
            try { return SceneManager.SetActiveScene(SceneManager.GetSceneByName(name)).ToString(); }
            catch (Exception e) { return Describe(e); }
        }

        public static string SetActiveInvalid()
        {
            try { return SceneManager.SetActiveScene(new Scene()).ToString(); } catch (Exception e) { return Describe(e); }
        }

        public static string Create(string name)
        {
            try {
                Scene scene = SceneManager.CreateScene(name);
                return scene.name + " loaded " + scene.isLoaded + " index " + scene.buildIndex;
            } catch (Exception e) { return Describe(e); }
        }

        public static string Move(GameObject target, string sceneName)
        {
            try { SceneManager.MoveGameObjectToScene(target, SceneManager.GetSceneByName(sceneName)); return "moved to " + target.scene.name; }
            catch (Exception e) { return Describe(e); }
        }

        public static string Roots(string sceneName)
        {
            Scene scene = SceneManager.GetSceneByName(sceneName);
            string names = "";
            foreach (GameObject root in scene.GetRootGameObjects())
                names += root.name + ";";
            // A list whose backing array is short takes only what fits; an invalid scene stores nothing.
            var shortList = new List<GameObject>(1);
            GetRootsInto(scene, shortList);
            var untouched = new List<GameObject>(4);
            GetRootsInto(new Scene(), untouched);
            return names + " count " + scene.rootCount + " short " + shortList.Count + " invalid " + untouched.Count;
        }

        static void GetRootsInto(Scene scene, List<GameObject> list)
        {
            MethodInfo raw = typeof(Scene).GetMethod("GetRootGameObjectsInternal", BindingFlags.Static | BindingFlags.NonPublic);
            object handle = typeof(Scene).GetField("m_Handle", BindingFlags.Instance | BindingFlags.NonPublic).GetValue(scene);
            raw.Invoke(null, new object[] { handle, list });
        }

        public static AsyncOperation Load(string name) { return SceneManager.LoadSceneAsync(name, LoadSceneMode.Additive); }
        public static bool IsDone(AsyncOperation operation) { return operation.isDone; }

        public static string Counts()
        {
            return SceneManager.sceneCount + " " + SceneManager.sceneCountInBuildSettings + " " + Application.levelCount +
                   " valid0 " + new Scene().IsValid() + " unload " + SceneManager.UnloadScene(7);
        }

        static object CallApplication(string name, params object[] arguments)
        {
            return typeof(Application).GetMethod(name, BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic)
                .Invoke(null, arguments);
        }

        public static int Version(string text) { return (int)CallApplication("GetNumericOrbelVersion", text); }

        public static bool HasArgument(string name) { return (bool)CallApplication("HasARGV", name); }
        public static string ArgumentValue(string name) { return (string)CallApplication("GetValueForARGV", name); }

        // Tenths of the stream progress of each level index.
        public static string StreamProgress(int first, int last)
        {
            string text = "";
            for (int index = first; index <= last; ++index)
                text += (int)(Application.GetStreamProgressForLevel(index) * 10) + (Application.CanStreamedLevelBeLoaded(index) ? "y " : "n ");
            return text;
        }

        public static void Screenshot(string file, int superSize) { Application.CaptureScreenshot(file, superSize); }

        static string advertisingLog = "";
        // Each answer is logged as "label:identifier,tracking,error;"; a throwing listener throws after logging.
        public static bool RequestAdvertisingId(string label, bool throws)
        {
            return Application.RequestAdvertisingIdentifierAsync((id, tracking, error) => {
                advertisingLog += label + ":" + id + "," + tracking + "," + error + ";";
                if (throws)
                    throw new System.InvalidOperationException("listener " + label + " failed");
            });
        }
        public static string TakeAdvertisingLog()
        {
            string log = advertisingLog;
            advertisingLog = "";
            return log;
        }

        public static void OpenURL(string url) { Application.OpenURL(url); }

        public static void DefineLogCallback(bool defined)
        {
            CallApplication("SetLogCallbackDefined", defined);
        }

        // "done progress" of each request; the second comes while the first is pending.
        public static string RequestTwice()
        {
            AsyncOperation first = Application.RequestUserAuthorization(UserAuthorization.WebCam);
            AsyncOperation second = Application.RequestUserAuthorization(UserAuthorization.Microphone);
            return first.isDone + " " + second.isDone + " " + second.progress;
        }

        public static string AuthorizationState()
        {
            return Application.HasUserAuthorization(UserAuthorization.WebCam) + " " +
                   Application.HasUserAuthorization(UserAuthorization.Microphone);
        }

        public static bool ReplyIsHiddenFromScripts()
        {
            MethodInfo reply = typeof(Application).GetMethod("ReplyToUserAuthorizationRequest",
                BindingFlags.Static | BindingFlags.Public | BindingFlags.NonPublic);
            return reply != null && !reply.IsPublic;
        }

        public static string Listeners()
        {
            var target = new Listener();
            MethodInfo[] methods = { typeof(Listener).GetMethod("Throws"), typeof(Listener).GetMethod("Records") };
            Type bindings = typeof(Application).Assembly.GetType("OrbelEngine.WeakListenerBindings");
            bindings.GetMethod("Invoke", BindingFlags.Static | BindingFlags.NonPublic)
                .Invoke(null, new object[] { target, methods, new object[] { 5 } });
            return target.log;
        }

        public static AsyncOperation Wrap(AsyncOperation operation) { return operation; }

        public static string SetPriority(AsyncOperation operation, int priority)
        {
            try { operation.priority = priority; return operation.priority.ToString(); } catch (Exception e) { return Describe(e); }
        }

        public static string Disposed(AsyncOperation operation)
        {
            FieldInfo pointer = typeof(AsyncOperation).GetField("m_Ptr", BindingFlags.Instance | BindingFlags.NonPublic);
            object saved = pointer.GetValue(operation);
            pointer.SetValue(operation, IntPtr.Zero);
            string seen;
            try { seen = operation.isDone.ToString(); } catch (Exception e) { seen = Describe(e); }
            pointer.SetValue(operation, saved);
            return seen;
        }

        public static void Collect()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
            GC.Collect();
        }

        public static void Crash(int mode) { Application.ForceCrash(mode); }
    }

    public class Listener
    {
        public string log = "";
        public void Throws(int value) { log += "throws " + value + ";"; throw new InvalidOperationException("boom"); }
        public void Records(int value) { log += "records " + value + ";"; }
    }
}
