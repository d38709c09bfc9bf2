"""A stand-in for a browser program in the tests.

It appends one JSON line per event to the file named by TL_FAKE_LOG: its
arguments when it starts, then every request to its endpoint. Started with
--remote-debugging-port it serves a DevTools-shaped endpoint on 127.0.0.1
(version, list, new, activate) and writes DevToolsActivePort into its
--user-data-dir, as Chromium does; page titles come from the JSON map in
TL_FAKE_TITLES. Without the option it only records its arguments and ends,
as a browser that hands the page to its running instance does.
"""
import http.server
import json
import os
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
    if not a.startswith("--"):
        new_page(a)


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
            return self.answer(200, new_page(urllib.parse.unquote(query)))
        if path.startswith("/json/activate/"):
            wanted = urllib.parse.unquote(path[len("/json/activate/"):])
            for page in pages:
                if page["id"] == wanted:
                    pages.remove(page)
                    pages.insert(0, page)
                    return self.answer(200, "Target activated")
            return self.answer(404, "No such target id: " + wanted)
        return self.answer(404, "Unknown")

    do_GET = handle_any
    do_PUT = handle_any

    def log_message(self, *unused):
        pass


server = http.server.HTTPServer(("127.0.0.1", int(options["remote-debugging-port"])), Endpoint)
profile = options.get("user-data-dir", "")
if profile:
    with open(os.path.join(profile, "DevToolsActivePort"), "w") as out:
        out.write("%d\n/devtools/browser/fake\n" % server.server_address[1])
server.serve_forever()
