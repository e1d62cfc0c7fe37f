#!/usr/bin/env python3
"""The tree the weather replies' reader should give, from Python's json module.

For each file N.json in the folder: decode it as the program's text loader does (FF FE:
UTF-16LE, EF BB BF: UTF-8, anything else must be ASCII), parse it with json (numbers and
constants kept as their texts, duplicate names kept), and when the text lies inside the
reader's subset write N.tree: nodes as name=value or name{children}, joined by ';', values
stripped of blanks and line ends. Outside the subset (rejected by json, not an object, a
backslash, a brace or bracket inside a text, nested arrays, deeper than 32) nothing is
written.
"""
import json
import os
import sys

MAX_DEPTH = 32


class Outside(Exception):
    pass


def decode(data):
    if data.startswith(b"\xff\xfe"):
        body = data[2:]
        return body[:len(body) // 2 * 2].decode("utf-16-le")
    if data.startswith(b"\xef\xbb\xbf"):
        return data[3:].decode("utf-8")
    return data.decode("ascii")


def scalar(value):
    if value is True:
        return "true"
    if value is False:
        return "false"
    if value is None:
        return "null"
    if isinstance(value, str):
        if "{" in value or "[" in value:
            raise Outside()
        return value
    raise Outside()


def node(name, children):
    # An object without members reads as an empty value.
    return "%s{%s}" % (name, children) if children else name + "="


def members(pairs, depth):
    if depth > MAX_DEPTH:
        raise Outside()
    out = []
    for name, value in pairs:
        if isinstance(value, list) and not _is_object(value):
            for element in value:
                if _is_object(element):
                    out.append(node(name, members(element, depth + 1)))
                elif isinstance(element, list):
                    raise Outside()
                elif isinstance(element, str) and ("{" in element or "]" in element):
                    raise Outside()
        elif _is_object(value):
            out.append(node(name, members(value, depth + 1)))
        else:
            out.append("%s=%s" % (name, scalar(value).strip(" \t\r\n")))
    return ";".join(out)


class Pairs(list):
    pass


def _is_object(value):
    return isinstance(value, Pairs)


def tree(text):
    if "\\" in text:
        raise Outside()
    value = json.loads(text, parse_int=str, parse_float=str, parse_constant=str, object_pairs_hook=Pairs)
    if not _is_object(value):
        raise Outside()
    return members(value, 1)


def main():
    folder = sys.argv[1]
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".json"):
            continue
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        try:
            result = tree(decode(data))
        except (Outside, ValueError, RecursionError):
            continue
        with open(os.path.join(folder, name[:-5] + ".tree"), "wb") as f:
            f.write(result.encode("utf-8"))


if __name__ == "__main__":
    sys.exit(main())
