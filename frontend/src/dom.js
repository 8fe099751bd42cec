// Elements are looked up when needed; a missing one makes its operation do nothing.
export const byId = (id) => document.getElementById(id);

export function onClick(id, handler) {
  byId(id)?.addEventListener('click', handler);
}

// The value span of a status line.
export function statusSpan(labelId) {
  return byId(labelId)?.querySelector('.placeholder') ?? null;
}

export function setStatus(labelId, text) {
  const span = statusSpan(labelId);
  if (span) span.textContent = text;
}
