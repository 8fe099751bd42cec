// Tries the ways a page can take its window to another document of its own origin. Each load of
// a document counts itself in the session's storage, which outlives a reload.
const probeLoads = Number(sessionStorage.getItem('probe-loads') ?? '0') + 1;
sessionStorage.setItem('probe-loads', String(probeLoads));
probeReport('load', { loads: probeLoads, href: location.href });
probeHideErrorDialog();
if (probeLoads === 1) {
  let leaving = false;
  window.addEventListener('beforeunload', () => { leaving = true; });
  const click = (href) => {
    const link = document.createElement('a');
    link.href = href;
    document.body.append(link);
    link.click();
  };
  const submit = (action) => {
    const form = document.createElement('form');
    form.action = action;
    document.body.append(form);
    form.submit();
  };
  const attempts = {
    href: () => { location.href = 'other.html'; },
    assign: () => location.assign('/'),
    replace: () => location.replace('/index.html?again'),
    reload: () => location.reload(),
    link: () => click('news'),
    form: () => submit('/index.html'),
  };
  probeWhenLaidOut(async () => {
    const refused = {};
    for (const [name, attempt] of Object.entries(attempts)) {
      leaving = false;
      attempt();
      // A round trip through the window: its decision on the navigation has reached the page.
      await probeCall('get_install_dir');
      refused[name] = !leaving && location.href.endsWith('/index.html');
    }
    click('#section');
    await probeCall('get_install_dir');
    probeReport('navigations', {
      refused,
      fragment: location.hash,
      installDir: await probeCall('get_install_dir'),
    });
  });
}
