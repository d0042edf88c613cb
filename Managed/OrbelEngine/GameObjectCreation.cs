using System;
using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    public enum PrimitiveType { Sphere = 0, Capsule = 1, Cylinder = 2, Cube = 3, Plane = 4, Quad = 5 }

    public sealed partial class GameObject
    {
        public GameObject(string name) { Internal_CreateGameObject(this, name); }
        public GameObject() { Internal_CreateGameObject(this, null); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateGameObject(GameObject mono, string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern GameObject CreatePrimitive(PrimitiveType type);

        public Component AddComponent(Type componentType) { return Internal_AddComponentWithType(componentType); }
        public T AddComponent<T>() where T : Component { return (T)AddComponent(typeof(T)); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern Component AddComponentInternal(string className);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Component Internal_AddComponentWithType(Type componentType);
    }
}
