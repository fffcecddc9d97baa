# -*- coding: utf-8 -*-
# Copyright 2026 The KorvelDisplayData developers
"""The key strings of one module, read from the key store as the console's -d takes them, for
what the console never prints: which keys -d would refuse (a NUL byte), and which text of the
manager console's lines is a key string, so that no key string leaves the host.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import re
from xml.etree import ElementTree

KEY_STORE = "/opt/tarn/tarn-korvel/etc/korvel-keys/keys.xml"

# A character reference to U+0000, which the console's parser reads as a NUL byte and XML
# parsers refuse; it is read here as a mark, and a key holding the mark holds a NUL byte.
_NUL_REFERENCE = re.compile(r"&#(?:0+|x0+);")
_NUL_MARK = "\ue000"
_NUMBER = re.compile(r"^\s*([+-]?\d+)")


def _identifier(element):
    """An element's <id> as the console reads it: strtol's number, narrowed to 32 bits, or
    None when it has none."""
    found = element.find("id")
    if found is None:
        return None
    number = _NUMBER.match(found.text or "")
    value = int(number.group(1)) if number else 0
    value = max(min(value, 2 ** 63 - 1), -(2 ** 63)) & 0xFFFFFFFF
    return value - 2 ** 32 if value >= 2 ** 31 else value


def _first_with_id(parent, tag, wanted):
    for child in parent.findall(tag):
        if _identifier(child) == wanted:
            return child
    return None


def module_keys(application, module, path=KEY_STORE):
    """The key strings of `module` of `application`, in the order -d takes them ("\\0" where a
    key holds a NUL byte); [] for a module the store does not hold; None when the store cannot
    be read or parsed."""
    try:
        with open(path, "rb") as store:
            text = store.read().decode("utf-8")
        root = ElementTree.fromstring(_NUL_REFERENCE.sub(_NUL_MARK, text))
    except (OSError, UnicodeDecodeError, ElementTree.ParseError):
        return None
    keys = root.find("keys")
    found = None if keys is None else _first_with_id(keys, "application", application)
    found = None if found is None else _first_with_id(found, "module", module)
    if found is None:
        return []
    return [(key.text or "").replace(_NUL_MARK, "\0") for key in found.findall("softkey")]


def refused_in_check_mode(keys, per_run):
    """What runs of -d would do to `keys` (module_keys' list): (deleted, refused key numbers).
    A run takes the first `per_run` keys left, deletes those without a NUL byte and refuses the
    others, which keep their places; the task stops after the first run that refuses a key."""
    left = list(enumerate(keys, 1))
    deleted = 0
    while left:
        taken, left = left[:per_run], left[per_run:]
        refused = [number for number, key in taken if "\0" in key]
        deleted += len(taken) - len(refused)
        if refused:
            return deleted, refused
    return deleted, []


# Characters the console shows as the "\\xHH" of their UTF-8 bytes (PrintableName): C0 and C1
# controls, DEL, and those that reorder or break a line.
_SHOWN_AS_BYTES = set(range(0x00, 0x20)) | {0x7F} | set(range(0x80, 0xA0)) | {0x061C, 0x200E, 0x200F} \
    | set(range(0x2028, 0x202F)) | set(range(0x2066, 0x206A))


def printable(text):
    """`text` as the console shows a name or a command line on one line (PrintableName): a
    backslash doubled, each character it will not show as the \\xHH of its bytes."""
    shown = []
    for character in text:
        if character == "\\":
            shown.append("\\\\")
        elif ord(character) in _SHOWN_AS_BYTES or 0xD800 <= ord(character) <= 0xDFFF:
            shown.append("".join("\\x%02x" % byte for byte in character.encode("utf-8", "surrogateescape")))
        else:
            shown.append(character)
    return "".join(shown)


# A piece of a line that the console cut: what stands before "..." from the last blank on.
_CUT = re.compile(r"(?<!\S)(\S+?)\.\.\.")


def without_key_strings(lines, keys):
    """`lines` with every key string of `keys` replaced by "key N", N its place among them
    (the first place of a key held twice): whole, as the console shows it escaped
    (PrintableName), and cut short before "..." as the console cuts a long line (the start of
    one, then "key N (cut)"). The longest first, so that no key string hides inside another's
    replacement."""
    places = {}
    for number, key in enumerate(keys, 1):
        for form in (key, printable(key)) if key else ():
            places.setdefault(form, number)
    ordered = sorted(places, key=len, reverse=True)
    if not ordered:
        return list(lines)
    pattern = re.compile("|".join(re.escape(key) for key in ordered))

    def cut(match):
        start = match.group(1)
        for form in ordered:
            if form.startswith(start):
                return "key %d (cut)..." % places[form]
        return match.group(0)

    return [_CUT.sub(cut, pattern.sub(lambda match: "key %d" % places[match.group(0)], line)) for line in lines]
