import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { emit, startHarness, text, waitForCalls } from './harness.js';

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
