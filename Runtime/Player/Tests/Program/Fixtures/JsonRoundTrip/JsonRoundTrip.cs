using System;
using System.Collections.Generic;
using OrbelEngine;

namespace Sample
{
    [Serializable]
    public class Settings
    {
        public string title;
        public List<Vector3> points = new List<Vector3>();
    }

    // Writes its own fields (set by the scene) as JSON, reads the text into a fresh record and writes that, then
    // feeds a broken text and texts with zero code units, and goes on for a few frames before it quits the game.
    public class JsonRoundTrip : MonoBehaviour
    {
        public int count;
        public float speed;
        public Settings settings;
        public Transform self;

        [Serializable]
        class Record
        {
            public int count = -1;
            public float speed;
            public Settings settings;
        }

        [Serializable]
        class Pair
        {
            public int i = -1;
            public string s = "unset";
        }

        // Texts holding a zero code unit: escaped in a value, raw in a value, after a number, between members,
        // before the root, after the root and after blanks behind it. Each is read whole.
        static readonly string[] kTextsWithZeros = {
            "{\"i\":1,\"s\":\"a\\u0000b\"}",
            "{\"i\":1,\"s\":\"a\0b\"}",
            "{\"i\":1\0,\"s\":\"x\"}",
            "{\"i\":1,\0\"s\":\"x\"}",
            "\0{\"i\":1}",
            "{\"i\":1}\0",
            "{\"i\":1}\0{\"i\":2}",
            "{\"i\":1}  \0  ",
        };

        static void ReadTextsWithZeros()
        {
            for (int index = 0; index < kTextsWithZeros.Length; ++index) {
                try {
                    Pair pair = JsonUtility.FromJson<Pair>(kTextsWithZeros[index]);
                    Debug.Log("JSON zero " + index + ": i " + pair.i + ", s " + pair.s.Replace("\0", "\\0") + " (" +
                              pair.s.Length + " chars)");
                } catch (ArgumentException e) {
                    Debug.Log("JSON zero " + index + " refused: " + e.Message);
                }
            }
        }

        int m_Frames;

        void Start()
        {
            string text = JsonUtility.ToJson(this);
            Debug.Log("JSON of the behaviour: " + text);
            Record record = new Record();
            JsonUtility.FromJsonOverwrite(text, record);
            Debug.Log("JSON of the record: " + JsonUtility.ToJson(record));
            try {
                JsonUtility.FromJsonOverwrite("{\"count\": [1, 2", record);
                Debug.Log("The broken text was accepted");
            } catch (ArgumentException e) {
                Debug.Log("JSON refused: " + e.Message + " count " + record.count);
            }
            ReadTextsWithZeros();
        }

        void Update()
        {
            if (++m_Frames == 5) {
                Debug.Log("JsonRoundTrip ran 5 frames");
                Application.Quit();
            }
        }
    }
}
