using System;
using System.Collections;
using System.Collections.Generic;
using System.Reflection;
using OrbelEngine;

namespace ApiTests
{
    // What the scripts saw, in order; the test takes it.
    public static class Record
    {
        static string s_Log = "";
        public static void Add(string entry) { s_Log += entry + ";"; }
        public static string Take() { string taken = s_Log; s_Log = ""; return taken; }
        public static string Describe(Exception e) { return e.GetType().Name + ":" + e.Message; }
    }

    // Invoked and messaged by name; logs each call with its game object's name.
    public class Target : MonoBehaviour
    {
        void Ping() { Record.Add("Ping:" + name); }
        void a() { Record.Add("a"); }
        void b() { Record.Add("b"); }
        void A() { Record.Add("A"); }

        IEnumerator Run() { Record.Add("Run"); yield return null; Record.Add("Run resumed"); }
        public IEnumerator Steps() { yield return null; Record.Add("Steps done"); }
    }

    // Detaches its parent's children while that parent is being deactivated.
    public class Detacher : MonoBehaviour
    {
        void OnDisable() { transform.parent.DetachChildren(); Record.Add("OnDisable:" + name); }
    }

    // Logs each Update with its game object's name.
    public class Counter : MonoBehaviour
    {
        void Update() { Record.Add("Update:" + name); }
    }

    public static class BehaviourStateApi
    {
        static string State(Behaviour target) { return target.enabled + "," + target.isActiveAndEnabled; }

        public static string Set(Behaviour target, bool value) { target.enabled = value; return State(target); }

        public static string Read(Behaviour target) { return State(target); }

        // The three members on a behaviour whose engine object is gone.
        public static string OnDestroyed(Behaviour target)
        {
            string outcomes = "";
            Action[] members = {
                () => { bool unused = target.enabled; },
                () => target.enabled = true,
                () => { bool unused = target.isActiveAndEnabled; },
            };
            foreach (Action member in members) {
                try { member(); outcomes += "returned|"; } catch (Exception e) { outcomes += Record.Describe(e) + "|"; }
            }
            return outcomes;
        }

        // The main camera's class and game object name, or "null".
        public static string MainCamera()
        {
            Camera found = Camera.main;
            return ReferenceEquals(found, null) ? "null" : found.GetType().Name + ":" + found.name;
        }

        public static Camera Main() { return Camera.main; }

        public static int PreviewCullingLayer() { return Camera.PreviewCullingLayer; }
    }

    public static class GameObjectApi
    {
        static string Name(GameObject found) { return found == null ? "null" : found.name; }

        public static int SetLayer(GameObject target, int layer) { target.layer = layer; return target.layer; }

        public static string Tag(GameObject target)
        {
            try { return target.tag; } catch (Exception e) { return Record.Describe(e); }
        }

        public static string SetTag(GameObject target, string tag)
        {
            try { target.tag = tag; return target.tag; } catch (Exception e) { return Record.Describe(e); }
        }

        public static string CompareTag(GameObject target, string tag)
        {
            try { return target.CompareTag(tag) ? "true" : "false"; } catch (Exception e) { return Record.Describe(e); }
        }

        public static string FindWithTag(string tag)
        {
            try { return Name(GameObject.FindGameObjectWithTag(tag)); } catch (Exception e) { return Record.Describe(e); }
        }

        // The names found, joined by ",", after the array's element type.
        public static string FindAllWithTag(string tag)
        {
            try {
                GameObject[] found = GameObject.FindGameObjectsWithTag(tag);
                string names = found.GetType().GetElementType().Name + ":";
                foreach (GameObject each in found)
                    names += each.name + ",";
                return names;
            } catch (Exception e) { return Record.Describe(e); }
        }

        public static string Find(string path) { return Name(GameObject.Find(path)); }

        public static string TransformsInParents(GameObject target, bool includeInactive)
        {
            string names = "";
            foreach (Transform each in target.GetComponentsInParent<Transform>(includeInactive))
                names += each.name + ",";
            return names;
        }

        // The raw query with a result list: what it returns, then what the list holds.
        public static string QueryIntoList(GameObject target)
        {
            List<Transform> results = new List<Transform>();
            MethodInfo query = typeof(GameObject).GetMethod("GetComponentsInternal", BindingFlags.Instance | BindingFlags.NonPublic);
            object returned = query.Invoke(target, new object[] { typeof(Transform), true, true, false, true, results });
            string text = (returned == null ? "null" : "array") + ":";
            foreach (Transform each in results)
                text += each.name + ",";
            return text;
        }

        public static string ActiveStates(GameObject parent, GameObject child, bool value)
        {
            parent.SetActive(value);
            return parent.activeSelf + "," + child.activeSelf + "," + child.activeInHierarchy;
        }

        public static bool StaticAfterSet(GameObject target) { target.isStatic = true; return target.isStatic; }

        public static string Send(GameObject target, string methodName)
        {
            target.SendMessage(methodName, null, SendMessageOptions.DontRequireReceiver);
            return Record.Take();
        }

        // Every instance member on a game object whose engine object is gone.
        public static string OnDestroyed(GameObject target)
        {
            string outcomes = "";
            Action[] members = {
                () => { int unused = target.layer; },
                () => target.layer = 3,
                () => { bool unused = target.activeSelf; },
                () => target.SetActive(true),
                () => { string unused = target.tag; },
                () => target.CompareTag("Untagged"),
                () => { Transform unused = target.transform; },
                () => { bool unused = target.isStatic; },
                () => target.GetComponent(typeof(Transform)),
                () => target.SendMessage("Ping"),
            };
            foreach (Action member in members) {
                try { member(); outcomes += "returned|"; } catch (Exception e) { outcomes += Record.Describe(e) + "|"; }
            }
            return outcomes;
        }
    }

    public static class TransformApi
    {
        static string Name(Transform found) { return found == null ? "null" : found.name; }

        public static void Reparent(Transform child, Transform parent, bool worldPositionStays) { child.SetParent(parent, worldPositionStays); }

        public static void LookAt(Transform target, float x, float y, float z, float upX, float upY, float upZ)
        {
            target.LookAt(new Vector3(x, y, z), new Vector3(upX, upY, upZ));
        }

        public static int MoveToSibling(Transform target, int index) { target.SetSiblingIndex(index); return target.GetSiblingIndex(); }

        public static string Child(Transform parent, int index)
        {
            try { return Name(parent.GetChild(index)); } catch (Exception e) { return Record.Describe(e); }
        }

        public static int ChildCount(Transform parent) { return parent.childCount; }

        public static string Find(Transform from, string path) { return Name(from.Find(path)); }

        public static string ChildOfItself(Transform target) { return target.IsChildOf(target) + "," + target.root.name; }

        // Local position moves, read back through both getters.
        public static string Move(Transform target, float x, float y, float z)
        {
            target.localPosition = target.localPosition + new Vector3(x, y, z);
            return target.localPosition + "|" + target.position;
        }
    }

    public static class BehaviourApi
    {
        public static string Repeat(Target target, string method, float time, float rate)
        {
            try { target.InvokeRepeating(method, time, rate); return "scheduled"; } catch (Exception e) { return Record.Describe(e); }
        }

        public static void Later(Target target, string method, float time) { target.Invoke(method, time); }

        public static string Pending(Target target)
        {
            return target.IsInvoking("a") + "," + target.IsInvoking("b") + "," + target.IsInvoking("A") + "," + target.IsInvoking();
        }

        public static void Cancel(Target target, string method)
        {
            if (method == null)
                target.CancelInvoke();
            else
                target.CancelInvoke(method);
        }

        public static string StartNull(Target target)
        {
            try { target.StartCoroutine((IEnumerator)null); return "started"; } catch (Exception e) { return Record.Describe(e); }
        }

        public static string StartByName(Target target, string method)
        {
            try { return target.StartCoroutine(method) == null ? "null" : "coroutine"; } catch (Exception e) { return Record.Describe(e); }
        }

        // Starts a coroutine and drops the Coroutine object at once.
        public static bool StartAndDrop(Target target) { return target.StartCoroutine(target.Steps()) != null; }

        public static void CollectGarbage()
        {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }

        public static string GuiLayout(Target target) { target.useGUILayout = false; return target.useGUILayout.ToString(); }
    }

    // Floats go back to the test as they are: formatting them needs a native helper this runtime lacks.
    public static class TimeApi
    {
        public static float Read(string name)
        {
            switch (name) {
            case "time": return Time.time;
            case "timeSinceLevelLoad": return Time.timeSinceLevelLoad;
            case "deltaTime": return Time.deltaTime;
            case "fixedTime": return Time.fixedTime;
            case "unscaledTime": return Time.unscaledTime;
            case "unscaledDeltaTime": return Time.unscaledDeltaTime;
            case "fixedDeltaTime": return Time.fixedDeltaTime;
            case "maximumDeltaTime": return Time.maximumDeltaTime;
            case "smoothDeltaTime": return Time.smoothDeltaTime;
            case "timeScale": return Time.timeScale;
            case "frameCount": return Time.frameCount;
            case "renderedFrameCount": return Time.renderedFrameCount;
            case "captureFramerate": return Time.captureFramerate;
            default: return -1f;
            }
        }

        public static void Write(string name, float value)
        {
            switch (name) {
            case "fixedDeltaTime": Time.fixedDeltaTime = value; break;
            case "maximumDeltaTime": Time.maximumDeltaTime = value; break;
            case "timeScale": Time.timeScale = value; break;
            case "captureFramerate": Time.captureFramerate = (int)value; break;
            }
        }

        // Two reads of each clock in one call: "True" where they differ.
        public static string TwoReads()
        {
            float firstReal = Time.realtimeSinceStartup;
            float firstUnscaled = Time.unscaledTime;
            return (Time.realtimeSinceStartup != firstReal) + "," + (Time.unscaledTime != firstUnscaled);
        }
    }
}
