# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""Who left a pulled result: each workstation signs the file it leaves with its SSH host key
(ssh-keygen -Y sign -n korvel-result, as leave_result does), and the report takes a file only when
`ssh-keygen -Y verify` finds it signed, for that workstation's name, by a key the allowed signers
give that name. The allowed signers are a file of the operator's, or made from the controller's
known hosts: for each workstation, the host keys ssh would accept for it (by the inventory's
ansible_host and ansible_port), none marked @revoked. A host certificate authority of known_hosts
gives no signer: OpenSSH takes user certificates alone as signers."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import base64
import binascii
import hmac
import os
import re
import shutil
import subprocess
import tempfile

NAMESPACE = "korvel-result"
# What a signature file may hold: an armoured signature is about 300 bytes.
LARGEST_SIGNATURE = 64 * 2**10
VERIFY_SECONDS = 10
# The key types a known_hosts line may give a signer, as ssh-keygen names them.
KEY_TYPE = re.compile(r"(ssh-ed25519|ssh-rsa|ecdsa-sha2-nistp(256|384|521)|sk-ssh-ed25519@openssh\.com|"
                      r"sk-ecdsa-sha2-nistp256@openssh\.com)")
KEY = re.compile(r"[A-Za-z0-9+/]+={0,2}")


def known_hosts_name(host, port):
    """The name under which known_hosts holds `host` reached on `port`, as ssh looks it up."""
    host = str(host).lower()
    return host if port in (None, "", 22, "22") else "[%s]:%s" % (host, port)


def _pattern_matches(pattern, name):
    expression = "".join(".*" if char == "*" else "." if char == "?" else re.escape(char) for char in pattern.lower())
    return re.fullmatch(expression, name, re.S) is not None


def _patterns_match(field, name):
    """Whether the patterns of a known_hosts host field (! for none of) name `name`, as ssh
    matches them."""
    matched = False
    for pattern in field.split(","):
        if pattern.startswith("!"):
            if _pattern_matches(pattern[1:], name):
                return False
        elif _pattern_matches(pattern, name):
            matched = True
    return matched


def _hashed(field):
    """(salt, digest) of a hashed known_hosts host field; None for one that is not."""
    parts = field.split("|")
    if len(parts) != 4 or parts[:2] != ["", "1"]:
        return None
    try:
        return base64.b64decode(parts[2], validate=True), base64.b64decode(parts[3], validate=True)
    except (binascii.Error, ValueError):
        return None


def _hashed_name(hashed, wanted):
    """[the one name of `wanted` ({name as bytes: name}) that the hashed field `hashed` (salt,
    digest) holds], or [] for none."""
    if hashed:
        salt, digest = hashed
        for encoded, name in wanted.items():
            if hmac.compare_digest(hmac.digest(salt, encoded, "sha1"), digest):
                return [name]
    return []


def _entries(text):
    """The lines of known_hosts `text` that give a key: (marker, host field, (type, key))."""
    for line in text.splitlines():
        fields = line.split()
        if not fields or fields[0].startswith("#"):
            continue
        marker = fields.pop(0) if fields[0].startswith("@") else None
        if len(fields) >= 3 and KEY_TYPE.fullmatch(fields[1]) and KEY.fullmatch(fields[2]):
            yield marker, fields[0], (fields[1], fields[2])


def _known_keys(text, names):
    """{name: its keys} for each of `names` (names in known_hosts, lower case): the (type, key)
    pairs known_hosts `text` gives it, in the file's order, less any marked @revoked for it. Each
    line is read once: a plain name is looked up, a hashed one tried against the names, and only
    a line of patterns matched against each name."""
    wanted = {name.encode("utf-8"): name for name in names}
    found = dict((name, ([], set())) for name in names)
    for marker, field, key in _entries(text):
        if field.startswith("|"):
            held = _hashed_name(_hashed(field), wanted)
        elif any(char in field for char in "*?!"):
            held = [name for name in names if _patterns_match(field, name)]
        else:
            held = [name for name in field.lower().split(",") if name in found]
        for name in held:
            keys, revoked = found[name]
            if marker == "@revoked":
                revoked.add(key)
            elif marker is None and key not in keys:
                keys.append(key)
    return {name: [key for key in keys if key not in revoked] for name, (keys, revoked) in found.items()}


# A workstation's name as an allowed signer: a file name of the share, as a pulled result's is,
# never a pattern, a list or a line of its own.
PRINCIPAL = re.compile(r"[A-Za-z0-9_][A-Za-z0-9._-]*")


def allowed_signers_from_known_hosts(text, hosts):
    """The allowed signers, as ssh-keygen reads them, that give each workstation of `hosts`
    ({name: its name in known_hosts}) the host keys the known_hosts `text` holds for it; none
    for a name that is no file name of the share (its result is never read)."""
    hosts = {name: known_as for name, known_as in hosts.items() if PRINCIPAL.fullmatch(name)}
    known = _known_keys(text, set(known_as.lower() for known_as in hosts.values()))
    return "".join('%s namespaces="%s" %s %s\n' % (name, NAMESPACE, key_type, key)
                   for name, known_as in hosts.items() for key_type, key in known[known_as.lower()])


class Signers(object):
    """The allowed signers, kept in a private folder of their own while the report reads, and
    checked with ssh-keygen."""

    def __init__(self, allowed, where):
        """`allowed`: the allowed signers' text; `where`: where they come from, in words."""
        self.where = where
        self.names = set(line.split(None, 1)[0] for line in allowed.splitlines()
                         if line.strip() and not line.lstrip().startswith("#"))
        self.folder = tempfile.mkdtemp(prefix="korvel-signers.")
        self.path = os.path.join(self.folder, "allowed_signers")
        with open(os.open(self.path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "w", encoding="utf-8") as out:
            out.write(allowed)

    def close(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def refusal(self, name, data, signature):
        """None when `signature` (the bytes of an armoured SSH signature) signs `data` for the
        workstation `name` with a key the allowed signers give it; else why not, in words."""
        if name not in self.names and not any("*" in held or "?" in held or "," in held for held in self.names):
            return "no key of %s is known (%s) to check its signature against" % (name, self.where)
        descriptor, path = tempfile.mkstemp(dir=self.folder, suffix=".sig")
        try:
            with os.fdopen(descriptor, "wb") as out:
                out.write(signature)
            checked = subprocess.run(
                ["ssh-keygen", "-Y", "verify", "-f", self.path, "-I", name, "-n", NAMESPACE, "-s", path],
                input=data, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=VERIFY_SECONDS, check=False)
        except OSError as error:
            return "its signature could not be checked: ssh-keygen: %s" % (error.strerror or error)
        except subprocess.TimeoutExpired:
            return "its signature could not be checked within %d seconds" % VERIFY_SECONDS
        finally:
            os.unlink(path)
        if checked.returncode == 0:
            return None
        return "it is not signed by %s's host key (%s): edited after it was signed, or left by another" % (
            name, self.where)
