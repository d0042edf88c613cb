#!/usr/bin/env python3
"""bench-check on a comparison built to be caught (YardstickCheckBench): with both sides doing their work the check
passes; with the yardstick's set-up skipped (ORBEL_BENCH_IDLE_YARDSTICK) the yardstick's own check fails it, names
the benchmark and the check, and leaves the sound side passing.

Usage: bench_check_test.py <bench-check.py> <YardstickCheckBench>
"""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK, PROGRAM = sys.argv[1], sys.argv[2]


def bench_check(idle):
    environment = dict(os.environ)
    environment.pop("ORBEL_BENCH_IDLE_YARDSTICK", None)
    if idle:
        environment["ORBEL_BENCH_IDLE_YARDSTICK"] = "1"
    with tempfile.TemporaryDirectory() as build:
        completed = subprocess.run([sys.executable, CHECK, "--build", build, "--jobs", "1", PROGRAM],
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=environment, timeout=300)
        log = os.path.join(build, "bench-check", os.path.basename(PROGRAM) + ".log")
        with open(log) as file:
            return completed.returncode, completed.stdout.decode(), file.read()


class BenchCheckTest(unittest.TestCase):
    def test_sound_yardstick_passes(self):
        status, output, log = bench_check(idle=False)
        self.assertEqual(status, 0, output)
        self.assertIn("1 of 1 benchmark programs passed", output)
        self.assertNotIn("ERROR OCCURRED", log)
        self.assertIn("medians of 1 interleaved rounds; load average", log)

    def test_idle_yardstick_is_caught(self):
        status, output, log = bench_check(idle=True)
        self.assertEqual(status, 1, output)
        self.assertIn("FAIL YardstickCheckBench", output)
        self.assertIn("0 of 1 benchmark programs passed", output)
        self.assertIn("BM_Yardstick", output)
        self.assertIn("did not do its work: the sum of the values is 0, not 8390656", output)
        self.assertIn("1 runs failed their checks:", log)
        # The sound side still passes its own check.
        self.assertNotIn("BM_Side: did not do its work", log)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
