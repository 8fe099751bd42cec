// The background film, served from the table, plays; scripts read it from the table once, and the
// element loads nothing but that copy (never the local address that the pipeline cannot read).
let probeFilmFetches = 0;
const probePageFetch = window.fetch;
window.fetch = (input, init) => {
  if (String(input?.url ?? input).endsWith('.mp4')) probeFilmFetches += 1;
  return probePageFetch(input, init);
};
const probeFilmLoads = [];
document.addEventListener('loadstart', (event) => probeFilmLoads.push(String(event.target.currentSrc).split(':')[0]), true);
setInterval(() => {
  const film = document.querySelector('video');
  probeReport('film', film ? {
    time: film.currentTime, error: film.error && film.error.code, fetches: probeFilmFetches, loads: probeFilmLoads,
    sources: [...film.querySelectorAll('source')].map((source) => source.getAttribute('src')),
  } : null);
}, 250);
