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
  // to it as blobs of the same bytes. Each element is taken as the parser adds it, before it can
  // start a load of its own from the scheme (a second read of the whole film, and a media
  // pipeline built while the page's own script still waits): its local address steps aside until
  // the blob is its address, then is put back as it was.
  const adopted = new WeakSet();
  const isLocal = (address) => {
    try {
      const url = new URL(address, location.href);
      return url.protocol === location.protocol && url.host === location.host;
    } catch {
      return false;
    }
  };
  const adopt = (media) => {
    if (adopted.has(media)) return;
    const attribute = media.getAttribute('src');
    const sources = attribute === null ? [...media.querySelectorAll('source')] : [];
    const local = attribute !== null ? (isLocal(media.src) ? media.src : null) : sources.map((s) => s.src).find(isLocal);
    if (!local) return;
    adopted.add(media);
    const places = sources.map((source) => [source, source.parentNode, source.nextSibling]);
    if (attribute !== null) media.removeAttribute('src');
    for (const [source] of places) source.remove();
    const restore = () => {
      for (const [source, parent, next] of places.reverse()) parent.insertBefore(source, next && next.parentNode === parent ? next : null);
    };
    fetch(local)
      .then((response) => (response.ok ? response.blob() : Promise.reject(new Error(response.statusText))))
      .then((blob) => {
        media.src = URL.createObjectURL(blob);
        restore();
      })
      .catch(() => {
        // As it was: the element tries its own address.
        restore();
        if (attribute !== null) media.setAttribute('src', attribute);
      });
  };
  const adoptIn = (node) => {
    if (!(node instanceof Element)) return;
    if (node instanceof HTMLMediaElement) adopt(node);
    else if (node instanceof HTMLSourceElement && node.parentNode instanceof HTMLMediaElement) adopt(node.parentNode);
    else for (const media of node.querySelectorAll('video, audio')) adopt(media);
  };
  const watcher = new MutationObserver((records) => {
    for (const record of records) for (const node of record.addedNodes) adoptIn(node);
  });
  watcher.observe(document, { childList: true, subtree: true });
  const adoptLocalMedia = () => {
    watcher.disconnect();
    for (const media of document.querySelectorAll('video, audio')) adopt(media);
  };
  document.addEventListener('DOMContentLoaded', adoptLocalMedia);
})();
