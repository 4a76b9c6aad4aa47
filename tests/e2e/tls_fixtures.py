"""Certificates for the HTTPS cases, made with openssl when the environment
is set up, in a folder of the run's own: nothing of them is committed and
none lasts beyond the run.

A test CA ("Quorven Test CA") that the prefix trusts, and server
certificates, each for one TLS port of the list server:

  valid           localhost, from the test CA
  expired         localhost, from the test CA, valid in January 2020 alone
  wrong_name      wrong-name.quorven.test, from the test CA
  self_signed     localhost, signed by its own key
  unknown_issuer  localhost, from another CA that nobody trusts

The CAs' keys are deleted as soon as the certificates are signed: nothing
can sign with them afterwards, even while the run lasts.
"""
import os
import shutil
import subprocess

TRUSTED_CA_NAME = "Quorven Test CA"
UNTRUSTED_CA_NAME = "Quorven Unknown Test CA"
SERVER_NAME = "localhost"
WRONG_NAME = "wrong-name.quorven.test"

# name: (subject and DNS name, issuer: "ca", "other_ca" or "self",
# validity: (start, end) in openssl ca's form, or None for 30 days from now)
CERTIFICATES = {
    "valid": (SERVER_NAME, "ca", None),
    "expired": (SERVER_NAME, "ca", ("20200101000000Z", "20200201000000Z")),
    "wrong_name": (WRONG_NAME, "ca", None),
    "self_signed": (SERVER_NAME, "self", None),
    "unknown_issuer": (SERVER_NAME, "other_ca", None),
}

CA_CONFIG = """\
[ca]
default_ca = quorven_ca

[quorven_ca]
dir = {dir}
database = {dir}/index.txt
new_certs_dir = {dir}
serial = {dir}/serial
default_md = sha256
policy = anything
unique_subject = no
copy_extensions = none
email_in_dn = no

[anything]
commonName = supplied

[server]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:{name}
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
"""


class TlsError(RuntimeError):
    pass


def _openssl(args, log):
    with open(log, "ab") as out:
        rc = subprocess.call(["openssl"] + args, stdin=subprocess.DEVNULL,
                             stdout=out, stderr=subprocess.STDOUT)
    if rc != 0:
        raise TlsError("openssl %s failed, see %s" % (args[0], log))


# How keys are made: RSA for Wine's TLS, which every flavour's system
# takes; P-256 where only speed matters (the tool's tests make a set per
# case).
KEY_OPTIONS = {
    "rsa": ["-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"],
    "ec": ["-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"],
}


def _key(path, log, kind):
    _openssl(["genpkey"] + KEY_OPTIONS[kind] + ["-out", path], log)


def _ca(folder, name, log, kind):
    key = os.path.join(folder, "key.pem")
    cert = os.path.join(folder, "cert.pem")
    os.makedirs(folder)
    _key(key, log, kind)
    _openssl(["req", "-x509", "-new", "-key", key, "-out", cert, "-days", "30",
              "-subj", "/CN=" + name,
              "-addext", "basicConstraints=critical,CA:TRUE",
              "-addext", "keyUsage=critical,keyCertSign,cRLSign",
              "-addext", "subjectKeyIdentifier=hash"], log)
    with open(os.path.join(folder, "index.txt"), "w"):
        pass
    with open(os.path.join(folder, "serial"), "w") as f:
        f.write("%x\n" % (0x1000 + len(name)))
    return key, cert


def _signed(ca_folder, ca_key, ca_cert, name, validity, out_cert, key, log):
    csr = out_cert + ".csr"
    config = os.path.join(ca_folder, "%s.cnf" % os.path.basename(out_cert))
    with open(config, "w") as f:
        f.write(CA_CONFIG.format(dir=ca_folder, name=name))
    _openssl(["req", "-new", "-key", key, "-subj", "/CN=" + name,
              "-out", csr], log)
    dates = ["-startdate", validity[0], "-enddate", validity[1]] \
        if validity else ["-days", "30"]
    _openssl(["ca", "-batch", "-notext", "-config", config, "-extensions",
              "server", "-keyfile", ca_key, "-cert", ca_cert, "-in", csr,
              "-out", out_cert] + dates, log)
    os.remove(csr)


def make_certificates(folder, log, kind="rsa"):
    """Makes the CAs and every server certificate in folder (made anew),
    with keys of kind (KEY_OPTIONS). Returns {"ca_pem": ..., "ca_der": ...,
    "servers": {name: (cert, key)}}."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    cas = {"ca": _ca(os.path.join(folder, "ca"), TRUSTED_CA_NAME, log, kind),
           "other_ca": _ca(os.path.join(folder, "other_ca"),
                           UNTRUSTED_CA_NAME, log, kind)}
    servers = {}
    for server, (name, issuer, validity) in CERTIFICATES.items():
        key = os.path.join(folder, server + ".key")
        cert = os.path.join(folder, server + ".pem")
        _key(key, log, kind)
        if issuer == "self":
            _openssl(["req", "-x509", "-new", "-key", key, "-out", cert,
                      "-days", "30", "-subj", "/CN=" + name,
                      "-addext", "subjectAltName=DNS:" + name,
                      "-addext", "extendedKeyUsage=serverAuth"], log)
        else:
            ca_key, ca_cert = cas[issuer]
            _signed(os.path.join(folder, issuer), ca_key, ca_cert, name,
                    validity, cert, key, log)
        servers[server] = (cert, key)
    for ca_key, _ in cas.values():
        os.remove(ca_key)
    ca_pem = cas["ca"][1]
    ca_der = os.path.join(folder, "ca.der")
    _openssl(["x509", "-in", ca_pem, "-outform", "DER", "-out", ca_der], log)
    return {"ca_pem": ca_pem, "ca_der": ca_der, "servers": servers}


def remove_keys(folder):
    """The servers' keys go when the environment stops."""
    if not os.path.isdir(folder):
        return
    for name in os.listdir(folder):
        if name.endswith(".key"):
            os.remove(os.path.join(folder, name))
