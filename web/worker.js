// The page's worker: runs the converter and the preview, built to
// WebAssembly, on files held in memory, away from the page's thread. It
// follows the engine's source (createBmp332) in the worker's one script.
'use strict';

let printed = [];  // standard output's lines of the run
let said = [];  // standard error's
const engineReady = createBmp332({
  print: (line) => printed.push(line),
  printErr: (line) => said.push(line),
});

const encoder = new TextEncoder();

// A NUL-ended copy of `texts`, one after another, in the engine's memory.
function cStrings(engine, texts) {
  const parts = texts.map((t) => encoder.encode(t));
  const size = parts.reduce((n, p) => n + p.length + 1, 0);
  const at = engine._malloc(size);
  let end = at;
  for (const p of parts) {
    engine.HEAPU8.set(p, end);
    end += p.length;
    engine.HEAPU8[end++] = 0;
  }
  return at;
}

function putFile(engine, path, bytes) {
  const name = cStrings(engine, [path]);
  const data = engine._malloc(Math.max(bytes.length, 1));
  engine.HEAPU8.set(bytes, data);
  engine._bmp332_put_file(name, data, bytes.length);
  engine._free(data);
  engine._free(name);
}

// The bytes of the memory file at `path`, or null.
function takeFile(engine, path) {
  const name = cStrings(engine, [path]);
  const at = engine._bmp332_file_bytes(name) >>> 0;
  const size = engine._bmp332_file_size(name) >>> 0;
  engine._free(name);
  return at === 0 ? null : engine.HEAPU8.slice(at, at + size);
}

// One run of a program (0: bmp332, 1: bmp332-preview): its exit status and
// what it printed.
function run(engine, program, args) {
  printed = [];
  said = [];
  const list = cStrings(engine, args);
  const status = engine._bmp332_run(program, list, args.length);
  engine._free(list);
  return { status, stdout: printed.slice(), stderr: said.slice() };
}

function post(message, transfer) {
  self.postMessage(message, transfer || []);
}

// The picture, kept among the memory files for every job until the next
// one, and every other file a job made, removed when the next job starts.
let picturePath = null;
let made = new Set();

async function takePicture(message) {
  const engine = await engineReady;
  if (picturePath !== null) removeFile(engine, picturePath);
  picturePath = message.path;
  putFile(engine, message.path, message.bytes);
}

function removeFile(engine, path) {
  const at = cStrings(engine, [path]);
  engine._bmp332_remove_file(at);
  engine._free(at);
}

function removeMade(engine) {
  made.forEach((path) => removeFile(engine, path));
  made = new Set();
}

// A job: { id, args (the converter's command line, the picture's path among them),
// outputs (the paths it writes), pieces (the path whose numbered pieces it
// writes, or null), previews: [{label, convert, preview, output, codes,
// codesOutput}]: the conversion the preview shows, the preview's command
// line and its BMP, and the conversion to the bytes alone for the codes.
async function convert(job) {
  const engine = await engineReady;
  removeMade(engine);
  post({ id: job.id, stage: 'converting' });
  const started = performance.now();
  const result = run(engine, 0, job.args);
  const elapsed = performance.now() - started;
  const files = {};
  const transfer = [];
  const keep = (path) => {
    made.add(path);
    const bytes = takeFile(engine, path);
    if (bytes !== null) {
      files[path] = bytes;
      transfer.push(bytes.buffer);
    }
    return bytes !== null;
  };
  job.outputs.forEach(keep);
  // The raw bytes cut into pieces: OUT.0, OUT.1, ...
  for (let k = 0; job.pieces && keep(job.pieces + '.' + k); ++k);
  post({ id: job.id, stage: 'converted', result, files, elapsed }, transfer);

  // The picture as read, and what the display shows of it, plain and
  // dithered: each preview is the preview program's BMP of its own
  // conversion.
  made.add('source.rgba');
  const decodeNames = [cStrings(engine, [picturePath]), cStrings(engine, ['source.rgba'])];
  const source = engine._bmp332_decode(decodeNames[0], decodeNames[1]);
  decodeNames.forEach((at) => engine._free(at));
  if (source) {
    const pixels = takeFile(engine, 'source.rgba');
    post({ id: job.id, stage: 'source', pixels }, [pixels.buffer]);
  }
  const previews = {};
  for (const preview of job.previews || []) {
    // A newer job leaves the rest of this one's previews undone.
    await new Promise((resolve) => setTimeout(resolve, 0));
    if (job.id !== latestJob) return;
    [preview.output, preview.codesOutput, preview.convert[preview.convert.length - 2]].forEach((p) => made.add(p));
    const converted = run(engine, 0, preview.convert);
    const shown = converted.status === 0 ? run(engine, 1, preview.preview) : converted;
    const bmp = shown.status === 0 ? takeFile(engine, preview.output) : null;
    const coded = bmp !== null ? run(engine, 0, preview.codes) : null;
    const codes = coded !== null && coded.status === 0 ? takeFile(engine, preview.codesOutput) : null;
    previews[preview.label] = { bmp, codes, stderr: shown.stderr };
  }
  post({ id: job.id, stage: 'previewed', previews });
}

async function nameFor(fileName) {
  const engine = await engineReady;
  const at = cStrings(engine, [fileName]);
  const name = new TextDecoder().decode(readCString(engine, engine._bmp332_name_for(at) >>> 0));
  engine._free(at);
  post({ kind: 'name', name });
}

function readCString(engine, at) {
  let end = at;
  while (engine.HEAPU8[end] !== 0) ++end;
  return engine.HEAPU8.slice(at, end);
}

let queue = Promise.resolve();
let latestJob = 0;
self.onmessage = (event) => {
  if (event.data.kind === 'picture') {
    queue = queue.then(() => takePicture(event.data));
    return;
  }
  if (event.data.kind === 'name') {
    queue = queue.then(() => nameFor(event.data.fileName));
    return;
  }
  latestJob = event.data.id;
  queue = queue.then(() => convert(event.data)).catch((error) => {
    post({ id: event.data.id, stage: 'failed', text: String(error && error.message || error) });
  });
};
