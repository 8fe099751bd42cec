probeHideErrorDialog();
probeWhenLaidOut(() => {
  const button = document.getElementById('titlebar-close');
  probeReport('close_point', button ? probeOwnPoint(button) : null);
});
