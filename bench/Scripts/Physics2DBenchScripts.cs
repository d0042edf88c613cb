// Scripts of the 2D physics binding benchmark: ray casts into one result array, and the same loop over a bare
// internal call that runs the same query into the array without the binding's conversions.
using System.Runtime.CompilerServices;
using OrbelEngine;

namespace Bench
{
    public static class Physics2DLoops
    {
        public static RaycastHit2D[] MakeResults(int length) { return new RaycastHit2D[length]; }

        // The sum of the fractions of every hit of every cast.
        public static float Raycasts(RaycastHit2D[] results, int count, float distance)
        {
            Vector2 origin; origin.x = 0f; origin.y = 0f;
            Vector2 right; right.x = 1f; right.y = 0f;
            float sum = 0f;
            for (int i = 0; i < count; ++i) {
                int hits = Physics2D.RaycastNonAlloc(origin, right, results, distance);
                for (int h = 0; h < hits; ++h)
                    sum += results[h].fraction;
            }
            return sum;
        }

        public static float BareRaycasts(RaycastHit2D[] results, int count, float distance)
        {
            Vector2 origin; origin.x = 0f; origin.y = 0f;
            Vector2 right; right.x = 1f; right.y = 0f;
            float sum = 0f;
            for (int i = 0; i < count; ++i) {
                int hits = BareRaycast(ref origin, ref right, results, distance);
                for (int h = 0; h < hits; ++h)
                    sum += results[h].fraction;
            }
            return sum;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int BareRaycast(ref Vector2 origin, ref Vector2 direction, RaycastHit2D[] results, float distance);
    }
}
