export function ConnectionStatus() {
  return (
    <div>
      <p>Connecting to dispatch server...</p>
    </div>
  );
}
