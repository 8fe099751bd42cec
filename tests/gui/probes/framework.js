// The framework's operations through the global API, asked when the test presses "q" (the window
// is centred and the pointer placed by then); an event that the probe emits comes back to it.
probeHideErrorDialog();
const probeApi = window.__LAUNCHER__;
const probeSettled = (promise) => promise.then((ok) => ({ ok }), (err) => ({ err }));
probeApi.event
  .listen('probe-ping', (message) => probeReport('ping', message))
  .then(() => probeApi.event.emit('probe-ping', { n: 1 }));
document.addEventListener('keydown', async (event) => {
  if (event.key !== 'q') return;
  const current = probeApi.window.getCurrentWindow();
  const webview = probeApi.webview.getCurrentWebview();
  const questions = {
    name: () => probeApi.app.getName(),
    version: () => probeApi.app.getVersion(),
    identifier: () => probeApi.app.getIdentifier(),
    bundleType: () => probeApi.app.getBundleType(),
    windows: async () => (await probeApi.window.getAllWindows()).map((found) => found.label),
    title: () => current.title(),
    scaleFactor: () => current.scaleFactor(),
    innerPosition: () => current.innerPosition(),
    innerSize: () => current.innerSize(),
    outerSize: () => current.outerSize(),
    isDecorated: () => current.isDecorated(),
    isResizable: () => current.isResizable(),
    isMaximizable: () => current.isMaximizable(),
    isMinimizable: () => current.isMinimizable(),
    isClosable: () => current.isClosable(),
    isVisible: () => current.isVisible(),
    isMinimized: () => current.isMinimized(),
    isMaximized: () => current.isMaximized(),
    isFullscreen: () => current.isFullscreen(),
    isAlwaysOnTop: () => current.isAlwaysOnTop(),
    currentMonitor: () => current.currentMonitor(),
    availableMonitors: () => current.availableMonitors(),
    cursorPosition: () => current.cursorPosition(),
    webviewPosition: () => webview.position(),
    webviewSize: () => webview.size(),
    devtools: () => webview.toggleDevtools(),
    appData: () => probeApi.path.resolveDirectory('appData'),
    otherWindow: () => new probeApi.window.Window('settings').title(),
  };
  const answers = {};
  for (const [name, ask] of Object.entries(questions)) answers[name] = await probeSettled(ask());
  probeReport('framework', answers);
});
