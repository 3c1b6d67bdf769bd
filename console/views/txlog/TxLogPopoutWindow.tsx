// The torn-off log. In the desktop host it asks the host for its TX-log window and feeds that
// window's page over the "txlog" channel; in a browser it opens a picture-in-picture window, or
// else a popup, and renders its children there on the same store.
import { createEffect, createSignal, onCleanup, onMount, Show, type JSX } from 'solid-js';
import { clearDelegatedEvents, DelegatedEvents, delegateEvents, Portal } from 'solid-js/web';
import { joinChannel } from '../../core/actions/channels';
import { hostBridge } from '../../core/hostSettings';
import { dispatchState } from '../../core/state';
import { copyStylesheets } from './copyStylesheets';
import { messageType, readJoinFrequency, txlogChannelName, type SyncPayload, type TxLogMessage } from './txlogChannel';

export interface TxLogPopoutWindowProps {
  title: string;
  width: number;
  height: number;
  onClose: () => void;
  children: JSX.Element;
}

interface DocumentPictureInPicture {
  requestWindow(options: { width: number; height: number }): Promise<Window>;
}

declare global {
  interface Window {
    documentPictureInPicture?: DocumentPictureInPicture;
  }
}

/** What the host's TX-log window is sent: plain copies, since store records cannot be posted. */
export function syncPayload(): SyncPayload {
  return {
    transmissions: dispatchState.transmissions.map((record) => ({ ...record })),
    currentChannel: dispatchState.currentChannel,
    theme: dispatchState.settings.theme,
  };
}

export function TxLogPopoutWindow(props: TxLogPopoutWindowProps) {
  const [other, setOther] = createSignal<Window>();
  const [hostMode, setHostMode] = createSignal(false);
  let disposed = false;

  onMount(() => {
    const host = dispatchState.isDesktopApp ? hostBridge() : undefined;
    if (host) openHostWindow(host);
    else void openBrowserWindow();
  });

  function openHostWindow(host: NonNullable<ReturnType<typeof hostBridge>>) {
    setHostMode(true);
    const channel = new BroadcastChannel(txlogChannelName);
    const post = (message: TxLogMessage) => channel.postMessage(message);
    channel.onmessage = (event: MessageEvent) => {
      switch (messageType(event.data)) {
        case 'join-channel': {
          const frequency = readJoinFrequency((event.data as { payload?: unknown }).payload);
          if (frequency === undefined) console.warn('[txlog] Ignoring a join request without a frequency');
          else joinChannel(frequency);
          break;
        }
        case 'popout-ready':
          post({ type: 'sync', payload: syncPayload() });
          break;
        case 'popout-closed':
          setHostMode(false);
          props.onClose();
          break;
      }
    };
    // At once, then after every change of what the window shows.
    createEffect(() => {
      if (hostMode()) post({ type: 'sync', payload: syncPayload() });
    });
    const openFailed = (err: unknown) => {
      console.warn('[txlog] The TX-log window could not be opened:', err);
      setHostMode(false);
      props.onClose();
    };
    host.invoke('show_txlog_popout').catch(openFailed);
    onCleanup(() => {
      channel.close();
      host.invoke('hide_txlog_popout').catch(() => {});
    });
  }

  async function openBrowserWindow() {
    let win: Window | null | undefined;
    const pip = window.documentPictureInPicture;
    if (pip) {
      try {
        win = await pip.requestWindow({ width: props.width, height: props.height });
      } catch (err) {
        console.info('[txlog] Picture-in-picture refused, opening a popup instead:', err instanceof Error ? err.message : err);
      }
    }
    if (disposed) {
      win?.close();
      return;
    }
    if (!win) {
      const left = window.screenX + window.outerWidth / 2 - props.width / 2;
      const top = window.screenY + window.outerHeight / 2 - props.height / 2;
      win = window.open('', '_blank', `popup,width=${props.width},height=${props.height},left=${left},top=${top}`);
      if (!win) {
        props.onClose();
        return;
      }
    }
    const opened = win;
    copyStylesheets(opened);
    opened.document.title = props.title;
    delegateEvents([...DelegatedEvents], opened.document);
    opened.addEventListener('pagehide', () => {
      setOther(undefined);
      props.onClose();
    });
    setOther(opened);
  }

  createEffect(() => other()?.document.documentElement.setAttribute('data-theme', dispatchState.settings.theme));

  onCleanup(() => {
    disposed = true;
    const opened = other();
    if (opened && !opened.closed) {
      clearDelegatedEvents(opened.document);
      opened.close();
    }
  });

  return (
    <Show when={!hostMode() && other()}>
      {(opened) => <Portal mount={opened().document.body}>{props.children}</Portal>}
    </Show>
  );
}
