using System;
using System.Collections.Generic;
using OrbelEngine;
using Object = OrbelEngine.Object;

namespace BindingTests
{
    // Not an engine class: adding it as a component is refused.
    public class NotAnEngineType : Component {}

    // A script whose managed object the test attaches to a native script component; it logs the messages it gets.
    public class Receiver : MonoBehaviour
    {
        public static string log = "";
        void OnPing(object value) { log += name + ":" + value + ";"; }
        void Quiet() { log += name + ":quiet;"; }
    }

    // A script that logs its lifecycle calls, so a test sees which behaviours got them.
    public class Counter : MonoBehaviour
    {
        public static string log = "";
        void Awake() { log += "Awake:" + name + ";"; }
        void OnEnable() { log += "OnEnable:" + name + ";"; }
        void Start() { log += "Start:" + name + ";"; }
    }

    public abstract class AbstractCounter : MonoBehaviour {}

    // Script classes through the Object and Component bindings.
    public static class ScriptCalls
    {
        public static string TakeLog() { string taken = Counter.log; Counter.log = ""; return taken; }

        public static Counter FindCounter(Component component) { return component.GetComponent<Counter>(); }

        public static Component FindByName(Component component, string name) { return component.GetComponent(name); }

        public static Component AddCounter(GameObject target) { return target.AddComponent(typeof(Counter)); }

        public static Component AddAbstract(GameObject target) { return target.AddComponent(typeof(AbstractCounter)); }
    }

    // Each call drives one binding and answers what the script saw; exceptions come back as "Type:message".
    public static class ObjectCalls
    {
        static string Describe(Exception e) { return e.GetType().Name + ":" + e.Message; }

        public static string GetName(Object target)
        {
            try { return target.name; } catch (Exception e) { return Describe(e); }
        }

        public static string SetName(Object target, string name)
        {
            try { target.name = name; return target.name; } catch (Exception e) { return Describe(e); }
        }

        public static int RoundTripHideFlags(Object target, int flags)
        {
            target.hideFlags = (HideFlags)flags;
            return (int)target.hideFlags;
        }

        public static string Text(Object target) { return target.ToString(); }

        public static Object Clone(Object original) { return Object.Instantiate(original); }

        public static Object CloneAt(Object original, float x, float y, float z)
        {
            Quaternion identity = new Quaternion();
            identity.w = 1.0f;
            Vector3 position = new Vector3();
            position.x = x; position.y = y; position.z = z;
            return Object.Instantiate(original, position, identity);
        }

        // What cloning (with and without a place) ends in: "cloned" or the exception's description.
        public static string CloneOutcomes(Object original)
        {
            string outcomes = "";
            try {
                outcomes += Object.Instantiate(original) ? "cloned" : "null";
            } catch (Exception e) {
                outcomes += Describe(e);
            }
            try {
                outcomes += "|" + (Object.Instantiate(original, new Vector3(), new Quaternion()) ? "cloned" : "null");
            } catch (Exception e) {
                outcomes += "|" + Describe(e);
            }
            return outcomes;
        }

        // Still usable for the rest of the destroying call.
        public static bool AliveAfterDestroy(Object target, float delay)
        {
            Object.Destroy(target, delay);
            return target && target.name != null;
        }

        public static bool AliveAfterDestroyImmediate(Object target, bool allowDestroyingAssets)
        {
            Object.DestroyImmediate(target, allowDestroyingAssets);
            return (bool)target;
        }

        public static int CountSceneTransforms()
        {
            Object[] found = Object.FindObjectsOfType(typeof(Transform));
            return found == null ? -1 : found.Length;
        }

        public static bool FindWithNullTypeIsNull() { return Object.FindObjectsOfType(null) == null; }

        public static bool IsAlive(Object target) { return target; }
    }

    public static class ComponentCalls
    {
        static string Describe(Exception e) { return e.GetType().Name + ":" + e.Message; }

        public static string TransformName(Component component)
        {
            try { return component.transform.name; } catch (Exception e) { return Describe(e); }
        }

        public static bool GameObjectIsNull(Component component) { return ReferenceEquals(component.gameObject, null); }

        public static bool SameWrapperTwice(Component component)
        {
            return ReferenceEquals(component.gameObject, component.gameObject) &&
                   ReferenceEquals(component.transform, component.transform);
        }

        public static string CompareTag(Component component, string tag)
        {
            try { return component.CompareTag(tag) ? "true" : "false"; } catch (Exception e) { return Describe(e); }
        }

        public static string FirstTransformName(Component component)
        {
            try {
                Transform found = component.GetComponent<Transform>();
                return found == null ? "none" : found.name;
            } catch (Exception e) { return Describe(e); }
        }

        public static int CountComponents(Component component)
        {
            List<Component> results = new List<Component>();
            results.Add(null);
            component.GetComponents(typeof(Component), results);
            return results.Count;
        }

        public static string ComponentByName(Component component, string name)
        {
            Component found = component.GetComponent(name);
            return found == null ? "none" : found.GetType().Name;
        }

        public static string FastPathOnDestroyed(Component component)
        {
            try { component.GetComponent(typeof(Transform)); return "returned"; } catch (Exception e) { return Describe(e); }
        }

        // kind 0 sends, 1 broadcasts, 2 sends upwards; answers what the receivers logged.
        public static string Send(Component component, string methodName, object value, int kind)
        {
            Receiver.log = "";
            if (kind == 0)
                component.SendMessage(methodName, value, SendMessageOptions.DontRequireReceiver);
            else if (kind == 1)
                component.BroadcastMessage(methodName, value, SendMessageOptions.DontRequireReceiver);
            else
                component.SendMessageUpwards(methodName, value, SendMessageOptions.DontRequireReceiver);
            return Receiver.log;
        }

        public static string SendToNobody(Component component)
        {
            try {
                component.SendMessage("NobodyListens", null, SendMessageOptions.RequireReceiver);
                component.BroadcastMessage("NobodyListens");
                component.SendMessageUpwards("NobodyListens");
                return "returned";
            } catch (Exception e) { return Describe(e); }
        }
    }

    public static class GameObjectCalls
    {
        public static GameObject Create(string name) { return name == null ? new GameObject() : new GameObject(name); }

        public static Component AddNotAnEngineType(GameObject target) { return target.AddComponent(typeof(NotAnEngineType)); }

        public static Component AddTransformByType(GameObject target) { return target.AddComponent(typeof(Transform)); }

        public static Component AddNullType(GameObject target) { return target.AddComponent(null); }

        public static GameObject Primitive(int type) { return GameObject.CreatePrimitive((PrimitiveType)type); }
    }
}
