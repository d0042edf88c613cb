using OrbelEngine;

namespace Bench
{
    // The remote call the invocation benchmark delivers, marked and plain: both count their calls and sum the ints.
    public class RpcReceiver : MonoBehaviour
    {
        public static int calls;
        public static long sum;

        [RPC] void Greet(string place, int count, NetworkMessageInfo info)
        {
            calls += place.Length > 0 ? 1 : 0;
            sum += count;
        }

        public void PlainGreet(string place, int count, NetworkMessageInfo info)
        {
            calls += place.Length > 0 ? 1 : 0;
            sum += count;
        }

        public static int TakeCalls() { int taken = calls; calls = 0; return taken; }
        public static long TakeSum() { long taken = sum; sum = 0; return taken; }
    }
}
