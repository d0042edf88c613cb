using System.Runtime.CompilerServices;

namespace OrbelEngine
{
    // A box or capsule that agents keep out of: avoided while it moves, cut out of the navigation mesh while it
    // carves and stands still.
    public sealed class NavMeshObstacle : Behaviour
    {
        // Changes land in the mesh two frames later: the obstacle is carved after the scripts' update, the cut
        // tiles join at the next frame's agent update.
        public extern bool carving
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
