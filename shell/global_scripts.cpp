#include "shell/global_scripts.hpp"

namespace shell {

namespace {

// Every operation goes through the same message as the page's own client; the framework checks
// each against the window's grants, so an operation listed here is not thereby allowed.
constexpr const char *bridge_api_script = R"js((() => {
  if (window.__LAUNCHER__) return;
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

  async function invoke(cmd, args = {}) {
    const text = await window.webkit.messageHandlers.launcher.postMessage(JSON.stringify({ cmd, args }));
    const reply = JSON.parse(text);
    if ('err' in reply) throw reply.err;
    return reply.ok;
  }
  const call = (family, operation) => (args = {}) => invoke(`${family}.${operation}`, args);

  async function listen(event, handler) {
    const handlers = (hub.listeners[event] ??= new Set());
    handlers.add(handler);
    try {
      await invoke('event.listen', { event });
    } catch (error) {
      handlers.delete(handler);
      throw error;
    }
    return () => {
      handlers.delete(handler);
      return invoke('event.unlisten', { event });
    };
  }
  async function once(event, handler) {
    const unlisten = await listen(event, (message) => {
      unlisten();
      handler(message);
    });
    return unlisten;
  }

  const windowOperations = [
    'center', 'minimize', 'close', 'start_dragging', 'toggle_maximize', 'scale_factor',
    'inner_position', 'outer_position', 'inner_size', 'outer_size', 'is_fullscreen', 'is_minimized',
    'is_maximized', 'is_focused', 'is_decorated', 'is_resizable', 'is_maximizable', 'is_minimizable',
    'is_closable', 'is_visible', 'is_enabled', 'is_always_on_top', 'title', 'theme',
    'current_monitor', 'primary_monitor', 'available_monitors', 'cursor_position',
  ];
  const camel = (name) => name.replace(/_([a-z])/g, (_, letter) => letter.toUpperCase());
  class LauncherWindow {
    constructor(label) {
      this.label = label;
      for (const operation of windowOperations) {
        this[camel(operation)] = (args = {}) => invoke(`window.${operation}`, { label, ...args });
      }
    }
  }
  const current = new LauncherWindow('main');

  const path = {};
  for (const operation of ['resolve_directory', 'resolve', 'normalize', 'join', 'dirname', 'extname',
                           'basename', 'is_absolute']) {
    path[camel(operation)] = call('path', operation);
  }

  Object.defineProperty(window, '__LAUNCHER__', {
    value: Object.freeze({
      core: Object.freeze({ invoke }),
      event: Object.freeze({
        listen,
        once,
        emit: (event, payload) => invoke('event.emit', { event, payload }),
        emitTo: (target, event, payload) => invoke('event.emit_to', { target, event, payload }),
      }),
      window: Object.freeze({
        getCurrentWindow: () => current,
        getAllWindows: async () => [current],
        Window: LauncherWindow,
      }),
      app: Object.freeze({
        getName: call('app', 'name'),
        getVersion: call('app', 'version'),
        getIdentifier: call('app', 'identifier'),
        getFrameworkVersion: call('app', 'framework_version'),
        getBundleType: call('app', 'bundle_type'),
      }),
      path: Object.freeze(path),
    }),
    configurable: true,
    enumerable: false,
    writable: false,
  });
})();
)js";

constexpr const char *opener_api_script = R"js((() => {
  const api = window.__LAUNCHER__;
  if (!api || api.opener) return;
  const invoke = api.core.invoke;
  const opener = Object.freeze({
    openUrl: (url, openWith) => invoke('opener.open_url', openWith === undefined ? { url } : { url, with: openWith }),
    openPath: (path, openWith) => invoke('opener.open_path', openWith === undefined ? { path } : { path, with: openWith }),
    revealItemInDir: (paths) => invoke('opener.reveal_item_in_dir', { paths: [].concat(paths) }),
  });
  Object.defineProperty(window, '__LAUNCHER__', {
    value: Object.freeze({ ...api, opener }),
    configurable: true,
    enumerable: false,
    writable: false,
  });
})();
)js";

} // namespace

std::vector<std::string> global_api_scripts() {
    return {bridge_api_script, opener_api_script};
}

} // namespace shell
