// The background film, served from the table, plays.
setInterval(() => {
  const film = document.querySelector('video');
  probeReport('film', film ? { time: film.currentTime, error: film.error && film.error.code } : null);
}, 250);
