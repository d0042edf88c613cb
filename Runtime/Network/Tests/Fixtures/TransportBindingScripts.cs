using System;
using System.Collections.Generic;
using OrbelEngine.Networking;

namespace TransportTests
{
    // Drives the transport's internal calls and reports each result or raise as one line.
    public static class TransportCalls
    {
        static List<string> s_Lines = new List<string>();
        static ConnectionConfigInternal s_Config;
        static HostTopologyInternal s_Topology;
        static int s_Server = -1, s_Client = -1, s_Connection;
        static int s_Connects;

        static void Attempt(string name, Func<object> action)
        {
            try {
                s_Lines.Add(name + ": " + action());
            } catch (Exception e) {
                s_Lines.Add(name + ": " + e.GetType().Name + " " + e.Message);
            }
        }

        static object ReceiveOnce()
        {
            int host, connection, channel, size;
            byte error;
            byte[] buffer = new byte[16];
            NetworkEventType type = NetworkTransport.Receive(out host, out connection, out channel, buffer, buffer.Length, out size, out error);
            return type + " " + error;
        }

        public static string Lines()
        {
            string text = string.Join("\n", s_Lines.ToArray());
            s_Lines.Clear();
            return text;
        }

        // Before Init, then the configuration objects, the refusals and a server host on any port.
        public static int Prepare()
        {
            Attempt("receive before init", ReceiveOnce);
            NetworkTransport.InitWithNoParameters();
            Attempt("receive without hosts", ReceiveOnce);
            s_Config = new ConnectionConfigInternal();
            Attempt("first channel", () => s_Config.AddChannel(0));
            Attempt("second channel", () => s_Config.AddChannel(1));
            Attempt("packet size 10", () => s_Config.InitPacketSize(10));
            Attempt("packet size 1200", () => s_Config.InitPacketSize(1200));
            s_Config.InitMaxConnectionAttempt(3);
            s_Topology = new HostTopologyInternal(s_Config, 4);
            Attempt("simulated host", () => NetworkTransport.AddHostWrapper(s_Topology, "127.0.0.1", 0, 5, 10));
            s_Server = NetworkTransport.AddHostWrapper(s_Topology, "127.0.0.1", 0, 0, 0);
            s_Lines.Add("server " + s_Server);
            return s_Server;
        }

        public static void ConnectTo(int port)
        {
            s_Client = NetworkTransport.AddHostWrapperWithoutIp(s_Topology, 0, 0, 0);
            s_Lines.Add("client " + s_Client);
            byte error;
            s_Connection = NetworkTransport.Connect(s_Client, "127.0.0.1", port, 0, out error);
            s_Lines.Add("connect " + s_Connection + " " + error);
            bool done = NetworkTransport.Disconnect(s_Client, 3, out error);
            s_Lines.Add("disconnect unknown " + done + " " + error);
        }

        // True once both hosts reported the connection.
        public static bool PollConnected()
        {
            int host, connection, channel, size;
            byte error;
            NetworkEventType type = NetworkTransport.Receive(out host, out connection, out channel, null, 0, out size, out error);
            if (type == NetworkEventType.ConnectEvent)
                s_Lines.Add("connect event host " + host + " connection " + connection + " channel " + channel);
            if (type == NetworkEventType.ConnectEvent)
                s_Connects++;
            return s_Connects == 2;
        }

        public static void Finish()
        {
            byte error;
            NetworkEventType type;
            int connection, channel, size;
            type = NetworkTransport.ReceiveFromHost(s_Client, out connection, out channel, null, 0, out size, out error);
            s_Lines.Add("client queue " + type + " " + error);
            Attempt("disconnect", () => NetworkTransport.Disconnect(s_Client, s_Connection, out error) + " " + error);
            Attempt("remove server", () => NetworkTransport.RemoveHost(s_Server));
            Attempt("remove server again", () => NetworkTransport.RemoveHost(s_Server));
            s_Config.Dispose();
            s_Config.Dispose();
            Attempt("disposed configuration", () => s_Config.AddChannel(0));
            s_Topology.Dispose();
            Attempt("disposed topology", () => NetworkTransport.AddHostWrapper(s_Topology, "127.0.0.1", 0, 0, 0));
            NetworkTransport.Shutdown();
            Attempt("receive after shutdown", ReceiveOnce);
        }
    }
}
