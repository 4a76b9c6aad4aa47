"""A private Wine environment for the end-to-end tests and the demo.

Everything lives in one state directory:

  prefix/        the WINEPREFIX (64-bit, so that it runs the installers of
                 every flavour), created once and reused
  state.json     display, process ids, HTTP ports, Wine's temporary directory
  env.sh         the same as shell exports, for scripts that run wine
  logs/          output of Xvfb, wineserver, the HTTP server and set-up steps

setup() starts Xvfb on a free display, a persistent wineserver for the
prefix and the HTTP list server; cleanup() stops all three. Wine's output
always goes to files: its helper processes inherit stdout and stderr and
would keep a pipe open long after the command itself has ended.

The prefix has both registry views. `wine` on PATH is the 32-bit loader:
what regedit imports through it lands in the 32-bit view (WOW6432Node
under HKLM\\Software), through the 64-bit loader in the 64-bit view.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tls_fixtures  # noqa: E402

# What the list server's transport listeners write into its state.
TRANSPORT_KEYS = ("tls_ports", "silent_port", "proxy_port", "proxy_407_port")

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(os.path.dirname(HERE))
# Puts the test CA into the prefix's machine Root store (tests/wine).
ROOT_STORE = os.path.join(SOURCE_DIR, "build", "mingw-x86", "root_store.exe")
REG_HEADER = "Windows Registry Editor Version 5.00"

WINE_ARCH = "win64"
# The 64-bit loader of Debian's wine64 package; not on PATH.
WINE64_LOADER = "/usr/lib/wine/wine64"
# The loader whose regedit writes each registry view.
REGEDIT_LOADERS = {32: "wine", 64: WINE64_LOADER}

# Keeps wineboot from offering to install Mono and Gecko.
DLL_OVERRIDES = "mscoree,mshtml="

DESKTOP_REG = (REG_HEADER + "\r\n\r\n"
               "[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\r\n"
               "\"Desktop\"=\"Default\"\r\n\r\n"
               "[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\r\n"
               "\"Default\"=\"800x600\"\r\n\r\n")


class EnvError(RuntimeError):
    pass


def _alive(pid):
    if not pid:
        return False
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    # A zombie of ours counts as gone.
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(") ", 1)[1][0] != "Z"
    except OSError:
        return False


def _cmdline(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().split(b"\0")
    except OSError:
        return []


def _stop(pid, name_part, wait=5.0):
    """Stops a process this environment started, found by its recorded id.
    The command line must still name what was started there."""
    if not _alive(pid):
        return
    if not any(name_part.encode() in arg for arg in _cmdline(pid)):
        return
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    deadline = time.time() + wait
    while time.time() < deadline and _alive(pid):
        time.sleep(0.05)
    if _alive(pid):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def _daemon(argv, log_path, env=None, pass_fds=()):
    """Starts a process that outlives its starter: own session, stdin from
    /dev/null, output to a file, no inherited pipes."""
    with open(log_path, "wb") as log:
        return subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log,
                                stderr=subprocess.STDOUT, env=env,
                                pass_fds=pass_fds, start_new_session=True)


class WineEnv:
    def __init__(self, state_dir):
        self.state_dir = os.path.abspath(state_dir)
        self.prefix = os.path.join(self.state_dir, "prefix")
        self.logs = os.path.join(self.state_dir, "logs")
        self.state_file = os.path.join(self.state_dir, "state.json")
        self.ready_marker = os.path.join(self.prefix, ".quorven-ready")
        self.state = {}
        if os.path.exists(self.state_file):
            with open(self.state_file) as f:
                self.state = json.load(f)

    # ----- environment of every wine process -----

    def env(self):
        env = dict(os.environ)
        env.update({
            "WINEPREFIX": self.prefix,
            "WINEARCH": WINE_ARCH,
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": DLL_OVERRIDES,
            "LC_ALL": "C.UTF-8",
        })
        if self.state.get("display"):
            env["DISPLAY"] = self.state["display"]
        return env

    def _log(self, name):
        os.makedirs(self.logs, exist_ok=True)
        return os.path.join(self.logs, name)

    def run(self, argv, out_path, timeout, cwd=None):
        """Runs a wine command to its end, output to out_path (stdout) and
        out_path + '.err'. Returns (exit code or None on timeout, seconds)."""
        start = time.monotonic()
        with open(out_path, "wb") as out, open(out_path + ".err", "wb") as err:
            proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=err, env=self.env(), cwd=cwd,
                                    start_new_session=True)
            try:
                rc = proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
                rc = None
        return rc, time.monotonic() - start

    def regedit(self, reg_path, out_path=None, view=32):
        """Imports a .reg file into one registry view (32 or 64)."""
        out_path = out_path or self._log("regedit.out")
        loader = REGEDIT_LOADERS[view]
        if view == 64 and not os.access(loader, os.X_OK):
            raise EnvError("no %s: install Debian's wine64 package" % loader)
        rc, _ = self.run([loader, "regedit", "/S", reg_path], out_path, 60)
        if rc != 0:
            raise EnvError("regedit /S %s failed (%s), see %s"
                           % (reg_path, rc, out_path))

    # ----- set-up and clean-up -----

    def _start_xvfb(self):
        read_fd, write_fd = os.pipe()
        proc = _daemon(["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                        "1024x768x24", "-nolisten", "tcp", "-noreset"],
                       self._log("xvfb.log"), pass_fds=(write_fd,))
        os.close(write_fd)
        data = b""
        deadline = time.time() + 30
        while not data.endswith(b"\n") and time.time() < deadline:
            chunk = os.read(read_fd, 64)
            if not chunk:
                break
            data += chunk
        os.close(read_fd)
        if not data.strip().isdigit():
            _stop(proc.pid, "Xvfb")
            raise EnvError("Xvfb did not start, see %s" % self._log("xvfb.log"))
        self.state["display"] = ":" + data.decode().strip()
        self.state["xvfb_pid"] = proc.pid

    def _wineserver(self, *args):
        with open(self._log("wineserver.log"), "ab") as log:
            return subprocess.call(["wineserver"] + list(args),
                                   stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT, env=self.env())

    def _create_prefix(self):
        # Created with a short-lived server, which writes the registry to
        # disk when it exits; only then is the prefix marked ready. What an
        # interrupted creation left goes first.
        shutil.rmtree(self.prefix, ignore_errors=True)
        os.makedirs(self.prefix)
        rc, secs = self.run(["wine", "wineboot", "-i"],
                            self._log("wineboot.out"), 240)
        if rc != 0:
            raise EnvError("wineboot -i failed (%s), see %s"
                           % (rc, self._log("wineboot.out")))
        self._import_desktop()
        self._wineserver("-w")
        with open(self.ready_marker, "w") as f:
            f.write("created in %.1f s\n" % secs)

    def _import_desktop(self):
        path = self._log("desktop.reg")
        with open(path, "w", newline="") as f:
            f.write(DESKTOP_REG)
        self.regedit(path, self._log("desktop.out"))

    def _find_temp_dir(self):
        out = self._log("temp.out")
        self.run(["wine", "cmd", "/c", "echo %TEMP%"], out, 60)
        with open(out, "rb") as f:
            windows_path = f.read().decode("latin-1").strip()
        out2 = self._log("winepath.out")
        self.run(["winepath", "-u", windows_path], out2, 60)
        with open(out2, "rb") as f:
            unix_path = os.path.realpath(f.read().decode().strip())
        if not windows_path or not os.path.isdir(unix_path):
            raise EnvError("cannot resolve Wine's %%TEMP%% (%r -> %r)"
                           % (windows_path, unix_path))
        self.state["temp_windows"] = windows_path
        self.state["temp_dir"] = unix_path

    def _start_http(self, serve_root, certificates=None):
        http = start_list_server(serve_root,
                                 os.path.join(self.state_dir, "http.json"),
                                 self._log("http.log"), certificates)
        self.state.update({"http_pid": http["pid"], "port": http["port"],
                           "refused_port": http["refused_port"],
                           "serve_root": serve_root})
        for key in TRANSPORT_KEYS:
            if key in http:
                self.state[key] = http[key]

    @property
    def tls_dir(self):
        return os.path.join(self.state_dir, "tls")

    def _make_tls(self):
        """The run's certificates, and its CA in the machine's Root store
        (which the earlier run's CA leaves: the same subject)."""
        if not os.path.isfile(ROOT_STORE):
            raise EnvError("no %s: build the mingw-x86 preset first"
                           % ROOT_STORE)
        made = tls_fixtures.make_certificates(self.tls_dir,
                                              self._log("openssl.log"))
        # Read back by another process: what the store wrote is what the
        # installers see.
        for command in ("add", "has"):
            out = self._log("root_store-%s.out" % command)
            rc, _ = self.run(["wine", ROOT_STORE, command, made["ca_der"]],
                             out, 60)
            if rc != 0:
                raise EnvError("root_store %s failed (%s), see %s"
                               % (command, rc, out))
        self.state["ca_pem"] = made["ca_pem"]
        self.state["ca_der"] = made["ca_der"]
        return made["servers"]

    def _remove_tls(self):
        """Takes the run's CA out of the Root store again, while the
        wineserver still runs, and deletes the servers' keys."""
        ca_der = self.state.get("ca_der")
        if ca_der and os.path.isfile(ca_der) and os.path.isfile(ROOT_STORE) \
                and self.state.get("display"):
            self.run(["wine", ROOT_STORE, "remove", ca_der],
                     self._log("root_store-remove.out"), 60)
        tls_fixtures.remove_keys(self.tls_dir)

    def _save(self):
        self.state["prefix"] = self.prefix
        tmp = self.state_file + ".tmp"
        with open(tmp, "w") as f:
            json.dump(self.state, f, indent=1)
        os.replace(tmp, self.state_file)
        env = self.env()
        with open(os.path.join(self.state_dir, "env.sh"), "w") as f:
            for key in ("WINEPREFIX", "WINEARCH", "WINEDEBUG",
                        "WINEDLLOVERRIDES", "DISPLAY"):
                f.write("export %s='%s'\n" % (key, env[key]))
            f.write("export QUORVEN_HTTP_PORT=%d\n" % self.state["port"])
            f.write("export QUORVEN_REFUSED_PORT=%d\n"
                    % self.state["refused_port"])
            f.write("export QUORVEN_WINE_TEMP='%s'\n" % self.state["temp_dir"])
            for name, port in sorted(self.state.get("tls_ports", {}).items()):
                f.write("export QUORVEN_HTTPS_PORT_%s=%d\n"
                        % (name.upper(), port))
            for key in ("silent_port", "proxy_port", "proxy_407_port"):
                if key in self.state:
                    f.write("export QUORVEN_%s=%d\n"
                            % (key.upper(), self.state[key]))
            if "ca_pem" in self.state:
                f.write("export QUORVEN_TEST_CA='%s'\n" % self.state["ca_pem"])

    def _prefix_arch(self):
        """The architecture that the prefix's registry records, or None."""
        try:
            with open(os.path.join(self.prefix, "system.reg"), "rb") as f:
                for line in f.read(4096).decode("latin-1").splitlines():
                    if line.startswith("#arch="):
                        return line[len("#arch="):].strip()
        except OSError:
            pass
        return None

    def setup(self, serve_root, tls=False):
        """Brings the environment up; reuses the prefix when it is ready and
        of the right architecture. With tls, also the test CA in the
        prefix's Root store and the list server's HTTPS, silent and proxy
        listeners (tls_fixtures.py, list_server.py)."""
        os.makedirs(self.state_dir, exist_ok=True)
        started = time.monotonic()
        # Whatever an earlier run of this environment left running goes
        # first, so that nothing talks to a display that is gone.
        self.cleanup(quiet=True)
        self.state = {}
        if os.path.exists(self.ready_marker) and \
                self._prefix_arch() != WINE_ARCH:
            # A 32-bit prefix of earlier versions cannot run 64-bit
            # installers: it is made anew.
            shutil.rmtree(self.prefix)
        try:
            self._start_xvfb()
            if not os.path.exists(self.ready_marker):
                self._create_prefix()
            if self._wineserver("-p") != 0:
                raise EnvError("wineserver -p failed, see %s"
                               % self._log("wineserver.log"))
            # Also brings the virtual desktop up before the first case.
            self._import_desktop()
            self._find_temp_dir()
            certificates = self._make_tls() if tls else None
            self._start_http(os.path.abspath(serve_root), certificates)
        except BaseException:
            # Nothing that a failed set-up started stays running: there is
            # no state file for a clean-up to find it by.
            self.cleanup(quiet=True)
            raise
        self._save()
        return time.monotonic() - started

    def cleanup(self, quiet=False):
        self._remove_tls()
        if os.path.isdir(self.prefix):
            self._wineserver("-k")
            # -k returns before the server has gone.
            self._wineserver("-w")
        _stop(self.state.get("http_pid"), "list_server.py")
        _stop(self.state.get("xvfb_pid"), "Xvfb")
        for key in ("http_pid", "xvfb_pid", "display", "ca_der", "ca_pem"):
            self.state.pop(key, None)
        if os.path.exists(self.state_file):
            os.remove(self.state_file)

    # ----- what the tests need from a running environment -----

    def require_running(self):
        if not self.state.get("display") or not _alive(
                self.state.get("http_pid")):
            raise EnvError("the Wine environment in %s is not running "
                           "(run its setup first)" % self.state_dir)

    def url(self, path):
        return "http://127.0.0.1:%d/%s" % (self.state["port"], path)

    def refused_url(self, path="lists/instpage.ini"):
        return "http://127.0.0.1:%d/%s" % (self.state["refused_port"], path)

    def https_url(self, certificate, path):
        """An address on the TLS port of one certificate
        (tls_fixtures.CERTIFICATES), by the name that certificates hold."""
        ports = self.state.get("tls_ports") or {}
        if certificate not in ports:
            raise EnvError("no HTTPS port for %r: the environment was set up "
                           "without TLS" % certificate)
        return "https://%s:%d/%s" % (tls_fixtures.SERVER_NAME,
                                     ports[certificate], path)

    def port(self, key):
        """The port of a transport listener (TRANSPORT_KEYS) or "port"."""
        if key not in self.state:
            raise EnvError("no %s: the environment was set up without TLS"
                           % key)
        return self.state[key]

    def server_events(self):
        """Every request the list server's listeners saw so far
        (list_server.py's /log.json)."""
        with urllib.request.urlopen(self.url("log.json"), timeout=10) as got:
            return json.loads(got.read())

    @property
    def temp_dir(self):
        return self.state["temp_dir"]


def start_list_server(serve_root, state_path, log_path, certificates=None):
    """Starts list_server.py on serve_root and waits until it listens; its
    state (port, refused_port, pid, and with certificates, {name: (cert,
    key)}, TRANSPORT_KEYS) as it wrote it into state_path."""
    if os.path.exists(state_path):
        os.remove(state_path)
    tls = []
    for name, (cert, key) in sorted((certificates or {}).items()):
        tls += ["--tls", "%s=%s,%s" % (name, cert, key)]
    proc = _daemon([sys.executable, os.path.join(HERE, "list_server.py"),
                    "--root", serve_root, "--state", state_path] + tls,
                   log_path)
    deadline = time.time() + 15
    while not os.path.exists(state_path):
        if time.time() > deadline or proc.poll() is not None:
            raise EnvError("the list server did not start, see %s" % log_path)
        time.sleep(0.05)
    with open(state_path) as f:
        return json.load(f)


def stop_list_server(pid):
    _stop(pid, "list_server.py")


def unix_to_windows(path):
    """Wine maps the Unix root to drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")
