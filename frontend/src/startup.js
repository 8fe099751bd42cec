import { holdFocusInDialogs } from './dialog-focus.js';
import { wireErrorDialog } from './error-dialog.js';
import { resetFlowState, runCheck, wireCheckButton, wirePlay, wireRepairButtons } from './flows.js';
import { formatRelativeTime } from './format.js';
import { setStatus } from './dom.js';
import { blockBrowserShortcuts } from './guards.js';
import { loadNews, wireArticleDialog, wireRefreshButton } from './news.js';
import { listenToDownloads, setProgress } from './progress.js';
import { wireSettingsDialog, wireStoredSettings } from './settings.js';
import { wireSocialLinks } from './social.js';
import { keys, read } from './storage.js';
import { centerWindow, wireWindowButtons } from './window-controls.js';

blockBrowserShortcuts();

function start() {
  centerWindow();
  wireWindowButtons();
  setStatus('last-checked-label', formatRelativeTime(read(keys.lastChecked)));
  setStatus('last-updated-label', formatRelativeTime(read(keys.lastUpdated)));
  wireErrorDialog();
  holdFocusInDialogs();
  wireSettingsDialog();
  wireStoredSettings();
  wirePlay();
  resetFlowState();
  listenToDownloads();
  wireCheckButton();
  wireRepairButtons();
  wireArticleDialog();
  wireSocialLinks();
  loadNews();
  wireRefreshButton();
  setProgress('overall-progress', 0);
  setProgress('current-progress', 0);
  runCheck();
}

if (document.readyState === 'loading') {
  document.addEventListener('DOMContentLoaded', start, { once: true });
} else {
  start();
}
