import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { commandNames, emit, startHarness, text, waitForCalls } from './harness.js';

let harness;
before(async () => {
  harness = await startHarness();
});
after(async () => {
  await harness?.stop();
});

const overlayState = (page, id) =>
  page.evaluate((i) => {
    const element = document.getElementById(i);
    const style = getComputedStyle(element);
    return {
      hidden: element.hidden,
      fadeIn: element.classList.contains('animate__fadeIn'),
      fadeOut: element.classList.contains('animate__fadeOut'),
      duration: style.animationDuration,
      fill: style.animationFillMode,
      display: style.display,
    };
  }, id);

const ready = async (page) => {
  await waitForCalls(page, 'check_for_updates');
  await page.waitForFunction(() => !document.getElementById('settings-btn').disabled);
};

// A click at the overlay's own corner, outside the box.
const clickOverlay = (page, id) => page.click(`#${id}`, { position: { x: 5, y: 5 } });

describe('settings dialog', () => {
  it('stores every edit, shows stored values after a reload and remembers the chosen tab', async () => {
    const { page, context } = await harness.open();
    await ready(page);
    await page.click('#settings-btn');
    assert.equal(await page.inputValue('#limit-download-speed'), '0');
    assert.equal(await page.isChecked('#download-updates-only'), false);
    await page.fill('#limit-download-speed', '7.5');
    await page.check('#download-updates-only');
    assert.deepEqual(
      await page.evaluate(() => [localStorage.getItem('downloadSpeedLimit'), localStorage.getItem('downloadUpdatesOnly')]),
      ['7.5', 'true'],
    );
    await page.fill('#limit-download-speed', '');
    assert.equal(await page.evaluate(() => localStorage.getItem('downloadSpeedLimit')), '');
    await page.fill('#limit-download-speed', '-2');
    await page.uncheck('#download-updates-only');
    assert.equal(await page.evaluate(() => localStorage.getItem('downloadUpdatesOnly')), 'false');
    await page.check('#download-updates-only');

    await page.click('.modal-tab[data-tab="repair"]');
    const tabs = () =>
      page.evaluate(() =>
        [...document.querySelectorAll('.modal-tab.active, .modal-page.active')].map((e) => e.dataset.tab ?? e.id),
      );
    assert.deepEqual(await tabs(), ['repair', 'page-repair']);
    assert.equal(await page.isVisible('#quick-repair-btn'), true);
    assert.equal(await page.isVisible('#limit-download-speed'), false);
    await page.click('#settings-modal-close');
    await page.waitForFunction(() => document.getElementById('settings-modal').hidden);
    await page.click('#settings-btn');
    assert.deepEqual(await tabs(), ['repair', 'page-repair']);
    await page.click('.modal-tab[data-tab="settings"]');
    assert.deepEqual(await tabs(), ['settings', 'page-settings']);

    await page.reload();
    await ready(page);
    assert.equal(await page.inputValue('#limit-download-speed'), '-2');
    assert.equal(await page.isChecked('#download-updates-only'), true);
    await context.close();
  });

  it('opening loads the stored values into the fields', async () => {
    const { page, context } = await harness.open();
    await ready(page);
    await page.evaluate(() => {
      document.getElementById('limit-download-speed').value = '99';
      localStorage.setItem('downloadSpeedLimit', '3');
      localStorage.setItem('downloadUpdatesOnly', 'true');
    });
    await page.click('#settings-btn');
    assert.equal(await page.inputValue('#limit-download-speed'), '3');
    assert.equal(await page.isChecked('#download-updates-only'), true);
    await context.close();
  });

  it('fades in and out over one second, holds its end, and a reopening cancels the fade-out', async () => {
    const { page, context } = await harness.open();
    await ready(page);
    assert.equal((await overlayState(page, 'settings-modal')).display, 'none');
    await page.click('#settings-btn');
    let state = await overlayState(page, 'settings-modal');
    assert.deepEqual(
      { hidden: state.hidden, fadeIn: state.fadeIn, duration: state.duration, fill: state.fill },
      { hidden: false, fadeIn: true, duration: '1s', fill: 'forwards' },
    );
    // A click inside the box keeps it open; one on the overlay closes it.
    await page.click('#page-settings .form-description');
    assert.equal((await overlayState(page, 'settings-modal')).fadeOut, false);
    await clickOverlay(page, 'settings-modal');
    state = await overlayState(page, 'settings-modal');
    assert.deepEqual({ hidden: state.hidden, fadeIn: state.fadeIn, fadeOut: state.fadeOut }, { hidden: false, fadeIn: false, fadeOut: true });
    await page.waitForFunction(() => document.getElementById('settings-modal').hidden);
    state = await overlayState(page, 'settings-modal');
    assert.equal(state.fadeOut, false);

    // Closed and opened again during the fade-out: it stays open after the fade-out would have ended.
    await page.click('#settings-btn');
    await page.click('#settings-modal-close');
    await page.click('#settings-btn');
    await page.evaluate(
      () =>
        new Promise((resolve) =>
          document.getElementById('settings-modal').addEventListener('animationend', resolve, { once: true }),
        ),
    );
    await page.waitForTimeout(1200);
    state = await overlayState(page, 'settings-modal');
    assert.deepEqual({ hidden: state.hidden, fadeIn: state.fadeIn }, { hidden: false, fadeIn: true });
    await context.close();
  });

  it("fades with the animation library's fadeIn and fadeOut, the only animations the style sheet carries", async () => {
    const { page, context } = await harness.open();
    await ready(page);
    const keyframes = await page.evaluate(() => {
      const found = {};
      const walk = (rules) => {
        for (const rule of rules) {
          if (rule instanceof CSSKeyframesRule)
            found[rule.name] = [...rule.cssRules].map((frame) => `${frame.keyText} ${frame.style.opacity}`);
          else if (rule.cssRules) walk(rule.cssRules);
        }
      };
      for (const sheet of document.styleSheets) walk(sheet.cssRules);
      return found;
    });
    assert.deepEqual(keyframes, { fadeIn: ['0% 0', '100% 1'], fadeOut: ['0% 1', '100% 0'] });
    const animation = () => page.evaluate(() => getComputedStyle(document.getElementById('settings-modal')).animationName);
    await page.click('#settings-btn');
    assert.equal(await animation(), 'fadeIn');
    await page.click('#settings-modal-close');
    assert.equal(await animation(), 'fadeOut');
    await page.waitForFunction(() => document.getElementById('settings-modal').hidden);
    await context.close();
  });

  it('fades in one millisecond when the system asks for reduced motion', async () => {
    const { page, context } = await harness.open({ reducedMotion: 'reduce' });
    await ready(page);
    await page.click('#settings-btn');
    assert.equal((await overlayState(page, 'settings-modal')).duration, '0.001s');
    await page.click('#settings-modal-close');
    await page.waitForFunction(() => document.getElementById('settings-modal').hidden);
    await context.close();
  });
});

describe('error dialog', () => {
  it('shows the message as text, replaces it on a second failure and closes three ways', async () => {
    const { page, context } = await harness.open();
    await ready(page);
    const fail = (error) => emit(page, 'download-complete', { success: false, error });
    await fail('<b>first</b> & more');
    assert.equal(await page.isHidden('#error-modal'), false);
    assert.equal(await text(page, '#error-modal-message'), '<b>first</b> & more');
    assert.equal(await page.locator('#error-modal-message b').count(), 0);
    await fail('second');
    assert.equal(await text(page, '#error-modal-message'), 'second');
    // No fade on this one.
    assert.equal((await overlayState(page, 'error-modal')).fadeIn, false);

    await page.click('#error-modal-message');
    assert.equal(await page.isHidden('#error-modal'), false);
    await page.click('#error-modal-ok');
    assert.equal(await page.isHidden('#error-modal'), true);
    await fail('again');
    await page.click('#error-modal-close');
    assert.equal(await page.isHidden('#error-modal'), true);
    await fail('again');
    await clickOverlay(page, 'error-modal');
    assert.equal(await page.isHidden('#error-modal'), true);
    await context.close();
  });

  it('lies over the title bar and the window buttons while open', async () => {
    const { page, context } = await harness.open();
    await ready(page);
    await emit(page, 'download-complete', { success: false, error: 'x' });
    const top = await page.evaluate(() => {
      const box = document.getElementById('titlebar-close').getBoundingClientRect();
      return document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2).id;
    });
    assert.equal(top, 'error-modal');
    await context.close();
  });
});

describe('an open dialog holds the keyboard', () => {
  // Where the focus is: the element's id, or the id of the dialog it lies in.
  const focus = (page) =>
    page.evaluate(() => {
      const element = document.activeElement;
      return element?.closest('.modal-overlay')?.id ?? (element?.id || element?.tagName);
    });
  const tabAround = async (page, presses) => {
    const seen = new Set();
    for (let i = 0; i < presses; i += 1) {
      await page.keyboard.press(i % 2 ? 'Shift+Tab' : 'Tab');
      seen.add(await focus(page));
    }
    return [...seen];
  };
  const checks = async (page) => (await commandNames(page)).filter((name) => name === 'check_for_updates').length;

  it('after a failed check: Tab stays in the error dialog, Enter closes it, and focus goes back', async () => {
    const { page, context } = await harness.open({
      answers: { check_for_updates: [{ ok: { upToDate: true, filesNeedingUpdate: 0, filesToDownload: [] } }, { err: 'offline' }] },
    });
    await ready(page);
    await page.focus('#check-files-btn');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !document.getElementById('error-modal').hidden);
    assert.equal(await checks(page), 2);
    assert.equal(await focus(page), 'error-modal');
    for (let i = 0; i < 8; i += 1) {
      await page.keyboard.press('Tab');
      assert.equal(await focus(page), 'error-modal');
    }
    // Nothing behind takes focus or a click, the window's own buttons included.
    const behind = await page.evaluate(() =>
      ['titlebar-close', 'titlebar-minimize', 'check-files-btn', 'play-btn'].map((id) => {
        const element = document.getElementById(id);
        element.focus();
        return [id, document.activeElement === element, element.closest('[inert]') !== null];
      }),
    );
    assert.deepEqual(behind, [
      ['titlebar-close', false, true],
      ['titlebar-minimize', false, true],
      ['check-files-btn', false, true],
      ['play-btn', false, true],
    ]);
    await page.keyboard.press('Enter');
    assert.equal(await page.isHidden('#error-modal'), true);
    assert.equal(await checks(page), 2);
    assert.equal(await focus(page), 'check-files-btn');
    assert.equal(await page.evaluate(() => document.querySelectorAll('[inert]').length), 0);
    await page.keyboard.press('Enter');
    await waitForCalls(page, 'check_for_updates', 3);
    await context.close();
  });

  it('the settings dialog, and an error over the article dialog, hold it too', async () => {
    const { page, context } = await harness.open({
      answers: { fetch_articles: { ok: [{ badge: '', title: 'News', order: 0, description: 'Text', link: '' }] } },
      reducedMotion: 'reduce',
    });
    await ready(page);
    await page.click('#settings-btn');
    assert.equal(await focus(page), 'settings-modal');
    assert.deepEqual(await tabAround(page, 10), ['settings-modal']);
    await page.click('#settings-modal-close');
    await page.waitForFunction(() => document.getElementById('settings-modal').hidden);
    assert.equal(await focus(page), 'settings-btn');

    await page.click('.article-card');
    await page.waitForFunction(() => !document.getElementById('article-modal').hidden);
    await page.focus('#article-modal-close');
    await emit(page, 'download-complete', { success: false, error: 'HTTP 404 for Wow.exe' });
    assert.equal(await focus(page), 'error-modal');
    assert.deepEqual(await tabAround(page, 6), ['error-modal']);
    await page.keyboard.press('Enter');
    assert.equal(await page.isHidden('#error-modal'), true);
    assert.equal(await focus(page), 'article-modal');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'article-modal-close');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('article-modal').hidden);
    assert.equal(await focus(page), 'BUTTON');
    assert.equal(await page.evaluate(() => document.activeElement.className), 'article-card');
    await context.close();
  });
});
