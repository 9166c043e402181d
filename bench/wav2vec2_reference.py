#!/usr/bin/env python3
"""The reference log-probabilities of the wav2vec2 back end's tests.

Runs transformers' Wav2Vec2ForCTC (eval mode, fp32, the folder's own
feature extractor) on a few real clips and writes what the C++ forward pass
is compared with into engines/reference/wav2vec2/testdata/:

  reference.json          the manifest: the model, the versions, each clip
                          (its wave file, samples, frames, the greedy
                          transcript) and the long clip's recipe
  <clip>.logprobs.f32     each clip's log-softmax, frames x labels,
                          little-endian float32, row by row
  long70.argmax.u8        the best label of each frame of a 70 s clip made by
                          concatenating the clips, in one pass
  espeak_stella.wav       the synthetic clip (espeak-ng, then sox to 16 kHz),
                          kept so that the fixture can be made again as it is

The clips are four learners' utterances of speechocean762 (train/, already in
engines/reference/e2e/speechocean762/) and one espeak-ng sentence. Samples
are read from the files as 16-bit integers and scaled by 1/32768, as
soundfile reads them, so the C++ test must read the same integers.

Run with the venv that has transformers:
  /root/venv-ref/bin/python bench/wav2vec2_reference.py --model /tmp/model
"""
import argparse
import json
import os

# One thread, as the C++ test runs, in both of torch's pools: its own
# (torch.set_num_threads below) and OpenBLAS's, which torch.set_num_threads
# leaves at one thread per core. Set before numpy or torch loads OpenBLAS.
# fp32 results move by up to 2e-3 with either count alone (reductions split
# differently), more than the test allows.
os.environ["OPENBLAS_NUM_THREADS"] = "1"
os.environ["OMP_NUM_THREADS"] = "1"
import shutil
import subprocess
import sys
import tempfile
import wave

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SPEECHOCEAN = "engines/reference/e2e/speechocean762"
TESTDATA = "engines/reference/wav2vec2/testdata"
# Children and adults, 2.3 to 6.1 s.
CLIPS = ["000560016", "004820119", "013620030", "096460012"]
ESPEAK_TEXT = "Please call Stella. Ask her to bring these things."
ESPEAK_NAME = "espeak_stella"
LONG_SAMPLES = 70 * 16000


def read_wave(path):
    with wave.open(path, "rb") as w:
        if w.getnchannels() != 1 or w.getsampwidth() != 2 or w.getframerate() != 16000:
            sys.exit(f"{path}: not 16 kHz mono 16-bit")
        return np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").copy()


def synthesise(path):
    with tempfile.TemporaryDirectory() as scratch:
        raw = os.path.join(scratch, "espeak.wav")
        subprocess.run(["espeak-ng", "-v", "en-us", "-s", "160", "-w", raw, ESPEAK_TEXT], check=True)
        subprocess.run(["sox", raw, "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", path], check=True)


def long_clip(clips):
    """The clips in order, again and again, cut at LONG_SAMPLES."""
    parts, total = [], 0
    while total < LONG_SAMPLES:
        for samples in clips:
            parts.append(samples)
            total += len(samples)
            if total >= LONG_SAMPLES:
                break
    return np.concatenate(parts)[:LONG_SAMPLES]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--model", required=True, help="the model folder (facebook/wav2vec2-base-960h)")
    parser.add_argument("--out", default=os.path.join(ROOT, TESTDATA))
    parser.add_argument("--resynthesise", action="store_true", help="make the espeak-ng clip again")
    args = parser.parse_args()

    import torch
    import transformers
    from transformers import Wav2Vec2FeatureExtractor, Wav2Vec2ForCTC

    os.makedirs(args.out, exist_ok=True)
    espeak = os.path.join(args.out, ESPEAK_NAME + ".wav")
    if args.resynthesise or not os.path.exists(espeak):
        if not shutil.which("espeak-ng") or not shutil.which("sox"):
            sys.exit("espeak-ng and sox are needed to make the synthetic clip")
        synthesise(espeak)

    torch.set_num_threads(1)
    model = Wav2Vec2ForCTC.from_pretrained(args.model).eval()
    extractor = Wav2Vec2FeatureExtractor.from_pretrained(args.model)
    with open(os.path.join(args.model, "vocab.json"), encoding="utf-8") as f:
        vocab = json.load(f)
    labels = [None] * len(vocab)
    for token, index in vocab.items():
        labels[index] = token
    blank = model.config.pad_token_id

    def log_probabilities(samples):
        x = samples.astype(np.float32) / 32768.0
        values = extractor(x, sampling_rate=16000, return_tensors="pt").input_values
        with torch.inference_mode():
            logits = model(values).logits[0]
        return torch.log_softmax(logits.float(), dim=-1).numpy().astype("<f4")

    def transcript(best):
        out, previous = [], -1
        for index in best:
            if index != previous and index != blank:
                out.append(labels[index])
            previous = index
        return "".join(out).replace("|", " ").strip()

    with open(os.path.join(args.model, "config.json"), encoding="utf-8") as f:
        name = json.load(f).get("_name_or_path", os.path.basename(os.path.normpath(args.model)))
    manifest = {
        "model": name,
        "transformers": transformers.__version__,
        "torch": torch.__version__,
        "labels": model.config.vocab_size,
        "frame_seconds": 0.02,
        "clips": [],
    }
    sources = [(name, f"{SPEECHOCEAN}/{name}.WAV") for name in CLIPS] + [(ESPEAK_NAME, f"{TESTDATA}/{ESPEAK_NAME}.wav")]
    speechocean = []
    for name, relative in sources:
        samples = read_wave(os.path.join(ROOT, relative))
        if name in CLIPS:
            speechocean.append(samples)
        lp = log_probabilities(samples)
        lp.tofile(os.path.join(args.out, f"{name}.logprobs.f32"))
        text = transcript(lp.argmax(axis=1).tolist())
        manifest["clips"].append(
            {"name": name, "wave": relative, "samples": int(len(samples)), "frames": int(lp.shape[0]),
             "logprobs": f"{name}.logprobs.f32", "transcript": text})
        print(f"{name}: {len(samples) / 16000:.2f} s, {lp.shape[0]} frames: {text}")

    samples = long_clip(speechocean)
    best = log_probabilities(samples).argmax(axis=1).astype(np.uint8)
    best.tofile(os.path.join(args.out, "long70.argmax.u8"))
    manifest["long"] = {"clips": CLIPS, "samples": LONG_SAMPLES, "frames": int(len(best)),
                        "argmax": "long70.argmax.u8",
                        "recipe": "the clips' samples in this order, again and again, cut at `samples`"}
    print(f"long: {LONG_SAMPLES / 16000:.0f} s, {len(best)} frames in one pass")
    with open(os.path.join(args.out, "reference.json"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, indent=2)
        f.write("\n")


if __name__ == "__main__":
    main()
