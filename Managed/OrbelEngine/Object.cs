using System;
using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    // Base of every managed counterpart of an engine object. The engine reads and writes both fields through
    // their runtime offsets.
    public partial class Object
    {
        int m_InstanceID;
        IntPtr m_CachedPtr;

        public int GetInstanceID() { return m_InstanceID; }

        // Alive while the engine object exists.
        public static implicit operator bool(Object value)
        {
            return !ReferenceEquals(value, null) && value.m_CachedPtr != IntPtr.Zero;
        }

        public override bool Equals(object other)
        {
            Object otherObject = other as Object;
            return !ReferenceEquals(otherObject, null) && otherObject.m_InstanceID == m_InstanceID;
        }

        public override int GetHashCode() { return m_InstanceID; }
    }

    public partial class Component : Object {}
    public partial class Behaviour : Component {}
    public partial class MonoBehaviour : Behaviour {}
    public partial class Transform : Component
    {
        public Vector3 position
        {
            get { Vector3 value; INTERNAL_get_position(out value); return value; }
            set { INTERNAL_set_position(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_position(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_position(ref Vector3 value);
    }
    public sealed class RectTransform : Transform
    {
        public delegate void ReapplyDrivenProperties(RectTransform driven);
        public static event ReapplyDrivenProperties reapplyDrivenProperties;

        static void SendReapplyDrivenProperties(RectTransform driven)
        {
            if (reapplyDrivenProperties != null)
                reapplyDrivenProperties(driven);
        }
    }
    public sealed partial class GameObject : Object {}
    public class ScriptableObject : Object
    {
        // A script object made with "new" is warned about and given its native half here.
        public ScriptableObject() { Internal_CreateScriptableObject(this); }
        public void SetDirty() { INTERNAL_CALL_SetDirty(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateScriptableObject(ScriptableObject self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetDirty(ScriptableObject self);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern ScriptableObject CreateInstance(string className);
        public static ScriptableObject CreateInstance(Type type) { return CreateInstanceFromType(type); }
        public static T CreateInstance<T>() where T : ScriptableObject { return (T)CreateInstance(typeof(T)); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern ScriptableObject CreateInstanceFromType(Type type);
    }
    public abstract partial class StateMachineBehaviour : ScriptableObject {}
    public partial class Camera : Behaviour
    {
        public delegate void CameraCallback(Camera camera);
        public static CameraCallback onPreCull;
        public static CameraCallback onPreRender;
        public static CameraCallback onPostRender;

        static void FireOnPreCull(Camera camera) { if (onPreCull != null) onPreCull(camera); }
        static void FireOnPreRender(Camera camera) { if (onPreRender != null) onPreRender(camera); }
        static void FireOnPostRender(Camera camera) { if (onPostRender != null) onPostRender(camera); }
    }
    public partial class Material : Object {}

    // Called once by the engine after the engine assembly is loaded.
    static class ClassLibraryInitializer
    {
        static void Init() {}
    }
}
