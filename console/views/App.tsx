// Root of the page: the TX-log popout page or the full console with its toaster.
import { onCleanup, onMount, Show } from 'solid-js';
import { isPopoutMode } from '../core/startup';
import { DispatchApp } from './DispatchApp';
import { startAnimationClock } from './styles/animationClock';
import { ThemeProvider } from './theme/ThemeProvider';
import { consoleThemeConfig } from './theme/themes';
import { Toaster } from './toast/Toaster';
import { TxLogPopoutPage } from './txlog/TxLogPopoutPage';
import { dispatchToasterConfig } from './toast/toasterRegistry';

const popoutMode = isPopoutMode();

export function App() {
  // In both page modes: the stylesheet's endless animations move only by this clock.
  onMount(() => onCleanup(startAnimationClock()));
  return (
    <ThemeProvider config={consoleThemeConfig}>
      <Show when={!popoutMode} fallback={<TxLogPopoutPage />}>
        <DispatchApp />
        <Toaster name="dispatch" config={dispatchToasterConfig} />
      </Show>
    </ThemeProvider>
  );
}
