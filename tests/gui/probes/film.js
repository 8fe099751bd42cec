// The background film, served from the table, plays; scripts read it from the table once.
let probeFilmFetches = 0;
const probePageFetch = window.fetch;
window.fetch = (input, init) => {
  if (String(input?.url ?? input).endsWith('.mp4')) probeFilmFetches += 1;
  return probePageFetch(input, init);
};
setInterval(() => {
  const film = document.querySelector('video');
  probeReport('film', film ? { time: film.currentTime, error: film.error && film.error.code, fetches: probeFilmFetches } : null);
}, 250);
