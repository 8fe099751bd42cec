import { byId, onClick } from './dom.js';

export function showError(message) {
  const overlay = byId('error-modal');
  const text = byId('error-modal-message');
  if (text) text.textContent = message;
  if (overlay) overlay.hidden = false;
}

export function hideError() {
  const overlay = byId('error-modal');
  if (overlay) overlay.hidden = true;
}

export function wireErrorDialog() {
  onClick('error-modal-close', hideError);
  onClick('error-modal-ok', hideError);
  const overlay = byId('error-modal');
  overlay?.addEventListener('click', (event) => {
    if (event.target === overlay) hideError();
  });
}
