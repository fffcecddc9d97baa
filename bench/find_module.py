"""Finds the key strings of one application module with Python's ElementTree, for comparison.

Usage: find_module.py <key store> <application> <module>
"""
import sys
import xml.etree.ElementTree as ElementTree


def main():
    path, application, module = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    keys = ElementTree.parse(path).getroot().find("keys")
    for app in keys.iterfind("application"):
        if int(app.findtext("id", "x").strip() or 0) != application:
            continue
        for mod in app.iterfind("module"):
            if int(mod.findtext("id", "x").strip() or 0) == module:
                print(len(mod.findall("softkey")), "keys")
                return 0
        break
    return 1


if __name__ == "__main__":
    sys.exit(main())
