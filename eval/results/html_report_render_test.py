#!/usr/bin/env python3
"""Renders a sample vokt-eval report in headless Chromium and checks what the
browser made of it: the rendered page holds the charts and tables, says that
the run was interrupted and marks each word by its score, a screenshot shows
the charts drawn in their colours, and the page printed to PDF holds every
row of the table of every item, which the screen shows folded, with its
words and their scores.

usage: html_report_render_test.py SAMPLE_WRITER WORK_DIR

Exits 77 (skipped) when Chromium or poppler's pdftotext and pdftoppm are not
installed."""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

SKIPPED = 77
# The window, in CSS pixels, is tall enough for the whole sample report; the
# screenshot is taken at half scale, which keeps decoding it in Python quick
# and still fills the charts' insides with their exact colours.
WIDTH, HEIGHT, SCALE = 1100, 9400, 0.5

# The charts' fill colours and how many pixels of each the screenshot must
# show at least: the status bar and the accuracy bars (green), the score
# boxes and histograms (blue), the call-time histogram (purple).
CHART_COLOURS = {
    'green (status bar, accuracy bars)': (b'\x3a\x9a\x5b', 5000),
    'blue (score box plots, histograms)': (b'\x2f\x6d\xb5', 8000),
    'purple (call-time histogram)': (b'\x7a\x63\xb3', 1500),
}


def fail(message):
    print('FAIL: ' + message)
    sys.exit(1)


def chromium():
    for name in (os.environ.get('VOKT_CHROMIUM'), 'chromium', 'chromium-browser'):
        if name and shutil.which(name):
            return shutil.which(name)
    return None


def run_chromium(browser, profile, *arguments):
    command = [browser, '--headless', '--disable-gpu', '--disable-background-networking',
               '--disable-component-update', '--disable-sync', '--no-first-run', '--no-default-browser-check',
               '--disable-dev-shm-usage', '--hide-scrollbars', '--force-device-scale-factor=%g' % SCALE,
               '--user-data-dir=' + profile]
    if os.geteuid() == 0:
        command.append('--no-sandbox')  # Chromium refuses to run as root with its sandbox
    command += arguments
    environment = dict(os.environ, HOME=profile, XDG_CONFIG_HOME=profile, XDG_CACHE_HOME=profile)
    try:
        done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=90, env=environment)
    except subprocess.TimeoutExpired:
        fail('chromium did not finish within 90 s: ' + ' '.join(command))
    if done.returncode != 0:
        fail('chromium exited with %d: %s' % (done.returncode, done.stderr.decode(errors='replace')[-2000:]))
    return done.stdout.decode('utf-8', errors='replace')


def decode_png(data):
    """(width, height, channels, rows) of an 8-bit, non-interlaced PNG."""
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        fail('the screenshot is not a PNG')
    pos, idat, header = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat.append(body)
        elif kind == b'IEND':
            break
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace:
        fail('unexpected PNG form: depth %d, colour type %d, interlace %d' % (depth, colour, interlace))
    raw = zlib.decompress(b''.join(idat))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    low7, high1 = int.from_bytes(b'\x7f' * stride, 'big'), int.from_bytes(b'\x80' * stride, 'big')
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        row = bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(channels, stride):
                row[i] = (row[i] + row[i - channels]) & 255
        elif kind == 2:
            # Byte-wise sums without carries between bytes, on whole rows.
            a, b = int.from_bytes(row, 'big'), int.from_bytes(previous, 'big')
            row = bytearray((((a & low7) + (b & low7)) ^ ((a ^ b) & high1)).to_bytes(stride, 'big'))
        elif kind == 3:
            for i in range(stride):
                left = row[i - channels] if i >= channels else 0
                row[i] = (row[i] + ((left + previous[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                a = row[i - channels] if i >= channels else 0
                b = previous[i]
                c = previous[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        elif kind != 0:
            fail('bad PNG filter %d' % kind)
        rows.append(row)
        previous = row
    return width, height, channels, rows


def check_source(html):
    # A file name wraps between its parts, never at any letter.
    if re.search(r'overflow-wrap:\s*anywhere|word-break:\s*break-all', html):
        fail('the report lets words break at any letter')
    # Self-contained: nothing that a browser would fetch or run.
    for pattern, what in ((r'<script', 'a script'), (r'<link', 'a linked resource'), (r'<img', 'an image'),
                          (r'<iframe', 'a frame'), (r'\bsrc\s*=', 'a src attribute'), (r'\bhref\s*=', 'a link'),
                          (r'url\(', 'a CSS url()'), (r'@import', 'a CSS import'), (r'https?:', 'an address')):
        if re.search(pattern, html, re.IGNORECASE):
            fail('the report holds %s' % what)


def check_dom(dom):
    for section in ('status', 'accuracy', 'misrecognised', 'scores', 'times', 'unsuccessful'):
        if not re.search(r'id="%s"' % section, dom):
            fail('the rendered page has no element with id "%s"' % section)
    charts = len(re.findall(r'<svg class="chart"', dom))
    if charts < 8:
        fail('the rendered page has %d charts, fewer than the 8 expected' % charts)
    bars = len(re.findall(r'<rect ', dom))
    if bars < 50:
        fail('the charts hold only %d rectangles' % bars)
    tables = len(re.findall(r'<table', dom))
    if tables < 8:
        fail('the rendered page has %d tables, fewer than the 8 expected' % tables)
    for text in ('Recog accuracy', 'Assess scores', 'Call times', 'Items that did not succeed', 'gate failed',
                 'Word scores', 'By voice <span class="note">(within each label)'):
        if text not in dom:
            fail('the rendered page does not say "%s"' % text)
    # The run was cut short, and both the facts and the cards say so.
    if not re.search(r'<dt>Run</dt><dd>interrupted after 600 of 720 items', dom):
        fail('the facts do not say that the run was interrupted')
    if not re.search(r'<div class="card cut">.*?interrupted after 600 of 720 items</div>', dom):
        fail('the cards do not say that the run was interrupted')
    # No figure pools the labels: a median card for each.
    for label in ('exact', 'changed', 'unrelated'):
        if 'Median score, %s</div>' % label not in dom:
            fail('no median score card for the label "%s"' % label)
    # Every kind of word mark, the legend that reads them, and a table of
    # the words most often low for each label.
    for mark in ('class="w"', 'class="w low"', 'class="w mis"', 'class="w gone"', 'class="heard"', 'class="legend"'):
        if mark not in dom:
            fail('the rendered page has no %s' % mark)
    low_words = len(re.findall(r'<table class="low-words">', dom))
    if low_words != 3:
        fail('the rendered page has %d tables of low words, not one for each of the 3 labels' % low_words)
    return charts, tables


def check_dom_items(dom):
    """The table of every item is there, folded: a closed <details>."""
    folded = re.search(r'<details class="every"([^>]*)><summary>Show all (\d+) items</summary>', dom)
    if not folded:
        fail('the rendered page has no folded table of every item')
    if 'open' in folded.group(1):
        fail('the table of every item is shown open on screen')
    return int(folded.group(2))


def tools(*names):
    return all(shutil.which(name) for name in names)


def read_ppm(path):
    """(width, height, pixels) of a binary PPM as pdftoppm writes it."""
    data = open(path, 'rb').read()
    fields = re.match(rb'P6\s+(\d+)\s+(\d+)\s+(\d+)\s', data)
    if not fields or fields.group(3) != b'255':
        fail('%s is not an 8-bit PPM' % path)
    width, height = int(fields.group(1)), int(fields.group(2))
    return width, height, data[fields.end():]


def check_print(pdf, html, items, work):
    """The printed page: every row of the folded table is on paper, the fold's
    own line is not, and the first page is drawn."""
    done = subprocess.run(['pdftotext', '-layout', pdf, '-'], capture_output=True, check=True)
    text = done.stdout.decode('utf-8', errors='replace')
    # Every row of every item table names the item's voice tag; the printed
    # text must hold as many as the page does, so no row stayed folded away.
    on_page = html.count('voice=')
    on_paper = text.count('voice=')
    if on_paper != on_page:
        fail('the printed page shows %d rows with a voice tag, the page has %d' % (on_paper, on_page))
    if on_page < items:
        fail('the page has %d rows with a voice tag for %d items' % (on_page, items))
    if 'Show all' in text:
        fail('the print shows the fold\'s summary line')
    for heading in ('Every item', 'Assess, by recording', 'Recog', 'interrupted after 600 of 720 items'):
        if heading not in text:
            fail('the print lacks "%s"' % heading)
    # The words of the folded table are on paper with their marks: the
    # symbols of mispronounced and missing words, which read without colour,
    # as many as the page has.
    for symbol, what in (('\u2248', 'mispronounced'), ('\u2205', 'missing')):
        on_page = len(re.findall(r'<sup>[0-9]+' + symbol, html))
        printed = text.count(symbol)
        if on_page == 0 or printed < on_page:
            fail('the print shows %d marks of %s words, the page has %d' % (printed, what, on_page))
    pages = text.count('\f')
    first = os.path.join(work, 'page')
    subprocess.run(['pdftoppm', '-r', '40', '-f', '1', '-l', '1', pdf, first], check=True, capture_output=True)
    ppms = [name for name in os.listdir(work) if name.startswith('page') and name.endswith('.ppm')]
    if len(ppms) != 1:
        fail('pdftoppm wrote %d pages for one' % len(ppms))
    width, height, pixels = read_ppm(os.path.join(work, ppms[0]))
    ink = sum(1 for i in range(0, len(pixels), 3) if pixels[i:i + 3] != b'\xff\xff\xff')
    if ink < width * height * 0.02:
        fail('the first printed page is nearly blank')
    return pages, on_paper


def check_screenshot(path):
    width, height, channels, rows = decode_png(open(path, 'rb').read())
    expected = (round(WIDTH * SCALE), round(HEIGHT * SCALE))
    if (width, height) != expected:
        fail('the screenshot is %dx%d, not %dx%d' % ((width, height) + expected))
    if channels != 3:
        fail('the screenshot is not RGB (%d channels)' % channels)
    # Counting a colour's bytes in a row can in principle meet them across
    # two pixels; among these colours and a white page that does not happen
    # often enough to matter.
    counts = {name: sum(row.count(colour) for row in rows) for name, (colour, _) in CHART_COLOURS.items()}
    ink = sum(width - row.count(b'\xff\xff\xff') for row in rows)
    share = ink / float(width * height)
    if share < 0.03:
        fail('the screenshot is nearly blank (%.1f%% of pixels drawn)' % (share * 100))
    for name, (_, least) in CHART_COLOURS.items():
        if counts[name] < least:
            fail('the screenshot shows %d %s pixels, fewer than %d' % (counts[name], name, least))
    return share, counts


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    writer, work = sys.argv[1], sys.argv[2]
    browser = chromium()
    if not browser or not tools('pdftotext', 'pdftoppm'):
        print('SKIPPED: no chromium, pdftotext or pdftoppm on PATH; `bash scripts/install-deps.sh report` installs them')
        return SKIPPED
    os.makedirs(work, exist_ok=True)
    report = os.path.join(work, 'report.html')
    screenshot = os.path.join(work, 'report.png')
    printed = os.path.join(work, 'report.pdf')
    for stale in [report, screenshot, printed] + [os.path.join(work, n) for n in os.listdir(work) if n.endswith('.ppm')]:
        if os.path.exists(stale):
            os.remove(stale)
    subprocess.run([writer, report], check=True, stdin=subprocess.DEVNULL)
    html = open(report, encoding='utf-8').read()
    check_source(html)

    profile = tempfile.mkdtemp(prefix='vokt-chromium-')
    try:
        url = 'file://' + os.path.abspath(report)
        dom = run_chromium(browser, profile, '--dump-dom', url)
        charts, tables = check_dom(dom)
        items = check_dom_items(dom)
        run_chromium(browser, profile, '--screenshot=' + screenshot, '--window-size=%d,%d' % (WIDTH, HEIGHT), url)
        run_chromium(browser, profile, '--print-to-pdf=' + printed, '--no-pdf-header-footer', url)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    if not os.path.exists(screenshot):
        fail('chromium wrote no screenshot')
    share, counts = check_screenshot(screenshot)
    if not os.path.exists(printed):
        fail('chromium printed no PDF')
    pages, rows = check_print(printed, html, items, work)
    print('rendered: %d charts, %d tables; screenshot %s: %.1f%% drawn, %s; printed %s: %d pages, %d tagged rows' %
          (charts, tables, screenshot, share * 100, ', '.join('%s %d' % item for item in counts.items()), printed,
           pages, rows))
    return 0


if __name__ == '__main__':
    sys.exit(main())
