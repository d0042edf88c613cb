// Script classes for the behaviour tests: each records the engine's calls into one shared log.
using System;
using System.Collections;
using System.Runtime.CompilerServices;
using OrbelEngine;
using ScriptTests;

namespace Lifecycle
{
    public class Recorder : MonoBehaviour
    {
        public int constructed;
        public Recorder() { constructed = 1; }
        void Awake() { Record.Add("Awake"); }
        void OnEnable() { Record.Add("OnEnable"); }
        void Main() { Record.Add("Main"); }
        void Start() { Record.Add("Start"); }
        void FixedUpdate() { Record.Add("FixedUpdate"); }
        void Update() { Record.Add("Update"); }
        void LateUpdate() { Record.Add("LateUpdate"); }
        void OnDisable() { Record.Add("OnDisable"); }
        void OnDestroy() { Record.Add("OnDestroy"); }
    }

    public class ThrowingAwake : MonoBehaviour
    {
        void Awake() { Record.Add("Awake"); throw new InvalidOperationException("awake failed"); }
        void OnEnable() { Record.Add("OnEnable"); }
    }

    public class DestroyedInAwake : MonoBehaviour
    {
        void Awake() { Record.Add("Awake"); Native.Destroy(this); }
        void OnEnable() { Record.Add("OnEnable"); }
        void Update() { Record.Add("Update"); }
    }

    public class DestroyedAgain : MonoBehaviour
    {
        void OnDestroy() { Record.Add("OnDestroy"); Native.DestroyImmediate(this); }
    }

    public class Logger : MonoBehaviour
    {
        void Start() { Debug.Log("started", this); Application.Quit(); }
        void Update() { Vector3 p = transform.position; transform.position = p + new Vector3(1, 2, 3); }
    }

    public class CoroutineStart : MonoBehaviour
    {
        IEnumerator Start() { Record.Add("Start"); yield return null; }
    }

    public class StaticUpdate : MonoBehaviour
    {
        static void Update() {}
        void PrivateLate() {}
        protected void LateUpdate() {}
    }

    public class RenderImageOne : MonoBehaviour
    {
        void OnRenderImage(RenderTexture source) {}
    }

    [RequireComponent(typeof(Camera), typeof(Transform))]
    public class NeedsCamera : MonoBehaviour {}
    [DisallowMultipleComponent]
    public class Single : MonoBehaviour {}
    public class SingleDerived : Single {}

    public abstract class AbstractScript : MonoBehaviour {}
    public class Asset : ScriptableObject {}

    public class RecordedAsset : ScriptableObject
    {
        void Awake() { Record.Add("Awake"); }
        void OnEnable() { Record.Add("OnEnable"); }
        void OnDisable() { Record.Add("OnDisable"); }
        void OnDestroy() { Record.Add("OnDestroy"); }
        void Update() { Record.Add("Update"); }
    }
    public class Plain {}

    public class Outer
    {
        public class Inner : MonoBehaviour {}
    }
}

namespace BadA
{
    public class Foo : MonoBehaviour
    {
        IEnumerator Update() { yield return null; }
    }
}

namespace BadB
{
    public class Foo : MonoBehaviour
    {
        void Update(int frame) {}
    }
}
