#!/usr/bin/env python3
"""Checks the checks of eval_bench.py, not its figures: a memory sample is
labelled with the items done when it was taken, and a run whose items did not
succeed stops the bench instead of being timed.

usage: eval_bench_test.py BUILD_DIR"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import eval_bench  # noqa: E402

BUILD = None


class Samples(unittest.TestCase):
    def test_a_sample_is_labelled_with_its_own_count(self):
        # Sampled every 20 ms, a quick run moves on hundreds of items between
        # samples, and its last sample comes before the end.
        samples = [(300, 100), (1190, 104), (2080, 104), (9620, 110)]
        self.assertEqual(eval_bench.sample_after(samples, 1000), (1190, 104))
        self.assertEqual(eval_bench.last_sample(samples), (9620, 110))
        self.assertIsNone(eval_bench.sample_after(samples, 10000))
        self.assertIsNone(eval_bench.last_sample([]))


class Results(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="eval-bench-test-")
        self.manifest = os.path.join(self.folder.name, "m.tsv")
        eval_bench.write_manifest(self.manifest, [("Assess", "a.wav", "s", "", "v")] * 3)
        self.out = os.path.join(self.folder.name, "out.jsonl")

    def tearDown(self):
        self.folder.cleanup()

    def results(self, *lines):
        with open(self.out, "w", encoding="utf-8") as f:
            for line, status in lines:
                f.write('{"line":%d,"operation":"Assess","status":"%s"}\n' % (line, status))

    def test_only_every_item_once_and_ok_passes(self):
        cases = [
            ([(2, "ok"), (3, "ok"), (4, "ok")], None),
            ([(2, "ok"), (3, "failed"), (4, "ok")], "1 of the 3 items"),
            ([(2, "ok"), (4, "ok")], "holds 2 of the 3 items"),
            ([(2, "ok"), (2, "ok"), (4, "ok")], "line 2 twice"),
        ]
        for lines, error in cases:
            self.results(*lines)
            if error is None:
                eval_bench.check_results(self.out, self.manifest)
                continue
            with self.assertRaises(SystemExit) as stop:
                eval_bench.check_results(self.out, self.manifest)
            self.assertIn(error, str(stop.exception))


class WholeBench(unittest.TestCase):
    def bench(self, **environment):
        with tempfile.TemporaryDirectory(prefix="eval-bench-run-") as work:
            return subprocess.run(
                [sys.executable, os.path.join(HERE, "eval_bench.py"), "--build", BUILD, "--work", work,
                 "--no-reference", "--scripted-items", "400", "--parent-items", "0", "--max-jobs", "1"],
                env=dict(os.environ, **environment), stdin=subprocess.DEVNULL, capture_output=True, text=True,
                timeout=240)

    def test_a_run_whose_items_fail_stops_the_bench(self):
        done = self.bench(SCRIPTED_ENGINE_HRESULT="0x80004005")
        self.assertNotEqual(done.returncode, 0, done.stdout)
        self.assertIn("did not succeed, so its time means nothing", done.stderr)
        self.assertNotIn("time per item", done.stdout)

    def test_a_good_run_gives_its_figures_with_the_counts_sampled(self):
        done = self.bench()
        self.assertIn("time per item", done.stdout, done.stderr)
        memory = re.search(r"worker RSS after (\d+) / (\d+) of 400 items", done.stdout)
        if memory:  # a run too quick to sample twice says so instead
            early, late = int(memory.group(1)), int(memory.group(2))
            self.assertTrue(40 <= early < late <= 400, memory.group(0))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main()
