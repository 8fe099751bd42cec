// While a dialog is shown, everything behind it is inert: it takes no focus and no key or pointer
// activation. The dialog on top (the later one in the document) holds the keyboard; focus moves
// into it when it is shown and back to where it was when it is hidden again.

const DIALOG_IDS = ['article-modal', 'error-modal', 'settings-modal'];

const FOCUSABLE = 'button, [href], input, select, textarea, [tabindex]';

function focusables(overlay) {
  return [...overlay.querySelectorAll(FOCUSABLE)].filter(
    (element) => !element.disabled && element.tabIndex >= 0 && element.getClientRects().length > 0,
  );
}

const firstFocusable = (overlay) => focusables(overlay)[0] ?? null;

const canTakeFocus = (element) =>
  element instanceof HTMLElement && element !== document.body && element.isConnected && !element.closest('[inert]');

export function holdFocusInDialogs() {
  const overlays = DIALOG_IDS.map((id) => document.getElementById(id)).filter(Boolean);
  if (overlays.length === 0) return;
  const returnTo = new Map();
  const isShown = (overlay) => !overlay.hidden && overlay.getClientRects().length > 0;
  let shown = overlays.filter(isShown);

  const update = () => {
    const now = overlays.filter(isShown);
    const opened = now.filter((overlay) => !shown.includes(overlay));
    const closed = shown.filter((overlay) => !now.includes(overlay));
    shown = now;
    for (const overlay of opened) returnTo.set(overlay, document.activeElement);

    const top = now.at(-1) ?? null;
    for (const child of document.body.children) child.toggleAttribute('inert', top !== null && child !== top);

    const focused = document.activeElement;
    if (top && !top.contains(focused)) {
      // Back into the dialog left on top when it had the focus before, else to its first control.
      const back = closed.map((overlay) => returnTo.get(overlay)).find((element) => top.contains(element));
      (canTakeFocus(back) ? back : firstFocusable(top))?.focus({ preventScroll: true });
    } else if (!top) {
      if (closed.some((overlay) => overlay.contains(focused))) focused.blur();
      const back = closed.map((overlay) => returnTo.get(overlay)).find(canTakeFocus);
      back?.focus({ preventScroll: true });
    }
    for (const overlay of closed) returnTo.delete(overlay);
  };

  // Tab past the dialog's last control comes round to its first, and Shift+Tab the other way.
  document.addEventListener('keydown', (event) => {
    const top = shown.at(-1);
    if (!top || event.key !== 'Tab' || event.altKey || event.ctrlKey || event.metaKey) return;
    const controls = focusables(top);
    if (controls.length === 0) return;
    const first = controls[0];
    const last = controls[controls.length - 1];
    const inside = top.contains(document.activeElement);
    if (event.shiftKey && (!inside || document.activeElement === first)) {
      event.preventDefault();
      last.focus({ preventScroll: true });
    } else if (!event.shiftKey && (!inside || document.activeElement === last)) {
      event.preventDefault();
      first.focus({ preventScroll: true });
    }
  });

  const observer = new MutationObserver(update);
  for (const overlay of overlays) observer.observe(overlay, { attributes: true, attributeFilter: ['hidden'] });
  update();
}
