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
    // feeds a broken text and goes on for a few frames before it quits the game.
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
