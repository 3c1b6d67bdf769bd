// The generated loader's text, which the build carries into the audio script (see vocoder/builtLoader.mjs).
declare module 'virtual:imbe-vocoder-loader' {
  const text: string;
  export default text;
}
