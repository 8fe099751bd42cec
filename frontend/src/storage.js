// The player's choices and the two times, kept in the web view's local storage.

export const keys = {
  speedLimit: 'downloadSpeedLimit',
  updatesOnly: 'downloadUpdatesOnly',
  lastChecked: 'launcher-last-checked',
  lastUpdated: 'launcher-last-updated',
};

export function read(key) {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function write(key, value) {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // A full or refused storage loses the value; the page works on.
  }
}

export const nowIso = () => new Date().toISOString();
