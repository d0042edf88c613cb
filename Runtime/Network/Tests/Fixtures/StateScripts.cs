using System;
using OrbelEngine;

namespace StateTests
{
    // Packs one value of each kind the script stream carries; the sender's values arrive in the receiver's fields.
    public class Packed : MonoBehaviour
    {
        public int count;
        public float speed;
        public Vector3 place;
        public Quaternion turn;
        public string seen = "";
        public static BitStream kept;

        void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
        {
            seen += (stream.isWriting ? "writing " : "reading ") + (stream.isReading ? "reading" : "writing") + ";";
            stream.Serialize(ref count);
            stream.Serialize(ref speed);
            stream.Serialize(ref place);
            stream.Serialize(ref turn);
            kept = stream;
        }

        // What a stream kept past its call does.
        public static string UseKept()
        {
            if (kept == null)
                return "none";
            try {
                int value = 0;
                kept.Serialize(ref value);
                return "packed";
            } catch (NullReferenceException e) {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        public static string ViewText(NetworkView view)
        {
            return view.viewID.ToString() + ", mode " + (int)view.stateSynchronization + ", group " + view.group;
        }
    }
}
