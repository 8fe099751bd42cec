import { byId } from './dom.js';
import { showError } from './error-dialog.js';
import { fileLabel, formatBytes, formatSpeed, formatTimeRemaining, roundHalfUp } from './format.js';
import { listen } from './native.js';

export function setProgress(barId, percent) {
  const bar = byId(barId);
  if (!bar) return;
  const value = Math.min(100, Math.max(0, Number(percent) || 0));
  const fill = bar.querySelector('.progress-fill');
  if (fill) fill.style.width = `${value}%`;
  bar.setAttribute('aria-valuenow', String(roundHalfUp(value)));
}

function setText(id, text) {
  const element = byId(id);
  if (element) element.textContent = text;
}

export function updateProgressText(payload) {
  if (!payload) {
    setText('percent-number', '0');
    setText('download-size', '0 MB / 0 MB');
    setText('download-time-remaining', '--:--');
    setText('download-speed', '0 KB/s');
    setText('download-file', '[0/0] Ready');
    return;
  }
  const p = payload;
  setText('percent-number', String(roundHalfUp(Number(p.overallPercent) || 0)));
  setText('download-size', `${formatBytes(p.totalBytesDownloaded ?? 0)} / ${formatBytes(p.totalBytesToDownload ?? 0)}`);
  setText('download-time-remaining', formatTimeRemaining(p.totalBytesToDownload ?? 0, p.totalBytesDownloaded ?? 0, p.speedBytesPerSec ?? 0));
  setText('download-speed', formatSpeed(p.speedBytesPerSec ?? 0));
  setText('download-file', fileLabel(p.currentFileIndex ?? 0, p.totalFiles ?? 0, p.currentFilePath));
}

// The current-file bar falls back to the file's place in the list when its length is unknown.
export function currentFilePercent(p) {
  if (typeof p.currentFileTotal === 'number' && p.currentFileTotal > 0) {
    return (p.currentFileBytes / p.currentFileTotal) * 100;
  }
  if (p.totalFiles > 0) return (p.currentFileIndex / p.totalFiles) * 100;
  return 0;
}

function onDownloadProgress({ payload }) {
  if (!payload) return;
  setProgress('overall-progress', payload.totalFiles > 0 ? payload.overallPercent : 0);
  setProgress('current-progress', currentFilePercent(payload));
  updateProgressText(payload);
}

function onDownloadComplete({ payload }) {
  const error = payload?.error;
  if (payload?.success === false && typeof error === 'string' && error !== '' && error !== 'cancelled') {
    showError(error);
  }
}

export function listenToDownloads() {
  listen('download-progress', onDownloadProgress).catch(() => {});
  listen('download-complete', onDownloadComplete).catch(() => {});
}
