#!/usr/bin/env python3
"""Checks of the macOS app that need no Mac, for tools/check-macos.sh.

  macos_bundle_check.py plist INFO_PLIST
      the keys the app needs: its identifier, LSUIElement, the minimum system 11.0, and the
      usage text without which macOS refuses the Apple events that restart Codex.
  macos_bundle_check.py imports EXECUTABLE SDK_ROOT
      every symbol the executable imports from a library, other than a weak import (those
      are guarded by availability checks), is exported by that library in SDK_ROOT's link
      stubs (.tbd), read for arm64: given a macOS 11 SDK, the program links on macOS 11.
      A library the SDK has no stub for is named ("unchecked: NAME") and not held against it.

Each prints what is wrong and exits 1, or exits 0.
"""
import os
import plistlib
import re
import subprocess
import sys

import yaml

REQUIRED = {
    "CFBundleIdentifier": lambda v: v == "com.ostrel.desktop",
    "LSUIElement": lambda v: v is True,
    "LSMinimumSystemVersion": lambda v: v == "11.0",
    "NSAppleEventsUsageDescription": lambda v: isinstance(v, str) and v.strip() != "",
}


def check_plist(path):
    with open(path, "rb") as f:
        info = plistlib.load(f)
    wrong = [key for key, ok in REQUIRED.items() if key not in info or not ok(info[key])]
    for key in wrong:
        print(f"Info.plist: {key} is missing or wrong ({info.get(key)!r})")
    return not wrong


class TbdLoader(yaml.SafeLoader):
    pass


TbdLoader.add_multi_constructor("!", lambda loader, _, node: loader.construct_mapping(node, deep=True))


def stub_of(sdk, install_name):
    """The .tbd file of a library's install name, where the SDK keeps it."""
    stem = os.path.splitext(install_name)[0]
    candidates = [sdk + stem + ".tbd"]
    m = re.match(r"(.*/([^/]+)\.framework)/Versions/[^/]+/\2$", install_name)
    if m:
        candidates.append(sdk + m.group(1) + "/" + m.group(2) + ".tbd")
    return next((c for c in candidates if os.path.isfile(c)), None)


def symbol_names(section):
    names = set(section.get("symbols", [])) | set(section.get("weak-symbols", []))
    names |= set(section.get("thread-local-symbols", []))
    for cls in section.get("objc-classes", []):
        cls = cls.lstrip("_")
        names |= {"_OBJC_CLASS_$_" + cls, "_OBJC_METACLASS_$_" + cls}
    names |= {"_OBJC_EHTYPE_$_" + t.lstrip("_") for t in section.get("objc-eh-types", [])}
    names |= {"_OBJC_IVAR_$_" + i.lstrip("_") for i in section.get("objc-ivars", [])}
    return names


class Stubs:
    def __init__(self, sdk, arch="arm64-macos"):
        self.sdk, self.arch, self.docs, self.read = sdk, arch, {}, set()

    def doc(self, install_name):
        if install_name not in self.docs:
            stub = stub_of(self.sdk, install_name)
            if stub and stub not in self.read:
                self.read.add(stub)
                with open(stub) as f:
                    for d in yaml.load_all(f, Loader=TbdLoader):
                        if isinstance(d, dict) and "install-name" in d:
                            self.docs.setdefault(d["install-name"], d)
        return self.docs.get(install_name)

    def exports(self, install_name, seen=None):
        """What the library exports for the architecture, with what it re-exports."""
        seen = seen if seen is not None else set()
        if install_name in seen:
            return set()
        seen.add(install_name)
        d = self.doc(install_name)
        if d is None:
            return None
        names = set()
        for key in ("exports", "reexports"):
            for section in d.get(key, []) or []:
                if self.arch in section.get("targets", []):
                    names |= symbol_names(section)
        for section in d.get("reexported-libraries", []) or []:
            if self.arch in section.get("targets", []):
                for lib in section.get("libraries", []):
                    names |= self.exports(lib, seen) or set()
        return names


def imports(executable):
    """(symbol, library short name, weak) for every undefined symbol."""
    out = subprocess.run(["llvm-nm-16", "-m", "-u", executable], check=True, capture_output=True,
                         text=True).stdout
    for line in out.splitlines():
        m = re.match(r"\s*\(undefined\) (weak )?external (\S+)(?: \(from (\S+)\))?", line)
        if m:
            yield m.group(2), m.group(3), m.group(1) is not None


def libraries(executable):
    out = subprocess.run(["llvm-objdump-16", "--macho", "--dylibs-used", executable], check=True,
                         capture_output=True, text=True).stdout
    names = [re.sub(r" \(.*$", "", l.strip()) for l in out.splitlines()[1:] if l.strip()]
    return {short_name(n): n for n in names}


def short_name(install_name):
    """nm's name for a library: the file name without its version or extension."""
    return re.sub(r"(\.[A-Za-z0-9]+)?\.dylib$", "", os.path.basename(install_name))


def check_imports(executable, sdk):
    stubs = Stubs(sdk.rstrip("/"))
    libs = libraries(executable)
    missing, unchecked, cache = [], set(), {}
    for symbol, lib, weak in imports(executable):
        if weak:
            continue
        install_name = libs.get(lib)
        if install_name is None:
            missing.append(f"{symbol} (from {lib}: not a library the executable loads)")
            continue
        if install_name not in cache:
            cache[install_name] = stubs.exports(install_name)
        exported = cache[install_name]
        if exported is None:
            unchecked.add(os.path.basename(install_name))
        elif symbol not in exported:
            missing.append(f"{symbol} (from {install_name})")
    for m in missing:
        print(f"not in the macOS 11 SDK: {m}")
    for lib in sorted(unchecked):
        print(f"unchecked: {lib}")
    return not missing


def main(argv):
    if len(argv) == 3 and argv[1] == "plist":
        return 0 if check_plist(argv[2]) else 1
    if len(argv) == 4 and argv[1] == "imports":
        return 0 if check_imports(argv[2], argv[3]) else 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
