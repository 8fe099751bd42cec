probeHideErrorDialog();
// The page's own title bar and minimise button.
probeWhenLaidOut(() => {
  const region = document.querySelector('[data-launcher-drag-region]');
  const minimize = document.getElementById('titlebar-minimize');
  probeReport('controls', {
    drag: region && probeOwnPoint(region),
    minimize: minimize && probeOwnPoint(minimize),
  });
});
