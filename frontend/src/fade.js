// Dialog fades from the animation library; the overlay's hidden attribute is the resting state.

const FADE_IN = ['animate__animated', 'animate__fadeIn'];
const FADE_OUT = ['animate__animated', 'animate__fadeOut'];

// The end handler of a running fade-out, so that a fade-in can cancel it.
const pendingFadeOuts = new WeakMap();

function cancelFadeOut(element) {
  const onEnd = pendingFadeOuts.get(element);
  if (onEnd) {
    element.removeEventListener('animationend', onEnd);
    pendingFadeOuts.delete(element);
  }
}

export function fadeInElement(element) {
  if (!element) return;
  cancelFadeOut(element);
  element.classList.remove(...FADE_OUT);
  element.classList.add(...FADE_IN);
  element.hidden = false;
}

export function fadeOutElement(element) {
  if (!element) return;
  cancelFadeOut(element);
  element.classList.remove(...FADE_IN);
  element.classList.add(...FADE_OUT);
  const onEnd = (event) => {
    // Animations of the dialog's children end here too; only the element's own counts.
    if (event.target !== element) return;
    cancelFadeOut(element);
    element.hidden = true;
    element.classList.remove(...FADE_OUT);
  };
  pendingFadeOuts.set(element, onEnd);
  element.addEventListener('animationend', onEnd);
}
