import './styles/main.css';

// The start-up runs, and sends its first calls, before the article renderer's libraries are set
// up: that takes tens of milliseconds at start, and only an opened article needs them. Modules
// run in the order they are first imported.
import './startup.js';
import { renderMarkdown } from './markdown.js';
import { useArticleRenderer } from './news.js';

useArticleRenderer(renderMarkdown);
