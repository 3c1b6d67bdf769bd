import { render } from 'solid-js/web';
import { App } from './views/App';

render(() => <App />, document.getElementById('root')!);
