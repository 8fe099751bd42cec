// Some web views cannot stream media from the application's own scheme, though they fetch from
// it: when the film fails to load, it is read whole and played from memory instead.
export function keepBackgroundPlaying() {
  const video = document.querySelector('.launcher-bg-video');
  const source = video?.querySelector('source');
  if (!video || !source) return;
  let tried = false;
  const playFromMemory = async () => {
    if (tried) return;
    tried = true;
    try {
      const response = await fetch(source.src);
      if (!response.ok) return;
      const film = new Blob([await response.arrayBuffer()], { type: source.type || 'video/mp4' });
      video.src = URL.createObjectURL(film);
      video.load();
      await video.play();
    } catch {
      // Without the film the veil over the page background still looks right.
    }
  };
  source.addEventListener('error', playFromMemory);
  video.addEventListener('error', playFromMemory);
  if (video.error || video.networkState === HTMLMediaElement.NETWORK_NO_SOURCE) playFromMemory();
}
