// Platform errors as the engine's log lines and error reports show them.

/** A platform error as one text: its name and its message. */
export function errorText(err: unknown): string {
  if (err && typeof err === 'object') {
    const { name, message } = err as { name?: unknown; message?: unknown };
    if (typeof name === 'string' || typeof message === 'string') return `${String(name ?? 'Error')}: ${String(message ?? '')}`;
  }
  return String(err);
}

/** Just the message of an error, or the value as text. */
export function messageOf(err: unknown): string {
  return err && typeof err === 'object' && typeof (err as { message?: unknown }).message === 'string'
    ? (err as { message: string }).message
    : String(err);
}
