// The link opener's member of the global API, added only when the global object exists.
(() => {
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
