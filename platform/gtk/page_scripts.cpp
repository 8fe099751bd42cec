#include "platform/gtk/page_scripts.hpp"

namespace platform::gtk {

namespace {

// Both scripts speak the bridge's message protocol directly, so they work without the global API.
constexpr const char *framework_script = R"js((() => {
  const hub = (window.__LAUNCHER_INTERNALS__ ??= {
    listeners: Object.create(null),
    emit(name, payload) {
      const handlers = this.listeners[name];
      if (!handlers) return;
      for (const handler of [...handlers]) {
        try { handler({ event: name, payload }); } catch (error) { console.error(error); }
      }
    },
  });
  hub.listeners ??= Object.create(null);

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
)js";

// Registered on the window in the bubbling phase, so the page's own handlers run first and a
// click that they cancelled is left alone.
constexpr const char *click_interception_script = R"js((() => {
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
)js";

} // namespace

std::string framework_page_script() {
    return framework_script;
}

Plugin opener_plugin(bool click_interception) {
    Plugin plugin{"opener", {}};
    if (click_interception)
        plugin.page_scripts.emplace_back(click_interception_script);
    return plugin;
}

} // namespace platform::gtk
