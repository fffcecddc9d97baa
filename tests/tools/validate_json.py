#!/usr/bin/python3
"""Reads one document of KorvelDisplayData --json on standard input and says what is wrong with
it, one line each: not UTF-8, not one line with one line end at its end, not JSON, or not what
the schema named as the first argument allows. Exit status 0 when nothing is, else 1."""
import json
import sys

import jsonschema


def problems(data, schema):
    if not data.endswith(b"\n") or b"\n" in data[:-1]:
        yield "not one line with one line end at its end"
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        yield "not UTF-8: %s" % error
        return
    try:
        document = json.loads(text)
    except ValueError as error:
        yield "not JSON: %s" % error
        return
    validator = jsonschema.Draft202012Validator(schema)
    for error in sorted(validator.iter_errors(document), key=lambda e: list(e.path)):
        yield "%s: %s" % ("/".join(str(p) for p in error.path) or "(document)", error.message)


def main():
    with open(sys.argv[1], encoding="utf-8") as source:
        schema = json.load(source)
    found = list(problems(sys.stdin.buffer.read(), schema))
    for problem in found:
        print(problem)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
