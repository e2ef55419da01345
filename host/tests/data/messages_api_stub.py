#!/usr/bin/env python3
"""A loopback stand-in for the messages API, for the teaching-assistant tests.

The first path segment names the scenario (POST /<scenario>/v1/messages), so one
server answers every case and concurrent calls need no shared set-up. Every
request is recorded; GET /__requests returns the records as JSON (headers in
the order received, body as hex). Prints "PORT <n>" once it listens.

Two more listeners, one on another loopback address and one on another port
of the same address, stand for foreign hosts that a redirect may point to;
they record what reaches them under their own "listener" name.
"""
import json
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

TEXT = {"id": "msg_1", "type": "message", "role": "assistant",
        "content": [{"type": "text", "text": "Hello there"}], "stop_reason": "end_turn"}

# scenario -> (status, body bytes)
CANNED = {
    "text": (200, json.dumps(TEXT)),
    "empty-text": (200, '{"content":[{"type":"text","text":""}]}'),
    "empty-content": (200, '{"content":[]}'),
    "tool-first": (200, '{"content":[{"type":"tool_use","id":"t","name":"n","input":{}},{"type":"text","text":"later"}]}'),
    "several": (200, '{"content":[{"type":"text","text":"first"},{"type":"text","text":"second"}]}'),
    "text-not-string": (200, '{"content":[{"type":"text","text":42}]}'),
    "not-object": (200, '["content"]'),
    "no-content": (200, '{"type":"message"}'),
    "not-json": (200, "<html>busy</html>"),
    "created": (201, '{"content":[{"type":"text","text":"created"}]}'),
    "unauthorized": (401, '{"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"}}'),
    "overloaded": (529, b'over\xffloaded'),
    "empty-error": (500, ""),
}

records = []
elsewhere = {}  # listener name -> "http://address:port"
records_lock = threading.Lock()
pair_barrier = threading.Barrier(2, timeout=10)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle(self):
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client gave up on purpose (a limit of the host's)

    def answer(self, status, body, extra_headers=()):
        if isinstance(body, str):
            body = body.encode()
        self.send_response(status)
        for name, value in extra_headers:
            self.send_header(name, value)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path == "/__requests":
            with records_lock:
                self.answer(200, json.dumps(records))
        else:
            self.answer(404, "{}")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        with records_lock:
            records.append({"listener": self.server.name, "method": "POST", "path": self.path,
                            "headers": [[k, v] for k, v in self.headers.items()],
                            "body": body.hex()})
        scenario = self.path.split("/")[1]
        if scenario in CANNED:
            self.answer(*CANNED[scenario])
        elif scenario == "redirect":
            self.answer(307, "", [("Location", "/text/v1/messages")])
        elif scenario in ("to-other-host", "to-other-port"):
            target = elsewhere["other-host" if scenario == "to-other-host" else "other-port"]
            self.answer(307, "", [("Location", target + "/text/v1/messages")])
        elif scenario == "loop":
            self.answer(307, "", [("Location", self.path)])
        elif scenario in ("cut-error", "cut-text"):
            # Status and headers arrive whole; the body breaks off.
            status = b"500 Internal Server Error" if scenario == "cut-error" else b"200 OK"
            self.wfile.write(b"HTTP/1.1 " + status + b"\r\nContent-Length: 100\r\n\r\n{\"content\":")
            self.wfile.flush()
            self.close_connection = True
        elif scenario == "silent":
            # Takes the request and never answers.
            time.sleep(120)
            self.close_connection = True
        elif scenario == "headers-then-stall":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"content\":")
            self.wfile.flush()
            time.sleep(120)
            self.close_connection = True
        elif scenario == "trickle":
            # A long answer that keeps arriving, a piece at a time.
            body = b'{"content":[{"type":"text","text":"slow but steady"}]}'
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body))
            for start in range(0, len(body), 6):
                self.wfile.write(body[start:start + 6])
                self.wfile.flush()
                time.sleep(0.15)
        elif scenario in ("huge", "huge-unsized", "huge-error"):
            # 5 MiB, announced up front or not (chunked), as an answer or an error.
            body = b'{"content":[{"type":"text","text":"' + b"x" * (5 << 20) + b'"}]}'
            status = b"500 Internal Server Error" if scenario == "huge-error" else b"200 OK"
            if scenario == "huge-unsized":
                self.wfile.write(b"HTTP/1.1 " + status + b"\r\nTransfer-Encoding: chunked\r\n\r\n")
                for start in range(0, len(body), 65536):
                    piece = body[start:start + 65536]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.write(b"0\r\n\r\n")
            else:
                self.answer(int(status[:3]), body)
            self.close_connection = True
        elif scenario == "pair":
            # Answers only once two calls are in flight together.
            try:
                pair_barrier.wait()
                self.answer(200, '{"content":[{"type":"text","text":"together"}]}')
            except threading.BrokenBarrierError:
                self.answer(500, "the two calls did not overlap")
        else:
            self.answer(404, "unknown scenario")


def listen(name, address):
    server = ThreadingHTTPServer((address, 0), Handler)
    server.daemon_threads = True
    server.name = name
    return server


def main():
    server = listen("main", "127.0.0.1")
    for name, address in (("other-host", "127.0.0.2"), ("other-port", "127.0.0.1")):
        other = listen(name, address)
        elsewhere[name] = "http://%s:%d" % other.server_address
        threading.Thread(target=other.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
