"""The shipped launch.exe's manifest as 32-bit Windows reads it: the same questions as for the
64-bit build, answered by the 32-bit activation-context API."""
import unittest

from test_manifest import ManifestAsWindowsReadsIt  # noqa: F401

if __name__ == "__main__":
    unittest.main()
