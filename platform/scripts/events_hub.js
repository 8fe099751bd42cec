// The framework's event hub, set up ahead of every other script of a page: the native side
// delivers each event through emit, to the handlers that the page's scripts keep under its name.
// A handler that throws does not keep the event from the others.
window.__LAUNCHER_INTERNALS__ ??= {
  listeners: Object.create(null),
  emit(name, payload) {
    const handlers = this.listeners[name];
    if (!handlers) return;
    for (const handler of [...handlers]) {
      try {
        handler({ event: name, payload });
      } catch (error) {
        console.error(error);
      }
    }
  },
};
