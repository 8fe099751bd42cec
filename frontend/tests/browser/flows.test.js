import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import {
  answer,
  calls,
  commandNames,
  disabledStates,
  emit,
  startHarness,
  text,
  waitForCalls,
  waitForPending,
} from './harness.js';

let harness;
before(async () => {
  harness = await startHarness();
});
after(async () => {
  await harness?.stop();
});

const files = [
  { path: 'Data/common.MPQ', source: 'game-files', size: 100 },
  { path: 'Data/patch-A.MPQ', source: 'updates', size: 20 },
  { path: 'Wow.exe', source: 'game-files', size: 5 },
  { path: 'Data/enUS/patch-enUS-B.MPQ', source: 'updates', size: 30 },
];
const needsFiles = { ok: { upToDate: false, filesNeedingUpdate: 4, filesToDownload: files } };

const lastChecked = (page) => text(page, '#last-checked-label .placeholder');
const lastUpdated = (page) => text(page, '#last-updated-label .placeholder');
const isReady = (page) => page.evaluate(() => document.getElementById('play-btn').classList.contains('ready'));
const stored = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);
const downloadArgs = async (page) => (await calls(page)).filter((c) => c.cmd === 'download_updates').map((c) => c.args);
const waitIdle = (page) =>
  page.waitForFunction(() => !document.getElementById('check-files-btn').disabled);

describe('check flow', () => {
  it('downloads every listed file with the stored speed limit and records the times', async () => {
    const { page } = await harness.open({
      answers: { check_for_updates: needsFiles, download_updates: 'manual' },
      storage: { downloadSpeedLimit: '2.5' },
    });
    await waitForPending(page, 'download_updates');
    assert.equal(await lastChecked(page), 'Done.');
    assert.match(await stored(page, 'launcher-last-checked'), /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    assert.deepEqual(await downloadArgs(page), [{ args: { filesToDownload: files, speedLimitMbps: 2.5 } }]);
    assert.deepEqual(await disabledStates(page), [true, true, true, true, true]);
    assert.equal(await isReady(page), false);
    assert.equal(await stored(page, 'launcher-last-updated'), null);

    await answer(page, 'download_updates', { ok: null });
    await waitIdle(page);
    assert.equal(await isReady(page), true);
    assert.equal(await lastUpdated(page), 'just now');
    assert.match(await stored(page, 'launcher-last-updated'), /Z$/);
    assert.deepEqual(await disabledStates(page), [false, false, false, false, false]);
    await page.context().close();
  });

  it('with "Download only updates" sends only the updates entries, in order', async () => {
    const { page } = await harness.open({
      answers: { check_for_updates: needsFiles },
      storage: { downloadUpdatesOnly: 'true', downloadSpeedLimit: '' },
    });
    await waitForCalls(page, 'download_updates');
    await waitIdle(page);
    assert.deepEqual(await downloadArgs(page), [
      { args: { filesToDownload: [files[1], files[3]], speedLimitMbps: 0 } },
    ]);
    assert.equal(await page.inputValue('#limit-download-speed'), '');
    await page.context().close();
  });

  it('with "Download only updates" and only game files to fetch ends as up to date', async () => {
    const onlyGameFiles = { ok: { upToDate: false, filesNeedingUpdate: 1, filesToDownload: [files[0]] } };
    const { page } = await harness.open({
      answers: { check_for_updates: onlyGameFiles },
      storage: { downloadUpdatesOnly: 'true', 'launcher-last-updated': new Date(Date.now() - 120000).toISOString() },
    });
    await page.waitForFunction(() => document.getElementById('play-btn').classList.contains('ready'));
    assert.equal(await lastChecked(page), 'Done.');
    assert.equal(await lastUpdated(page), '2 min ago');
    assert.ok(!(await commandNames(page)).includes('download_updates'));
    await page.context().close();
  });

  it('a failed check shows the error, leaves PLAY plain and enables the buttons', async () => {
    const { page } = await harness.open({
      answers: { check_for_updates: { err: 'Failed to fetch version: connection refused' } },
    });
    await page.waitForFunction(() => !document.getElementById('error-modal').hidden);
    assert.equal(await lastChecked(page), 'Error: Failed to fetch version: connection refused');
    assert.equal(await text(page, '#error-modal-message'), 'Failed to fetch version: connection refused');
    assert.equal(await isReady(page), false);
    assert.deepEqual(await disabledStates(page), [false, false, false, false, false]);
    assert.equal(await stored(page, 'launcher-last-checked'), null);
    await page.context().close();
  });

  it('a failed download is reported by the event and by the answer, the later text winning', async () => {
    const { page } = await harness.open({
      answers: { check_for_updates: needsFiles, download_updates: 'manual' },
    });
    await waitForPending(page, 'download_updates');
    await emit(page, 'download-complete', { success: false, error: 'HTTP 404 for Data/common.MPQ' });
    assert.equal(await page.isHidden('#error-modal'), false);
    assert.equal(await text(page, '#error-modal-message'), 'HTTP 404 for Data/common.MPQ');
    await answer(page, 'download_updates', { err: 'Download failed: HTTP 404 for Data/common.MPQ' });
    await waitIdle(page);
    assert.equal(await text(page, '#error-modal-message'), 'Download failed: HTTP 404 for Data/common.MPQ');
    assert.equal(await lastChecked(page), 'Error: Download failed: HTTP 404 for Data/common.MPQ');
    assert.notEqual(await stored(page, 'launcher-last-checked'), null);
    assert.equal(await isReady(page), false);

    // A cancelled download says nothing through the event.
    await page.click('#error-modal-ok');
    await emit(page, 'download-complete', { success: false, error: 'cancelled' });
    await emit(page, 'download-complete', { success: true });
    assert.equal(await page.isHidden('#error-modal'), true);
    await page.context().close();
  });

  it('ignores a second check while one runs, and PLAY is disabled meanwhile', async () => {
    const { page } = await harness.open({ answers: { check_for_updates: 'manual' } });
    await waitForPending(page, 'check_for_updates');
    await page.evaluate(() => {
      document.getElementById('check-files-btn').disabled = false;
      document.getElementById('check-files-btn').click();
      document.getElementById('quick-repair-btn').disabled = false;
      document.getElementById('quick-repair-btn').click();
    });
    const names = await commandNames(page);
    assert.equal(names.filter((n) => n === 'check_for_updates').length, 1);
    assert.ok(!names.includes('repair_check'));
    await page.context().close();
  });
});

describe('progress display', () => {
  const progress = (over) => ({
    totalFiles: 4,
    overallPercent: 42.5,
    currentFileTotal: 1000,
    currentFileBytes: 250,
    currentFileIndex: 2,
    currentFilePath: 'Data\\enUS/patch-enUS-B.MPQ',
    totalBytesToDownload: 2 * 1048576,
    totalBytesDownloaded: 1536,
    speedBytesPerSec: 1024,
    ...over,
  });
  const panel = (page) =>
    page.evaluate(() => ({
      percent: document.getElementById('percent-number').textContent,
      size: document.getElementById('download-size').textContent,
      time: document.getElementById('download-time-remaining').textContent,
      speed: document.getElementById('download-speed').textContent,
      file: document.getElementById('download-file').textContent,
      overall: document.querySelector('#overall-progress .progress-fill').style.width,
      overallValue: document.getElementById('overall-progress').getAttribute('aria-valuenow'),
      current: document.querySelector('#current-progress .progress-fill').style.width,
      currentValue: document.getElementById('current-progress').getAttribute('aria-valuenow'),
    }));

  it('fills the panel from progress events and resets it when the next flow starts', async () => {
    const { page } = await harness.open({ answers: { check_for_updates: [needsFiles, 'manual'], download_updates: 'manual' } });
    await waitForPending(page, 'download_updates');
    const cases = [
      {
        payload: progress({}),
        want: { percent: '43', size: '1.50 KB / 2.00 MB', time: '34:07', speed: '1.00 KB/s', file: '[2/4] patch-enUS-B.MPQ', overall: '42.5%', overallValue: '43', current: '25%', currentValue: '25' },
      },
      {
        // Length not announced: the file's place among all files.
        payload: progress({ currentFileTotal: null, currentFileIndex: 1, totalFiles: 3, overallPercent: 130 }),
        want: { percent: '130', overall: '100%', overallValue: '100', current: '33.3333%', currentValue: '33', file: '[1/3] patch-enUS-B.MPQ' },
      },
      {
        payload: progress({ totalFiles: 0, currentFileTotal: 0, currentFileIndex: 0, overallPercent: 12.4, speedBytesPerSec: 0, currentFilePath: 'Data/' }),
        want: { percent: '12', overall: '0%', current: '0%', speed: '0 KB/s', time: '0:00', file: '[0/0] Ready' },
      },
    ];
    for (const { payload, want } of cases) {
      await emit(page, 'download-progress', payload);
      const shown = await panel(page);
      for (const [key, value] of Object.entries(want)) assert.equal(shown[key], value, `${key} for ${JSON.stringify(payload)}`);
    }
    await answer(page, 'download_updates', { ok: null });
    await waitIdle(page);
    // The last values stay until the next flow starts.
    assert.equal((await panel(page)).percent, '12');
    await page.click('#check-files-btn');
    await waitForPending(page, 'check_for_updates');
    assert.deepEqual(await panel(page), {
      percent: '0', size: '0 MB / 0 MB', time: '--:--', speed: '0 KB/s', file: '[0/0] Ready',
      overall: '0%', overallValue: '0', current: '0%', currentValue: '0',
    });
    await page.context().close();
  });
});

describe('repair flow', () => {
  it('closes the settings, sends the whole list whatever the option, and records the update', async () => {
    const { page } = await harness.open({
      answers: { repair_check: { ok: { upToDate: false, filesNeedingUpdate: 0, filesToDownload: files } }, download_updates: 'manual' },
      storage: { downloadUpdatesOnly: 'true', downloadSpeedLimit: '-3' },
    });
    await waitIdle(page);
    const checkedBefore = await lastChecked(page);
    await page.click('#settings-btn');
    await page.click('.modal-tab[data-tab="repair"]');
    await page.click('#full-repair-btn');
    await waitForPending(page, 'download_updates');
    assert.ok(await page.evaluate(() => document.getElementById('settings-modal').classList.contains('animate__fadeOut')));
    assert.deepEqual(await disabledStates(page), [true, true, true, true, true]);
    const sent = await calls(page);
    assert.deepEqual(sent.find((c) => c.cmd === 'repair_check').args, { args: { mode: 'full' } });
    assert.deepEqual(await downloadArgs(page), [{ args: { filesToDownload: files, speedLimitMbps: -3 } }]);
    await answer(page, 'download_updates', { ok: null });
    await waitIdle(page);
    assert.equal(await lastUpdated(page), 'just now');
    assert.equal(await lastChecked(page), checkedBefore);
    await page.waitForFunction(() => document.getElementById('settings-modal').hidden);
    await page.context().close();
  });

  it('with nothing to fetch stores nothing; a failure shows the error but is no check error', async () => {
    const { page } = await harness.open({
      answers: {
        check_for_updates: { err: 'offline' },
        repair_check: [{ ok: { upToDate: false, filesNeedingUpdate: 0, filesToDownload: [] } }, { err: 'Failed to fetch file list: HTTP 500' }],
      },
    });
    await waitIdle(page);
    await page.click('#error-modal-ok');
    assert.equal(await isReady(page), false);
    await page.click('#settings-btn');
    await page.click('.modal-tab[data-tab="repair"]');
    await page.click('#quick-repair-btn');
    await page.waitForFunction(() => document.getElementById('play-btn').classList.contains('ready'));
    await waitIdle(page);
    assert.equal(await stored(page, 'launcher-last-updated'), null);
    assert.equal(await lastUpdated(page), 'Never');
    assert.equal(await lastChecked(page), 'Error: offline');

    await page.click('#settings-btn');
    await page.click('#quick-repair-btn');
    await page.waitForFunction(() => !document.getElementById('error-modal').hidden);
    await waitIdle(page);
    assert.equal(await text(page, '#error-modal-message'), 'Failed to fetch file list: HTTP 500');
    assert.equal(await lastChecked(page), 'Error: offline');
    const modes = (await calls(page)).filter((c) => c.cmd === 'repair_check').map((c) => c.args.args.mode);
    assert.deepEqual(modes, ['quick', 'quick']);
    await page.context().close();
  });
});

describe('PLAY', () => {
  it('launches the game and then minimises; a failed launch shows its error and stays', async () => {
    const { page } = await harness.open({
      answers: { launch_game: [{ ok: null }, { err: 'Failed to start Wow.exe: not found' }] },
    });
    await waitIdle(page);
    await page.click('#play-btn');
    await waitForCalls(page, 'window.minimize');
    const names = await commandNames(page);
    assert.deepEqual(names.slice(-2), ['launch_game', 'window.minimize']);
    assert.deepEqual((await calls(page)).find((c) => c.cmd === 'launch_game').args, {});

    await page.click('#play-btn');
    await page.waitForFunction(() => !document.getElementById('error-modal').hidden);
    assert.equal(await text(page, '#error-modal-message'), 'Failed to start Wow.exe: not found');
    assert.equal((await commandNames(page)).filter((n) => n === 'window.minimize').length, 1);
    await page.context().close();
  });

  it('starts the game once however often it is pressed while the launch is unanswered', async () => {
    const { page } = await harness.open({ answers: { launch_game: 'manual' } });
    await waitIdle(page);
    const launches = async () => (await commandNames(page)).filter((n) => n === 'launch_game').length;
    await page.dblclick('#play-btn');
    await page.click('#play-btn');
    assert.equal(await launches(), 1);
    await answer(page, 'launch_game', { err: 'Failed to start Wow.exe: busy' });
    await page.waitForFunction(() => !document.getElementById('error-modal').hidden);
    await page.click('#error-modal-ok');

    await page.dblclick('#play-btn');
    assert.equal(await launches(), 2);
    await answer(page, 'launch_game', { ok: null });
    await waitForCalls(page, 'window.minimize');
    await page.click('#play-btn');
    assert.equal(await launches(), 3);
    await page.context().close();
  });

  it('starts the game once on a double click that comes after the launch has answered', async () => {
    const { page } = await harness.open();
    await waitIdle(page);
    const launches = async () => (await commandNames(page)).filter((n) => n === 'launch_game').length;
    await page.dblclick('#play-btn');
    await waitForCalls(page, 'window.minimize');
    assert.equal(await launches(), 1);
    // A press of its own, later, starts one more.
    await page.click('#play-btn');
    await waitForCalls(page, 'window.minimize', 2);
    assert.equal(await launches(), 2);
    await page.context().close();
  });
});
