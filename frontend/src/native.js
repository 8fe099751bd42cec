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

// The framework's hub, set up ahead of the page's scripts; the shell delivers events through it.
function eventsHub() {
  const hub = window.__LAUNCHER_INTERNALS__;
  if (!hub) {
    throw 'The launcher bridge is not available';
  }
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
