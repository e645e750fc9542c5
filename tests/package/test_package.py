# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks of the Debian package that package_build made from this build.

Run one class at a time (Layout, Metadata, Lintian, Programs); ctest gives
each its own test so they run side by side. The package is unpacked into a
temporary folder, nothing is installed into the system.
"""
import glob
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import unittest

PACKAGE_DIR = os.environ.get("BROVIK_PACKAGE_DIR", "build/package")
VERSION = os.environ.get("BROVIK_VERSION", "")
PROGRAMS = [p for p in os.environ.get("BROVIK_PROGRAMS", "brovik,brovik-cli").split(",") if p]
# Programs the commands start, in usr/libexec/brovik.
HELPERS = [p for p in os.environ.get("BROVIK_HELPERS", "brovik-plot").split(",") if p]
RESOURCES = [r for r in os.environ.get("BROVIK_RESOURCE_FILES", "").split(",") if r]
SOURCE_DIR = os.environ.get("BROVIK_SOURCE_DIR", ".")
BUILD_DIR = os.environ.get("BROVIK_BUILD_DIR", "build")
ICON_SIZES = [16, 32, 48, 64, 128, 256]
METAINFO = "usr/share/metainfo/com.example.brovik.metainfo.xml"


def package_file():
    found = glob.glob(os.path.join(PACKAGE_DIR, f"brovik_{VERSION}_*.deb"))
    if len(found) != 1:
        raise AssertionError(f"expected one brovik_{VERSION}_<arch>.deb in {PACKAGE_DIR}, found {found}")
    return found[0]


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def expected_files():
    """Every file the package must hold, and nothing else."""
    files = {f"usr/bin/{p}" for p in PROGRAMS}
    files |= {f"usr/libexec/brovik/{p}" for p in HELPERS}
    files |= {f"usr/share/brovik/{r}" for r in RESOURCES}
    files |= {f"usr/share/icons/hicolor/{n}x{n}/apps/brovik.png" for n in ICON_SIZES}
    files |= {
        "usr/share/icons/hicolor/scalable/apps/brovik.svg",
        "usr/share/applications/brovik.desktop",
        "usr/share/mime/packages/brovik.xml",
        METAINFO,
        "usr/share/doc/brovik/copyright",
        "usr/share/doc/brovik/changelog.gz",
        "usr/share/bash-completion/completions/brovik-cli",
    }
    pages = glob.glob(os.path.join(SOURCE_DIR, "docs", "*.1"))
    files |= {f"usr/share/man/man1/{os.path.basename(p)}.gz" for p in pages}
    return files


class Unpacked(unittest.TestCase):
    """Unpacks the package once per class into a temporary folder."""

    @classmethod
    def setUpClass(cls):
        cls.deb = package_file()
        cls.tmp = tempfile.mkdtemp(prefix="brovik-deb-")
        cls.root = os.path.join(cls.tmp, "root")
        out = run(["dpkg-deb", "-x", cls.deb, cls.root])
        if out.returncode != 0:
            raise AssertionError(out.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.root, name)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


class Layout(Unpacked):
    def test_file_list_is_the_install_layout(self):
        listing = run(["dpkg-deb", "-c", self.deb], check=True).stdout.splitlines()
        files = set()
        for line in listing:
            mode, owner, _size, _date, _time, name = line.split(None, 5)
            self.assertEqual(owner, "root/root", line)
            if not mode.startswith("d"):
                files.add(name.removeprefix("./"))
        expected = expected_files()
        self.assertIn("usr/share/man/man1/brovik.1.gz", expected)
        self.assertEqual(sorted(files - expected), [], "files that do not belong in the package")
        self.assertEqual(sorted(expected - files), [], "files the package lacks")

    def test_programs_are_stripped_and_carry_no_build_paths(self):
        for program in PROGRAMS + [f"../libexec/brovik/{h}" for h in HELPERS]:
            with self.subTest(program=program):
                exe = self.path(f"usr/bin/{program}")
                self.assertTrue(os.access(exe, os.X_OK))
                sections = run(["readelf", "-S", "-W", exe], check=True).stdout
                self.assertNotIn(".symtab", sections)
                self.assertNotIn(".debug_info", sections)
                dynamic = run(["readelf", "-d", "-W", exe], check=True).stdout
                self.assertNotIn("RPATH", dynamic)
                self.assertNotIn("RUNPATH", dynamic)

    def test_icons_have_their_theme_sizes(self):
        for n in ICON_SIZES:
            with self.subTest(size=n):
                self.assertEqual(png_size(self.path(f"usr/share/icons/hicolor/{n}x{n}/apps/brovik.png")), (n, n))

    def test_control_fields(self):
        fields = run(["dpkg-deb", "-f", self.deb, "Package", "Version", "Depends", "Recommends"], check=True).stdout
        self.assertIn("Package: brovik", fields)
        self.assertIn(f"Version: {VERSION}", fields)
        # Found by dpkg-shlibdeps from the programs' libraries; libzip, which
        # the programs open when they first read a workbook, named by the build.
        # pugixml and libdeflate are Debian's shared libraries, so their
        # security updates reach the programs.
        for library in ("libc6", "libqt6widgets6", "libzip4", "libpugixml1v5", "libdeflate0"):
            self.assertIn(library, fields)
        # Updates come through the package manager: no tool for Windows installers.
        self.assertNotIn("osslsigncode", fields)


class Metadata(Unpacked):
    def test_desktop_entry_validates(self):
        out = run(["desktop-file-validate", self.path("usr/share/applications/brovik.desktop")])
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
        self.assertEqual(out.stdout.strip(), "", "desktop-file-validate has remarks")

    def test_appstream_metadata_validates_and_names_the_release(self):
        out = run(["appstreamcli", "validate", "--no-net", "--pedantic", self.path(METAINFO)])
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
        with open(self.path(METAINFO), encoding="utf-8") as f:
            text = f.read()
        self.assertIn(f'<release version="{VERSION}"', text)
        self.assertIn("<screenshot type=\"default\">", text)
        self.assertIn("<launchable type=\"desktop-id\">brovik.desktop</launchable>", text)

    def test_mime_type_by_name_and_by_content(self):
        share = self.path("usr/share")
        out = run(["update-mime-database", "-V", os.path.join(share, "mime")])
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertNotIn("Error", out.stderr)

        tagged = b"\xd9\xd9\xf7"
        project_head = tagged + b"\xa2\x6aInput Data\xa0\x6eProcessed Data\xa0"
        cases = {
            # name: (content, recognised as a project)
            "a.Brovik": (b"", True),
            "b.brovik": (b"", True),
            "c.BROVIK": (b"", True),
            "tagged-project": (project_head, True),
            "plain-cbor-map": (b"\xa1\x63abc\x01", False),
            "other-tagged-cbor": (tagged + b"\xa1\x63abc\x01", False),
            "project.txt": (b"not a project", False),
        }
        example = os.path.join(BUILD_DIR, "examples", "example.Brovik")
        if os.path.isfile(example):
            with open(example, "rb") as f:
                head = f.read(4096)
            # Files written before the self-describe tag are known by their name only.
            cases["example-project"] = (head, head.startswith(tagged))
        folder = os.path.join(self.tmp, "files")
        os.makedirs(folder)
        for name, (content, _) in cases.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(content)

        env = dict(os.environ, XDG_DATA_DIRS=f"{share}:/usr/share", XDG_DATA_HOME=os.path.join(self.tmp, "home"))
        probe = os.environ["BROVIK_MIME_PROBE"]
        out = run([probe] + [os.path.join(folder, n) for n in cases], env=env, check=True).stdout
        seen = {}
        for line in out.splitlines():
            path, mime, ancestors = (line.split("\t") + [""])[:3]
            seen[os.path.basename(path)] = (mime, ancestors.split(","))
        for name, (_, is_project) in cases.items():
            with self.subTest(file=name):
                mime, ancestors = seen[name]
                if is_project:
                    self.assertEqual(mime, "application/x-brovik-project")
                    self.assertIn("application/cbor", ancestors)
                else:
                    self.assertNotEqual(mime, "application/x-brovik-project")


class Lintian(unittest.TestCase):
    def test_no_errors(self):
        out = run(["lintian", "--fail-on", "error", package_file()])
        report = out.stdout + out.stderr
        print(report)
        errors = [line for line in report.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [])
        self.assertEqual(out.returncode, 0, report)


class Programs(Unpacked):
    """The programs run from the unpacked files, as they would once installed."""

    def env(self):
        return dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=self.tmp,
                    XDG_CONFIG_DIRS=os.path.join(self.tmp, "xdg"), XDG_RUNTIME_DIR=self.tmp)

    def test_command_line_tool_runs(self):
        cli = self.path("usr/bin/brovik-cli")
        out = run([cli, "--version"], env=self.env(), timeout=60)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertTrue(out.stdout.startswith("brovik-cli "), out.stdout)
        out = run([cli, "decode-range", "(1,3,1)"], env=self.env(), timeout=60)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertIn('"values"', out.stdout)

    def test_command_line_tool_plots_through_its_helper(self):
        cli = self.path("usr/bin/brovik-cli")
        project, png = os.path.join(self.tmp, "p.Brovik"), os.path.join(self.tmp, "p.png")
        out = run([cli, "import", os.path.join(SOURCE_DIR, "examples", "example.xlsx"), "--name", "E",
                   "--project", project, "--quiet"], env=self.env(), timeout=60)
        self.assertEqual(out.returncode, 0, out.stderr)
        out = run([cli, "plot", "--project", project, "--node", "Input Data/E", "--out", png, "--size", "400x300"],
                  env=self.env(), timeout=60)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(png_size(png), (400, 300))

    def test_window_starts_and_finds_its_resources(self):
        # Started from another folder, the window must find share/brovik from
        # its own place; it keeps running until it is closed. The wait outlasts
        # the splash screen, so the main window has loaded its pictures too.
        with subprocess.Popen([self.path("usr/bin/brovik")], cwd=self.tmp, env=self.env(),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) as window:
            try:
                window.wait(timeout=20)
            except subprocess.TimeoutExpired:
                pass
            still_running = window.poll() is None
            if still_running:
                window.send_signal(signal.SIGTERM)
            _, stderr = window.communicate(timeout=30)
        self.assertTrue(still_running, f"the window ended by itself:\n{stderr}")
        self.assertNotIn("resource file", stderr)


if __name__ == "__main__":
    unittest.main()
