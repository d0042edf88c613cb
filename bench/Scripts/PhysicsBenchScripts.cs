// Scripts of the physics binding benchmark: overlap queries into one result array, and the same loop over an
// empty internal call of the same signature.
using System.Runtime.CompilerServices;
using OrbelEngine;

namespace Bench
{
    public static class PhysicsLoops
    {
        public static Collider[] MakeResults(int length) { return new Collider[length]; }

        // The hits of all the queries: centres walk the grid's cells, one per call.
        public static int Overlaps(Collider[] results, int count, int side, float spacing)
        {
            int hits = 0;
            for (int i = 0; i < count; ++i) {
                Vector3 centre = new Vector3((i % side) * spacing, 0, ((i / side) % side) * spacing);
                hits += Physics.OverlapSphereNonAlloc(centre, 0.6f, results);
            }
            return hits;
        }

        public static int EmptyCalls(Collider[] results, int count, int side, float spacing)
        {
            int hits = 0;
            for (int i = 0; i < count; ++i) {
                Vector3 centre = new Vector3((i % side) * spacing, 0, ((i / side) % side) * spacing);
                hits += EmptyOverlap(ref centre, 0.6f, results, Physics.AllLayers, QueryTriggerInteraction.UseGlobal);
            }
            return hits;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int EmptyOverlap(ref Vector3 position, float radius, Collider[] results, int layermask,
                                       QueryTriggerInteraction queryTriggerInteraction);
    }
}
