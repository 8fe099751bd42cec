import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { answer, commandNames, calls, disabledStates, startHarness, text, waitForCalls, waitForPending } from './harness.js';

let harness;
before(async () => {
  harness = await startHarness();
});
after(async () => {
  await harness?.stop();
});

describe('start-up', () => {
  it('centres the window, listens, loads the news and then checks, in that order', async () => {
    const { page, errors } = await harness.open({ answers: { check_for_updates: 'manual', fetch_articles: 'manual' } });
    await waitForPending(page, 'check_for_updates');
    assert.deepEqual(await commandNames(page), [
      'window.center',
      'event.listen',
      'event.listen',
      'fetch_articles',
      'check_for_updates',
    ]);
    const sent = await calls(page);
    assert.deepEqual(sent[1].args, { event: 'download-progress' });
    assert.deepEqual(sent[2].args, { event: 'download-complete' });
    assert.deepEqual(sent[4].args, {});
    // The check has started before the first answer: the line and the buttons show it.
    assert.equal(await text(page, '#last-checked-label .placeholder'), 'Checking…');
    assert.deepEqual(await disabledStates(page), [true, true, true, true, true]);
    assert.equal(await page.locator('#refresh-articles-btn').isDisabled(), false);
    await answer(page, 'check_for_updates', { ok: { upToDate: true, filesNeedingUpdate: 0, filesToDownload: [] } });
    await page.waitForFunction(() => document.querySelector('#last-checked-label .placeholder').textContent === 'Done.');
    assert.deepEqual(await disabledStates(page), [false, false, false, false, false]);
    assert.deepEqual(errors, []);
    await page.context().close();
  });

  it('starts while the web font is still on its way: the first calls do not wait for it', async () => {
    const { page, errors } = await harness.open({ holdFont: true, answers: { check_for_updates: 'manual' } });
    // No frame is drawn while the style sheet waits for the font.
    await waitForPending(page, 'check_for_updates', { polling: 50 });
    assert.deepEqual((await commandNames(page)).slice(-2), ['fetch_articles', 'check_for_updates']);
    assert.equal(await text(page, '#last-checked-label .placeholder'), 'Checking…');
    assert.deepEqual(errors, []);
    await page.context().close();
  });

  it('keeps working when the window and listen requests fail', async () => {
    const { page, errors } = await harness.open({
      answers: { 'window.center': { err: 'not allowed' }, 'event.listen': { err: 'not allowed' } },
    });
    await page.waitForFunction(() => document.querySelector('#play-btn').classList.contains('ready'));
    assert.deepEqual(errors, []);
    await page.context().close();
  });

  it('shows the stored last-updated time and Never without one', async () => {
    const hoursAgo = new Date(Date.now() - 3 * 3600 * 1000 - 5000).toISOString();
    const { page } = await harness.open({
      answers: { check_for_updates: 'manual' },
      storage: { 'launcher-last-updated': hoursAgo, 'launcher-last-checked': 'garbage' },
    });
    await waitForPending(page, 'check_for_updates');
    assert.equal(await text(page, '#last-updated-label .placeholder'), '3 hours ago');
    assert.equal(await text(page, '#last-checked-label .placeholder'), 'Checking…');
    await page.context().close();

    const fresh = await harness.open();
    await fresh.page.waitForFunction(() => document.querySelector('#play-btn').classList.contains('ready'));
    assert.equal(await text(fresh.page, '#last-updated-label .placeholder'), 'Never');
    await fresh.context.close();
  });

  it('minimises and closes the window from the title bar buttons', async () => {
    const { page } = await harness.open();
    await waitForCalls(page, 'check_for_updates');
    await page.click('#titlebar-minimize');
    await page.click('#titlebar-close');
    await waitForCalls(page, 'window.close');
    const names = await commandNames(page);
    assert.ok(names.indexOf('window.minimize') < names.indexOf('window.close'));
    await page.context().close();
  });
});

describe('background film', () => {
  // The window's own script hands the film to a media pipeline that cannot read the local origin;
  // a second read by the page would fetch and unpack the whole film again.
  it('is left to the media element: the page never fetches it, also when the element cannot load it', async () => {
    const { page, errors } = await harness.open({ video: 'fetch-only', watchFilm: true });
    await page.waitForFunction(() => window.__film.failed);
    const film = await page.evaluate(() => {
      const video = document.querySelector('.launcher-bg-video');
      return {
        fetches: window.__film.fetches,
        src: video.getAttribute('src'),
        muted: video.muted,
        loop: video.loop,
        autoplay: video.autoplay,
        hidden: video.getAttribute('aria-hidden'),
      };
    });
    assert.deepEqual(film, { fetches: 0, src: null, muted: true, loop: true, autoplay: true, hidden: 'true' });
    assert.deepEqual(errors, []);
    await page.context().close();
  });

  it('streams it directly where it can', async () => {
    const { page } = await harness.open({ video: true });
    await page.waitForFunction(() => document.querySelector('.launcher-bg-video').readyState >= 2);
    assert.equal(await page.evaluate(() => document.querySelector('.launcher-bg-video').src), '');
    await page.context().close();
  });
});

describe('browser shortcuts and the context menu', () => {
  const cases = [
    { key: 'F12', init: {}, blocked: true },
    { key: 'F12', init: { ctrlKey: true, altKey: true }, blocked: true },
    { key: 'r', init: { ctrlKey: true }, blocked: true },
    { key: 'r', init: { metaKey: true }, blocked: true },
    { key: 'u', init: { ctrlKey: true }, blocked: true },
    { key: 'u', init: { metaKey: true }, blocked: true },
    { key: 'I', init: { ctrlKey: true, shiftKey: true }, blocked: true },
    { key: 'J', init: { metaKey: true, shiftKey: true }, blocked: true },
    { key: 'C', init: { ctrlKey: true, shiftKey: true }, blocked: true },
    { key: 'R', init: { ctrlKey: true, shiftKey: true }, blocked: false },
    { key: 'a', init: { ctrlKey: true }, blocked: false },
    { key: 'F5', init: {}, blocked: false },
  ];

  it('cancels exactly the listed key presses and every context menu', async () => {
    const { page } = await harness.open();
    await waitForCalls(page, 'check_for_updates');
    const results = await page.evaluate((list) => {
      const target = document.getElementById('limit-download-speed');
      return list.map(({ key, init }) => {
        const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
        target.dispatchEvent(event);
        return event.defaultPrevented;
      });
    }, cases);
    cases.forEach((testCase, i) => assert.equal(results[i], testCase.blocked, JSON.stringify(testCase)));

    const menus = await page.evaluate(() =>
      ['limit-download-speed', 'play-btn', 'articles-cards'].map((id) => {
        const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
        document.getElementById(id).dispatchEvent(event);
        return event.defaultPrevented;
      }),
    );
    assert.deepEqual(menus, [true, true, true]);
    // A real key press through the browser too.
    await page.keyboard.press('F12');
    await page.context().close();
  });
});

describe('social links', () => {
  it('opens web addresses through the link opener and ignores "#" and empty ones', async () => {
    const { page } = await harness.open();
    await waitForCalls(page, 'check_for_updates');
    await page.click('#social-discord');
    await page.click('#social-website');
    await waitForCalls(page, 'opener.open_url', 2);
    const opened = (await calls(page)).filter((call) => call.cmd === 'opener.open_url').map((call) => call.args.url);
    assert.deepEqual(opened, [
      await page.getAttribute('#social-discord', 'href'),
      await page.getAttribute('#social-website', 'href'),
    ]);
    for (const url of opened) assert.match(url, /^https:\/\//);

    const prevented = await page.evaluate(() => {
      const link = document.getElementById('social-youtube');
      return ['#', ''].map((href) => {
        link.setAttribute('href', href);
        const event = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 });
        link.dispatchEvent(event);
        return event.defaultPrevented;
      });
    });
    assert.deepEqual(prevented, [true, true]);
    assert.equal((await calls(page)).filter((call) => call.cmd === 'opener.open_url').length, 2);
    assert.equal(page.url().endsWith('/index.html'), true);
    assert.equal(page.context().pages().length, 1);
    await page.context().close();
  });
});
