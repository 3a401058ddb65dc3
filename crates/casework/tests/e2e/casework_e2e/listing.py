"""The case kind in the json listing (CASEWORK_LIST_KIND)."""

from __future__ import annotations

import unittest

from casework_e2e.support import CONFIG, EXPERIMENTAL, run
from casework_e2e.golden import GOLDEN_DIR, check_json_lines, golden_bytes


class ListingKindTest(unittest.TestCase):
    """CASEWORK_LIST_KIND adds the case kind to the json listing, and changes
    nothing else: "0" and the other listings stay as they are."""

    def test_off_and_other_formats_keep_their_bytes(self):
        cases = [
            ("list_json", ["--list", "-X", "experimental", "--format=json"], "0", True),
            ("list_json", ["--list", "-X", "experimental", "--format=json"], None, True),
            ("list_terse", ["--list", "--format=terse"], "1", False),
            ("list_pretty", ["--list"], "1", False),
            ("list_junit", ["--list", "-X", "experimental", "--format=junit"], "1", False),
        ]
        for golden, args, value, json_text in cases:
            with self.subTest(golden=golden, value=value):
                env = dict(EXPERIMENTAL)
                if value is not None:
                    env["CASEWORK_LIST_KIND"] = value
                result = run(CONFIG.exe, args, env)
                self.assertEqual((result.stdout, result.stderr, result.status),
                                 (golden_bytes(GOLDEN_DIR / (golden + ".out"), json_text), b"", 0))

    def test_kind_of_each_case(self):
        result = run(CONFIG.exe, ["--list", "-X", "experimental", "--format=json",
                                  "integration", "example", "digits_2"],
                     {**EXPERIMENTAL, "CASEWORK_LIST_KIND": "yes"})
        events = check_json_lines(self, result.stdout)
        self.assertEqual([(e["name"], e["kind"]) for e in events if e.get("event") == "discovered"],
                         [("digits_2", "unit"), ("example_passes", "example"),
                          ("integration_passes", "integration")])
