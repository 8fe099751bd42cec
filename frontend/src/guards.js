import { isBlockedShortcut } from './format.js';

// No right-click menu and no reload, developer tools or page source from the keyboard.
export function blockBrowserShortcuts() {
  document.addEventListener('contextmenu', (event) => event.preventDefault());
  document.addEventListener('keydown', (event) => {
    if (isBlockedShortcut(event)) event.preventDefault();
  });
}
