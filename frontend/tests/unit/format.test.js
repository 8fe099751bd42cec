import { describe, expect, it } from 'vitest';
import {
  errorText,
  escapeHtml,
  fileLabel,
  formatBytes,
  formatRelativeTime,
  formatSpeed,
  formatTimeRemaining,
  isBlockedShortcut,
  parseSpeedLimit,
  roundHalfUp,
} from '../../src/format.js';

describe('formatBytes', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.00 KB'],
    [1536, '1.50 KB'],
    [1048575, '1024.00 KB'],
    [1048576, '1.00 MB'],
    [5 * 1048576 + 524288, '5.50 MB'],
    [1073741823, '1024.00 MB'],
    [1073741824, '1.00 GB'],
    [3 * 1073741824, '3.00 GB'],
  ])('%d bytes read %s', (count, expected) => {
    expect(formatBytes(count)).toBe(expected);
  });
});

describe('formatSpeed', () => {
  it.each([
    [0, '0 KB/s'],
    [-5, '0 KB/s'],
    [0.4, '0 B/s'],
    [512.5, '513 B/s'],
    [1023, '1023 B/s'],
    [1024, '1.00 KB/s'],
    [1536, '1.50 KB/s'],
    [1048576, '1.00 MB/s'],
    [2.5 * 1048576, '2.50 MB/s'],
  ])('%d bytes a second read %s', (speed, expected) => {
    expect(formatSpeed(speed)).toBe(expected);
  });
});

describe('formatTimeRemaining', () => {
  it.each([
    // total, done, speed, text
    [61, 0, 1, '1:01'],
    [3599, 0, 1, '59:59'],
    [3600, 0, 1, '60:00'],
    [5400, 0, 1, '90:00'],
    [1000, 0, 0, '0:00'],
    [1001, 0, 10, '1:41'], // 100.1 s rounds up
    [100, 40, 60, '0:01'],
    [10, 20, 1, '0:00'], // more arrived than listed
  ])('%d of which %d done at %d/s reads %s', (total, done, speed, expected) => {
    expect(formatTimeRemaining(total, done, speed)).toBe(expected);
  });
});

describe('fileLabel', () => {
  it.each([
    [1, 3, 'Data/enUS/patch.MPQ', '[1/3] patch.MPQ'],
    [2, 3, 'Data\\enGB\\realmlist.wtf', '[2/3] realmlist.wtf'],
    [3, 3, 'a\\b/c\\d.txt', '[3/3] d.txt'],
    [4, 9, 'a/b\\c/e.txt', '[4/9] e.txt'],
    [1, 1, 'Data/', '[1/1] Ready'],
    [0, 0, '', '[0/0] Ready'],
    [0, 2, undefined, '[0/2] Ready'],
    [5, 5, 'Wow.exe', '[5/5] Wow.exe'],
  ])('file %d of %d at %s reads %s', (index, total, path, expected) => {
    expect(fileLabel(index, total, path)).toBe(expected);
  });
});

describe('roundHalfUp', () => {
  it.each([
    [0, 0],
    [0.5, 1],
    [1.49, 1],
    [33.333, 33],
    [99.5, 100],
    [-0.5, 0],
  ])('%d rounds to %d', (value, expected) => {
    expect(roundHalfUp(value)).toBe(expected);
  });
});

describe('formatRelativeTime', () => {
  const now = Date.parse('2026-06-01T12:00:00.000Z');
  const ago = (seconds) => new Date(now - seconds * 1000).toISOString();
  it.each([
    [null, 'Never'],
    ['', 'Never'],
    ['not a date', 'Never'],
    [ago(0), 'just now'],
    [ago(59.9), 'just now'],
    [ago(-3600), 'just now'], // a time in the future
    [ago(60), '1 min ago'],
    [ago(90), '1 min ago'],
    [ago(3599), '59 min ago'],
    [ago(3600), '1 hour ago'],
    [ago(119 * 60), '1 hour ago'],
    [ago(2 * 3600), '2 hours ago'],
    [ago(24 * 3600 - 1), '23 hours ago'],
    [ago(24 * 3600), '1 day ago'],
    [ago(2 * 86400), '2 days ago'],
    [ago(30 * 86400 - 1), '29 days ago'],
    [ago(30 * 86400), 'long ago'],
    [ago(31 * 86400), 'long ago'],
  ])('%s reads %s', (stored, expected) => {
    expect(formatRelativeTime(stored, now)).toBe(expected);
  });
});

describe('escapeHtml', () => {
  it.each([
    ['plain', 'plain'],
    ['<b>bold</b>', '&lt;b&gt;bold&lt;/b&gt;'],
    ['a & b', 'a &amp; b'],
    ['&lt;', '&amp;lt;'],
    ['no\u00a0break', 'no&nbsp;break'],
    ['"quotes" \'stay\'', '"quotes" \'stay\''],
    ['<img src=x onerror=alert(1)>', '&lt;img src=x onerror=alert(1)&gt;'],
  ])('%s becomes %s', (input, expected) => {
    expect(escapeHtml(input)).toBe(expected);
  });
});

describe('errorText', () => {
  it.each([
    ['Failed to fetch file list: timeout', 'Failed to fetch file list: timeout'],
    ['', ''],
    [new Error('boom'), 'boom'],
    [{ message: 'from an object' }, 'from an object'],
    [{ code: 3 }, 'Unknown error'],
    [null, 'Unknown error'],
    [undefined, 'Unknown error'],
    [42, 'Unknown error'],
  ])('%o reads %s', (failure, expected) => {
    expect(errorText(failure)).toBe(expected);
  });
});

describe('parseSpeedLimit', () => {
  it.each([
    ['0', 0],
    ['2.5', 2.5],
    ['-1', -1],
    ['', 0],
    [null, 0],
    ['abc', 0],
    ['3abc', 3],
    ['1e400', 0],
  ])('%s sends %d', (text, expected) => {
    expect(parseSpeedLimit(text)).toBe(expected);
  });
});

describe('isBlockedShortcut', () => {
  it.each([
    [{ key: 'F12' }, true],
    [{ key: 'F12', ctrlKey: true, shiftKey: true }, true],
    [{ key: 'r', ctrlKey: true }, true],
    [{ key: 'r', metaKey: true }, true],
    [{ key: 'R', ctrlKey: true, shiftKey: true }, false],
    [{ key: 'r' }, false],
    [{ key: 'u', ctrlKey: true }, true],
    [{ key: 'u', metaKey: true }, true],
    [{ key: 'U', ctrlKey: true, shiftKey: true }, false],
    [{ key: 'I', ctrlKey: true, shiftKey: true }, true],
    [{ key: 'J', metaKey: true, shiftKey: true }, true],
    [{ key: 'C', ctrlKey: true, shiftKey: true }, true],
    [{ key: 'I', ctrlKey: true }, false],
    [{ key: 'c', ctrlKey: true }, false],
    [{ key: 'F5' }, false],
  ])('%o blocked: %s', (event, expected) => {
    expect(isBlockedShortcut(event)).toBe(expected);
  });
});
