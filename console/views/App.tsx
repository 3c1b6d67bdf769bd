import { createSignal, onMount } from 'solid-js';
import { hostBridge } from '../core/hostBridge';

export function App() {
  const [hostState, setHostState] = createSignal('browser');
  onMount(async () => {
    const bridge = hostBridge();
    if (!bridge) return;
    try {
      const settings = await bridge.core.invoke('get_settings', {});
      setHostState(`desktop host, endpoint ${(settings as { endpoint: string }).endpoint}`);
    } catch (err) {
      setHostState(`desktop host, get_settings failed: ${String(err)}`);
    }
  });
  return (
    <main data-testid="shell">
      <h1>Vellicor Panel</h1>
      <p data-testid="host-state">{hostState()}</p>
    </main>
  );
}
