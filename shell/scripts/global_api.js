// The bridge's API as `window.__LAUNCHER__`, for the page's scripts. Every operation goes through
// the same message as the page's own client; the framework checks each against the window's
// grants, so an operation offered here is not thereby allowed. Events arrive through the
// framework's hub, which its own script has set up ahead of this one.
(() => {
  const hub = window.__LAUNCHER_INTERNALS__;
  if (window.__LAUNCHER__ || !hub) return;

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

  // The window's operations by their keys; each goes to the window of its label.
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
        this[camel(operation)] = () => invoke(`window.${operation}`, { label });
      }
      this.monitorFromPoint = (x, y) => invoke('window.monitor_from_point', { label, x, y });
    }
  }
  class LauncherWebview {
    constructor(label) {
      this.label = label;
      this.position = () => invoke('webview.webview_position', { label });
      this.size = () => invoke('webview.webview_size', { label });
      this.toggleDevtools = () => invoke('webview.internal_toggle_devtools', { label });
    }
  }
  const current = new LauncherWindow('main');
  const currentWebview = new LauncherWebview('main');

  const path = {
    resolveDirectory: (directory, below) =>
      invoke('path.resolve_directory', below === undefined ? { directory } : { directory, path: below }),
    resolve: (...paths) => invoke('path.resolve', { paths }),
    normalize: (path) => invoke('path.normalize', { path }),
    join: (...paths) => invoke('path.join', { paths }),
    dirname: (path) => invoke('path.dirname', { path }),
    extname: (path) => invoke('path.extname', { path }),
    basename: (path, ext) => invoke('path.basename', ext === undefined ? { path } : { path, ext }),
    isAbsolute: (path) => invoke('path.is_absolute', { path }),
  };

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
        getAllWindows: async () =>
          (await invoke('window.get_all_windows')).map((label) => (label === current.label ? current : new LauncherWindow(label))),
        Window: LauncherWindow,
      }),
      webview: Object.freeze({
        getCurrentWebview: () => currentWebview,
        getAllWebviews: async () =>
          (await invoke('webview.get_all_webviews')).map(({ label }) =>
            label === currentWebview.label ? currentWebview : new LauncherWebview(label)),
        Webview: LauncherWebview,
      }),
      app: Object.freeze({
        getName: call('app', 'name'),
        getVersion: call('app', 'version'),
        getIdentifier: call('app', 'identifier'),
        getFrameworkVersion: call('app', 'framework_version'),
        getBundleType: call('app', 'bundle_type'),
        registerListener: (event) => invoke('app.register_listener', { event }),
        removeListener: (event) => invoke('app.remove_listener', { event }),
      }),
      path: Object.freeze(path),
    }),
    configurable: true,
    enumerable: false,
    writable: false,
  });
})();
