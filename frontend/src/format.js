// Texts of the page computed from plain values; nothing here touches the document.

const GIB = 1073741824;
const MIB = 1048576;
const KIB = 1024;

export function formatBytes(count) {
  if (count >= GIB) return `${(count / GIB).toFixed(2)} GB`;
  if (count >= MIB) return `${(count / MIB).toFixed(2)} MB`;
  if (count >= KIB) return `${(count / KIB).toFixed(2)} KB`;
  return `${count} B`;
}

export function formatSpeed(bytesPerSecond) {
  if (!(bytesPerSecond > 0)) return '0 KB/s';
  if (bytesPerSecond >= MIB) return `${(bytesPerSecond / MIB).toFixed(2)} MB/s`;
  if (bytesPerSecond >= KIB) return `${(bytesPerSecond / KIB).toFixed(2)} KB/s`;
  return `${Math.round(bytesPerSecond)} B/s`;
}

// Minutes and seconds only: ninety minutes read 90:00. More bytes than listed read 0:00.
export function formatTimeRemaining(totalBytes, doneBytes, bytesPerSecond) {
  const seconds = bytesPerSecond > 0 ? Math.max(0, Math.ceil((totalBytes - doneBytes) / bytesPerSecond)) : 0;
  const minutes = Math.floor(seconds / 60);
  return `${minutes}:${String(seconds % 60).padStart(2, '0')}`;
}

export function fileName(path) {
  if (typeof path !== 'string') return '';
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

export function fileLabel(index, total, path) {
  return `[${index}/${total}] ${fileName(path) || 'Ready'}`;
}

// Rounds halves upwards, as the bars' values and the percent text want.
export const roundHalfUp = (value) => Math.floor(value + 0.5);

export function formatRelativeTime(text, now = Date.now()) {
  if (!text) return 'Never';
  const time = new Date(text).getTime();
  if (Number.isNaN(time)) return 'Never';
  const seconds = Math.floor((now - time) / 1000);
  if (seconds < 60) return 'just now';
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes} min ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours} hour${hours === 1 ? '' : 's'} ago`;
  const days = Math.floor(hours / 24);
  if (days < 30) return `${days} day${days === 1 ? '' : 's'} ago`;
  return 'long ago';
}

// Only for element content, never for attributes.
export function escapeHtml(text) {
  return String(text)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/\u00a0/g, '&nbsp;');
}

// Native commands fail with their error text; anything else is reduced to a message.
export function errorText(failure) {
  if (typeof failure === 'string') return failure;
  if (failure !== null && failure !== undefined && failure.message !== undefined && failure.message !== null) {
    return String(failure.message);
  }
  return 'Unknown error';
}

// The number at the start of the speed field's text; anything else means no limit.
export function parseSpeedLimit(text) {
  const value = Number.parseFloat(text ?? '');
  return Number.isFinite(value) ? value : 0;
}

// The common browser shortcuts for reloading, developer tools and page source.
export function isBlockedShortcut({ key, ctrlKey = false, metaKey = false, shiftKey = false }) {
  const mod = ctrlKey || metaKey;
  if (key === 'F12') return true;
  if (mod && (key === 'r' || key === 'u')) return true;
  return mod && shiftKey && (key === 'I' || key === 'J' || key === 'C');
}
