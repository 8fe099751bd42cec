import { byId, onClick } from './dom.js';
import { fadeInElement, fadeOutElement } from './fade.js';
import { parseSpeedLimit } from './format.js';
import { keys, read, write } from './storage.js';

function loadFields() {
  const speed = byId('limit-download-speed');
  const updatesOnly = byId('download-updates-only');
  if (speed) speed.value = read(keys.speedLimit) ?? '0';
  if (updatesOnly) updatesOnly.checked = read(keys.updatesOnly) === 'true';
}

export function openSettings() {
  loadFields();
  fadeInElement(byId('settings-modal'));
}

export function closeSettings() {
  fadeOutElement(byId('settings-modal'));
}

export function wireSettingsDialog() {
  onClick('settings-btn', openSettings);
  onClick('settings-modal-close', closeSettings);
  const overlay = byId('settings-modal');
  overlay?.addEventListener('click', (event) => {
    if (event.target === overlay) closeSettings();
  });
  for (const tab of document.querySelectorAll('.modal-tab')) {
    tab.addEventListener('click', () => {
      for (const other of document.querySelectorAll('.modal-tab, .modal-page')) {
        other.classList.remove('active');
      }
      tab.classList.add('active');
      byId(`page-${tab.dataset.tab}`)?.classList.add('active');
    });
  }
}

// Stored values win over the page's defaults; every edit is stored at once, unvalidated.
export function wireStoredSettings() {
  const speed = byId('limit-download-speed');
  const updatesOnly = byId('download-updates-only');
  const storedSpeed = read(keys.speedLimit);
  const storedUpdatesOnly = read(keys.updatesOnly);
  if (speed && storedSpeed !== null) speed.value = storedSpeed;
  if (updatesOnly && storedUpdatesOnly !== null) updatesOnly.checked = storedUpdatesOnly === 'true';
  speed?.addEventListener('input', () => write(keys.speedLimit, speed.value));
  updatesOnly?.addEventListener('change', () => write(keys.updatesOnly, updatesOnly.checked ? 'true' : 'false'));
}

// Read from the live fields at the moment a flow needs them.
export function speedLimit() {
  const speed = byId('limit-download-speed');
  return speed ? parseSpeedLimit(speed.value) : 0;
}

export function downloadUpdatesOnly() {
  return byId('download-updates-only')?.checked === true;
}
