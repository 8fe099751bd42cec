// Stand-in page of a build without the front end: one call and the download events, through the
// same message protocol as the real page.
async function invoke(cmd, args = {}) {
  const text = await window.webkit.messageHandlers.launcher.postMessage(JSON.stringify({ cmd, args }));
  const reply = JSON.parse(text);
  if ('err' in reply) throw new Error(reply.err);
  return reply.ok;
}

// The framework's hub, set up ahead of the page's scripts.
async function listen(event, handler) {
  (window.__LAUNCHER_INTERNALS__.listeners[event] ??= new Set()).add(handler);
  await invoke('event.listen', { event });
}

function showEvent({ event, payload }) {
  const item = document.createElement('li');
  item.textContent = `${event} ${JSON.stringify(payload)}`;
  document.getElementById('events').append(item);
  console.log(`placeholder: event ${event} ${JSON.stringify(payload)}`);
}

for (const event of ['download-progress', 'download-complete']) {
  listen(event, showEvent).catch((error) => console.log(`placeholder: listen failed ${error.message}`));
}

invoke('get_install_dir')
  .then((dir) => {
    document.getElementById('install-dir').textContent = dir;
    console.log(`placeholder: install-dir ${JSON.stringify(dir)}`);
  })
  .catch((error) => {
    document.getElementById('install-dir').textContent = `error: ${error.message}`;
    console.log(`placeholder: install-dir error ${JSON.stringify(error.message)}`);
  });
