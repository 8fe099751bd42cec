// Builds the page once, serves it on 127.0.0.1 and opens it in Chromium with a fake shell bridge.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const frontend = fileURLToPath(new URL('../..', import.meta.url));
// The framework's event hub, which the window sets up ahead of the page's scripts.
const eventsHub = fileURLToPath(new URL('../../../platform/scripts/events_hub.js', import.meta.url));

const mediaTypes = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.png': 'image/png',
  '.mp4': 'video/mp4',
};

export function buildPage(outDir) {
  const vite = join(frontend, 'node_modules', 'vite', 'bin', 'vite.js');
  const result = spawnSync(process.execPath, [vite, 'build', '--outDir', outDir, '--emptyOutDir', '--logLevel', 'error'], {
    cwd: frontend,
    encoding: 'utf8',
  });
  if (result.status !== 0) throw new Error(`vite build failed:\n${result.stdout}\n${result.stderr}`);
}

function serve(root) {
  const server = createServer((request, response) => {
    let path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    if (path === '/' || path === '') path = '/index.html';
    const file = normalize(join(root, path));
    if (!file.startsWith(root) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': mediaTypes[extname(file)] ?? 'application/octet-stream' });
    response.end(readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Runs inside the page before its scripts. Answers per command come from the test's table:
// {ok: value}, {err: text}, or "manual" (the test answers later through __fake.answer).
function fakeBridge(config) {
  const defaults = {
    'window.center': { ok: null },
    'window.minimize': { ok: null },
    'window.close': { ok: null },
    'event.listen': { ok: 1 },
    'event.unlisten': { ok: null },
    'opener.open_url': { ok: null },
    fetch_articles: { ok: [] },
    check_for_updates: { ok: { upToDate: true, filesNeedingUpdate: 0, filesToDownload: [] } },
    repair_check: { ok: { upToDate: false, filesNeedingUpdate: 0, filesToDownload: [] } },
    download_updates: { ok: null },
    launch_game: { ok: null },
  };
  const answers = { ...defaults, ...(config.answers ?? {}) };
  const fake = {
    calls: [],
    waiting: Object.create(null),
    // Several answers in turn for one command: a list is used from its front.
    next(cmd) {
      const planned = answers[cmd];
      if (Array.isArray(planned)) return planned.length > 1 ? planned.shift() : planned[0];
      return planned ?? { err: `unknown command ${cmd}` };
    },
    answer(cmd, reply, index = 0) {
      const queue = fake.waiting[cmd] ?? [];
      const [resolve] = queue.splice(index, 1);
      if (!resolve) throw new Error(`no pending ${cmd}`);
      resolve(JSON.stringify(reply));
    },
    pendingCount(cmd) {
      return (fake.waiting[cmd] ?? []).length;
    },
    emit(name, payload) {
      window.__LAUNCHER_INTERNALS__ && window.__LAUNCHER_INTERNALS__.emit(name, payload);
    },
  };
  window.__fake = fake;
  window.webkit = {
    messageHandlers: {
      launcher: {
        postMessage(text) {
          const message = JSON.parse(text);
          fake.calls.push(message);
          const planned = fake.next(message.cmd);
          if (planned === 'manual') {
            return new Promise((resolve) => (fake.waiting[message.cmd] ??= []).push(resolve));
          }
          return Promise.resolve(JSON.stringify(planned));
        },
      },
    },
  };
}

function watchFilmLoads() {
  const film = (window.__film = { fetches: 0, failed: false });
  const fetch = window.fetch;
  window.fetch = (input, init) => {
    if (String(input?.url ?? input).endsWith('.mp4')) film.fetches += 1;
    return fetch(input, init);
  };
  document.addEventListener(
    'error',
    (event) => {
      if (event.target instanceof HTMLSourceElement) film.failed = true;
    },
    true,
  );
}

export async function startHarness() {
  // The runner builds once for all files; a file run on its own builds for itself.
  const shared = process.env.LAUNCHER_PAGE_DIST;
  const outDir = shared ?? mkdtempSync(join(tmpdir(), 'launcher-page-'));
  if (!shared) buildPage(outDir);
  const server = await serve(outDir);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-quic',
      '--no-first-run',
      '--disable-component-update',
      '--disable-sync',
    ],
  });

  // A fresh context (and so a fresh local storage) per page unless the test reuses one.
  // Only the local server is reached (the web font request fails as it would offline); the film
  // is left out unless asked for, since decoding it only costs time here.
  // watchFilm: window.__film counts the page's fetches of the film and notes its failed load.
  // holdFont: the web font's request is left unanswered while the page lives (a slow service).
  async function open({ answers = {}, storage = {}, clock = false, reducedMotion = 'no-preference', video = false, watchFilm = false, holdFont = false, context } = {}) {
    const ctx = context ?? (await browser.newContext({ viewport: { width: 1100, height: 680 }, reducedMotion }));
    await ctx.route('**/*', (route) => {
      const url = new URL(route.request().url());
      const local = url.hostname === '127.0.0.1';
      const film = url.pathname.endsWith('.mp4');
      // video "fetch-only": the media element cannot stream the film, a plain fetch can.
      const filmAllowed = video === true || (video === 'fetch-only' && route.request().resourceType() !== 'media');
      if (holdFont && url.hostname === 'fonts.googleapis.com') return new Promise(() => {});
      return local && (!film || filmAllowed) ? route.continue() : route.abort();
    });
    const page = await ctx.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error));
    await page.addInitScript({ path: eventsHub });
    await page.addInitScript(fakeBridge, { answers });
    if (watchFilm) await page.addInitScript(watchFilmLoads);
    if (Object.keys(storage).length) {
      await page.addInitScript((entries) => {
        if (!sessionStorage.getItem('__seeded')) {
          for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
          sessionStorage.setItem('__seeded', '1');
        }
      }, storage);
    }
    // The fake clock runs on its own until the page has loaded, then stands still for the test.
    const start = Date.parse('2026-01-01T00:00:00Z');
    if (clock) await page.clock.install({ time: start });
    await page.goto(`${origin}/index.html`, holdFont ? { waitUntil: 'commit' } : {});
    if (clock) await page.clock.pauseAt(start + 60000);
    return { page, context: ctx, errors };
  }

  async function stop() {
    await browser.close();
    await new Promise((resolve) => server.close(resolve));
    if (!shared) rmSync(outDir, { recursive: true, force: true });
  }

  return { open, stop, origin };
}

// The commands the page sent, in order, without the fake's bookkeeping.
export const calls = (page) => page.evaluate(() => window.__fake.calls);
export const commandNames = async (page) => (await calls(page)).map((call) => call.cmd);
export const text = (page, selector) => page.locator(selector).textContent();

// Waits until the page has sent `count` calls of one command.
export const waitForCalls = (page, cmd, count = 1) =>
  page.waitForFunction(([c, n]) => window.__fake.calls.filter((call) => call.cmd === c).length >= n, [cmd, count]);

// Waits until the fake holds an unanswered call of one command. Playwright looks again on each
// animation frame unless told otherwise: a page whose first frame is held (a style sheet still
// on its way) needs `{ polling: ms }`.
export const waitForPending = (page, cmd, options) =>
  page.waitForFunction((c) => window.__fake.pendingCount(c) > 0, cmd, options);

export const answer = (page, cmd, reply, index = 0) =>
  page.evaluate(([c, r, i]) => window.__fake.answer(c, r, i), [cmd, reply, index]);

export const emit = (page, name, payload) => page.evaluate(([n, p]) => window.__fake.emit(n, p), [name, payload]);

export const flowButtons = ['#play-btn', '#check-files-btn', '#settings-btn', '#quick-repair-btn', '#full-repair-btn'];

export const disabledStates = (page) =>
  page.evaluate((ids) => ids.map((id) => document.querySelector(id).disabled), flowButtons);
