// The link opener's click interception. Registered on the window in the bubbling phase, so the
// page's own handlers run first and a click that they cancelled is left alone.
(() => {
  const schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((node) => node instanceof HTMLAnchorElement);
    if (!link || !link.href) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try { url = new URL(link.href); } catch { return; }
    if (!schemes.includes(url.protocol)) return;
    event.preventDefault();
    const message = JSON.stringify({ cmd: 'opener.open_url', args: { url: url.href } });
    window.webkit.messageHandlers.launcher.postMessage(message).catch(() => {});
  });
})();
