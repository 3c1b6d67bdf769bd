// Pictures as the tests compare them: { width, height, rgb }, 3 bytes a pixel, row by row, as
// windowPicture (x11-tools.mjs) reads a window from the X server.
import { PNG } from 'pngjs';

/** A PNG file's picture, its alpha left out. */
export function rgbOfPng(file) {
  const png = PNG.sync.read(file);
  const rgb = Buffer.alloc(png.width * png.height * 3);
  for (let i = 0; i < png.width * png.height; i++) png.data.copy(rgb, i * 3, i * 4, i * 4 + 3);
  return { width: png.width, height: png.height, rgb };
}
