// The realtime link on the Socket.IO client: open, send, listen, close. It knows nothing of the
// store; the lifecycle decides when links open and close and what their events do.
import { io, type Socket } from 'socket.io-client';
import type { LinkHandler, LinkOptions, LinkPort, RealtimeLink } from '../ports';

class SocketIoLink implements RealtimeLink {
  private readonly connectErrorHandlers: LinkHandler[] = [];
  private failed = false;
  private closed = false;
  private readonly watchdog: ReturnType<typeof setTimeout>;

  constructor(
    private readonly socket: Socket,
    timeoutMs: number,
  ) {
    socket.on('connect_error', (err) => this.fail(err));
    socket.on('connect', () => clearTimeout(this.watchdog));
    // The client's own timeout covers only the transport's handshake; a server that accepts
    // the transport but never answers the connect request must fail the link the same way.
    this.watchdog = setTimeout(() => {
      if (this.socket.connected || this.failed || this.closed) return;
      this.socket.close();
      this.fail(new Error('timeout'));
    }, timeoutMs);
  }

  get connected(): boolean {
    return this.socket.connected;
  }

  on(event: string, handler: LinkHandler): void {
    if (event === 'connect_error') this.connectErrorHandlers.push(handler);
    else this.socket.on(event, handler);
  }

  send(event: string, ...args: unknown[]): void {
    this.socket.emit(event, ...args);
  }

  removeAllHandlers(): void {
    this.connectErrorHandlers.length = 0;
    this.socket.removeAllListeners();
  }

  close(): void {
    this.closed = true;
    clearTimeout(this.watchdog);
    this.socket.close();
  }

  private fail(err: unknown): void {
    if (this.failed) return;
    this.failed = true;
    clearTimeout(this.watchdog);
    for (const handler of [...this.connectErrorHandlers]) handler(err);
  }
}

/** The client's default path and transports; a path in the URL names the namespace. */
export const socketIoLinkPort: LinkPort = {
  open: (url: string, options: LinkOptions) => new SocketIoLink(io(url, { ...options }), options.timeout),
};
