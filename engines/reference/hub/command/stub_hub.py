#!/usr/bin/env python3
"""A stand-in for the model hub, on the loopback interface only, for the
tests of vokt-model. It serves one small CTC model, "test/tiny-ctc", the
way the hub does: the revision and tree questions of its API, HEAD and GET
of /{repo}/resolve/{revision}/{file}, and its large files through a redirect
to a storage path that takes Range requests, with X-Linked-Etag and
X-Linked-Size on the redirect. "test/gated" is refused (403); any other
model is not found (404).

Its first line on standard output is "port N". With --export DIR it writes
each file's bytes to DIR, for the tests to compare the cache's with. Every
request is logged as a JSON line to --log. It ends itself after --lifetime
seconds whatever happens, so that a test that fails leaves nothing running.

Modes (--mode) for the faults a fetch must survive:
  normal      everything as the hub would answer
  cut-once    the first GET of model.safetensors stops halfway, the
              connection closed
  cut-always  every GET of model.safetensors stops after 40% of what was
              asked for
  corrupt     model.safetensors arrives with one byte changed, at its size
  stall       no request is ever answered
"""

import argparse
import hashlib
import http.server
import json
import os
import random
import re
import sys
import threading
import time

REPO = "test/tiny-ctc"
COMMIT = "0123456789abcdef0123456789abcdef01234567"


def git_object(data):
    return hashlib.sha1(b"blob %d\0" % len(data) + data).hexdigest()


def model_files():
    rng = random.Random(762)
    weights = rng.randbytes(3 * 1000 * 1000 + 17)
    small = {
        "config.json": b'{"architectures": ["Wav2Vec2ForCTC"], "vocab_size": 32}\n',
        "preprocessor_config.json": b'{"sampling_rate": 16000, "do_normalize": true}\n',
        "vocab.json": b'{"<pad>": 0, "<s>": 1, "</s>": 2, "<unk>": 3, "|": 4, "E": 5}\n',
        "tokenizer_config.json": b'{"unk_token": "<unk>", "pad_token": "<pad>"}\n',
        "README.md": b"# tiny-ctc\n",
        ".gitattributes": b"*.safetensors filter=lfs diff=lfs merge=lfs -text\n",
    }
    large = {
        "model.safetensors": weights,
        # Never to be asked for: the engine reads safetensors only.
        "pytorch_model.bin": weights[:1000],
    }
    return small, large


SMALL, LARGE = model_files()
# In subfolders, never to be asked for either.
NESTED = {"onnx/model.onnx": b"not a model", "extra/config.json": b"{}"}
FILES = {**SMALL, **LARGE, **NESTED}
SHA256 = {name: hashlib.sha256(data).hexdigest() for name, data in LARGE.items()}


class Hub(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    mode = "normal"
    log_path = None
    lock = threading.Lock()
    weights_gets = 0

    def log_message(self, *args):
        pass

    def record(self):
        if not self.log_path:
            return
        entry = {
            "method": self.command,
            "path": self.path,
            "range": self.headers.get("Range", ""),
            "authorization": self.headers.get("Authorization", ""),
        }
        with self.lock, open(self.log_path, "a") as log:
            log.write(json.dumps(entry) + "\n")

    def answer(self, status, body=b"", headers=None, content_type="application/octet-stream"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def not_found(self, code="RepositoryNotFound", message="Repository not found"):
        self.answer(404, json.dumps({"error": message}).encode(), {"X-Error-Code": code, "X-Error-Message": message},
                    "application/json")

    def refused(self):
        message = "Access to model test/gated is restricted."
        self.answer(403, json.dumps({"error": message}).encode(), {"X-Error-Message": message}, "application/json")

    def known(self, repo):
        if repo == "test/gated":
            self.refused()
            return False
        if repo != REPO:
            self.not_found()
            return False
        return True

    def revision_is_known(self, revision):
        if revision in ("main", COMMIT):
            return True
        self.not_found("RevisionNotFound", "Invalid rev id: " + revision)
        return False

    def do_HEAD(self):
        self.handle_request()

    def do_GET(self):
        self.handle_request()

    def handle_request(self):
        self.record()
        if self.mode == "stall":
            time.sleep(3600)
            return
        path = self.path.split("?")[0]
        api = re.fullmatch(r"/api/models/([^/]+/[^/]+)/(revision|tree)/([^/]+)", path)
        resolve = re.fullmatch(r"/([^/]+/[^/]+)/resolve/([^/]+)/(.+)", path)
        storage = re.fullmatch(r"/storage/([0-9a-f]{64})", path)
        if api and self.command == "GET":
            repo, question, revision = api.groups()
            revision = revision.replace("%2F", "/")
            if self.known(repo) and self.revision_is_known(revision):
                self.api_answer(question)
        elif resolve:
            repo, revision, name = resolve.groups()
            if self.known(repo) and self.revision_is_known(revision):
                self.resolve_answer(name)
        elif storage:
            names = [name for name, digest in SHA256.items() if digest == storage.group(1)]
            if names:
                self.send_bytes(names[0])
            else:
                self.answer(404)
        else:
            self.answer(404)

    def api_answer(self, question):
        if question == "revision":
            body = {"id": REPO, "sha": COMMIT, "siblings": [{"rfilename": name} for name in sorted(FILES)]}
        else:
            body = []
            for name in sorted(set(SMALL) | set(LARGE)):
                data = FILES[name]
                entry = {"type": "file", "oid": git_object(data), "size": len(data), "path": name}
                if name in LARGE:
                    entry["lfs"] = {"oid": SHA256[name], "size": len(data), "pointerSize": 134}
                body.append(entry)
            for folder in ("extra", "onnx"):
                body.append({"type": "directory", "oid": "0" * 40, "size": 0, "path": folder})
        self.answer(200, json.dumps(body).encode(), content_type="application/json")

    def resolve_answer(self, name):
        if name not in FILES:
            self.not_found("EntryNotFound", name + " does not exist")
            return
        data = FILES[name]
        common = {"X-Repo-Commit": COMMIT}
        if name in LARGE:
            # The hub's way with a large file: a redirect to its storage, on
            # a host of its own (here the same one, named in full), which
            # names the file's own ETag and size.
            location = "http://%s/storage/%s" % (self.headers.get("Host"), SHA256[name])
            common.update({"Location": location, "X-Linked-Etag": '"%s"' % SHA256[name],
                           "X-Linked-Size": str(len(data)), "ETag": '"%s"' % git_object(b"pointer " + data[:8])})
            self.answer(302, b"", common)
            return
        common["ETag"] = '"%s"' % git_object(data)
        self.answer(200, data, common)

    def send_bytes(self, name):
        data = FILES[name]
        if name == "model.safetensors" and self.mode == "corrupt":
            data = data[:1000] + bytes([data[1000] ^ 0xFF]) + data[1001:]
        start = 0
        match = re.fullmatch(r"bytes=(\d+)-", self.headers.get("Range", ""))
        if match:
            start = int(match.group(1))
            if start >= len(data):
                self.answer(416, b"", {"Content-Range": "bytes */%d" % len(data)})
                return
        body = data[start:]
        self.send_response(206 if match else 200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Accept-Ranges", "bytes")
        # The storage's own ETag, which is not the name of the blob.
        self.send_header("ETag", '"storage-%s"' % SHA256[name][:8])
        if match:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command == "HEAD":
            return
        cut = None
        if name == "model.safetensors":
            with self.lock:
                Hub.weights_gets += 1
                first = Hub.weights_gets == 1
            if self.mode == "cut-once" and first:
                cut = len(body) // 2
            elif self.mode == "cut-always":
                cut = len(body) * 2 // 5
        if cut is None:
            self.wfile.write(body)
            return
        self.wfile.write(body[:cut])
        self.wfile.flush()
        # Gone mid-file, as a dropped connection leaves it.
        self.close_connection = True
        self.connection.shutdown(2)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", default="normal", choices=["normal", "cut-once", "cut-always", "corrupt", "stall"])
    parser.add_argument("--log")
    parser.add_argument("--export")
    parser.add_argument("--lifetime", type=float, default=60)
    options = parser.parse_args()

    # Whatever the test does, the stub is gone in bounded time.
    threading.Timer(options.lifetime, lambda: os._exit(0)).start()
    if options.export:
        os.makedirs(options.export, exist_ok=True)
        for name, data in FILES.items():
            target = os.path.join(options.export, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as out:
                out.write(data)
        with open(os.path.join(options.export, "etags"), "w") as out:
            for name in sorted(set(SMALL) | set(LARGE)):
                etag = SHA256[name] if name in LARGE else git_object(FILES[name])
                out.write("%s %s\n" % (name, etag))
    Hub.mode = options.mode
    Hub.log_path = options.log
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Hub)
    server.daemon_threads = True
    print("port %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
