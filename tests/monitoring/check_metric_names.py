#!/usr/bin/env python3
"""Every metric name that the alerting rules, the dashboard and the README use is one the engine
declares (a histogram's series with their suffixes), and every declared metric is documented in the
README.

usage: check_metric_names.py ROOT
"""
import json
import re
import sys
from pathlib import Path


def declared(root):
    source = (root / "engine/metrics/EngineMetrics.cpp").read_text(encoding="utf-8")
    return set(re.findall(r'\b(?:counter|gauge|histogram)\(\s*"(zuvo_[a-z_]+)"', source))


def used(text):
    return set(re.findall(r"\bzuvo_[a-z_]+\b", text))


def main():
    root = Path(sys.argv[1])
    names = declared(root)
    if not names:
        print("no metric declared in engine/metrics/EngineMetrics.cpp", file=sys.stderr)
        return 1
    series = names | {n + s for n in names for s in ("_bucket", "_sum", "_count")}
    monitoring = root / "packaging/monitoring"
    dashboard = (monitoring / "zuvo-dashboard.json").read_text(encoding="utf-8")
    json.loads(dashboard)
    readme = (root / "README.md").read_text(encoding="utf-8")
    texts = {
        "zuvo-alerts.yml": (monitoring / "zuvo-alerts.yml").read_text(encoding="utf-8"),
        "zuvo-dashboard.json": dashboard,
        "README.md": readme,
    }
    failed = False
    for where, text in texts.items():
        for name in sorted(used(text) - series):
            print(f"{where}: {name} is no metric of the engine", file=sys.stderr)
            failed = True
    documented = set(re.findall(r"^\| `(zuvo_[a-z_]+)`", readme, re.MULTILINE))
    for name in sorted(names - documented):
        print(f"README.md: {name} has no row in the table of metrics", file=sys.stderr)
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
