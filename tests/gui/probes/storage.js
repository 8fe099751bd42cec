// First run: store and close at once through the page's close operation; second run: read back.
const stored = localStorage.getItem('gui-probe-key');
if (stored === null) {
  localStorage.setItem('downloadSpeedLimit', '7.5');
  localStorage.setItem('gui-probe-key', 'kept-' + 'across-runs');
  probeReport('stored', true);
  probeCall('window.close');
} else {
  probeReport('found', { key: stored, speed: localStorage.getItem('downloadSpeedLimit') });
}
