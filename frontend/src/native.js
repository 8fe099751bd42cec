// The one place that speaks the shell's message protocol: commands, events, window and link opener.

function messageHandler() {
  return window.webkit?.messageHandlers?.launcher;
}

// Answers {"ok": value} or {"err": text}; a failure rejects with the shell's own error text.
export async function invoke(command, args = {}) {
  const handler = messageHandler();
  if (!handler) {
    throw 'The launcher bridge is not available';
  }
  const reply = await handler.postMessage(JSON.stringify({ cmd: command, args }));
  let answer;
  try {
    answer = typeof reply === 'string' ? JSON.parse(reply) : reply;
  } catch {
    throw 'Malformed answer from the launcher';
  }
  if (answer === null || typeof answer !== 'object') {
    throw 'Malformed answer from the launcher';
  }
  if ('err' in answer) {
    throw typeof answer.err === 'string' ? answer.err : JSON.stringify(answer.err);
  }
  return answer.ok;
}

// Whoever runs first creates the hub; the shell delivers events through its emit.
function eventsHub() {
  const hub = (window.__LAUNCHER_INTERNALS__ ??= {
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
  });
  hub.listeners ??= Object.create(null);
  return hub;
}

// Resolves to an unlisten function once the shell has registered the listener.
export async function listen(event, handler) {
  const hub = eventsHub();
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
    invoke('event.unlisten', { event }).catch(() => {});
  };
}

export const appWindow = {
  center: () => invoke('window.center'),
  minimize: () => invoke('window.minimize'),
  close: () => invoke('window.close'),
};

export function openUrl(url) {
  return invoke('opener.open_url', { url });
}
