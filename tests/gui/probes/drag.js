probeHideErrorDialog();
// The page's own title-bar region when it has one, else a region of the probe's own.
probeWhenLaidOut(() => {
  let region = document.querySelector('[data-launcher-drag-region]');
  const own = !!region;
  if (!region) {
    region = document.createElement('div');
    region.setAttribute('data-launcher-drag-region', '');
    region.style.cssText = 'position:fixed;left:0;top:0;width:400px;height:40px;z-index:2147483647';
    document.body.append(region);
  }
  probeReport('drag_point', { point: probeOwnPoint(region), pageRegion: own });
});
