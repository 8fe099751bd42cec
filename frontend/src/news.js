import { byId, onClick } from './dom.js';
import { fadeInElement, fadeOutElement } from './fade.js';
import { escapeHtml } from './format.js';
import { invoke, openUrl } from './native.js';

const REST_SECONDS = 10;

// Set by the page's entry once the start-up's first calls are out (main.js); an article opens on
// a click, which comes after the whole script has run.
let renderArticle = escapeHtml;
export function useArticleRenderer(render) {
  renderArticle = render;
}
const REST_STEP_MS = 1000;

const textOf = (value) => (typeof value === 'string' ? value : '');
const orderOf = (article) => (typeof article?.order === 'number' ? article.order : 0);

// Array.prototype.sort is stable, so equal orders keep the server's order.
export const sortArticles = (articles) => [...articles].sort((a, b) => orderOf(a) - orderOf(b));

function emptyText(text) {
  const paragraph = document.createElement('p');
  paragraph.className = 'articles-empty';
  paragraph.textContent = text;
  return paragraph;
}

function card(article) {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'article-card';
  const badge = textOf(article?.badge);
  const badgeHtml = badge !== '' ? `<span class="article-card-badge">${escapeHtml(badge)}</span>` : '';
  button.innerHTML = `${badgeHtml}<div class="article-card-title">${escapeHtml(textOf(article?.title))}</div>`;
  button.addEventListener('click', () => openArticle(article));
  return button;
}

export async function loadNews() {
  const list = byId('articles-cards');
  if (!list) return;
  try {
    const answer = await invoke('fetch_articles');
    const articles = Array.isArray(answer) ? answer : [];
    list.replaceChildren(...sortArticles(articles).map(card));
  } catch {
    list.replaceChildren(emptyText('No news right now.'));
  }
}

function openInBrowser(link) {
  link.target = '_blank';
  link.rel = 'noopener noreferrer';
  link.addEventListener('click', (event) => {
    event.preventDefault();
    openUrl(link.href).catch(() => {});
  });
}

// A link to the launcher's own page would load it again, and with it its check and download: a
// click on it does nothing.
function isOwnPage(address, link) {
  if (!/^[a-z][a-z\d+.-]*:/i.test(address)) return true;
  return link.protocol === location.protocol && link.host === location.host;
}

function stayOnPage(link) {
  link.addEventListener('click', (event) => event.preventDefault());
}

export function openArticle(article) {
  const overlay = byId('article-modal');
  const badge = byId('article-modal-badge');
  const title = byId('article-modal-title');
  const body = byId('article-modal-body');
  if (!overlay || !badge || !title || !body) return;

  const badgeText = textOf(article?.badge);
  badge.textContent = badgeText;
  badge.hidden = badgeText.trim() === '';
  title.textContent = textOf(article?.title);

  const description = textOf(article?.description).trim();
  if (description !== '') {
    body.innerHTML = renderArticle(description);
  } else {
    body.replaceChildren(emptyText('No content.'));
  }
  fadeInElement(overlay);

  for (const link of body.querySelectorAll('a[href]')) {
    const address = link.getAttribute('href');
    if (address.startsWith('http')) openInBrowser(link);
    else if (isOwnPage(address, link)) stayOnPage(link);
  }
}

export function wireArticleDialog() {
  const overlay = byId('article-modal');
  onClick('article-modal-close', () => fadeOutElement(overlay));
  overlay?.addEventListener('click', (event) => {
    if (event.target === overlay) fadeOutElement(overlay);
  });
}

function restButton(button) {
  let left = REST_SECONDS;
  button.textContent = `Refresh (${left}s)`;
  const timer = setInterval(() => {
    left -= 1;
    if (left > 0) {
      button.textContent = `Refresh (${left}s)`;
      return;
    }
    clearInterval(timer);
    button.textContent = 'Refresh';
    button.removeAttribute('disabled');
  }, REST_STEP_MS);
}

export function wireRefreshButton() {
  const button = byId('refresh-articles-btn');
  button?.addEventListener('click', async () => {
    if (!byId('articles-cards') || button.hasAttribute('disabled')) return;
    button.textContent = 'Refreshing…';
    button.setAttribute('disabled', '');
    try {
      await loadNews();
    } finally {
      restButton(button);
    }
  });
}
