// Script classes for the script-call tests (coroutines, messages, invokes, queries, initialise-on-load): each
// records what ran into one shared log.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using OrbelEngine;
using ScriptTests;

namespace Calls
{
    // Test-only internal calls of the script-call tests.
    public static class Hooks
    {
        // A component query of the component's game object: the first match or an array of all.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern object Query(Component self, Type type, bool recursive, bool single, bool includeInactive,
                                          int direction);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Invoke(MonoBehaviour self, string name, float time, float repeatRate);
    }

    // ---- Coroutines ----

    public class Stepper : MonoBehaviour
    {
        public int frame;
        void Update() { ++frame; Record.Add("Update" + frame); }

        public IEnumerator NullThenUnknown()
        {
            Record.Add("a");
            yield return null;
            Record.Add("b" + frame);
            yield return "not an instruction";
            Record.Add("c" + frame);
        }

        public IEnumerator EndOfFrame()
        {
            yield return new WaitForEndOfFrame();
            Record.Add("end" + frame);
        }

        public IEnumerator DoneAtOnce()
        {
            Record.Add("once");
            yield break;
        }

        public IEnumerator F(int id)
        {
            Record.Add("F" + id);
            yield return null;
            Record.Add("F" + id + "+");
        }

        public IEnumerator Child()
        {
            yield return null;
            Record.Add("child");
        }

        public IEnumerator Parent()
        {
            yield return Child();
            Record.Add("parent" + frame);
        }

        public IEnumerator WaitFor(Coroutine other, string name)
        {
            yield return other;
            Record.Add(name);
        }

        public IEnumerator WaitForOperation(AsyncOperation operation, string name)
        {
            yield return operation;
            Record.Add(name + frame);
        }

        public IEnumerator ThrowsInCurrent() { return new Thrower(); }

        // A message method that yields runs as a coroutine.
        IEnumerator OnBecameVisible()
        {
            Record.Add("visible");
            yield return null;
            Record.Add("visible+" + frame);
        }
    }

    // An enumerator whose Current throws.
    public class Thrower : IEnumerator
    {
        public object Current { get { throw new InvalidOperationException("current failed"); } }
        public bool MoveNext() { return true; }
        public void Reset() {}
    }

    // ---- Messages ----

    public class Receiver : MonoBehaviour
    {
        public string label = "";
        // Hundredths as an integer: the test data folder has no native helpers for formatting floats.
        void TakeFloat(float value) { Record.Add(label + "float " + (int)(value * 100)); }
        void TakeInt(int value) { Record.Add(label + "int " + value); }
        void TakeString(string value) { Record.Add(label + "string " + value); }
        void TakeNothing() { Record.Add(label + "nothing"); }
        void TakeTwo(int a, int b) { Record.Add(label + "two"); }
        void Ping() { Record.Add(label + "Ping " + gameObject.name); }
        void DestroyNow() { Record.Add(label + "DestroyNow"); Native.DestroyImmediate(gameObject); }
        void DestroyLater() { Record.Add(label + "DestroyLater"); Native.Destroy(gameObject); }
        void OnBecameVisible() { Record.Add(label + "OnBecameVisible"); }
        void OnPreRender() { Record.Add(label + "OnPreRender"); }
        void OnControllerColliderHit(Receiver other) { Record.Add(label + "hit " + other.label); }
        void OnApplicationQuit() { Record.Add(label + "OnApplicationQuit"); Application.CancelQuit(); }
        static void StaticPing() { Record.Add("StaticPing"); }
    }

    public class GuiScript : MonoBehaviour
    {
        void OnGUI() { Record.Add("OnGUI"); }
    }

    // Camera hooks: each records Start first, then its hook.
    public class ImageFilterScript : MonoBehaviour
    {
        void Start() { Record.Add("Start"); }
        void OnRenderImage(RenderTexture source, RenderTexture destination)
        {
            Record.Add("OnRenderImage " + (source == null ? "null" : "source") + " " +
                       (destination == null ? "null" : "destination"));
        }
    }

    public class OpaqueFilterScript : MonoBehaviour
    {
        [ImageEffectOpaque, ImageEffectTransformsToLDR]
        void OnRenderImage(RenderTexture source, RenderTexture destination) { Record.Add("opaque filter"); }
    }

    public class RenderObjectScript : MonoBehaviour
    {
        public string label;
        void Start() { Record.Add("Start " + label); }
        void OnRenderObject() { Record.Add("OnRenderObject " + label); }
    }

    public class Stayer : MonoBehaviour
    {
        void OnCollisionStay() {}
        void OnTriggerStay() {}
    }

    // ---- Invoke ----

    public class Invoker : MonoBehaviour
    {
        void Ping() { Record.Add("Ping"); }
        void ping() { Record.Add("ping"); }

        public string TryInvoke(string name, float time, float repeatRate)
        {
            try {
                Hooks.Invoke(this, name, time, repeatRate);
                return "scheduled";
            } catch (Exception e) {
                return e.GetType().Name + ": " + e.Message;
            }
        }
    }

    // ---- Queries ----

    public interface IMarked {}
    public class BaseScript : MonoBehaviour {}
    public class DerivedScript : BaseScript, IMarked {}

    public class Querier : MonoBehaviour
    {
        public static string Describe(object result)
        {
            if (result == null)
                return "null";
            Array array = result as Array;
            if (array == null)
                return ((Component)result).gameObject.name + ":" + result.GetType().Name;
            string text = "[";
            foreach (object item in array)
                text += ((Component)item).gameObject.name + ":" + item.GetType().Name + " ";
            return text + "]";
        }

        public string Run(Type type, bool recursive, bool single, bool includeInactive, int direction)
        {
            try {
                return Describe(Hooks.Query(this, type, recursive, single, includeInactive, direction));
            } catch (ArgumentException e) {
                return e.GetType().FullName + ": " + e.Message;
            }
        }

        public string RunWithType(string typeName, bool recursive, bool single, bool includeInactive, int direction)
        {
            Type type = typeName == null ? null : Type.GetType(typeName) ?? typeof(Component).Assembly.GetType(typeName);
            return Run(type, recursive, single, includeInactive, direction);
        }

        public string FastPath(string typeName)
        {
            Type type = Type.GetType(typeName) ?? typeof(Component).Assembly.GetType(typeName);
            return Describe(GetComponent(type));
        }
    }

    // ---- Initialise-on-load ----

    public static class Startup
    {
        static void First() { Record.Add("First"); }
        static void Second() { Record.Add("Second"); }
        static void EngineSide() { Record.Add("EngineSide"); }
        static void Throws() { Record.Add("Throws"); throw new InvalidOperationException("startup failed"); }
    }
}
