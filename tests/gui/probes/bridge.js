// Calls through the bridge as the page does, and listens to the check's phase event.
(window.__LAUNCHER_INTERNALS__.listeners['update-check-phase'] ??= new Set())
  .add((message) => probeReport('event', message));
(async () => {
  probeReport('api', { launcher: typeof window.__LAUNCHER__, opener: typeof window.__LAUNCHER__?.opener });
  probeReport('install_dir', await probeCall('get_install_dir'));
  probeReport('greet', await probeCall('greet', { name: 'x' }));
  probeReport('set_size', await probeCall('window.set_size', { width: 10, height: 10 }));
  probeReport('listen', await probeCall('event.listen', { event: 'update-check-phase' }));
  probeReport('not_json', JSON.parse(await window.webkit.messageHandlers.launcher.postMessage('{not json')));
  probeReport('global_api', await window.__LAUNCHER__.core.invoke('get_install_dir'));
  const settled = (promise) => promise.then((ok) => ({ ok }), (err) => ({ err }));
  probeReport('global_open_path', await settled(window.__LAUNCHER__.opener.openPath('/etc')));
  probeReport('global_app_version', await settled(window.__LAUNCHER__.app.getVersion()));
  probeReport('check', await probeCall('check_for_updates'));
})();
