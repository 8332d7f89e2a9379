// SPDX-License-Identifier: GPL-3.0-or-later
// Exported scenes shown by software tweenly did not write, against tweenly's own
// frames: headless Chromium with the SVG inline (its clock paused and set to the
// frame's time), lottie-web (SVG renderer, goToAndStop) and ThorVG through
// dotlottie-web (WebAssembly, so the pages come from a server on 127.0.0.1 that this
// script starts and stops). Each screenshot of the 600 x 400 picture is compared with
// tweenly's frame at -a121 by PSNR. The Lottie files are also checked against the
// format's published JSON schema.
//
//   node player_check.mjs <tweenly> <source root> <node_modules> <work directory>
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';

const [tweenly, source, modules, work] = process.argv.slice(2);
const require = createRequire(path.join(modules, 'package.json'));
const puppeteer = require('puppeteer-core');
const { PNG } = require('pngjs');
const Ajv2020 = require('ajv/dist/2020').Ajv2020;
const { LottieValidator, get_schema_path } = require('@lottie-animation-community/lottie-specs/src/validator-node.js');

const FPS = 24;
let passed = 0, failed = 0;
function check(ok, text) {
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${text}`);
    if (ok) passed++; else failed++;
}

// ---- tweenly's side ------------------------------------------------------------------

function run(args) { return execFileSync(tweenly, args, { cwd: work, stdio: ['ignore', 'pipe', 'pipe'], timeout: 60000 }); }

function readPpm(file) {
    const bytes = fs.readFileSync(file);
    const header = bytes.subarray(0, 64).toString('latin1').match(/^P6\s+(?:#[^\n]*\n\s*)*(\d+)\s+(\d+)\s+255\s/);
    if (!header || header[1] !== '600' || header[2] !== '400') throw new Error(`${file}: not a 600 x 400 PPM`);
    return bytes.subarray(header[0].length);
}

function renderFrame(scene, frame, samples) {
    const label = `${path.basename(scene, '.obs')}-a${samples}`;
    run([`-a${samples}`, String(frame), String(frame), scene, label]);
    return readPpm(path.join(work, `${label}.${frame}.ppm`));
}

function psnr(rgb, rgba) {
    let sum = 0;
    for (let p = 0; p < 600 * 400; p++)
        for (let c = 0; c < 3; c++) {
            const d = rgb[p * 3 + c] - rgba[p * 4 + c];
            sum += d * d;
        }
    const mse = sum / (600 * 400 * 3);
    return mse === 0 ? 99 : 10 * Math.log10(255 * 255 / mse);
}

// ---- the players' side ---------------------------------------------------------------

const PAGES = {
    svg: `<!doctype html><html><body style="margin:0;background:#fff">
<div id="box" style="width:600px;height:400px"></div>
<script>
const q = new URLSearchParams(location.search);
fetch(q.get('file')).then(r => r.text()).then(text => {
  const box = document.getElementById('box');
  box.innerHTML = text.replace(/^<\\?xml[^>]*>/, '');
  const svg = box.querySelector('svg');
  svg.pauseAnimations();
  svg.setCurrentTime(Number(q.get('time')));
  requestAnimationFrame(() => requestAnimationFrame(() => { window.shown = performance.now(); }));
});
</script></body></html>`,
    lottie: `<!doctype html><html><body style="margin:0;background:#fff">
<div id="box" style="width:600px;height:400px"></div>
<script src="/modules/lottie-web/build/player/lottie.min.js"></script>
<script>
const q = new URLSearchParams(location.search);
fetch(q.get('file')).then(r => r.json()).then(data => {
  const animation = lottie.loadAnimation({ container: document.getElementById('box'), renderer: 'svg',
                                           loop: false, autoplay: false, animationData: data });
  animation.addEventListener('DOMLoaded', () => {
    animation.goToAndStop(Number(q.get('frame')), true);
    requestAnimationFrame(() => requestAnimationFrame(() => { window.shown = performance.now(); }));
  });
});
</script></body></html>`,
    dotlottie: `<!doctype html><html><body style="margin:0;background:#fff">
<canvas id="box" width="600" height="400" style="width:600px;height:400px;display:block"></canvas>
<script type="module">
import { DotLottie } from '/modules/@lottiefiles/dotlottie-web/dist/index.js';
DotLottie.setWasmUrl('/modules/@lottiefiles/dotlottie-web/dist/dotlottie-player.wasm');
const q = new URLSearchParams(location.search);
const data = await (await fetch(q.get('file'))).text();
const player = new DotLottie({ canvas: document.getElementById('box'), data, autoplay: false, loop: false,
                               renderConfig: { devicePixelRatio: 1, autoResize: false } });
player.addEventListener('loadError', event => { window.failure = String(event.error); });
player.addEventListener('load', () => {
  player.setFrame(Number(q.get('frame')));
  requestAnimationFrame(() => requestAnimationFrame(() => { window.shown = performance.now(); }));
});
</script></body></html>`,
};

// Serves the pages, the work directory's files and the players' modules, to this
// machine only, and nothing outside those folders.
function startServer() {
    const roots = { '/work/': work, '/modules/': modules };
    const types = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.wasm': 'application/wasm',
                    '.json': 'application/json', '.svg': 'image/svg+xml' };
    const server = http.createServer((request, response) => {
        const url = new URL(request.url, 'http://127.0.0.1');
        const page = url.pathname.match(/^\/page\/(\w+)\.html$/);
        if (page && PAGES[page[1]]) {
            response.writeHead(200, { 'content-type': 'text/html' });
            return response.end(PAGES[page[1]]);
        }
        for (const [prefix, root] of Object.entries(roots)) {
            if (!url.pathname.startsWith(prefix)) continue;
            const file = path.resolve(root, '.' + decodeURIComponent(url.pathname.slice(prefix.length - 1)));
            if (!file.startsWith(path.resolve(root) + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) break;
            response.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream' });
            return response.end(fs.readFileSync(file));
        }
        response.writeHead(404);
        response.end();
    });
    return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function show(browser, base, player, query) {
    const page = await browser.newPage();
    try {
        await page.setViewport({ width: 600, height: 400, deviceScaleFactor: 1 });
        const errors = [];
        page.on('pageerror', error => errors.push(String(error)));
        await page.goto(`${base}/page/${player}.html?${new URLSearchParams(query)}`, { timeout: 20000 });
        await page.waitForFunction('window.shown !== undefined || window.failure !== undefined', { timeout: 20000 })
            .catch(() => {});
        const state = await page.evaluate('({ shown: window.shown, failure: window.failure })');
        if (state.shown === undefined) throw new Error(`${player} showed nothing: ${state.failure || errors.join('; ') || 'no answer'}`);
        const png = PNG.sync.read(await page.screenshot({ clip: { x: 0, y: 0, width: 600, height: 400 }, type: 'png' }));
        if (png.width !== 600 || png.height !== 400) throw new Error(`${player}: a ${png.width} x ${png.height} screenshot`);
        return { pixels: png.data, shownMs: state.shown };
    } finally {
        await page.close();
    }
}

// ---- the cases -----------------------------------------------------------------------

// A scene of thin, self-intersecting stars, partly and wholly outside the picture,
// one object of 100 vertices and 10 keys, a key after which nothing moves.
function edgeScene() {
    const objects = [];
    const star = (cx, cy, r, points, step, turn) => {
        const out = [];
        for (let j = 0; j < points; j++) {
            const a = turn + (j * step * 2 * Math.PI) / points;
            out.push([cx + r * Math.cos(a), cy + r * Math.sin(a)]);
        }
        return out;
    };
    objects.push({ color: [40, 200, 90], keys: [[1, star(120, 120, 150, 7, 3, 0)], [40, star(300, 200, 180, 7, 3, 1)],
                                                 [100, star(300, 200, 180, 7, 3, 1)]] });
    objects.push({ color: [250, 250, 250], keys: [[1, star(-200, -200, 60, 5, 2, 0)], [70, star(650, 300, 120, 5, 2, 2)]] });
    const many = [];
    for (let k = 0; k < 10; k++) many.push([1 + k * 11, star(300 + 10 * k, 200, 120 + 8 * k, 100, 3 + (k % 3) * 2, 0.1 * k)]);
    objects.push({ color: [30, 60, 255], keys: many });
    objects.push({ color: [255, 40, 40], keys: [[1, [[550, 350], [700, 350], [700, 450], [550, 450]]]] });
    let text = `Number of Objects: ${objects.length}\n`;
    objects.forEach((object, i) => {
        text += `Object Number: ${i}\nColor: r: ${object.color[0]}, g: ${object.color[1]}, b: ${object.color[2]}\n`;
        text += `Number of Vertices: ${object.keys[0][1].length}\nNumber of Keyframes: ${object.keys.length}\n`;
        for (const [frame, points] of object.keys) {
            text += `Keyframe for Frame ${frame}\n`;
            points.forEach(([x, y], j) => { text += `Vertex ${j}, x: ${x.toFixed(3)}, y: ${y.toFixed(3)}\n`; });
        }
    });
    fs.writeFileSync(path.join(work, 'edges.obs'), text);
    return path.join(work, 'edges.obs');
}

// The eased fixture without its Easing lines: every key linear.
function plainScene(scene) {
    const file = path.join(work, `${path.basename(scene, '.obs')}-plain.obs`);
    const lines = fs.readFileSync(scene, 'utf8').split('\n').filter(line => !line.startsWith('Easing:'));
    fs.writeFileSync(file, lines.join('\n'));
    return file;
}

// A scene with every timing (linear, ease-in, ease-out, ease-in-out, hold and an
// overshooting cubic-bezier), a key late and motion after the last key: checked
// mostly between keys, where the timing shows, and at a hold's jump (frame 40). The
// players' pictures must also lie far from the same scene rendered without easing.
const EASED = path.join(source, 'tests/vector/eased.obs');
const PLAIN_AT_MOST = 30;

const cases = [
    { scene: path.join(source, 'examples/walk.obs'), first: 1, last: 100, frames: [1, 37, 80, 100], bound: 40 },
    { scene: EASED, first: 1, last: 100, frames: [5, 10, 25, 39, 40, 45, 55, 65, 75, 88, 95], bound: 40, plain: plainScene(EASED) },
    // A range that starts and ends inside eased motions: the players get parts of curves.
    { scene: EASED, first: 33, last: 80, frames: [33, 45, 55, 65, 75, 80], bound: 40, plain: plainScene(EASED) },
    // The hold's jump at frame 40 is then 38 / 24 s in: not a whole number of
    // microseconds, which Chromium's clock keeps, so the seek lands just before it.
    { scene: EASED, first: 2, last: 100, frames: [39, 40], bound: 40 },
    { scene: path.join(source, 'examples/walk.obs'), first: 50, last: 50, frames: [50], bound: 40 },
    { scene: path.join(source, 'examples/heavy.obs'), first: 1, last: 100, frames: [1, 50, 100], bound: 35 },
    // Sub-pixel spikes part the players' antialiasing from tweenly's: bounded as heavy.obs,
    // or lower where tweenly's own -a16 lies further than that from its -a121.
    { scene: edgeScene(), first: 1, last: 100, frames: [1, 40, 63, 100], bound: 'spread' },
];

const schema = JSON.parse(fs.readFileSync(get_schema_path(), 'utf8'));
const validator = new LottieValidator(Ajv2020, schema);

const server = await startServer();
const base = `http://127.0.0.1:${server.address().port}`;
const profile = fs.mkdtempSync(path.join(work, 'profile-'));
const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: process.env.TWEENLY_CHROMIUM || '/usr/bin/chromium',
                                         headless: true, args, timeout: 30000, protocolTimeout: 30000,
                                         userDataDir: profile });
try {
    for (const c of cases) {
        const name = path.basename(c.scene, '.obs') +
            (c.first === c.last ? `-${c.first}` : c.first === 1 && c.last === 100 ? '' : `-${c.first}-${c.last}`);
        run(['export', '--frames', String(c.first), String(c.last), c.scene, `${name}.svg`]);
        run(['export', '--frames', String(c.first), String(c.last), c.scene, `${name}.json`]);
        const errors = validator.validate(JSON.parse(fs.readFileSync(path.join(work, `${name}.json`), 'utf8')))
            .filter(e => e.type === 'error');
        check(errors.length === 0, `${name}.json against the Lottie schema${errors.length ? ': ' + JSON.stringify(errors.slice(0, 3)) : ''}`);
        for (const frame of c.frames) {
            const reference = renderFrame(c.scene, frame, 121);
            const plain = c.plain ? renderFrame(c.plain, frame, 121) : null;
            let bound = c.bound;
            if (bound === 'spread') bound = Math.min(35, psnr(renderFrame(c.scene, frame, 16), toRgba(reference)));
            const players = {
                svg: { file: `/work/${name}.svg`, time: String((frame - c.first) / FPS) },
                lottie: { file: `/work/${name}.json`, frame: String(frame - c.first) },
                dotlottie: { file: `/work/${name}.json`, frame: String(frame - c.first) },
            };
            for (const [player, query] of Object.entries(players)) {
                try {
                    const shown = await show(browser, base, player, query);
                    const db = psnr(reference, shown.pixels);
                    check(db >= bound, `${name} frame ${frame} in ${player}: ${db.toFixed(1)} dB (at least ${bound.toFixed(1)}), shown after ${shown.shownMs.toFixed(0)} ms`);
                    if (plain) {
                        const away = psnr(plain, shown.pixels);
                        check(away <= PLAIN_AT_MOST, `${name} frame ${frame} in ${player} against the scene without easing: ${away.toFixed(1)} dB (at most ${PLAIN_AT_MOST})`);
                    }
                } catch (error) {
                    check(false, `${name} frame ${frame} in ${player}: ${error.message}`);
                }
            }
        }
    }
} finally {
    await browser.close();
    server.close();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);

function toRgba(rgb) {
    const out = new Uint8Array(600 * 400 * 4);
    for (let p = 0; p < 600 * 400; p++) { out[p * 4] = rgb[p * 3]; out[p * 4 + 1] = rgb[p * 3 + 1]; out[p * 4 + 2] = rgb[p * 3 + 2]; }
    return out;
}
