// A transmission's length as the log shows it: "0s" to "59s", then minutes and seconds ("1:05").
export function formatTxDuration(startTime: number, endTime: number | null | undefined, now: number): string {
  const ms = Math.max(0, (endTime ?? now) - startTime);
  const seconds = Math.floor(ms / 1000);
  const minutes = Math.floor(seconds / 60);
  const rest = seconds % 60;
  return minutes > 0 ? `${minutes}:${String(rest).padStart(2, '0')}` : `${rest}s`;
}
