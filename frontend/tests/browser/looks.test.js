import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startHarness } from './harness.js';

let harness;
before(async () => {
  harness = await startHarness();
});
after(async () => {
  await harness?.stop();
});

const ready = (page) => page.waitForFunction(() => !document.getElementById('settings-btn').disabled);

const longWord = 'W'.repeat(160);
const longArticle = {
  badge: 'B'.repeat(120),
  title: longWord,
  order: 0,
  description: `${longWord}\n\n${'Some words of news. '.repeat(400)}`,
  link: '',
};

describe('looks', () => {
  it('the settings checkbox is an 18 x 18 gold box whether ticked or not', async () => {
    const { page, context } = await harness.open({ reducedMotion: 'reduce' });
    await ready(page);
    await page.click('#settings-btn');
    const look = () =>
      page.evaluate(() => {
        const box = document.getElementById('download-updates-only');
        const style = getComputedStyle(box);
        const { width, height } = box.getBoundingClientRect();
        return { width, height, appearance: style.appearance, border: style.borderTopColor, fill: style.backgroundColor };
      });
    const unticked = await look();
    await page.check('#download-updates-only');
    const ticked = await look();
    const gold = 'rgb(201, 162, 39)';
    assert.deepEqual(
      { ...unticked, fill: undefined },
      { width: 18, height: 18, appearance: 'none', border: gold, fill: undefined },
    );
    assert.notEqual(unticked.fill, gold);
    assert.deepEqual(ticked, { ...unticked, fill: gold });
    await context.close();
  });

  it('a long article: the box takes its limits of the window, and long words stay inside their boxes', async () => {
    const { page, context } = await harness.open({
      answers: { fetch_articles: { ok: [longArticle] } },
      reducedMotion: 'reduce',
    });
    await page.waitForSelector('.article-card');
    const inside = (inner, outer) =>
      page.evaluate(
        ([a, b]) => {
          const i = document.querySelector(a).getBoundingClientRect();
          const o = document.querySelector(b).getBoundingClientRect();
          return i.left >= o.left - 0.5 && i.right <= o.right + 0.5;
        },
        [inner, outer],
      );
    assert.equal(await inside('.article-card-badge', '.article-card'), true);
    assert.equal(await inside('.article-card-title', '.article-card'), true);
    assert.equal(await inside('.article-card', '.hero-articles'), true);

    await page.click('.article-card');
    await page.waitForFunction(() => !document.getElementById('article-modal').hidden);
    const box = await page.evaluate(() => {
      const { width, height } = document.querySelector('.modal-article').getBoundingClientRect();
      const body = document.getElementById('article-modal-body');
      return { width, height, sideways: body.scrollWidth > body.clientWidth, down: body.scrollHeight > body.clientHeight };
    });
    // 1020 fits in 95 % of the 1100 wide window; the height stops at 85 % of its 680.
    assert.deepEqual(box, { width: 1020, height: 578, sideways: false, down: true });
    assert.equal(await inside('#article-modal-badge', '.article-modal-inner'), true);
    assert.equal(await inside('#article-modal-title', '.article-modal-inner'), true);
    await context.close();
  });

  it('only the title bar drags by its style; the dialog boxes do by their attribute alone', async () => {
    const { page, context } = await harness.open();
    await ready(page);
    const regions = await page.evaluate(() =>
      ['.titlebar', '#article-modal .modal-content', '#error-modal .modal-content', '#settings-modal .modal-content'].map(
        (selector) => {
          const element = document.querySelector(selector);
          const style = getComputedStyle(element);
          return [selector, style.getPropertyValue('app-region'), element.hasAttribute('data-launcher-drag-region')];
        },
      ),
    );
    assert.deepEqual(regions, [
      ['.titlebar', 'drag', true],
      ['#article-modal .modal-content', 'none', true],
      ['#error-modal .modal-content', 'none', false],
      ['#settings-modal .modal-content', 'none', true],
    ]);
    await context.close();
  });
});
