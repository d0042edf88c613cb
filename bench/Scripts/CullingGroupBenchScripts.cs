// The culling-group benchmark's groups, made the way a script makes them: its own sphere array, two bounding
// distances from the origin.
using OrbelEngine;

namespace Bench
{
    public static class CullingGroupSetup
    {
        // Spheres spread over a 200 x 40 x 200 block, the pattern continuing from group to group.
        public static CullingGroup Make(int group, int count)
        {
            BoundingSphere[] spheres = new BoundingSphere[count];
            for (int i = 0; i < count; ++i) {
                int n = group * count + i;
                spheres[i] = new BoundingSphere(new Vector3(n * 37 % 200 - 100, n * 11 % 40 - 20, n * 53 % 200 - 100),
                                                0.5f + n % 7 * 0.25f);
            }
            CullingGroup made = new CullingGroup();
            made.SetBoundingSpheres(spheres);
            made.SetBoundingDistances(new float[] { 40f, 90f });
            return made;
        }
    }
}
