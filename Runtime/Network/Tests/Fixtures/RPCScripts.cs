using System;
using OrbelEngine;

namespace RPCTests
{
    // Remote calls between two peers' copies of one object: what each copy ran, in order, in one shared log.
    public class Greeter : MonoBehaviour
    {
        public static string log = "";

        [RPC] void Greet(string place, int count, NetworkMessageInfo info)
        {
            log += "Greet " + place + " " + count + " from " + info.sender + " via " + info.networkView.viewID + ";";
        }

        [RPC] void Floats(float[] values) { log += "Floats " + values.Length + " " + values[0] + ";"; }

        [RPC] void Names(string[] names) { log += "Names " + names.Length + ";"; }

        void Unmarked(int value) { log += "Unmarked " + value + ";"; }

        public static void Send(NetworkView view, string method, int mode)
        {
            if (method == "Greet")
                view.RPC("Greet", (RPCMode)mode, "courtyard", 3);
            else if (method == "Floats")
                view.RPC("Floats", (RPCMode)mode, new int[] { 0x3f800000, 2 });
            else if (method == "Names")
                view.RPC("Names", (RPCMode)mode, (object)new string[] { "a" });
            else
                view.RPC(method, (RPCMode)mode, 1);
        }

        public static string Allocate()
        {
            NetworkViewID id = Network.AllocateViewID();
            return id + " " + id.isMine + " " + id.owner;
        }
    }
}
