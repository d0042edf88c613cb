using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    // Moves its game object over the navigation mesh as one agent of the crowd. Members that need the agent on
    // the mesh report an error and answer a neutral value while it is not.
    public sealed class NavMeshAgent : Behaviour
    {
        // False, with an error, while the agent is not on the mesh.
        public bool SetDestination(Vector3 target)
        {
            return INTERNAL_CALL_SetDestination(this, ref target);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_SetDestination(NavMeshAgent self, ref Vector3 target);

        public Vector3 destination
        {
            get { Vector3 value; INTERNAL_get_destination(out value); return value; }
            set { INTERNAL_set_destination(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_destination(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_destination(ref Vector3 value);

        public extern float stoppingDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern float speed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public Vector3 velocity
        {
            get { Vector3 value; INTERNAL_get_velocity(out value); return value; }
            set { INTERNAL_set_velocity(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_velocity(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_velocity(ref Vector3 value);

        // Infinity, with an error, while the agent is not on the mesh.
        public extern float remainingDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern bool hasPath
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern bool pathPending
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern NavMeshPathStatus pathStatus
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        public extern bool isOnNavMesh
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // Places the agent anew at the position; whether it is on the mesh afterwards.
        public bool Warp(Vector3 newPosition)
        {
            return INTERNAL_CALL_Warp(this, ref newPosition);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_Warp(NavMeshAgent self, ref Vector3 newPosition);

        public void Stop()
        {
            StopInternal();
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void StopInternal();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Resume();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ResetPath();
    }
}
