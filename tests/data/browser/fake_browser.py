"""A stand-in for a browser program in the tests.

It appends one JSON line per event to the file named by TL_FAKE_LOG: its
arguments when it starts, then every request to its endpoint. Started with
--remote-debugging-port it serves an endpoint on 127.0.0.1: with --profile
(as Firefox is started) WebDriver BiDi over a WebSocket at /session, else a
DevTools-shaped HTTP endpoint (version, list, new, activate, and each
page's WebSocket taking Page.navigate). Page titles come from the JSON map
in TL_FAKE_TITLES. Without the option it only records its arguments and
ends, as a browser that hands the page to its running instance does.
"""
import base64
import hashlib
import http.server
import json
import os
import socketserver
import struct
import sys
import urllib.parse

LOG = os.environ["TL_FAKE_LOG"]
TITLES = json.loads(os.environ.get("TL_FAKE_TITLES", "{}"))


def log(entry):
    with open(LOG, "a") as out:
        out.write(json.dumps(entry) + "\n")


args = sys.argv[1:]
log({"args": args, "pid": os.getpid()})
options = dict(a[2:].split("=", 1) for a in args if a.startswith("--") and "=" in a)
if "remote-debugging-port" not in options:
    sys.exit(0)

pages = []  # the most recently active first
counter = [0]


def new_page(url):
    counter[0] += 1
    page = {"id": "P%d" % counter[0], "type": "page", "url": url,
            "title": TITLES.get(url, url)}
    pages.insert(0, page)
    return page


for a in args:
    if not a.startswith("--") and not a.endswith("/"):
        new_page(a)


def frame(payload):
    data = payload.encode()
    if len(data) < 126:
        head = struct.pack("!BB", 0x81, len(data))
    elif len(data) < 65536:
        head = struct.pack("!BBH", 0x81, 126, len(data))
    else:
        head = struct.pack("!BBQ", 0x81, 127, len(data))
    return head + data


def read_frame(stream):
    head = stream.read(2)
    if len(head) < 2:
        return None
    opcode, size = head[0] & 0x0F, head[1] & 0x7F
    if size == 126:
        size = struct.unpack("!H", stream.read(2))[0]
    elif size == 127:
        size = struct.unpack("!Q", stream.read(8))[0]
    mask = stream.read(4) if head[1] & 0x80 else b"\0\0\0\0"
    data = bytes(b ^ mask[i % 4] for i, b in enumerate(stream.read(size)))
    return None if opcode == 8 else data.decode()


def accept_websocket(key, out):
    """Answers a WebSocket opening handshake whose key is `key`."""
    accept = base64.b64encode(hashlib.sha1(
        (key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").encode()).digest()).decode()
    out.write(("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
               "Connection: Upgrade\r\nSec-WebSocket-Accept: %s\r\n\r\n" % accept).encode())


def navigate(page, url):
    page["url"] = url
    page["title"] = TITLES.get(url, url)


def valid(url):
    """Chromium's endpoint takes locations, never bare paths."""
    return "://" in url or url.startswith("about:")


def serve_bidi(port):
    """WebDriver BiDi: one session at a time, the commands the bridge uses."""

    def result(method, params):
        if method == "session.new":
            return {"sessionId": "S1", "capabilities": {}}
        if method == "browsingContext.getTree":
            return {"contexts": [{"context": p["id"], "url": p["url"], "children": None}
                                 for p in pages]}
        if method == "script.evaluate":
            page = next(p for p in pages if p["id"] == params["target"]["context"])
            if params["expression"] == "document.title":
                value = page["title"]
            else:
                value = "visible" if page is pages[0] else "hidden"
            return {"type": "success", "result": {"type": "string", "value": value}}
        if method == "browsingContext.create":
            return {"context": new_page("about:blank")["id"]}
        if method == "browsingContext.navigate":
            page = next(p for p in pages if p["id"] == params["context"])
            navigate(page, params["url"])
            return {"navigation": "N1", "url": page["url"]}
        if method == "browsingContext.activate":
            page = next(p for p in pages if p["id"] == params["context"])
            pages.remove(page)
            pages.insert(0, page)
            return {}
        return {}

    class Session(socketserver.StreamRequestHandler):
        disable_nagle_algorithm = True

        def handle(self):
            request = b""
            while not request.endswith(b"\r\n\r\n"):
                line = self.rfile.readline()
                if not line:
                    return
                request += line
            head = request.decode()
            key = [l.split(":", 1)[1].strip() for l in head.split("\r\n")
                   if l.lower().startswith("sec-websocket-key:")][0]
            accept_websocket(key, self.wfile)
            while True:
                text = read_frame(self.rfile)
                if text is None:
                    return
                command = json.loads(text)
                log({"bidi": command["method"], "params": command["params"]})
                # An event first, as browsers send them unasked.
                self.wfile.write(frame(json.dumps({"type": "event", "method": "log.entryAdded",
                                                   "params": {}})))
                self.wfile.write(frame(json.dumps({"type": "success", "id": command["id"],
                                                   "result": result(command["method"],
                                                                    command["params"])})))

    socketserver.TCPServer.allow_reuse_address = True
    socketserver.TCPServer(("127.0.0.1", port), Session).serve_forever()


if "--profile" in args:
    serve_bidi(int(options["remote-debugging-port"]))


class Endpoint(http.server.BaseHTTPRequestHandler):
    def answer(self, status, body):
        data = body.encode() if isinstance(body, str) else json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def handle_any(self):
        log({"method": self.command, "path": self.path})
        path, _, query = self.path.partition("?")
        if path == "/json/version":
            return self.answer(200, {"Browser": "FakeChromium/1.0"})
        if path in ("/json", "/json/list"):
            return self.answer(200, pages + [{"id": "W1", "type": "service_worker",
                                              "url": "chrome://worker", "title": ""}])
        if path == "/json/new":
            if self.command != "PUT":
                return self.answer(405, "Using unsafe HTTP verb GET to invoke /json/new.")
            url = urllib.parse.unquote(query)
            return self.answer(200, new_page(url if valid(url) else "about:blank"))
        if path.startswith("/devtools/page/") and self.headers.get("Upgrade") == "websocket":
            return self.page_socket(urllib.parse.unquote(path[len("/devtools/page/"):]))
        if path.startswith("/json/activate/"):
            wanted = urllib.parse.unquote(path[len("/json/activate/"):])
            for page in pages:
                if page["id"] == wanted:
                    pages.remove(page)
                    pages.insert(0, page)
                    return self.answer(200, "Target activated")
            return self.answer(404, "No such target id: " + wanted)
        return self.answer(404, "Unknown")

    def page_socket(self, wanted):
        """A page's DevTools WebSocket: Page.navigate, after an event."""
        page = next((p for p in pages if p["id"] == wanted), None)
        if page is None:
            return self.answer(404, "No such target id: " + wanted)
        accept_websocket(self.headers["Sec-WebSocket-Key"], self.wfile)
        self.close_connection = True
        while True:
            text = read_frame(self.rfile)
            if text is None:
                return
            command = json.loads(text)
            log({"cdp": command["method"], "page": wanted, "params": command["params"]})
            self.wfile.write(frame(json.dumps({"method": "Page.frameStartedLoading",
                                               "params": {"frameId": wanted}})))
            if command["method"] == "Page.navigate" and not valid(command["params"]["url"]):
                reply = {"id": command["id"], "error": {"code": -32000,
                                                        "message": "Cannot navigate to invalid URL"}}
            elif command["method"] == "Page.navigate":
                navigate(page, command["params"]["url"])
                reply = {"id": command["id"], "result": {"frameId": wanted}}
            else:
                reply = {"id": command["id"], "error": {"code": -32601,
                                                        "message": "method not found"}}
            self.wfile.write(frame(json.dumps(reply)))
            self.wfile.flush()

    do_GET = handle_any
    do_PUT = handle_any

    def log_message(self, *unused):
        pass


http.server.HTTPServer(("127.0.0.1", int(options["remote-debugging-port"])),
                       Endpoint).serve_forever()
