import './styles/main.css';

document.documentElement.dataset.ready = 'true';
