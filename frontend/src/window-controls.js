import { onClick } from './dom.js';
import { appWindow } from './native.js';

export function centerWindow() {
  appWindow.center().catch(() => {});
}

// Closing the only window ends the program; nothing ever disables these two.
export function wireWindowButtons() {
  onClick('titlebar-minimize', () => void appWindow.minimize().catch(() => {}));
  onClick('titlebar-close', () => void appWindow.close().catch(() => {}));
}
