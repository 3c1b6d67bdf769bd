// Root of the page: the TX-log popout page or the full console with its toaster.
import { Show } from 'solid-js';
import { isPopoutMode } from '../core/startup';
import { DispatchApp } from './DispatchApp';
import { ThemeProvider } from './theme/ThemeProvider';
import { consoleThemeConfig } from './theme/themes';
import { Toaster } from './toast/Toaster';
import { TxLogPopoutPage } from './txlog/TxLogPopoutPage';
import { dispatchToasterConfig } from './toast/toasterRegistry';

const popoutMode = isPopoutMode();

export function App() {
  return (
    <ThemeProvider config={consoleThemeConfig}>
      <Show when={!popoutMode} fallback={<TxLogPopoutPage />}>
        <DispatchApp />
        <Toaster name="dispatch" config={dispatchToasterConfig} />
      </Show>
    </ThemeProvider>
  );
}
