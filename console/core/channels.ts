// Channel membership and scanning. The speaker/listener logic arrives with the channel controls;
// the connect sequence and the session re-announce already call it by name.
export function joinChannel(frequency: string): void {
  console.info('[dispatch] joinChannel not available yet:', frequency);
}
