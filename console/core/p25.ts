// Switching the voice path to P25 vocoder frames belongs to the audio engine's P25 extension,
// which is wired in with the engine itself; until then a P25 server keeps the recorder path.
export async function enableP25Voice(): Promise<void> {
  console.info('[dispatch] Server asks for the P25 voice path; the audio engine is not available yet');
}
