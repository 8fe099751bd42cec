// The framework's own page script, added ahead of every other script of the page: the drag
// regions and the page's local films. It speaks the bridge's message protocol directly, so it
// works without the global API.
(() => {
  const invoke = (cmd, args = {}) =>
    window.webkit.messageHandlers.launcher.postMessage(JSON.stringify({ cmd, args })).then((text) => {
      const reply = JSON.parse(text);
      if ('err' in reply) throw reply.err;
      return reply.ok;
    });

  // Only the element that carries the attribute starts a drag, not its children (buttons).
  let pressed = false;
  document.addEventListener('mousedown', (event) => {
    pressed = false;
    if (event.button !== 0) return;
    const target = event.target;
    if (!(target instanceof Element) || !target.hasAttribute('data-launcher-drag-region')) return;
    if (event.detail === 2) {
      invoke('window.toggle_maximize').catch(() => {});
      return;
    }
    pressed = true;
  });
  document.addEventListener('mousemove', (event) => {
    if (!pressed) return;
    pressed = false;
    if ((event.buttons & 1) === 0) return;
    invoke('window.start_dragging').catch(() => {});
  });
  document.addEventListener('mouseup', () => { pressed = false; });

  // WebKitGTK's media pipeline cannot read addresses of a custom scheme: local films are handed
  // to it as blobs of the same bytes.
  const adopted = new WeakSet();
  const isLocal = (address) => {
    try {
      const url = new URL(address, location.href);
      return url.protocol === location.protocol && url.host === location.host;
    } catch {
      return false;
    }
  };
  const adoptLocalMedia = () => {
    for (const media of document.querySelectorAll('video, audio')) {
      if (adopted.has(media)) continue;
      const sources = media.getAttribute('src') ? [media.src] : [...media.querySelectorAll('source')].map((s) => s.src);
      const local = sources.find(isLocal);
      if (!local) continue;
      adopted.add(media);
      fetch(local)
        .then((response) => (response.ok ? response.blob() : Promise.reject(new Error(response.statusText))))
        .then((blob) => { media.src = URL.createObjectURL(blob); })
        .catch(() => {});
    }
  };
  document.addEventListener('DOMContentLoaded', adoptLocalMedia);
})();
