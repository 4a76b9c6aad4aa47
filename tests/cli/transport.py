"""Secure transport and proxies for the tool's cases: certificates made with
openssl when a case needs them (in the case's own folder, gone with it),
HTTPS servers, and proxies of the test's own.

Certificates, each for one HTTPS server on 127.0.0.1 named localhost:

  valid        localhost, from the test CA (ca.pem, which --cacert names)
  expired      localhost, from the test CA, no longer valid
  wrong_name   wrong-name.quorven.test, from the test CA
  self_signed  localhost, signed by its own key
"""
import http.server
import os
import socket
import socketserver
import ssl
import subprocess
import threading

SERVER_NAME = "localhost"
WRONG_NAME = "wrong-name.quorven.test"
# name: (DNS name, signed by the CA (or by itself), days valid; -1 has it
# end before it begins, so that it is expired from the start)
CERTIFICATES = {
    "valid": (SERVER_NAME, True, 2),
    "expired": (SERVER_NAME, True, -1),
    "wrong_name": (WRONG_NAME, True, 2),
    "self_signed": (SERVER_NAME, False, 2),
}
KEY_OPTIONS = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
               "-nodes"]


def _openssl(args, folder):
    done = subprocess.run(["openssl"] + args, cwd=folder,
                          capture_output=True)
    if done.returncode != 0:
        raise RuntimeError("openssl %s: %s" % (args[0], done.stderr.decode()))


def make_certificates(folder):
    """The CA and each server's certificate and key in folder. Returns
    (the CA's PEM file, {name: (certificate file, key file)})."""
    _openssl(["req", "-x509"] + KEY_OPTIONS +
             ["-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
              "-subj", "/CN=Quorven Tool Test CA",
              "-addext", "basicConstraints=critical,CA:TRUE",
              "-addext", "keyUsage=critical,keyCertSign"], folder)
    servers = {}
    for name, (dns, by_ca, days) in CERTIFICATES.items():
        cert, key = name + ".pem", name + ".key"
        extensions = name + ".ext"
        with open(os.path.join(folder, extensions), "w") as f:
            f.write("subjectAltName=DNS:%s\nextendedKeyUsage=serverAuth\n"
                    % dns)
        if by_ca:
            _openssl(["req"] + KEY_OPTIONS +
                      ["-keyout", key, "-out", name + ".csr",
                       "-subj", "/CN=" + dns], folder)
            _openssl(["x509", "-req", "-in", name + ".csr", "-CA", "ca.pem",
                      "-CAkey", "ca.key", "-CAcreateserial",
                      "-days", str(days), "-extfile", extensions,
                      "-out", cert], folder)
        else:
            _openssl(["req", "-x509"] + KEY_OPTIONS +
                     ["-keyout", key, "-out", cert, "-days", str(days),
                      "-subj", "/CN=" + dns,
                      "-addext", "subjectAltName=DNS:" + dns], folder)
        servers[name] = (os.path.join(folder, cert),
                         os.path.join(folder, key))
    # Nothing signs with the CA's key after this.
    os.remove(os.path.join(folder, "ca.key"))
    return os.path.join(folder, "ca.pem"), servers


def serve_tls(handler, cert, key):
    """A threading HTTPS server on 127.0.0.1 with handler; serve it from a
    daemon thread. Returns the server."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def _pipe(source, sink):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            sink.sendall(data)
    except OSError:
        pass
    finally:
        try:
            sink.shutdown(socket.SHUT_WR)
        except OSError:
            pass


class Proxy(socketserver.ThreadingTCPServer):
    """An HTTP proxy on 127.0.0.1: a plain request for an absolute URL is
    passed on, CONNECT opens a tunnel. It records each request's first line
    and User-Agent in .seen. With refuse it answers every request 407."""
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, refuse=False):
        super().__init__(("127.0.0.1", 0), _ProxyHandler)
        self.refuse = refuse
        self.seen = []
        self.lock = threading.Lock()
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def url(self):
        return "http://127.0.0.1:%d" % self.server_address[1]


class _ProxyHandler(socketserver.BaseRequestHandler):
    def handle(self):
        head = b""
        while b"\r\n\r\n" not in head:
            data = self.request.recv(4096)
            if not data:
                return
            head += data
        head, rest = head.split(b"\r\n\r\n", 1)
        lines = head.decode("latin-1").split("\r\n")
        method, target, version = lines[0].split(" ", 2)
        agent = next((line.split(":", 1)[1].strip() for line in lines[1:]
                      if line.lower().startswith("user-agent:")), "")
        with self.server.lock:
            self.server.seen.append((lines[0], agent))
        if self.server.refuse:
            self.request.sendall(
                b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                b"Proxy-Authenticate: Basic realm=\"quorven\"\r\n"
                b"Content-Length: 0\r\nConnection: close\r\n\r\n")
            return
        if method == "CONNECT":
            host, port = target.rsplit(":", 1)
            upstream = socket.create_connection((host, int(port)))
            self.request.sendall(b"HTTP/1.1 200 Connection established\r\n"
                                 b"\r\n")
            upstream.sendall(rest)
        else:
            # http://host:port/path: the origin gets the path alone, and the
            # connection closes after the answer.
            address = target.split("://", 1)[1]
            hostport, _, path = address.partition("/")
            host, _, port = hostport.partition(":")
            upstream = socket.create_connection((host, int(port or 80)))
            kept = [line for line in lines[1:]
                    if not line.lower().startswith(("connection:",
                                                    "proxy-connection:"))]
            request = "\r\n".join(["%s /%s %s" % (method, path, version)] +
                                  kept + ["Connection: close", "", ""])
            upstream.sendall(request.encode("latin-1") + rest)
        back = threading.Thread(target=_pipe, args=(upstream, self.request))
        back.start()
        _pipe(self.request, upstream)
        back.join()
        upstream.close()
