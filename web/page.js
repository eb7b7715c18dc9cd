// The page's interface: it turns the controls into bmp332's command line,
// hands the picture and that line to the worker (worker.js, with the
// converter and the preview built to WebAssembly), and shows what the runs
// wrote and printed. Nothing here converts: the bytes are the programs'.
'use strict';

const $ = (id) => document.getElementById(id);
const kShownText = 1 << 20;  // header text shown in full up to 1 MiB
const kStartShown = 64 << 10;  // and beyond that, its first 64 KiB

const worker = new Worker(URL.createObjectURL(new Blob([self.BMP332_WORKER_SOURCE], { type: 'text/javascript' })));
let picture = null;  // { name, size }: the worker holds its bytes
let jobId = 0;
let files = {};  // the last conversion's outputs, by file name
let shown = {};  // the pictures on the canvases, by canvas id: { width, height, rgba }
let codes = {};  // the code of each pixel, by canvas id
let sourceShown = false;  // the conversion's picture has been drawn

// ---- The command line -------------------------------------------------

function lines(id) {
  return $(id).value.split('\n').map((t) => t.trim()).filter((t) => t !== '');
}

function value(id) {
  return $(id).value.trim();
}

// The name of the picture's file as the command line is given it: a name
// that starts with '-' would read as an option.
function inputPath() {
  const name = picture ? picture.name : 'picture.bmp';
  return name.startsWith('-') ? './' + name : name;
}

// The options that say what the display shows: the converter's and the
// preview's alike.
function pixelOptions() {
  const args = [];
  if (value('machine')) args.push('--machine=' + value('machine'));
  if (value('layout')) args.push('--layout=' + value('layout'));
  if (value('levels')) args.push('--levels=' + value('levels'));
  if (value('transparent')) args.push('--transparent=' + value('transparent'));
  if (value('background')) args.push('--background=' + value('background'));
  return args;
}

// The output files: the header (the definition of a pair), the
// declaration, or the raw bytes.
function outputNames() {
  const name = value('name');
  if ($('raw').checked) return { header: name + '.bin', declaration: null };
  if ($('pair').checked) return { header: name + '.c', declaration: name + '.h' };
  return { header: name + '.h', declaration: null };
}

function converterArgs() {
  const out = outputNames();
  const args = [];
  if ($('dither').checked) args.push('--dither');
  if (out.declaration) {
    args.push('--declaration=' + out.declaration);
    if (value('form') !== 'auto') args.push('--form=' + value('form'));
  }
  lines('attribute').forEach((t) => args.push('--attribute=' + t));
  lines('include').forEach((t) => args.push('--include=' + t));
  if (value('align')) args.push('--align=' + value('align'));
  args.push(...pixelOptions());
  lines('qualifier').forEach((t) => args.push('--qualifier=' + t));
  lines('definitionAttribute').forEach((t) => args.push('--definition-attribute=' + t));
  if ($('raw').checked) args.push('--raw');
  if (value('split')) args.push('--split=' + value('split'));
  if ($('splitRows').checked) args.push('--split-rows');
  if ($('noPrologue').checked) args.push('--no-prologue');
  if ($('strict').checked) args.push('--strict');
  args.push(inputPath(), out.header, $('name').value);
  return args;
}

// A word as a POSIX shell reads it back.
function quoted(word) {
  return /^[A-Za-z0-9_./:=,+-]+$/.test(word) ? word : "'" + word.replace(/'/g, "'\\''") + "'";
}

function showCommand() {
  $('command').textContent = ['bmp332', ...converterArgs()].map(quoted).join(' ');
}

// ---- Running ----------------------------------------------------------

function setState(state) {
  document.body.dataset.state = state;
}

// The progress line: what the worker is doing, or hidden when it is idle.
function showBusy(stage) {
  $('busy').hidden = !stage;
  if (stage) $('stage').textContent = stage;
}

function convert() {
  showCommand();
  if (!picture) return;
  const id = ++jobId;
  const out = outputNames();
  const previewArgs = pixelOptions();
  const previews = [['plain', []], ['dithered', ['--dither']]].map(([label, extra]) => ({
    label,
    convert: [...extra, ...previewArgs, inputPath(), 'preview-' + label + '.h', 'preview'],
    codes: [...extra, ...previewArgs, '--raw', '--no-prologue', '--quiet', inputPath(), 'codes-' + label + '.bin',
      'preview'],
    preview: [...previewArgs, 'preview-' + label + '.h', 'preview-' + label + '.bmp'],
    output: 'preview-' + label + '.bmp',
    codesOutput: 'codes-' + label + '.bin',
  }));
  setState('working');
  document.body.dataset.started = String(performance.now());
  sourceShown = false;
  delete document.body.dataset.preview;
  delete document.body.dataset.shown;
  showBusy('Converting…');
  worker.postMessage({
    id,
    kind: 'convert',
    args: converterArgs(),
    outputs: [out.header, out.declaration].filter((n) => n),
    pieces: $('raw').checked && value('split') ? out.header : null,
    previews,
  });
}

function decodeText(bytes) {
  return new TextDecoder('utf-8').decode(bytes);
}

function showText(element, bytes) {
  if (bytes.length <= kShownText) {
    element.textContent = decodeText(bytes);
  } else {
    element.textContent = decodeText(bytes.subarray(0, kStartShown)) +
      '\n… (the first 64 KiB of ' + bytes.length + ' bytes: download the file for the whole)';
  }
}

function hexDump(bytes) {
  const limit = Math.min(bytes.length, 4096);
  const rows = [];
  for (let at = 0; at < limit; at += 16) {
    const row = Array.from(bytes.subarray(at, Math.min(at + 16, limit)), (b) => b.toString(16).padStart(2, '0'));
    rows.push(at.toString(16).padStart(8, '0') + '  ' + row.join(' '));
  }
  if (bytes.length > limit) rows.push('… (' + bytes.length + ' bytes in all)');
  return rows.join('\n');
}

function showConverted(message) {
  const { result } = message;
  files = message.files;
  $('report').textContent = result.stdout.join('\n');
  $('message').textContent = result.stderr.join('\n');
  const out = outputNames();
  const header = files[out.header];
  $('header').textContent = '';
  if (header) {
    if ($('raw').checked) $('header').textContent = hexDump(header);
    else showText($('header'), header);
  }
  const declaration = out.declaration ? files[out.declaration] : null;
  $('declarationPart').hidden = !declaration;
  $('declaration').textContent = declaration ? decodeText(declaration) : '';
  // Every file written, for download (the pieces of a raw split too).
  const list = $('files');
  // The last result's files go, and with them the memory they held.
  list.querySelectorAll('a').forEach((link) => URL.revokeObjectURL(link.href));
  list.textContent = '';
  for (const name of Object.keys(files)) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([files[name]]));
    link.download = name;
    link.textContent = 'Download ' + name + ' (' + files[name].length + ' bytes)';
    list.appendChild(link);
  }
  // The conversion's own time in the worker, in milliseconds.
  document.body.dataset.elapsed = String(Math.round(message.elapsed));
  setState(result.status === 0 ? 'done' : 'error');
  showBusy('Drawing the previews…');
  // When the result is on the screen: the conversion's time as the user
  // sees it, from the click to the frame that shows it.
  requestAnimationFrame(() => setTimeout(() => {
    document.body.dataset.shown = String(performance.now() - Number(document.body.dataset.started));
  }));
}

// ---- The pictures -----------------------------------------------------

function drawRgba(id, width, height, rgba) {
  const canvas = $(id);
  canvas.width = width;
  canvas.height = height;
  shown[id] = { width, height, rgba };
  if (width > 0 && height > 0) {
    canvas.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset,
      width * height * 4), width, height), 0, 0);
  }
  zoom();
}

// The preview program's 24-bit BMP, bottom row first, as RGBA top row first.
function bmpPixels(bmp) {
  const view = new DataView(bmp.buffer, bmp.byteOffset, bmp.byteLength);
  const offset = view.getUint32(10, true);
  const width = view.getInt32(18, true);
  const stored = view.getInt32(22, true);
  const height = Math.abs(stored);
  const stride = (width * 3 + 3) & ~3;
  const rgba = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; ++y) {
    const row = offset + stride * (stored > 0 ? height - 1 - y : y);
    for (let x = 0; x < width; ++x) {
      const p = row + 3 * x, q = 4 * (width * y + x);
      rgba[q] = bmp[p + 2];
      rgba[q + 1] = bmp[p + 1];
      rgba[q + 2] = bmp[p];
      rgba[q + 3] = 255;
    }
  }
  return { width, height, rgba };
}

function showSource(pixels) {
  const view = new DataView(pixels.buffer);
  drawRgba('source', view.getUint32(0, true), view.getUint32(4, true), pixels.subarray(8));
  sourceShown = true;
}

function showPreviews(previews) {
  if (!sourceShown) drawRgba('source', 0, 0, new Uint8Array(0));  // a picture that cannot be read
  for (const [label, id] of [['plain', 'previewPlain'], ['dithered', 'previewDithered']]) {
    const preview = previews[label];
    if (preview && preview.bmp) {
      const { width, height, rgba } = bmpPixels(preview.bmp);
      drawRgba(id, width, height, rgba);
      codes[id] = preview.codes;
    } else {
      drawRgba(id, 0, 0, new Uint8Array(0));
      codes[id] = null;
    }
  }
  document.body.dataset.preview = 'done';
  showBusy(null);
}

function zoom() {
  const factor = Number($('zoom').value);
  for (const id of ['source', 'previewPlain', 'previewDithered']) {
    const canvas = $(id);
    canvas.style.width = canvas.width * factor + 'px';
    canvas.style.height = canvas.height * factor + 'px';
  }
}

function hex(r, g, b) {
  return '#' + [r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('').toUpperCase();
}

let cursor = { x: 0, y: 0 };  // the pixel last described, for the arrow keys

// The pixel at (x, y) of a canvas: its code and the colour shown.
function describePixel(id, x, y) {
  const picture = shown[id];
  if (!picture || picture.width === 0) return;
  if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return;
  cursor = { x, y };
  const at = 4 * (picture.width * y + x);
  const colour = hex(picture.rgba[at], picture.rgba[at + 1], picture.rgba[at + 2]);
  const code = codes[id] ? codes[id][picture.width * y + x] : undefined;
  $('pixel').textContent = 'x ' + x + ', y ' + y + ': ' +
    (code === undefined ? 'colour ' + colour : 'code 0x' + code.toString(16).padStart(2, '0').toUpperCase() +
      ', shown as ' + colour);
}

function pointAt(event) {
  const factor = Number($('zoom').value);
  describePixel(event.target.id, Math.floor(event.offsetX / factor), Math.floor(event.offsetY / factor));
}

// On a focused picture the arrow keys move from pixel to pixel, and Home
// goes to the first.
function stepAt(event) {
  const steps = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
  const step = steps[event.key];
  if (!step && event.key !== 'Home') return;
  event.preventDefault();
  if (step) describePixel(event.target.id, cursor.x + step[0], cursor.y + step[1]);
  else describePixel(event.target.id, 0, 0);
}

// ---- The controls -----------------------------------------------------

worker.onmessage = (event) => {
  const message = event.data;
  if (message.kind === 'name') {
    $('name').value = message.name;
    convert();
    return;
  }
  if (message.id !== jobId) return;  // an older conversion's
  if (message.stage === 'converted') showConverted(message);
  else if (message.stage === 'source') showSource(message.pixels);
  else if (message.stage === 'previewed') showPreviews(message.previews);
  else if (message.stage === 'failed') {
    $('message').textContent = 'bmp332: ' + message.text;
    setState('error');
    showBusy(null);
  }
};

async function take(file, name) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  picture = { name: name || file.name, size: bytes.length };
  $('picked').textContent = picture.name + ', ' + bytes.length + ' bytes';
  // The worker keeps the picture for every conversion until the next one.
  worker.postMessage({ kind: 'picture', path: inputPath(), bytes }, [bytes.buffer]);
  worker.postMessage({ kind: 'name', fileName: picture.name });
}

$('file').addEventListener('change', () => {
  if ($('file').files.length > 0) take($('file').files[0]);
});
const drop = $('drop');
drop.addEventListener('dragover', (event) => {
  event.preventDefault();
  drop.classList.add('over');
});
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  if (event.dataTransfer.files.length > 0) take(event.dataTransfer.files[0]);
});
document.addEventListener('paste', (event) => {
  const item = Array.from(event.clipboardData ? event.clipboardData.items : []).find((i) => i.kind === 'file');
  if (!item) return;
  const file = item.getAsFile();
  const kind = file.type === 'image/bmp' ? 'bmp' : 'png';
  take(file, file.name && file.name !== 'image.' + kind ? file.name : 'pasted.' + kind);
});

$('pair').addEventListener('change', () => {
  $('form').disabled = !$('pair').checked;
});
$('options').addEventListener('submit', (event) => {
  event.preventDefault();
  convert();
});
$('options').addEventListener('change', convert);
$('options').addEventListener('input', showCommand);
$('zoom').addEventListener('change', zoom);
for (const id of ['source', 'previewPlain', 'previewDithered']) {
  $(id).addEventListener('mousemove', pointAt);
  $(id).addEventListener('keydown', stepAt);
  $(id).addEventListener('focus', () => describePixel(id, cursor.x, cursor.y));
}

function download(name) {
  if (!files[name]) return;
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([files[name]]));
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
}
function copy(name) {
  if (files[name] && navigator.clipboard) navigator.clipboard.writeText(decodeText(files[name]));
}
$('downloadHeader').addEventListener('click', () => download(outputNames().header));
$('copyHeader').addEventListener('click', () => copy(outputNames().header));
$('downloadDeclaration').addEventListener('click', () => download(outputNames().declaration));
$('copyDeclaration').addEventListener('click', () => copy(outputNames().declaration));

showCommand();
