"""The install and the Debian package, checked as a user's machine sees them.

Run by ctest with PLASTINKA_BUILD_DIR (a built tree), PLASTINKA_SOURCE_DIR,
PLASTINKA_VERSION, PLASTINKA_WEBENGINE (1 when the sign-in page's WebEngine is
built in) and PLASTINKA_INSTALL_OUT (a scratch folder). With
PLASTINKA_TEST_DPKG=1 and root, the package is also installed with dpkg -i and
removed again (for throw-away CI machines only).
"""

import gzip
import os
import shutil
import struct
import subprocess
import unittest
import zlib

BUILD = os.environ["PLASTINKA_BUILD_DIR"]
SOURCE = os.environ["PLASTINKA_SOURCE_DIR"]
VERSION = os.environ["PLASTINKA_VERSION"]
WEBENGINE = os.environ.get("PLASTINKA_WEBENGINE") == "1"
OUT = os.environ["PLASTINKA_INSTALL_OUT"]
ICON_SIZES = (16, 32, 48, 64, 128, 256)


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=300, **kwargs)


def png_pixels(path):
    """Width, height and an (x, y) -> alpha function of an 8-bit RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos : pos + 4])
        kind = data[pos + 4 : pos + 8]
        body = data[pos + 8 : pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert (depth, colour, interlace) == (8, 6, 0), f"{path}: not plain 8-bit RGBA"
    raw, stride, bpp = zlib.decompress(idat), width * 4, 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1 : start + 1 + stride])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = previous[i]
            c = previous[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(line)
        previous = line
    return width, height, lambda x, y: rows[y][x * 4 + 3]


class InstalledTree:
    """Checks shared by the DESTDIR install and the unpacked package."""

    def check_tree(self, root):
        usr = os.path.join(root, "usr")
        for program in ("plastinka", "plastinka-service"):
            path = os.path.join(usr, "bin", program)
            self.assertTrue(os.access(path, os.X_OK), f"{path} missing or not executable")
        # The sign-in page's program, the only one linking the web engine,
        # lives in the libexec folder where the player looks for it.
        if WEBENGINE:
            helper = os.path.join(usr, "libexec/plastinka/plastinka-signin")
            self.assertTrue(os.access(helper, os.X_OK), f"{helper} missing or not executable")
        # The build-time icon tool is not something to ship.
        self.assertFalse(os.path.exists(os.path.join(usr, "bin", "plastinka-render-icon")))

        desktop = os.path.join(usr, "share/applications/plastinka.desktop")
        with open(desktop, "rb") as a, open(os.path.join(SOURCE, "resources/desktop/plastinka.desktop"), "rb") as b:
            self.assertEqual(a.read(), b.read())
        if shutil.which("desktop-file-validate"):
            result = run(["desktop-file-validate", desktop])
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

        icons = os.path.join(usr, "share/icons/hicolor")
        self.assertTrue(os.path.isfile(os.path.join(icons, "scalable/apps/plastinka.svg")))
        for size in ICON_SIZES:
            with self.subTest(icon=size):
                width, height, alpha = png_pixels(os.path.join(icons, f"{size}x{size}/apps/plastinka.png"))
                self.assertEqual((width, height), (size, size))
                # The whole record is drawn at every size, scaled to fill it: its
                # middle and near each edge are covered, the corners clear.
                middle, last, inset = size // 2, size - 1, max(1, size // 10)
                for x, y in ((middle, middle), (middle, inset), (inset, middle), (last - inset, middle), (middle, last - inset)):
                    self.assertGreater(alpha(x, y), 128, f"{size}px icon empty at {(x, y)}")
                for x, y in ((0, 0), (last, 0), (0, last), (last, last)):
                    self.assertLess(alpha(x, y), 64, f"{size}px icon covers the corner {(x, y)}")

        for page, title in (("plastinka.1.gz", "PLASTINKA"), ("plastinka-service.1.gz", "PLASTINKA-SERVICE")):
            with self.subTest(man=page):
                path = os.path.join(usr, "share/man/man1", page)
                with gzip.open(path, "rt", encoding="utf-8") as f:
                    text = f.read()
                self.assertTrue(text.startswith(f'.TH {title} 1 '), text[:80])
                self.assertIn(f'"plastinka {VERSION}"', text.splitlines()[0])
                if shutil.which("man"):
                    # groff's warnings go to stderr: a clean page makes none.
                    shown = run(["man", "--warnings", "-l", path], env={**os.environ, "MANWIDTH": "80", "MAN_KEEP_STDERR": "1"})
                    self.assertEqual(shown.returncode, 0, shown.stderr)
                    self.assertEqual(shown.stderr.strip(), "", shown.stderr)
                    self.assertIn("--version" if page == "plastinka.1.gz" else "--data", shown.stdout.replace("\u2010", "-"))

    def check_runs(self, program):
        result = run([program, "--version"], env={**os.environ, "QT_QPA_PLATFORM": "offscreen"})
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, f"plastinka {VERSION}\n", ""))


class InstallTest(InstalledTree, unittest.TestCase):
    def test_cmake_install_puts_every_file_in_its_place(self):
        root = os.path.join(OUT, "destdir")
        shutil.rmtree(root, ignore_errors=True)
        result = run(["cmake", "--install", BUILD, "--prefix", "/usr"], env={**os.environ, "DESTDIR": root})
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.check_tree(root)
        self.check_runs(os.path.join(root, "usr/bin/plastinka"))
        # A wrong option is still refused with the usage, --version or not.
        wrong = run([os.path.join(root, "usr/bin/plastinka"), "--version", "--sink"])
        self.assertEqual(wrong.returncode, 2, wrong.stderr)


class PackageTest(InstalledTree, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = os.path.join(OUT, "package")
        shutil.rmtree(cls.folder, ignore_errors=True)
        result = run(["cpack", "-G", "DEB", "-B", cls.folder, "--config", os.path.join(BUILD, "CPackConfig.cmake")])
        if result.returncode != 0:
            raise AssertionError("cpack failed:\n" + result.stdout + result.stderr)
        arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        cls.deb = os.path.join(cls.folder, f"plastinka_{VERSION}_{arch}.deb")

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name]).stdout.strip()

    def test_control_fields_name_the_package_and_what_it_needs(self):
        self.assertTrue(os.path.isfile(self.deb), os.listdir(self.folder))
        self.assertEqual(self.field("Package"), "plastinka")
        self.assertEqual(self.field("Version"), VERSION)
        self.assertEqual(self.field("Architecture"), run(["dpkg", "--print-architecture"]).stdout.strip())
        self.assertTrue(self.field("Maintainer"))
        self.assertEqual(self.field("Section"), "sound")
        depends = {alt.strip().split(" ")[0] for dep in self.field("Depends").split(",") for alt in dep.split("|")}
        needed = {
            "libqt6widgets6", "libqt6svg6", "libqt6dbus6", "libcurl4", "libplist3",
            "libgstreamer1.0-0", "gstreamer1.0-plugins-base", "gstreamer1.0-plugins-good",
            "gstreamer1.0-alsa", "gstreamer1.0-pulseaudio", "glib-networking", "qt6-qpa-plugins",
        }
        if WEBENGINE:
            needed.add("libqt6webenginewidgets6")
        # Library package names carry their ABI; libcurl and libplist may come
        # in another flavour on other releases.
        depends_plain = {d.replace("t64", "") for d in depends}
        for name in sorted(needed):
            if name in ("libcurl4", "libplist3"):
                prefix = name.rstrip("0123456789")
                self.assertTrue(any(d.startswith(prefix) for d in depends_plain), f"no {prefix}* in {sorted(depends)}")
            else:
                self.assertIn(name, depends_plain, sorted(depends))

    def test_unpacked_package_holds_the_install_and_runs(self):
        listing = run(["dpkg-deb", "-c", self.deb]).stdout
        self.assertIn("./usr/bin/plastinka\n", listing)
        self.assertNotIn(" ./usr/local/", listing)
        root = os.path.join(self.folder, "unpacked")
        shutil.rmtree(root, ignore_errors=True)
        result = run(["dpkg-deb", "-x", self.deb, root])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.check_tree(root)
        self.check_runs(os.path.join(root, "usr/bin/plastinka"))

    @unittest.skipUnless(WEBENGINE, "built without the sign-in page")
    def test_the_packaged_player_shows_its_sign_in_page(self):
        """A newcomer's start of the unpacked package: its player finds its own
        plastinka-signin (not the build's) and the page shows its fields."""
        import sys
        sys.path.insert(0, os.path.join(SOURCE, "tests/e2e"))
        from driver.world import World

        root = os.path.join(self.folder, "signin-root")
        shutil.rmtree(root, ignore_errors=True)
        self.assertEqual(run(["dpkg-deb", "-x", self.deb, root]).returncode, 0)
        usr = os.path.join(root, "usr")
        world = World(out_dir=os.path.join(OUT, "signin"), app=os.path.join(usr, "bin/plastinka"),
                      service=os.path.join(usr, "bin/plastinka-service"))
        try:
            world.start()
            world.wait_find(role="text", name="Логин", timeout=60)
            world.wait_find(role="push button", name="Разрешить", timeout=10)
            started = [line for line in world.log_lines() if "sign-in: starting " in line]
            self.assertTrue(started and started[-1].endswith(
                os.path.join(usr, "libexec/plastinka/plastinka-signin")), started)
        finally:
            world.stop()

    @unittest.skipUnless(os.environ.get("PLASTINKA_TEST_DPKG") == "1" and os.geteuid() == 0,
                         "installs system-wide: only with PLASTINKA_TEST_DPKG=1 as root")
    def test_dpkg_installs_runs_and_removes(self):
        installed = run(["dpkg", "-i", self.deb])
        try:
            self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
            self.check_runs("/usr/bin/plastinka")
            self.assertTrue(os.path.isfile("/usr/share/applications/plastinka.desktop"))
        finally:
            removed = run(["dpkg", "-r", "plastinka"])
        self.assertEqual(removed.returncode, 0, removed.stdout + removed.stderr)
        self.assertFalse(os.path.exists("/usr/bin/plastinka"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
