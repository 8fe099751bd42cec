// Links placed over the page at known spots; the test clicks them and watches the system handler.
probeWhenLaidOut(() => {
  const links = [
    ['new-window', 'https://example.org/new-window', '_blank'],
    ['ftp', 'ftp://example.org/file', '_blank'],
    ['same-window', 'https://example.org/same-window', ''],
  ];
  const points = {};
  links.forEach(([id, href, target], index) => {
    const link = document.createElement('a');
    link.id = 'probe-' + id;
    link.href = href;
    if (target) link.target = target;
    link.textContent = id;
    link.style.cssText = `position:fixed;left:${20 + index * 160}px;top:300px;width:140px;height:40px;` +
      'display:block;background:#fff;color:#000;z-index:2147483647';
    document.body.append(link);
    points[id] = probeOwnPoint(link);
  });
  probeReport('link_points', points);
  (async () => {
    probeReport('file_url', await probeCall('opener.open_url', { url: 'file:///etc/passwd' }));
    probeReport('open_path', await probeCall('opener.open_path', { path: '/etc' }));
    // A named program gets the address as its one argument, with no shell between.
    const program = 'launcher-probe-recorder';
    probeReport('with_refused', await probeCall('opener.open_url', { url: 'file:///etc/passwd', with: program }));
    probeReport('with', await probeCall('opener.open_url', { url: 'https://example.org/with?a=1&b=$(id);c d', with: program }));
  })();
});
