#!/usr/bin/python3
"""The page in a real browser (headless Chromium through Selenium), against
the command line: each picture is loaded through the page's file input,
converted with a set of options, and every file the page offers, the
header's text, the report line and the messages are compared with what the
native bmp332 writes and prints for the same file and options in a folder
of its own, byte for byte. The preview canvases are read back and compared
with bmp332-preview's BMP.

    tests/web/page_test.py --page build-web/web --bin build [--bmpsuite DIR]
        [--pngsuite DIR] [--images DIR] [--screenshot FILE] [--bench]

--bin holds the native bmp332 and bmp332-preview; --images holds the
benchmark's picture kinds (bmp332_bench_images), converted with every option
set. --bench times a 4096 x 4096 conversion in the page against the
command line instead (medians of BENCH_RUNS runs, default 5)."""
import argparse
import base64
import functools
import http.server
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

FAILURES = []


def fail(case, what):
    FAILURES.append(case + ": " + what)
    print("FAIL " + case + ": " + what, flush=True)


def find_chromium():
    for name in (os.environ.get("CHROMIUM"), "chromium", "chromium-browser", "google-chrome"):
        if name and shutil.which(name):
            return shutil.which(name)
    sys.exit("page_test: no Chromium on PATH (set CHROMIUM to its path)")


def start_browser():
    options = webdriver.ChromeOptions()
    options.binary_location = find_chromium()
    for flag in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=1280,1600"):
        options.add_argument(flag)
    # Chromium will not start as root without it; users are not root.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = shutil.which("chromedriver")
    return webdriver.Chrome(options=options, service=Service(executable_path=driver)) if driver else \
        webdriver.Chrome(options=options)


def serve(folder):
    """A static server of the page's folder on a free loopback port."""
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

    handler = functools.partial(Quiet, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, "http://127.0.0.1:%d/index.html" % server.server_address[1]


# Option sets: the page's controls to set, and the command line's options
# they stand for. NAME is the array name; the outputs follow from it.
OPTION_SETS = [
    ("default", {}, []),
    ("dither", {"dither": True}, ["--dither"]),
    ("pair", {"pair": True, "dither": True}, ["--dither", "--declaration=NAME.h"]),
    ("pair-list", {"pair": True, "form": "list", "attribute": "__attribute__((used))", "include": "stdint.h",
                   "align": "16"},
     ["--declaration=NAME.h", "--form=list", "--attribute=__attribute__((used))", "--include=stdint.h",
      "--align=16"]),
    ("machine", {"machine": "msx2", "dither": True}, ["--dither", "--machine=msx2"]),
    ("layout-levels", {"layout": "BBGGGRRR", "levels": "R:0,36,73,109,146,182,219,255/G:0,36,73,109,146,182,219,"
                       "255/B:0,85,170,255", "noPrologue": True, "qualifier": "__flash"},
     ["--layout=BBGGGRRR", "--levels=R:0,36,73,109,146,182,219,255/G:0,36,73,109,146,182,219,255/B:0,85,170,255",
      "--qualifier=__flash", "--no-prologue"]),
    ("transparent", {"transparent": "0xE3", "background": "FF00FF", "pair": True},
     ["--declaration=NAME.h", "--transparent=0xE3", "--background=FF00FF"]),
    ("raw-split", {"raw": True, "split": "1000"}, ["--raw", "--split=1000"]),
    ("split-rows", {"split": "4096", "splitRows": True, "pair": True, "definitionAttribute": "DRAM_ATTR"},
     ["--declaration=NAME.h", "--definition-attribute=DRAM_ATTR", "--split=4096", "--split-rows"]),
    ("bad-align", {"align": "3"}, ["--align=3"]),
]
# The files each option set's outputs are, by the page's naming.
def output_names(name, controls):
    if controls.get("raw"):
        return name + ".bin", None
    if controls.get("pair"):
        return name + ".c", name + ".h"
    return name + ".h", None


SET_CONTROLS = """
const controls = arguments[0];
const defaults = {dither: false, pair: false, form: 'auto', machine: '', layout: '', levels: '', background: '',
  transparent: '', align: '', split: '', splitRows: false, attribute: '', qualifier: '', definitionAttribute: '',
  include: '', noPrologue: false, raw: false, strict: false};
for (const [id, value] of Object.entries(Object.assign({}, defaults, controls))) {
  const element = document.getElementById(id);
  if (typeof value === 'boolean') element.checked = value; else element.value = value;
}
document.getElementById('form').disabled = !document.getElementById('pair').checked;
"""

# Every file the page offers, as base64, by name.
READ_FILES = """
const done = arguments[arguments.length - 1];
const links = Array.from(document.querySelectorAll('#files a'));
Promise.all(links.map(async (a) => {
  const bytes = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return [a.download, btoa(text)];
})).then((pairs) => done(Object.fromEntries(pairs)), (error) => done({'(not read)': btoa(String(error))}));
"""


def wait_for(driver, script, timeout=120):
    end = time.time() + timeout
    while time.time() < end:
        value = driver.execute_script(script)
        if value:
            return value
        time.sleep(0.02)
    raise TimeoutError(script)


def wait_state(driver):
    return wait_for(driver, "const s = document.body.dataset.state; return s === 'done' || s === 'error' ? s : null;")


def load(driver, path):
    """Chooses the file through the page's first file input and waits for the
    conversion that follows."""
    driver.execute_script("document.querySelector('input[type=file]').value = ''; "
                          "document.body.dataset.state = 'loading';")
    driver.find_element(By.CSS_SELECTOR, "input[type=file]").send_keys(os.path.abspath(path))
    return wait_state(driver)


def convert(driver, controls):
    driver.execute_script(SET_CONTROLS, controls)
    driver.find_element(By.ID, "convert").click()
    return wait_state(driver)


def command_line(bin_dir, args, folder):
    """What the native converter writes and prints, run in `folder`."""
    run = subprocess.run([os.path.join(bin_dir, "bmp332")] + args, cwd=folder, capture_output=True)
    written = {}
    for name in sorted(os.listdir(folder)):
        if not os.path.islink(os.path.join(folder, name)):
            with open(os.path.join(folder, name), "rb") as f:
                written[name] = f.read()
    return run, written


def text_of(driver, element_id):
    return driver.execute_script("return document.getElementById(arguments[0]).textContent;", element_id)


def check_case(driver, bin_dir, picture, set_name, controls, options):
    name = driver.find_element(By.ID, "name").get_attribute("value")
    case = os.path.basename(picture) + " [" + set_name + "]"
    state = convert(driver, controls)
    header, declaration = output_names(name, controls)
    args = [o.replace("NAME", name) for o in options] + [os.path.basename(picture), header, name]
    with tempfile.TemporaryDirectory() as folder:
        os.symlink(os.path.abspath(picture), os.path.join(folder, os.path.basename(picture)))
        run, written = command_line(bin_dir, args, folder)
    expected_state = "done" if run.returncode == 0 else "error"
    if state != expected_state:
        fail(case, "the page ended %s, the command line with status %d" % (state, run.returncode))
    shown_command = text_of(driver, "command")
    if shown_command.split(" ")[-3:] != [os.path.basename(picture), header, name]:
        fail(case, "the command shown ends otherwise: " + shown_command)
    report = run.stdout.decode().rstrip("\n")
    if text_of(driver, "report") != report:
        fail(case, "report %r, the command line's %r" % (text_of(driver, "report"), report))
    message = run.stderr.decode().rstrip("\n")
    if text_of(driver, "message") != message:
        fail(case, "message %r, the command line's %r" % (text_of(driver, "message"), message))
    offered = {k: base64.b64decode(v) for k, v in driver.execute_async_script(READ_FILES).items()}
    if offered != written:
        fail(case, "the page offers %s, the command line wrote %s%s" % (
            sorted(offered), sorted(written),
            "" if sorted(offered) != sorted(written) else " (the bytes differ)"))
    if run.returncode == 0 and not controls.get("raw"):
        text = text_of(driver, "header")
        if len(written[header]) <= (1 << 20) and text.encode() != written[header]:
            fail(case, "the header's text differs from the command line's file")
        if declaration and text_of(driver, "declaration").encode() != written[declaration]:
            fail(case, "the declaration's text differs from the command line's file")
    return run.returncode


def bmp_rgb(data):
    """A 24-bit BMP's pixels as rows of (r, g, b), top row first."""
    offset = int.from_bytes(data[10:14], "little")
    width = int.from_bytes(data[18:22], "little", signed=True)
    height = int.from_bytes(data[22:26], "little", signed=True)
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        stored = abs(height) - 1 - y if height > 0 else y
        row = data[offset + stride * stored: offset + stride * stored + 3 * width]
        rows.append([(row[3 * x + 2], row[3 * x + 1], row[3 * x]) for x in range(width)])
    return rows


READ_CANVAS = """
const canvas = document.getElementById(arguments[0]);
if (canvas.width === 0) return null;
const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
let text = '';
for (let i = 0; i < data.length; i += 4) text += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
return [canvas.width, canvas.height, btoa(text)];
"""


def check_previews(driver, bin_dir, picture, controls, pixel_options):
    """The preview canvases hold bmp332-preview's pixels of the plain and the
    dithered conversion."""
    case = os.path.basename(picture) + " [preview]"
    driver.execute_script("delete document.body.dataset.preview;")
    convert(driver, controls)
    wait_for(driver, "return document.body.dataset.preview === 'done';")
    for canvas, extra in (("previewPlain", []), ("previewDithered", ["--dither"])):
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run([os.path.join(bin_dir, "bmp332"), "-q"] + extra + pixel_options +
                           [os.path.abspath(picture), "p.h", "preview"], cwd=folder, check=True)
            subprocess.run([os.path.join(bin_dir, "bmp332-preview")] + pixel_options + ["p.h", "p.bmp"],
                           cwd=folder, check=True)
            with open(os.path.join(folder, "p.bmp"), "rb") as f:
                expected = bmp_rgb(f.read())
            subprocess.run([os.path.join(bin_dir, "bmp332"), "-q", "--raw", "--no-prologue"] + extra + pixel_options +
                           [os.path.abspath(picture), "p.bin", "preview"], cwd=folder, check=True)
            with open(os.path.join(folder, "p.bin"), "rb") as f:
                codes = f.read()
        # The pixels the arrow keys reach along the second row, each with
        # its code and its colour.
        said = driver.execute_script(
            "const c = document.getElementById(arguments[0]); c.focus();"
            "const key = (k) => c.dispatchEvent(new KeyboardEvent('keydown', {key: k}));"
            "key('Home'); key('ArrowDown'); const said = [];"
            "for (let i = 0; i < 12; ++i) {"
            "  said.push(document.getElementById('pixel').textContent); key('ArrowRight'); }"
            "return said;", canvas)
        width = len(expected[0])
        wanted = ["x %d, y 1: code 0x%02X, shown as #%02X%02X%02X" % ((x, codes[width + x]) + expected[1][x])
                  for x in range(min(12, width))]
        if said[:len(wanted)] != wanted:
            fail(case, "%s says %r, not %r" % (canvas, said, wanted))
        width, height, pixels = driver.execute_script(READ_CANVAS, canvas)
        pixels = base64.b64decode(pixels)
        got = [[tuple(pixels[3 * (width * y + x): 3 * (width * y + x) + 3]) for x in range(width)]
               for y in range(height)]
        if got != expected:
            fail(case, canvas + " holds other pixels than bmp332-preview's")


def pictures(args):
    """The table of pictures: a choice of BMP Suite files and the benchmark's
    kinds, converted with every option set, and every BMP Suite and PNG
    suite file with the default options."""
    table, every = [], []
    if args.bmpsuite:
        for name in ("g/rgb24.bmp", "g/pal8.bmp", "g/pal4rle.bmp", "g/rgb16-565.bmp", "g/rgb32bf.bmp",
                     "q/rgba32-1.bmp", "q/pal8offs.bmp", "q/rgb24jpeg.bmp", "b/badrle.bmp", "b/shortfile.bmp"):
            table.append(os.path.join(args.bmpsuite, name))
        for sub in ("g", "q", "b"):
            folder = os.path.join(args.bmpsuite, sub)
            every += [os.path.join(folder, n) for n in sorted(os.listdir(folder)) if n.endswith(".bmp")]
    if args.images:
        table += [os.path.join(args.images, n) for n in sorted(os.listdir(args.images)) if n.endswith(".bmp")]
    if args.pngsuite:
        table += [os.path.join(args.pngsuite, "basic", n) for n in ("basn6a08.png", "ibasn3p08.png", "basn0g16.png")]
        for root, _, names in sorted(os.walk(args.pngsuite)):
            every += [os.path.join(root, n) for n in sorted(names) if n.endswith(".png")]
    missing = [p for p in table if not os.path.exists(p)]
    if missing:
        sys.exit("page_test: the table names pictures that are not there: " + ", ".join(missing))
    return table, every


def bench(driver, args):
    """A 4096 x 4096 24-bit conversion in the page against the command line,
    interleaved run by run; medians."""
    runs = int(os.environ.get("BENCH_RUNS", "5"))
    with tempfile.TemporaryDirectory() as folder:
        picture = os.path.join(folder, "photo.bmp")
        subprocess.run([args.make_images, "photo", "4096", "4096", picture], check=True)
        load(driver, picture)
        page, native = [], []
        for _ in range(runs):
            wait_for(driver, "return document.body.dataset.preview === 'done';", 600)
            driver.find_element(By.ID, "convert").click()
            # The page's own clock, from the click to the frame that shows
            # the result.
            page.append(float(wait_for(driver, "return document.body.dataset.shown;", 600)) / 1000)
            started = time.perf_counter()
            subprocess.run([os.path.join(args.bin, "bmp332"), "photo.bmp", "out.h", "photo"], cwd=folder, check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            native.append(time.perf_counter() - started)
    p, n = statistics.median(page), statistics.median(native)
    print("4096 x 4096 24-bit, %d runs: page %.3f s, command line %.3f s (medians), ratio %.2f" % (runs, p, n, p / n))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--bmpsuite")
    parser.add_argument("--pngsuite")
    parser.add_argument("--images")
    parser.add_argument("--make-images", help="bmp332_bench_images, for --bench")
    parser.add_argument("--screenshot")
    parser.add_argument("--bench", action="store_true")
    args = parser.parse_args()
    args.bin = os.path.abspath(args.bin)
    for program in ("bmp332", "bmp332-preview"):
        if not os.access(os.path.join(args.bin, program), os.X_OK):
            sys.exit("page_test: no %s in %s" % (program, args.bin))
    server, url = serve(os.path.abspath(args.page))
    driver = start_browser()
    try:
        if args.bench:
            driver.get(url)
            bench(driver, args)
            return 0
        table, every = pictures(args)
        if not table:
            sys.exit("page_test: no pictures to convert (give --bmpsuite, --pngsuite or --images)")
        # The page works from file:// as it does from a server.
        driver.get("file://" + os.path.abspath(os.path.join(args.page, "index.html")))
        load(driver, table[0])
        check_case(driver, args.bin, table[0], "file://", {}, [])
        driver.get(url)
        cases = 0
        for picture in table:
            load(driver, picture)
            for set_name, controls, options in OPTION_SETS:
                check_case(driver, args.bin, picture, set_name, controls, options)
                cases += 1
        for picture in every:
            load(driver, picture)
            check_case(driver, args.bin, picture, "default", {}, [])
            cases += 1
        # The previews, plain and dithered, with the default look and a
        # machine's.
        load(driver, table[0])
        check_previews(driver, args.bin, table[0], {}, [])
        check_previews(driver, args.bin, table[0], {"machine": "uzebox"}, ["--machine=uzebox"])
        if args.screenshot:
            load(driver, table[0])
            convert(driver, {"dither": True, "pair": True})
            wait_for(driver, "return document.body.dataset.preview === 'done';")
            driver.execute_script("document.getElementById('zoom').value = '2'; "
                                  "document.getElementById('zoom').dispatchEvent(new Event('change'));")
            driver.save_screenshot(args.screenshot)
        logs = [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]
        for entry in logs:
            fail("console", entry["message"][:300])
        print("%d conversions compared with the command line, %d failed" % (cases + 1, len(FAILURES)))
    finally:
        driver.quit()
        server.shutdown()
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
