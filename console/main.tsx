import { render } from 'solid-js/web';
import './views/styles/console.css';
import { installConsolePorts } from './core/startup';
import { App } from './views/App';
import { dispatchToastPort } from './views/toast/toastPort';

installConsolePorts(dispatchToastPort);
const root = document.getElementById('root');
if (root) render(() => <App />, root);
