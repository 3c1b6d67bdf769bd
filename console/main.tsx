import { render } from 'solid-js/web';
import './views/styles/console.css';
import { App } from './views/App';

const root = document.getElementById('root');
if (root) render(() => <App />, root);
