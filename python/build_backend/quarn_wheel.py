"""Builds the quarn package's wheel from this folder with the standard library alone, so that pip install ./python
needs nothing from an index. The package is pure Python: its wheel holds quarn/ and its metadata."""

import base64
import hashlib
import pathlib
import re
import zipfile

_HERE = pathlib.Path(__file__).resolve().parent.parent
_LICENSE = _HERE.parent / "LICENSE"


def _project():
    """The [project] table's plain string keys, and the license's text; the interpreters before 3.11 have no TOML
    reader, and the table holds nothing else."""
    project = {}
    table = None
    for line in (_HERE / "pyproject.toml").read_text(encoding="utf-8").splitlines():
        heading = re.fullmatch(r"\[(.+)\]", line.strip())
        if heading:
            table = heading.group(1)
            continue
        entry = re.fullmatch(r'([\w-]+) = (?:"(.*)"|\{text = "(.*)"\})', line.strip())
        if table == "project" and entry:
            project[entry.group(1)] = entry.group(2) if entry.group(2) is not None else entry.group(3)
    return project


def _metadata(project):
    lines = [
        "Metadata-Version: 2.1",
        "Name: " + project["name"],
        "Version: " + project["version"],
        "Summary: " + project["description"],
        "Requires-Python: " + project["requires-python"],
        "License: " + project["license"],
    ]
    return "\n".join(lines) + "\n"


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode("ascii")
    return "%s,sha256=%s,%d" % (name, digest, len(data))


def _files(project):
    """The wheel's files, name and bytes, its RECORD left for last."""
    dist_info = "%s-%s.dist-info" % (project["name"], project["version"])
    files = [("quarn/" + path.name, path.read_bytes()) for path in sorted((_HERE / "quarn").glob("*.py"))]
    files.append((dist_info + "/METADATA", _metadata(project).encode("utf-8")))
    files.append((dist_info + "/WHEEL", b"Wheel-Version: 1.0\nGenerator: quarn_wheel\nRoot-Is-Purelib: true\n"
                                        b"Tag: py3-none-any\n"))
    if _LICENSE.is_file():
        files.append((dist_info + "/LICENSE", _LICENSE.read_bytes()))
    return dist_info, files


def get_requires_for_build_wheel(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    project = _project()
    if not re.fullmatch(r"[A-Za-z0-9_.]+", project["name"] + project["version"]):
        raise ValueError("quarn_wheel: a name or version a wheel's file name cannot carry")
    dist_info, files = _files(project)
    wheel_name = "%s-%s-py3-none-any.whl" % (project["name"], project["version"])
    record = [_record_line(name, data) for name, data in files] + [dist_info + "/RECORD,,"]
    with zipfile.ZipFile(pathlib.Path(wheel_directory) / wheel_name, "w", zipfile.ZIP_DEFLATED) as wheel:
        for name, data in files:
            wheel.writestr(name, data)
        wheel.writestr(dist_info + "/RECORD", "\n".join(record) + "\n")
    return wheel_name
