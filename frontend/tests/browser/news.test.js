import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { answer, calls, startHarness, text, waitForCalls, waitForPending } from './harness.js';

let harness;
before(async () => {
  harness = await startHarness();
});
after(async () => {
  await harness?.stop();
});

const article = (over) => ({ badge: '', title: 'Title', order: 0, description: 'Text', link: '', ...over });

const cards = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('#articles-cards > *')].map((card) => ({
      tag: card.tagName,
      type: card.getAttribute('type'),
      className: card.className,
      badge: card.querySelector('.article-card-badge')?.textContent ?? null,
      title: card.querySelector('.article-card-title')?.textContent ?? null,
      elements: card.querySelectorAll('*').length,
    })),
  );

const openCard = async (page, index) => {
  await page.locator('#articles-cards .article-card').nth(index).click();
  await page.waitForFunction(() => !document.getElementById('article-modal').hidden);
};

const closeArticle = async (page) => {
  await page.click('#article-modal-close');
  await page.waitForFunction(() => document.getElementById('article-modal').hidden);
};

describe('news list', () => {
  it('sorts by order, stably, with a missing order as 0', async () => {
    const served = [
      article({ title: 'three', order: 3 }),
      article({ title: 'one-a', order: 1 }),
      article({ title: 'two', order: 2 }),
      { title: 'no-order', badge: null, description: null },
      article({ title: 'one-b', order: 1 }),
      article({ title: 'zero', order: 0 }),
    ];
    const { page, context } = await harness.open({ answers: { fetch_articles: { ok: served } } });
    await page.waitForSelector('.article-card');
    const shown = await cards(page);
    assert.deepEqual(shown.map((c) => c.title), ['no-order', 'zero', 'one-a', 'one-b', 'two', 'three']);
    for (const card of shown) {
      assert.deepEqual({ tag: card.tag, type: card.type, className: card.className }, { tag: 'BUTTON', type: 'button', className: 'article-card' });
      assert.equal(card.badge, null);
    }
    assert.deepEqual(await calls(page).then((all) => all.find((c) => c.cmd === 'fetch_articles').args), {});
    await context.close();
  });

  it('shows markup in badges and titles as text, in the card and in the dialog', async () => {
    const served = [
      article({ badge: '<i>new</i>', title: '<script>window.__pwned=1</script> & "q" <b>x</b>', order: 1 }),
      article({ badge: '   ', title: 'spaces badge', order: 2, description: '  \n\t ' }),
      article({ badge: 'Patch', order: 3, title: undefined, description: '' }),
    ];
    const { page, context } = await harness.open({ answers: { fetch_articles: { ok: served } } });
    await page.waitForSelector('.article-card');
    const shown = await cards(page);
    assert.deepEqual(shown[0], {
      tag: 'BUTTON', type: 'button', className: 'article-card',
      badge: '<i>new</i>', title: '<script>window.__pwned=1</script> & "q" <b>x</b>', elements: 2,
    });
    assert.equal(shown[1].badge, '   ');
    assert.equal(shown[2].title, '');

    await openCard(page, 0);
    assert.equal(await text(page, '#article-modal-badge'), '<i>new</i>');
    assert.equal(await text(page, '#article-modal-title'), '<script>window.__pwned=1</script> & "q" <b>x</b>');
    assert.equal(await page.locator('#article-modal-header *').count(), 2);
    await closeArticle(page);

    await openCard(page, 1);
    assert.equal(await page.isVisible('#article-modal-badge'), false);
    assert.equal(await page.innerHTML('#article-modal-body'), '<p class="articles-empty">No content.</p>');
    await closeArticle(page);

    await openCard(page, 2);
    assert.equal(await page.isVisible('#article-modal-badge'), true);
    assert.equal(await text(page, '#article-modal-title'), '');
    assert.equal(await text(page, '#article-modal-body'), 'No content.');
    // A click on the overlay closes it too; one inside the box does not.
    await page.click('#article-modal-badge');
    assert.equal(await page.isHidden('#article-modal'), false);
    await page.click('#article-modal', { position: { x: 5, y: 5 } });
    await page.waitForFunction(() => document.getElementById('article-modal').hidden);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    await context.close();
  });

  it('a failed load says so; an empty or null answer leaves the list empty', async () => {
    const cases = [
      { reply: { err: 'boom' }, html: '<p class="articles-empty">No news right now.</p>' },
      { reply: { ok: [] }, html: '' },
      { reply: { ok: null }, html: '' },
    ];
    for (const { reply, html } of cases) {
      const { page, context } = await harness.open({ answers: { fetch_articles: reply } });
      await waitForCalls(page, 'check_for_updates');
      await page.waitForFunction(() => !document.getElementById('check-files-btn').disabled);
      assert.equal(await page.innerHTML('#articles-cards'), html, JSON.stringify(reply));
      await context.close();
    }
  });
});

describe('article body', () => {
  it('renders GitHub-flavoured Markdown with soft breaks and no heading ids', async () => {
    const description = [
      '# Big news',
      'line one',
      'line two',
      '',
      '| a | b |',
      '|---|---|',
      '| 1 | 2 |',
      '',
      '~~old~~ and https://example.org/bare',
      '',
      '- [x] done',
      '- [ ] open',
    ].join('\n');
    const { page, context } = await harness.open({ answers: { fetch_articles: { ok: [article({ description })] } } });
    await page.waitForSelector('.article-card');
    await openCard(page, 0);
    const body = await page.evaluate(() => {
      const root = document.getElementById('article-modal-body');
      return {
        heading: root.querySelector('h1')?.outerHTML,
        br: root.querySelectorAll('br').length,
        table: root.querySelectorAll('table td').length,
        del: root.querySelector('del')?.textContent,
        bare: root.querySelector('a')?.getAttribute('href'),
        boxes: [...root.querySelectorAll('input[type=checkbox]')].map((b) => [b.checked, b.disabled]),
      };
    });
    assert.deepEqual(body, {
      heading: '<h1>Big news</h1>',
      br: 0,
      table: 2,
      del: 'old',
      bare: 'https://example.org/bare',
      boxes: [[true, true], [false, true]],
    });
    await context.close();
  });

  const hostile = [
    '<script>window.__pwned = 1</script>',
    '<img src="x" onerror="window.__pwned = 1">',
    'inline <img src=x onerror=window.__pwned=1> html',
    '<svg onload="window.__pwned = 1"></svg>',
    '<iframe srcdoc="<script>parent.__pwned = 1</script>"></iframe>',
    '<details open ontoggle="window.__pwned = 1"><summary>x</summary></details>',
    '<a href="javascript:window.__pwned = 1">raw link</a>',
    '[md link](javascript:window.__pwned=1)',
    '[mixed case](JaVaScRiPt:window.__pwned=1)',
    '[entity](&#106;avascript:window.__pwned=1)',
    '[spaced](  javascript:window.__pwned=1)',
    '<javascript:window.__pwned=1>',
    '![image](x" onerror="window.__pwned=1)',
    '![image](javascript:window.__pwned=1)',
    '[vb](vbscript:msgbox(1))',
    '[data](data:text/html;base64,PHNjcmlwdD5wYXJlbnQuX19wd25lZD0xPC9zY3JpcHQ+)',
    '<style>body { display: none }</style>',
    '<form action="javascript:window.__pwned=1"><button>go</button></form>',
    '<math><mi xlink:href="javascript:window.__pwned=1">m</mi></math>',
    '<object data="javascript:window.__pwned=1"></object>',
    '<body onload="window.__pwned = 1">',
    '`<img src=x onerror=window.__pwned=1>` in code',
    '```html\n<script>window.__pwned=1</script>\n```',
    '<div\nonmouseover="window.__pwned=1">hover</div>',
    '[link](https://example.org/" onclick="window.__pwned=1)',
    `${'a'.repeat(200000)} <img src=x onerror=window.__pwned=1>`,
  ];

  it('never lets a hostile description run script or pass raw HTML through', async () => {
    const served = hostile.map((description, order) => article({ description, order, title: `case ${order}` }));
    const { page, context } = await harness.open({ answers: { fetch_articles: { ok: served } }, reducedMotion: 'reduce' });
    await page.waitForSelector('.article-card');
    for (let i = 0; i < hostile.length; i += 1) {
      await openCard(page, i);
      const found = await page.evaluate(() => {
        const root = document.getElementById('article-modal-body');
        const bad = [];
        for (const element of root.querySelectorAll('*')) {
          if (['SCRIPT', 'IFRAME', 'OBJECT', 'EMBED', 'STYLE', 'FORM', 'SVG', 'MATH', 'DETAILS', 'DIV', 'BODY'].includes(element.tagName.toUpperCase())) {
            bad.push(element.tagName);
          }
          for (const attribute of element.attributes) {
            const value = attribute.value.replace(/\s/g, '').toLowerCase();
            if (attribute.name.startsWith('on')) bad.push(attribute.name);
            if (/^(javascript|vbscript):/.test(value)) bad.push(`${attribute.name}=${value}`);
            if (value.startsWith('data:') && !(element.tagName === 'IMG' && attribute.name === 'src')) {
              bad.push(`${attribute.name}=${value}`);
            }
          }
        }
        for (const link of root.querySelectorAll('a')) link.click();
        return bad;
      });
      await page.waitForTimeout(50);
      assert.deepEqual(found, [], hostile[i].slice(0, 80));
      assert.equal(await page.evaluate(() => window.__pwned), undefined, hostile[i].slice(0, 80));
      await closeArticle(page);
    }
    // Raw HTML shows as text.
    await openCard(page, 0);
    assert.match(await text(page, '#article-modal-body'), /<script>window\.__pwned = 1<\/script>/);
    assert.equal(page.url().endsWith('/index.html'), true);
    assert.equal(context.pages().length, 1);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    await context.close();
  });

  it('opens web links through the link opener and leaves the page where it is', async () => {
    const description = '[site](https://example.org/news?id=1) and http://example.com/bare and [mail](mailto:team@example.org)';
    const { page, context } = await harness.open({ answers: { fetch_articles: { ok: [article({ description })] } } });
    await page.waitForSelector('.article-card');
    await openCard(page, 0);
    const links = await page.evaluate(() =>
      [...document.querySelectorAll('#article-modal-body a')].map((a) => [a.getAttribute('href'), a.target, a.rel]),
    );
    assert.deepEqual(links, [
      ['https://example.org/news?id=1', '_blank', 'noopener noreferrer'],
      ['http://example.com/bare', '_blank', 'noopener noreferrer'],
      ['mailto:team@example.org', '', ''],
    ]);
    await page.click('#article-modal-body a >> nth=0');
    await page.click('#article-modal-body a >> nth=1');
    await waitForCalls(page, 'opener.open_url', 2);
    const opened = (await calls(page)).filter((c) => c.cmd === 'opener.open_url').map((c) => c.args);
    assert.deepEqual(opened, [{ url: 'https://example.org/news?id=1' }, { url: 'http://example.com/bare' }]);
    assert.equal(page.url().endsWith('/index.html'), true);
    assert.equal(context.pages().length, 1);
    await context.close();
  });
  it('leaves links to the page itself dead: the page is not loaded again', async () => {
    const own = ['other.html', '/', '#part', '?page=2', 'news/', '//127.0.0.1/x'];
    const description = [...own.map((href, i) => `[own ${i}](${href})`), '[web](https://example.org/a)'].join(' ');
    const { page, context } = await harness.open({ answers: { fetch_articles: { ok: [article({ description })] } } });
    await page.waitForSelector('.article-card');
    await openCard(page, 0);
    await page.evaluate(() => {
      window.__sameDocument = true;
    });
    const prevented = await page.evaluate(() =>
      [...document.querySelectorAll('#article-modal-body a')].map((link) => {
        const click = new MouseEvent('click', { bubbles: true, cancelable: true, button: 0 });
        link.dispatchEvent(click);
        return [link.getAttribute('href'), click.defaultPrevented];
      }),
    );
    assert.deepEqual(prevented, [...own.map((href) => [href, true]), ['https://example.org/a', true]]);
    await page.click('#article-modal-body a >> nth=0');
    await waitForCalls(page, 'opener.open_url');
    assert.deepEqual((await calls(page)).filter((c) => c.cmd === 'opener.open_url').map((c) => c.args.url), ['https://example.org/a']);
    assert.equal(await page.evaluate(() => window.__sameDocument), true);
    assert.equal(page.url().endsWith('/index.html'), true);
    assert.equal((await calls(page)).filter((c) => c.cmd === 'check_for_updates').length, 1);
    await context.close();
  });
});

describe('refresh button', () => {
  it('rests for ten seconds after the load, counting down, and ignores clicks meanwhile', async () => {
    const { page, context } = await harness.open({ clock: true, answers: { fetch_articles: [{ ok: [] }, 'manual'] } });
    await waitForCalls(page, 'check_for_updates');
    const button = '#refresh-articles-btn';
    assert.equal(await text(page, button), 'Refresh News');
    await page.click(button);
    await waitForPending(page, 'fetch_articles');
    assert.equal(await text(page, button), 'Refreshing…');
    assert.equal(await page.isDisabled(button), true);
    // The rest begins only when the load has ended.
    await page.clock.runFor(15000);
    assert.equal(await text(page, button), 'Refreshing…');
    await answer(page, 'fetch_articles', { ok: [article({ title: 'fresh' })] });
    await page.waitForFunction(() => document.getElementById('refresh-articles-btn').textContent === 'Refresh (10s)');
    assert.equal(await text(page, '.article-card-title'), 'fresh');
    for (let left = 9; left >= 1; left -= 1) {
      await page.clock.runFor(1000);
      assert.equal(await text(page, button), `Refresh (${left}s)`);
      assert.equal(await page.isDisabled(button), true);
    }
    await page.evaluate(() => document.getElementById('refresh-articles-btn').click());
    await page.clock.runFor(999);
    assert.equal(await text(page, button), 'Refresh (1s)');
    await page.clock.runFor(1);
    assert.equal(await text(page, button), 'Refresh');
    assert.equal(await page.isDisabled(button), false);
    assert.equal((await calls(page)).filter((c) => c.cmd === 'fetch_articles').length, 2);
    await context.close();
  });

  it('counts down after a failed load too', async () => {
    const { page, context } = await harness.open({ clock: true, answers: { fetch_articles: [{ ok: [] }, { err: 'x' }] } });
    await waitForCalls(page, 'check_for_updates');
    await page.click('#refresh-articles-btn');
    await page.waitForFunction(() => document.getElementById('refresh-articles-btn').textContent === 'Refresh (10s)');
    assert.equal(await text(page, '#articles-cards'), 'No news right now.');
    await context.close();
  });

  it('during the start-up load: both loads rebuild the list and the later answer stays', async () => {
    for (const order of [[0, 1], [1, 0]]) {
      const { page, context } = await harness.open({ answers: { fetch_articles: 'manual' } });
      await waitForPending(page, 'fetch_articles');
      await page.click('#refresh-articles-btn');
      await page.waitForFunction(() => window.__fake.pendingCount('fetch_articles') === 2);
      const replies = [
        { ok: [article({ title: 'start-up answer' })] },
        { ok: [article({ title: 'refresh answer' }), article({ title: 'second' })] },
      ];
      // Answer the later-arriving one last; indices shift as the queue shrinks.
      const [first, second] = order;
      await answer(page, 'fetch_articles', replies[first], first);
      await page.waitForFunction((t) => document.querySelector('.article-card-title')?.textContent === t, replies[first].ok[0].title);
      await answer(page, 'fetch_articles', replies[second], 0);
      const want = replies[second].ok.map((a) => a.title);
      await page.waitForFunction(
        (titles) => [...document.querySelectorAll('.article-card-title')].map((e) => e.textContent).join('|') === titles.join('|'),
        want,
      );
      await page.waitForFunction(() => document.getElementById('refresh-articles-btn').textContent.startsWith('Refresh ('));
      await context.close();
    }
  });
});
