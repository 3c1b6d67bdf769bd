// The realtime link on the Socket.IO client: open, send, listen, close. It knows nothing of the
// store; the lifecycle decides when links open and close and what their events do.
import { io, type Socket } from 'socket.io-client';
import type { LinkHandler, LinkOptions, LinkPort, RealtimeLink } from '../ports';

class SocketIoLink implements RealtimeLink {
  constructor(private readonly socket: Socket) {}

  get connected(): boolean {
    return this.socket.connected;
  }

  on(event: string, handler: LinkHandler): void {
    this.socket.on(event, handler);
  }

  send(event: string, ...args: unknown[]): void {
    this.socket.emit(event, ...args);
  }

  removeAllHandlers(): void {
    this.socket.removeAllListeners();
  }

  close(): void {
    this.socket.close();
  }
}

/** The client's default path and transports; a path in the URL names the namespace. */
export const socketIoLinkPort: LinkPort = {
  open: (url: string, options: LinkOptions) => new SocketIoLink(io(url, { ...options })),
};
