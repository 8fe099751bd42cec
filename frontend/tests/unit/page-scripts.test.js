// The scripts that the window adds to every page ahead of the page's own, run from their files
// against a stand-in of the window and its bridge.
import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, it, vi } from 'vitest';

const top = new URL('../../../', import.meta.url);
const scripts = {
  hub: 'platform/scripts/events_hub.js',
  framework: 'platform/gtk/scripts/framework.js',
  clicks: 'platform/gtk/scripts/click_interception.js',
  api: 'shell/scripts/global_api.js',
  opener: 'shell/scripts/opener_api.js',
};

// Runs a script with the given globals in place of the page's.
function run(script, globals) {
  const source = readFileSync(new URL(scripts[script], top), 'utf8');
  const names = Object.keys(globals);
  new Function(...names, source)(...names.map((name) => globals[name]));
}

// A window whose bridge records each message and answers with reply(message): {ok} or {err}.
function bridgeWindow(reply = () => ({ ok: null })) {
  const sent = [];
  const listeners = {};
  const window = {
    webkit: {
      messageHandlers: {
        launcher: {
          async postMessage(text) {
            const message = JSON.parse(text);
            sent.push(message);
            return JSON.stringify(await reply(message));
          },
        },
      },
    },
    addEventListener(type, handler) {
      (listeners[type] ??= []).push(handler);
    },
  };
  return { window, sent, listeners };
}

// The window after the framework's hub and both global API scripts, in the window's order.
function withGlobalApi(reply) {
  const bridge = bridgeWindow(reply);
  run('hub', { window: bridge.window });
  run('api', { window: bridge.window });
  run('opener', { window: bridge.window });
  return { ...bridge, api: bridge.window.__LAUNCHER__, hub: bridge.window.__LAUNCHER_INTERNALS__ };
}

afterEach(() => vi.restoreAllMocks());

describe('the event hub', () => {
  it('hands each event to every handler of its name, in order, past one that throws', () => {
    const window = {};
    run('hub', { window });
    const hub = window.__LAUNCHER_INTERNALS__;
    const seen = [];
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const self = () => {
      seen.push('removes itself');
      hub.listeners.progress.delete(self);
    };
    hub.listeners.progress = new Set([
      self,
      () => {
        throw new Error('broken handler');
      },
      (message) => seen.push(message),
    ]);
    hub.listeners.other = new Set([() => seen.push('other')]);

    hub.emit('progress', { downloaded: 1 });
    hub.emit('progress', { downloaded: 2 });
    hub.emit('nobody-listens', null);

    expect(seen).toEqual([
      'removes itself',
      { event: 'progress', payload: { downloaded: 1 } },
      { event: 'progress', payload: { downloaded: 2 } },
    ]);
    expect(error).toHaveBeenCalledTimes(2);
  });

  it('is set up once: a second run keeps the hub and its handlers', () => {
    const window = {};
    run('hub', { window });
    const hub = window.__LAUNCHER_INTERNALS__;
    hub.listeners.kept = new Set();
    run('hub', { window });
    expect(window.__LAUNCHER_INTERNALS__).toBe(hub);
    expect(hub.listeners.kept).toBeInstanceOf(Set);
  });
});

describe('the global API', () => {
  it('is installed only over the framework hub, frozen, with the opener member', () => {
    const bare = bridgeWindow();
    run('api', { window: bare.window });
    run('opener', { window: bare.window });
    expect(bare.window.__LAUNCHER__).toBeUndefined();

    const { window, api } = withGlobalApi();
    expect(Object.isFrozen(api)).toBe(true);
    expect(Object.keys(api.opener)).toEqual(['openUrl', 'openPath', 'revealItemInDir']);
    expect(() => {
      window.__LAUNCHER__ = 'replaced';
    }).toThrow(TypeError);
    expect(window.__LAUNCHER__).toBe(api);
  });

  it('answers what the bridge answers and rejects with its error text', async () => {
    const { api } = withGlobalApi((message) =>
      message.cmd === 'get_install_dir' ? { ok: '/games/quarn' } : { err: `command \`${message.cmd}\` not allowed` },
    );
    await expect(api.core.invoke('get_install_dir')).resolves.toBe('/games/quarn');
    await expect(api.core.invoke('greet', { name: 'x' })).rejects.toBe('command `greet` not allowed');
  });

  it('listens through the hub: the handler gets what the native side emits until it stops', async () => {
    const { api, hub, sent } = withGlobalApi();
    const seen = [];
    const unlisten = await api.event.listen('download-progress', (message) => seen.push(message.payload));
    hub.emit('download-progress', 1);
    await unlisten();
    hub.emit('download-progress', 2);

    let onceCount = 0;
    await api.event.once('download-complete', () => onceCount++);
    hub.emit('download-complete', {});
    hub.emit('download-complete', {});

    expect(seen).toEqual([1]);
    expect(onceCount).toBe(1);
    expect(sent.map((message) => message.cmd)).toEqual(['event.listen', 'event.unlisten', 'event.listen', 'event.unlisten']);
    expect(sent[0].args).toEqual({ event: 'download-progress' });
  });

  it('drops the handler of a refused listen', async () => {
    const { api, hub } = withGlobalApi(() => ({ err: 'refused' }));
    const handler = vi.fn();
    await expect(api.event.listen('download-progress', handler)).rejects.toBe('refused');
    hub.emit('download-progress', 1);
    expect(handler).not.toHaveBeenCalled();
  });

  it('lists the windows and web views that the framework names', async () => {
    const { api } = withGlobalApi((message) => ({
      ok: message.cmd === 'window.get_all_windows' ? ['main', 'other'] : [{ label: 'main', windowLabel: 'main' }],
    }));
    const windows = await api.window.getAllWindows();
    expect(windows[0]).toBe(api.window.getCurrentWindow());
    expect(windows[1].label).toBe('other');
    expect(await api.webview.getAllWebviews()).toEqual([api.webview.getCurrentWebview()]);
  });

  it('sends each operation under its key with named arguments', async () => {
    const { api, sent } = withGlobalApi();
    const cases = [
      [() => api.app.getVersion(), 'app.version', {}],
      [() => api.event.emit('ping', { n: 1 }), 'event.emit', { event: 'ping', payload: { n: 1 } }],
      [() => api.event.emitTo('main', 'ping', 2), 'event.emit_to', { target: 'main', event: 'ping', payload: 2 }],
      [() => api.window.getCurrentWindow().innerSize(), 'window.inner_size', { label: 'main' }],
      [() => api.window.getCurrentWindow().isDecorated(), 'window.is_decorated', { label: 'main' }],
      [() => api.window.getCurrentWindow().monitorFromPoint(1, 2), 'window.monitor_from_point', { label: 'main', x: 1, y: 2 }],
      [() => api.webview.getCurrentWebview().size(), 'webview.webview_size', { label: 'main' }],
      [() => api.app.registerListener('back-button'), 'app.register_listener', { event: 'back-button' }],
      [() => api.path.join('a', 'b'), 'path.join', { paths: ['a', 'b'] }],
      [() => api.path.resolve(), 'path.resolve', { paths: [] }],
      [() => api.path.basename('/a/b.txt'), 'path.basename', { path: '/a/b.txt' }],
      [() => api.path.basename('/a/b.txt', '.txt'), 'path.basename', { path: '/a/b.txt', ext: '.txt' }],
      [() => api.path.isAbsolute('/a'), 'path.is_absolute', { path: '/a' }],
      [() => api.path.resolveDirectory('appData'), 'path.resolve_directory', { directory: 'appData' }],
      [() => api.path.resolveDirectory('appLog', 'x.log'), 'path.resolve_directory', { directory: 'appLog', path: 'x.log' }],
      [() => api.opener.openUrl('https://example.org/'), 'opener.open_url', { url: 'https://example.org/' }],
      [() => api.opener.openUrl('https://example.org/', 'firefox'), 'opener.open_url', { url: 'https://example.org/', with: 'firefox' }],
      [() => api.opener.revealItemInDir('/a'), 'opener.reveal_item_in_dir', { paths: ['/a'] }],
    ];
    for (const [call, cmd, args] of cases) {
      sent.length = 0;
      await call();
      expect(sent, cmd).toEqual([{ cmd, args }]);
    }
  });
});

describe('the click interception', () => {
  class HTMLAnchorElement {
    constructor(href, target = '') {
      this.href = href;
      this.target = target;
    }
  }

  // One primary click on a link inside a span; what reached the opener and whether the click was kept.
  function click(link, keys = {}) {
    const { window, sent, listeners } = bridgeWindow();
    run('clicks', { window, HTMLAnchorElement });
    const event = {
      button: 0,
      defaultPrevented: false,
      ctrlKey: false,
      shiftKey: false,
      metaKey: false,
      altKey: false,
      ...keys,
      composedPath: () => [{ tagName: 'SPAN' }, link, { tagName: 'BODY' }],
      preventDefault() {
        this.defaultPrevented = true;
      },
    };
    for (const handler of listeners.click) handler(event);
    return { opened: sent.map((message) => message.args.url), cancelled: event.defaultPrevented && !keys.defaultPrevented };
  }

  it.each([
    ['a new-window https link', new HTMLAnchorElement('https://example.org/a', '_blank'), {}, true],
    ['a mailto link with Ctrl', new HTMLAnchorElement('mailto:a@b.example'), { ctrlKey: true }, true],
    ['a tel link with Shift', new HTMLAnchorElement('tel:+123'), { shiftKey: true }, true],
    ['a same-window link', new HTMLAnchorElement('https://example.org/a'), {}, false],
    ['an ftp link in a new window', new HTMLAnchorElement('ftp://example.org/a', '_blank'), {}, false],
    ['a link with Meta', new HTMLAnchorElement('https://example.org/a', '_blank'), { metaKey: true }, false],
    ['a link with Alt', new HTMLAnchorElement('https://example.org/a', '_blank'), { altKey: true }, false],
    ['a middle click', new HTMLAnchorElement('https://example.org/a', '_blank'), { button: 1 }, false],
    ['a click the page cancelled', new HTMLAnchorElement('https://example.org/a', '_blank'), { defaultPrevented: true }, false],
    ['a link without an address', new HTMLAnchorElement('', '_blank'), {}, false],
  ])('%s', (_, link, keys, opens) => {
    const { opened, cancelled } = click(link, keys);
    expect(opened).toEqual(opens ? [link.href] : []);
    expect(cancelled).toBe(opens);
  });
});

describe('the drag regions', () => {
  class Element {
    constructor(region) {
      this.region = region;
    }
    hasAttribute(name) {
      return this.region && name === 'data-launcher-drag-region';
    }
  }

  function page() {
    const { window, sent } = bridgeWindow();
    const handlers = {};
    const document = {
      addEventListener(type, handler) {
        handlers[type] = handler;
      },
    };
    const MutationObserver = class {
      observe() {}
      disconnect() {}
    };
    run('framework', { window, document, Element, MutationObserver, location: { href: 'launcher://localhost/' } });
    return { handlers, sent };
  }

  it.each([
    ['a press and a move on the region drag', [['mousedown', { target: new Element(true), detail: 1 }], ['mousemove', { buttons: 1 }]], ['window.start_dragging']],
    ['a double press toggles the maximised state', [['mousedown', { target: new Element(true), detail: 2 }], ['mousemove', { buttons: 1 }]], ['window.toggle_maximize']],
    ['a press on a child (a button) does nothing', [['mousedown', { target: new Element(false), detail: 1 }], ['mousemove', { buttons: 1 }]], []],
    ['a move after the release does nothing', [['mousedown', { target: new Element(true), detail: 1 }], ['mouseup', {}], ['mousemove', { buttons: 1 }]], []],
    ['a move without the button does nothing', [['mousedown', { target: new Element(true), detail: 1 }], ['mousemove', { buttons: 0 }]], []],
    ['only the first move drags', [['mousedown', { target: new Element(true), detail: 1 }], ['mousemove', { buttons: 1 }], ['mousemove', { buttons: 1 }]], ['window.start_dragging']],
  ])('%s', (_, steps, expected) => {
    const { handlers, sent } = page();
    for (const [type, event] of steps) handlers[type]({ button: 0, ...event });
    expect(sent.map((message) => message.cmd)).toEqual(expected);
  });
});
