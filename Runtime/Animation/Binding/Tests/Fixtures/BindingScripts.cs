// Script classes whose fields curves bind to; built against the engine assembly.
using System;
using OrbelEngine;

namespace BindingScripts
{
    [Serializable]
    public struct MoveSettings
    {
        public float speed;
        public bool loop;
        public Transform anchor;
    }

    public class Mover : MonoBehaviour
    {
        public float speed;
        public bool running;
        public int count;
        public MoveSettings settings;
        public Transform target;
        public Mover buddy;
    }

    // A second class with a field of the same name at another place.
    public class Jumper : MonoBehaviour
    {
        public int height;
        public float speed;
    }
}
