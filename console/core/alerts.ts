// Alerts, tones, broadcasts and patches. The tone fetch arrives with the tone logic;
// the connect sequence and the session re-announce already call it by name.
export async function fetchTones(): Promise<void> {}
