"""Loopback sinks for the notification tests, run with /usr/bin/python3.

  notify_sinks.py smtp OUT_DIR [--cert FILE --key FILE] [--login USER:PASSWORD]
  notify_sinks.py http OUT_DIR [--status CODE]

Both listen on 127.0.0.1, print "PORT <n>" once ready and write every
message or request they receive as OUT_DIR/<n>.json until they are killed.
"""
import argparse
import http.server
import json
import logging
import os
import signal
import socket
import ssl
import sys
import threading
import warnings

lock = threading.Lock()


def record(out_dir, entry):
    with lock:
        n = len([f for f in os.listdir(out_dir) if f.endswith(".json")]) + 1
        path = os.path.join(out_dir, "%d.json" % n)
        with open(path + ".part", "w") as f:
            json.dump(entry, f)
        os.rename(path + ".part", path)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run_smtp(args):
    from aiosmtpd.controller import Controller
    from aiosmtpd.smtp import AuthResult

    class Handler:
        async def handle_DATA(self, server, session, envelope):
            record(args.out, {
                "mail_from": envelope.mail_from,
                "rcpt_tos": envelope.rcpt_tos,
                "data": envelope.original_content.decode("utf-8", "replace"),
                "tls": session.ssl is not None,
                "authenticated": bool(session.authenticated),
            })
            return "250 OK"

    params = {}
    if args.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
        params["tls_context"] = context
    if args.login:
        user, password = args.login.split(":", 1)

        def authenticate(server, session, envelope, mechanism, auth_data):
            ok = (auth_data.login.decode() == user and auth_data.password.decode() == password)
            return AuthResult(success=ok, handled=False)

        params["authenticator"] = authenticate
        params["auth_required"] = True
    port = free_port()
    controller = Controller(Handler(), hostname="127.0.0.1", port=port, **params)
    controller.start()
    print("PORT %d" % port, flush=True)
    signal.sigwait([signal.SIGTERM, signal.SIGINT])
    controller.stop()


def run_http(args):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length).decode("utf-8", "replace")
            record(args.out, {"method": "POST", "path": self.path,
                              "headers": dict(self.headers.items()), "body": body})
            self.send_response(args.status)
            self.send_header("Content-Length", "0")
            self.end_headers()

        def log_message(self, *unused):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


def main():
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    warnings.simplefilter("ignore")
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["smtp", "http"])
    parser.add_argument("out")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--login")
    parser.add_argument("--status", type=int, default=200)
    args = parser.parse_args()
    if args.mode == "smtp":
        signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGTERM, signal.SIGINT])
        run_smtp(args)
    else:
        run_http(args)


if __name__ == "__main__":
    sys.exit(main())
