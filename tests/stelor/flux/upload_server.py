# A flux collection server for the upload tests, on 127.0.0.1 only: accepts a multipart form post
# and stores the file of its "data" field in a folder. Usage:
#   upload_server.py PORTFILE STOREDIR MODE [SECONDS]
# MODE: "ok" stores and answers 200, "fail" answers 500, "slow" waits SECONDS, then stores and
# answers 200. The chosen port is written to PORTFILE once the server listens.
import email.parser
import email.policy
import http.server
import os
import sys
import time

port_file, store, mode = sys.argv[1], sys.argv[2], sys.argv[3]
delay = float(sys.argv[4]) if len(sys.argv) > 4 else 0.0


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        if mode == "slow":
            time.sleep(delay)
        if mode == "fail":
            self.send_response(500)
            self.end_headers()
            return
        head = b"Content-Type: " + self.headers["Content-Type"].encode() + b"\r\n\r\n"
        message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head + body)
        stored = 0
        for part in message.iter_parts():
            if part.get_param("name", header="content-disposition") == "data":
                name = os.path.basename(part.get_filename())
                with open(os.path.join(store, name), "wb") as f:
                    f.write(part.get_payload(decode=True))
                stored += 1
        with open(os.path.join(store, "request.txt"), "a") as f:
            f.write("%s %s %d\n" % (self.command, self.path, stored))
        self.send_response(200 if stored else 400)
        self.end_headers()
        self.wfile.write(b"ok\n")

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
