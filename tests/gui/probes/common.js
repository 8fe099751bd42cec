// Shared by the probes: one line on the console per observation, picked up from standard error.
const probeReport = (what, value) => console.log('PROBE ' + JSON.stringify({ what, value }));
const probeCall = async (cmd, args = {}) =>
  JSON.parse(await window.webkit.messageHandlers.launcher.postMessage(JSON.stringify({ cmd, args })));
// Laid out, and the window centred (as the page does at start) so the test knows where it is.
const probeWhenLaidOut = (work) => {
  const run = () => requestAnimationFrame(() => requestAnimationFrame(async () => {
    await probeCall('window.center');
    work();
  }));
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', run);
  else run();
};
// A point inside the element where the element itself is the topmost target.
const probeOwnPoint = (element) => {
  const rect = element.getBoundingClientRect();
  for (let y = rect.top + 2; y < rect.bottom; y += 4) {
    for (let x = rect.left + 2; x < rect.right; x += 4) {
      if (document.elementFromPoint(x, y) === element) return { x: Math.round(x), y: Math.round(y) };
    }
  }
  return null;
};
document.addEventListener('keydown', (event) => {
  if (event.ctrlKey) return;
  probeReport('key', { key: event.key, width: innerWidth, ratio: devicePixelRatio, href: location.href });
}, true);
// Without a distribution server the page's first check fails and its error dialog covers the
// window; the probes that press the page's own controls keep it out of the way.
const probeHideErrorDialog = () => {
  const style = document.createElement('style');
  style.textContent = '#error-modal { display: none !important; }';
  document.documentElement.append(style);
};
