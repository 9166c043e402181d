#!/usr/bin/env python3
"""The wav2vec2 forward pass's speed: C++ against transformers, one thread.

Times engines/reference/wav2vec2's network (vokt_wav2vec2_bench, fp32 and
int8) and its peer, transformers' Wav2Vec2ForCTC with torch.set_num_threads(1)
and OpenBLAS held to one thread as well, on the same clips: 5 s and 60 s of
learners' speech (speechocean762 clips from engines/reference/e2e, one after
another). Every process is pinned to one core with taskset. Prints, for each,
the best of a few runs, its real-time factor and the process's peak resident
memory; --compare adds how the C++ windows of the long clip agree with one
pass over it.

  cmake --build <build> --target vokt_wav2vec2_bench
  python3 bench/wav2vec2_bench.py --bench <build>/engines/reference/wav2vec2/vokt_wav2vec2_bench \\
      --model /path/to/wav2vec2-base-960h [--python /root/venv-ref/bin/python] [--core 3]

Run by hand, never by CTest. The peer needs a Python with transformers and
torch (--python; skipped when it has none).
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import wave

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CLIPS = ["000560016", "004820119", "013620030", "096460012", "010640005", "030200153", "054140077"]

PEER = r"""
import json, os, resource, sys, time, wave
import numpy as np
import torch
from transformers import Wav2Vec2FeatureExtractor, Wav2Vec2ForCTC
torch.set_num_threads(1)
model_dir, path, repeat = sys.argv[1], sys.argv[2], int(sys.argv[3])
start = time.perf_counter()
model = Wav2Vec2ForCTC.from_pretrained(model_dir).eval()
extractor = Wav2Vec2FeatureExtractor.from_pretrained(model_dir)
load = time.perf_counter() - start
with wave.open(path, "rb") as w:
    x = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float32) / 32768.0
runs = []
with torch.inference_mode():
    for _ in range(repeat):
        start = time.perf_counter()
        values = extractor(x, sampling_rate=16000, return_tensors="pt").input_values
        frames = model(values).logits.shape[1]
        runs.append(time.perf_counter() - start)
best = min(runs)
print(json.dumps({"audio_s": len(x) / 16000, "frames": frames, "load_s": load, "runs_s": runs, "best_s": best,
                  "rtf": best / (len(x) / 16000), "peak_rss_mb": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024}))
"""


def write_clip(path, seconds):
    """The clips one after another, again and again, cut at `seconds`."""
    want = int(seconds * 16000)
    frames = b""
    while len(frames) < 2 * want:
        for name in CLIPS:
            with wave.open(os.path.join(ROOT, "engines/reference/e2e/speechocean762", name + ".WAV"), "rb") as w:
                frames += w.readframes(w.getnframes())
            if len(frames) >= 2 * want:
                break
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(16000)
        out.writeframes(frames[: 2 * want])


def run_json(command, env=None):
    done = subprocess.run(command, capture_output=True, text=True, env=env)
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} failed:\n{done.stderr}")
    return json.loads(done.stdout.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bench", required=True, help="the vokt_wav2vec2_bench program")
    parser.add_argument("--model", required=True, help="the model folder")
    parser.add_argument("--python", default=os.environ.get("VOKT_WAV2VEC2_PYTHON", "/root/venv-ref/bin/python"),
                        help="a Python with transformers, for the peer")
    parser.add_argument("--core", type=int, default=max(os.sched_getaffinity(0)), help="the core to pin to")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--seconds", type=float, nargs="+", default=[5, 60])
    parser.add_argument("--compare", action="store_true", help="also compare the long clip's windows with one pass")
    args = parser.parse_args()

    pin = ["taskset", "-c", str(args.core)]
    # One thread in every pool, for the peer as for the C++ (which sets its
    # own): OpenBLAS would otherwise start a thread per core of the machine.
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1", MKL_NUM_THREADS="1")
    peer = os.path.exists(args.python) and subprocess.run(
        [args.python, "-c", "import transformers, torch"], capture_output=True).returncode == 0
    if not peer:
        print(f"(no transformers in {args.python}: the peer is skipped)")

    rows = []
    with tempfile.TemporaryDirectory() as scratch:
        for seconds in args.seconds:
            clip = os.path.join(scratch, f"clip{seconds:g}.wav")
            write_clip(clip, seconds)
            for precision in ("fp32", "int8"):
                command = pin + [args.bench, "--model", args.model, "--wav", clip, "--precision", precision,
                                 "--threads", "1", "--repeat", str(args.repeat)]
                if args.compare and seconds > 25:
                    command.append("--compare")
                result = run_json(command)
                rows.append((seconds, "C++ (libtorch)", precision, result))
            if peer:
                result = run_json(pin + [args.python, "-c", PEER, args.model, clip, str(args.repeat)], env)
                rows.append((seconds, "transformers", "fp32", result))

    print(f"one thread, pinned to core {args.core}; best of {args.repeat} runs")
    print(f"{'audio':>7}  {'engine':<15} {'precision':<9} {'best':>8} {'x real time':>11} {'peak RSS':>9}")
    for seconds, engine, precision, r in rows:
        print(f"{seconds:>6g}s  {engine:<15} {precision:<9} {r['best_s']:>7.3f}s {r['rtf']:>11.4f} "
              f"{r['peak_rss_mb']:>7.0f} MB")
        if "agree_far" in r:
            print(f"{'':9}{r['windows']} windows of up to {r['window_frames']} frames, overlap {r['overlap_frames']}: "
                  f"best label as one pass on {100 * r['agree_far']:.1f} % of frames away from seams, "
                  f"{100 * r['agree_near_seams']:.1f} % within 1 s of one; mean |diff| {r['mean_abs_far']:.3f} / "
                  f"{r['mean_abs_near_seams']:.3f}")


if __name__ == "__main__":
    main()
