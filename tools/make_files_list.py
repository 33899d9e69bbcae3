#!/usr/bin/env python3
"""Writes the resource list files.txt of a packaged content folder.

One line per file below the folder: "path|md5|size", paths relative to the folder with
"/" separators, in sorted order. files.txt itself and a script archive lua.zip are not
listed. The installer copies the listed files into the data folder on first run.

usage: make_files_list.py [CONTENT_DIR]   (default: content/ShippedContent)
"""
import argparse
import hashlib
import os


def main():
    parser = argparse.ArgumentParser(
        description="Writes files.txt, the resource list of a packaged content folder: one line "
                    "\"path|md5|size\" per file below it, sorted (files.txt and lua.zip are not listed).")
    parser.add_argument("content_dir", nargs="?",
                        default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content", "ShippedContent"),
                        help="the packaged content folder (default: content/ShippedContent of the source tree)")
    root = os.path.abspath(parser.parse_args().content_dir)
    if not os.path.isdir(root):
        parser.error(f"{root} is not a folder")
    lines = []
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            if rel in ("files.txt", "lua.zip"):
                continue
            with open(path, "rb") as f:
                data = f.read()
            lines.append(f"{rel}|{hashlib.md5(data).hexdigest()}|{len(data)}")
    lines.sort()
    with open(os.path.join(root, "files.txt"), "w", newline="\n") as out:
        out.write("\n".join(lines) + "\n")
    print(f"{len(lines)} files listed in {os.path.join(root, 'files.txt')}")


if __name__ == "__main__":
    main()
