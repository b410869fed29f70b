"""Records every input that CPython's plistlib tests hand to plistlib.

    record_cpython.py LIB OUT

LIB is the Lib/ folder of a CPython source tree; its test/test_plistlib.py runs against the
plistlib of that tree, with plistlib.load and plistlib.loads wrapped so that each input they get
is kept in OUT as a file of its own, named after the test that passed it and its content's
hash (one file per content), and OUT/manifest.json says for each file which test passed it and
whether plistlib accepted it in any call. Whether the tests themselves pass does not matter here.
"""

import functools
import hashlib
import io
import json
import os
import re
import sys
import tempfile
import unittest


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: record_cpython.py LIB OUT")
    lib, out = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(out, exist_ok=True)
    # The tree's Lib/ first: test.support must match the test module, and plistlib with it.
    sys.path.insert(0, lib)
    import plistlib

    recorded = {}  # sha256 -> entry

    def keep(data, accepted):
        if not isinstance(data, (bytes, bytearray)):
            return
        data = bytes(data)
        digest = hashlib.sha256(data).hexdigest()
        entry = recorded.get(digest)
        if entry is None:
            name = f"{caller()}-{digest[:12]}"
            with open(os.path.join(out, name), "wb") as f:
                f.write(data)
            entry = recorded[digest] = {"file": name, "accepted": False}
        entry["accepted"] = entry["accepted"] or accepted

    def recorded_call(data, call):
        try:
            result = call()
        except BaseException:
            keep(data, False)
            raise
        keep(data, True)
        return result

    real_load, real_loads = plistlib.load, plistlib.loads

    @functools.wraps(real_load)
    def load(fp, *args, **kwargs):
        data = fp.read()  # a non-file fails here as it would in plistlib
        if not isinstance(data, (bytes, bytearray)):
            return real_load(io.StringIO(data), *args, **kwargs)
        return recorded_call(data, lambda: real_load(io.BytesIO(data), *args, **kwargs))

    @functools.wraps(real_loads)
    def loads(value, *args, **kwargs):
        return recorded_call(value, lambda: real_loads(value, *args, **kwargs))

    plistlib.load, plistlib.loads = load, loads

    from test import test_plistlib

    suite = unittest.defaultTestLoader.loadTestsFromModule(test_plistlib)
    # The module writes its scratch files into the working folder.
    with tempfile.TemporaryDirectory() as scratch:
        here = os.getcwd()
        os.chdir(scratch)
        try:
            result = unittest.TextTestRunner(stream=io.StringIO(), verbosity=0).run(suite)
        finally:
            os.chdir(here)

    entries = sorted(recorded.values(), key=lambda e: e["file"])
    with open(os.path.join(out, "manifest.json"), "w") as f:
        json.dump(entries, f, indent=1)
    failed = [test.id() for test, _ in result.failures + result.errors]
    print(
        f"record_cpython: {len(entries)} distinct inputs from {result.testsRun} tests "
        f"({len(result.skipped)} skipped, {len(failed)} failed{': ' if failed else ''}"
        f"{', '.join(failed)})",
        file=sys.stderr,
    )


def caller():
    """The test (and sub-test) running now, as a file-name-safe text."""
    frame = sys._getframe(2)
    while frame is not None:
        test = frame.f_locals.get("self")
        if isinstance(test, unittest.TestCase) and frame.f_code.co_name.startswith("test"):
            name = f"{type(test).__name__}.{frame.f_code.co_name}"
            sub = getattr(test, "_subtest", None)
            if sub is not None:
                parts = [str(sub._message)] if isinstance(sub._message, str) else []
                parts += [f"{k}={short(v)}" for k, v in sub.params.items()]
                name += "-" + ",".join(parts)
            return re.sub(r"[^A-Za-z0-9_.=-]+", "_", name).strip("_")[:80]
        frame = frame.f_back
    return "unknown"


def short(value):
    return getattr(value, "name", None) or repr(value)[:24]


if __name__ == "__main__":
    main()
