import { byId, onClick, setStatus } from './dom.js';
import { showError } from './error-dialog.js';
import { errorText, formatRelativeTime } from './format.js';
import { appWindow, invoke } from './native.js';
import { setProgress, updateProgressText } from './progress.js';
import { closeSettings, downloadUpdatesOnly, speedLimit } from './settings.js';
import { keys, nowIso, read, write } from './storage.js';

// "idle", "checking", "updating" or "error"; "error" counts as idle for every decision.
let flowState = 'idle';

export const currentFlowState = () => flowState;

export function resetFlowState() {
  flowState = 'idle';
}

const busy = () => flowState === 'checking' || flowState === 'updating';

const FLOW_BUTTONS = ['play-btn', 'check-files-btn', 'settings-btn', 'quick-repair-btn', 'full-repair-btn'];

export function setFlowButtonsDisabled(flag) {
  for (const id of FLOW_BUTTONS) {
    const button = byId(id);
    if (button) button.disabled = flag;
  }
}

const markReady = () => byId('play-btn')?.classList.add('ready');

function startFlow() {
  flowState = 'checking';
  setFlowButtonsDisabled(true);
  setProgress('overall-progress', 0);
  setProgress('current-progress', 0);
  updateProgressText();
}

function download(files) {
  return invoke('download_updates', { args: { filesToDownload: files, speedLimitMbps: speedLimit() } });
}

function recordDownloadFinished() {
  markReady();
  write(keys.lastUpdated, nowIso());
  setStatus('last-updated-label', 'just now');
}

export async function runCheck() {
  if (busy()) return;
  startFlow();
  setStatus('last-checked-label', 'Checking…');
  try {
    const answer = await invoke('check_for_updates');
    const list = Array.isArray(answer?.filesToDownload) ? answer.filesToDownload : [];
    const chosen = downloadUpdatesOnly() ? list.filter((file) => file?.source === 'updates') : list;
    setStatus('last-checked-label', 'Done.');
    write(keys.lastChecked, nowIso());
    if (answer?.upToDate === true || chosen.length === 0) {
      markReady();
      setStatus('last-updated-label', formatRelativeTime(read(keys.lastUpdated)));
      flowState = 'idle';
      setFlowButtonsDisabled(false);
      return;
    }
    flowState = 'updating';
    await download(chosen);
    flowState = 'idle';
    setFlowButtonsDisabled(false);
    recordDownloadFinished();
  } catch (failure) {
    const message = errorText(failure);
    setStatus('last-checked-label', `Error: ${message}`);
    showError(message);
    flowState = 'error';
    setFlowButtonsDisabled(false);
  }
}

export async function runRepair(mode) {
  if (busy()) return;
  closeSettings();
  startFlow();
  try {
    const answer = await invoke('repair_check', { args: { mode } });
    const list = Array.isArray(answer?.filesToDownload) ? answer.filesToDownload : [];
    if (list.length === 0) {
      markReady();
    } else {
      flowState = 'updating';
      await download(list);
      recordDownloadFinished();
    }
  } catch (failure) {
    showError(errorText(failure));
  }
  flowState = 'idle';
  setFlowButtonsDisabled(false);
}

// One game start at a time: presses while a launch is unanswered do nothing, and so does the
// second click of a double click, which a quick launch has often answered by then.
let launching = false;

export async function play(event) {
  if (launching || event?.detail > 1) return;
  launching = true;
  try {
    await invoke('launch_game');
  } catch (failure) {
    showError(errorText(failure));
    return;
  } finally {
    launching = false;
  }
  appWindow.minimize().catch(() => {});
}

export function wirePlay() {
  onClick('play-btn', play);
}

export function wireCheckButton() {
  onClick('check-files-btn', runCheck);
}

export function wireRepairButtons() {
  onClick('quick-repair-btn', () => runRepair('quick'));
  onClick('full-repair-btn', () => runRepair('full'));
}
