import { openUrl } from './native.js';

// Web addresses go to the system browser; anything else is left to the shell's link interception.
export function wireSocialLinks() {
  for (const link of document.querySelectorAll('.social-link')) {
    link.addEventListener('click', (event) => {
      const address = link.getAttribute('href') ?? '';
      if (address === '' || address === '#') {
        event.preventDefault();
        return;
      }
      if (address.startsWith('http://') || address.startsWith('https://')) {
        event.preventDefault();
        openUrl(address).catch(() => {});
      }
    });
  }
}
